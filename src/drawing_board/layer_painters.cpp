#include "drawing_board/layer_painters.h"

#include "drawing_board/painter_tool.h"
#include "drawing_board/round_stroke.h"

#include "base/job.h"

#include <QRegion>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {
// The device pixels that cover `visible` on a grid anchored at the layer's
// origin: two such rects at one scale are whole pixels apart.
QRect gridRect(const QRectF &visible, qreal scale) {
  const int left = int(std::floor(visible.left() * scale)), top = int(std::floor(visible.top() * scale));
  const int right = int(std::ceil(visible.right() * scale)), bottom = int(std::ceil(visible.bottom() * scale));
  return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

QRectF layerRect(const QRect &pixels, qreal scale) {
  return QRectF(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
}

// Scales that differ by rounding only (a painter's transform built in another
// order) cover the same grid.
bool sameScale(qreal a, qreal b) { return std::abs(a - b) <= 1e-9 * std::max(a, b); }

// A painter on `image`, whose top-left is grid pixel `origin`, in layer coordinates.
void toLayer(QPainter &p, QPoint origin, qreal scale) {
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-QPointF(origin));
  p.scale(scale, scale);
}
}  // namespace

void LayerImage::paint(QPainter &target, const ContentList &contents, quint64 generation, const QRectF &visible,
                       qreal pixelScale, bool darkPage, bool atOnce) {
  if (visible.isEmpty() || !(pixelScale > 0)) return;
  if (sameScale(pixelScale, scale_)) pixelScale = scale_;
  QRect pixels = gridRect(visible, pixelScale);
  const bool same = holds(contents, generation, pixelScale, darkPage);
  darkPage_ = darkPage;
  // A part of the cached area (a caret's or a control's update) keeps the
  // image whole.
  if (same && painted_ > 0 && pixels_.contains(pixels)) pixels = pixels_;
  if (same && pixels != pixels_ && painted_ > 0 && pixels.intersects(pixels_) && jobs_.empty()) {
    moveTo(pixels);
  } else if (!same || pixels != pixels_) {
    scale_ = pixelScale;
    generation_ = generation;
    restart(pixels);
  }
  if (painted_ < contents.size()) {
    if (image_.size() != pixels_.size()) {
      image_ = QImage(pixels_.size(), QImage::Format_ARGB32_Premultiplied);
      image_.fill(Qt::transparent);
    }
    jobs_.push_back({pixels_, painted_, contents.size(), nullptr});
    painted_ = contents.size();
  }
  work(contents, atOnce ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(slicing_.turnMs));
  if (painted_ == 0) return;  // nothing painted since the layer was emptied
  target.drawImage(layerRect(pixels_, scale_), image_);
}

void LayerImage::restart(const QRect &pixels) {
  pixels_ = pixels;
  painted_ = 0;
  dropJobs();
  if (image_.size() == pixels_.size()) image_.fill(Qt::transparent);
}

void LayerImage::moveTo(const QRect &pixels) {
  // What both rects share moves over; the newly uncovered strips are left to
  // paint from the contents painted so far, in their order.
  QImage next(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  next.fill(Qt::transparent);
  {
    QPainter p(&next);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(pixels_.topLeft() - pixels.topLeft(), image_);
  }
  const QRegion uncovered = QRegion(pixels) - QRegion(pixels_);
  image_ = std::move(next);
  pixels_ = pixels;
  for (const QRect &strip : uncovered) jobs_.push_back({strip, 0, painted_, nullptr});
}

bool LayerImage::holds(const ContentList &contents, quint64 generation, qreal pixelScale, bool darkPage) const {
  return !image_.isNull() && pixelScale == scale_ && generation == generation_ && contents.size() >= painted_ &&
         darkPage == darkPage_;
}

bool LayerImage::prepare(const ContentList &contents, quint64 generation, const QRectF &rows, const QRectF &ahead,
                         qreal pixelScale, bool darkPage, const QDeadlineTimer &deadline, const QImage &memory) {
  if (rows.isEmpty() || !(pixelScale > 0) || contents.empty()) return true;  // the paint draws nothing
  if (sameScale(pixelScale, scale_)) pixelScale = scale_;
  const bool same = holds(contents, generation, pixelScale, darkPage);
  if (!same || !pixels_.contains(gridRect(rows, pixelScale))) {
    QRect pixels = gridRect(ahead.united(rows), pixelScale);
    // The image taken for the first rows serves the next ones (rounding makes
    // them differ by a row or two).
    constexpr int kRoom = 4;
    if (image_.width() == pixels.width() && image_.height() >= pixels.height())
      pixels.setHeight(image_.height());
    else
      pixels.setHeight(pixels.height() + kRoom);
    scale_ = pixelScale;
    generation_ = generation;
    darkPage_ = darkPage;
    restart(pixels);
    if (image_.size() != pixels_.size()) {
      image_ = QImage();
      const qsizetype line = qsizetype(pixels_.width()) * 4;
      memory_ = memory.sizeInBytes() >= line * pixels_.height() ? memory : QImage();
      image_ = memory_.isNull() ? QImage(pixels_.size(), QImage::Format_ARGB32_Premultiplied)
                                : QImage(const_cast<uchar *>(memory_.constBits()), pixels_.width(), pixels_.height(),
                                         line, QImage::Format_ARGB32_Premultiplied);
      if (image_.isNull()) return true;  // no memory: the paint draws at once
      image_.fill(Qt::transparent);
    }
  }
  if (painted_ < contents.size()) {
    jobs_.push_back({pixels_, painted_, contents.size(), nullptr});
    painted_ = contents.size();
  }
  return work(contents, deadline);
}

namespace layer_pieces {
// The cut looks whether it was stopped this often (path elements).
constexpr int kCutStep = 1024;
// A tile is not cut below this side.
constexpr int kLeastTile = 8;

// Elements [from, to) of a path: the point of `from` and the segments after it.
using Run = round_stroke::Run;

// A path cut by tile in one pass: the tiles of side `cell` over the grid rect
// `grid`, each given the runs of segments that can show in it once stroked
// with a pen reaching `margin` (layer units) beyond the path, as visiblePart
// keeps them.
class PathCut {
public:
  PathCut(const QRect &grid, int cell, qreal scale, double margin)
      : grid_(grid), cell_(std::max(1, cell)), columns_((grid.width() + cell_ - 1) / cell_),
        rows_((grid.height() + cell_ - 1) / cell_), scale_(scale), margin_(margin),
        runs_(size_t(columns_ * rows_)) {}

  // True once the whole path is cut; false when `stop` was set first.
  bool run(const QPainterPath &path, const std::atomic_bool *stop = nullptr) {
    return run(path, 0, path.elementCount(), stop);
  }
  // The same for the segments whose first element lies in [from, to) (a
  // segment's start: see segmentStart), as far as the cut of the whole path
  // gives them; pieces cut so are joined by append.
  bool run(const QPainterPath &path, int from, int to, const std::atomic_bool *stop = nullptr) {
    const int n = path.elementCount();
    const double reach = margin_ + 1;
    int element = from, at = std::max(0, from - 1);  // `at`: the element of the current point
    for (int steps = 1; element < to; ++steps) {
      if (stop && steps % kCutStep == 0 && stop->load(std::memory_order_relaxed)) return false;
      const QPainterPath::Element e = path.elementAt(element);
      int count = 1;
      if (e.isCurveTo() && element + 2 < n)
        count = 3;
      else if (!e.isLineTo()) {  // a move: a new subpath joins nothing before it
        at = element++;
        continue;
      }
      const QPointF from = path.elementAt(at);
      double left = from.x(), right = left, top = from.y(), bottom = top;
      for (int i = 0; i < count; ++i) {
        const QPainterPath::Element p = path.elementAt(element + i);
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
      }
      const int r0 = std::max(0, cellOf((top - reach) * scale_ - grid_.y()));
      const int r1 = std::min(rows_ - 1, cellOf((bottom + reach) * scale_ - grid_.y()));
      const int c0 = std::max(0, cellOf((left - reach) * scale_ - grid_.x()));
      const int c1 = std::min(columns_ - 1, cellOf((right + reach) * scale_ - grid_.x()));
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
          std::vector<Run> &runs = runs_[size_t(r * columns_ + c)];
          if (!runs.empty() && runs.back().to == element)
            runs.back().to = element + count;
          else
            runs.push_back({at, element + count});
        }
      at = element + count - 1;
      element += count;
    }
    return true;
  }

  // The first element at or after `element` that starts a segment (not a curve's data).
  static int segmentStart(const QPainterPath &path, int element) {
    while (element < path.elementCount() && path.elementAt(element).type == QPainterPath::CurveToDataElement) ++element;
    return element;
  }

  // Adds the runs of the cut of the elements that follow this cut's (same
  // grid), a run going on across the seam joined into one.
  void append(PathCut &later) {
    for (size_t k = 0; k < runs_.size(); ++k) {
      std::vector<Run> &runs = runs_[k], &more = later.runs_[k];
      if (more.empty()) continue;
      auto next = more.begin();
      if (!runs.empty() && runs.back().to == next->from + 1) runs.back().to = (next++)->to;
      runs.insert(runs.end(), next, more.end());
    }
  }

  // The tiles that got runs, with them, top to bottom.
  std::vector<std::pair<QRect, std::vector<Run>>> take() {
    std::vector<std::pair<QRect, std::vector<Run>>> out;
    for (size_t k = 0; k < runs_.size(); ++k) {
      if (runs_[k].empty()) continue;
      const int c = int(k) % columns_, r = int(k) / columns_;
      const QRect tile(grid_.x() + c * cell_, grid_.y() + r * cell_, cell_, cell_);
      out.emplace_back(tile.intersected(grid_), std::move(runs_[k]));
    }
    return out;
  }

private:
  int cellOf(double pixel) const {
    return int(std::clamp(std::floor(pixel / cell_), -1.0, double(std::max(columns_, rows_))));
  }

  QRect grid_;
  int cell_, columns_, rows_;
  qreal scale_;
  double margin_;
  std::vector<std::vector<Run>> runs_;
};

// The runs of `path` as a path of their own.
QPainterPath pathOf(const QPainterPath &path, const std::vector<Run> &runs) {
  QPainterPath out;
  int elements = 0;
  for (const Run &run : runs) elements += run.to - run.from;
  out.reserve(elements);
  for (const Run &run : runs) {
    out.moveTo(path.elementAt(run.from));
    for (int i = run.from + 1; i < run.to; ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      if (e.isCurveTo() && i + 2 < run.to) {
        out.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
        i += 2;
      } else {
        out.lineTo(e);
      }
    }
  }
  return out;
}

// Round caps and joins reach half the width beyond the path; antialiasing a pixel more.
double reachOf(const PaintContent &content) { return content.paint.pen().widthF() / 2 + 2; }
}  // namespace layer_pieces

using layer_pieces::kLeastTile;
using layer_pieces::PathCut;
using layer_pieces::reachOf;

// A path is cut by tile in ranges of about this many elements, on several threads.
constexpr int kCutPartElements = 32768;

// Pens up to this many device pixels wide are drafted with a hairline first.
constexpr double kDraftWidth = 4;

// A long content painted by tile on the stroke pool. What the threads read
// is set before the job starts and never changed; the rest goes under the
// mutex. The threads cut the path by tile, a range of elements each (runs
// of element indices, no copy of the path), the last one to finish joining
// the ranges' runs; then each thread takes a tile, makes its
// piece of the path and strokes it; a polyline whose pen round_stroke fits
// is stroked from its runs, with no piece made. Another thin pen's tiles
// are first drawn as a draft with a hairline (quick to draw) on `base`; once all drafts are
// finished the tiles are stroked exactly on `exact`, a second copy of the
// pixels beneath, and copied over the drafts. A piece of too many elements is cut in
// quarters and given back, the others stroked each in place on its own rect
// of `base`: the pieces' rects never overlap, and the threads allocate and
// free nothing that the window's thread frees or allocates (a free into
// another thread's heap waits for that thread's lock).
struct LayerImage::Tiles {
  // A tile's part of the path: its runs, or once made, its own path.
  struct Piece {
    QRect rect;
    std::vector<layer_pieces::Run> runs;
    QPainterPath path;
    bool draft = false;
  };
  // A finished rect, and whether it is on `exact`.
  struct Done {
    QRect rect;
    bool exact = false;
  };

  QPainterPath path;  // a copy: the content may go while the tiles are painted
  painter_tool::PartInk ink;
  QImage base;  // the image's pixels of `grid`: before the content, and the finished tiles
  uchar *pixels = nullptr;  // base's, taken on the window's thread
  QImage exact;  // with drafts: the pixels beneath, for the exact tiles
  uchar *exactPixels = nullptr;
  qsizetype bytesPerLine = 0;
  QRect grid;
  qreal scale = 1;
  int tilePixels = 64, quarterElements = 8192;
  bool lines = false;  // the ink fits round_stroke: runs of lines are stroked without a painter
  double reach = 0;
  jobs::CancelToken token;

  std::mutex mutex;
  std::condition_variable changed;  // the path was cut, a tile finished
  std::condition_variable finished;  // every tile is finished
  // The path is cut in `cutParts` ranges of elements, a thread each, then joined.
  int cutParts = 1, cutsTaken = 0, cutsDone = 0;
  bool cutWhole = true;
  std::vector<std::unique_ptr<PathCut>> cuts;
  bool cut = false, draftsOver = false;
  int stroking = 0;  // pieces taken and not yet given back
  std::vector<Piece> left;  // the last one first
  std::vector<Piece> later;  // the exact pieces, while drafts are left
  std::vector<Done> done;  // finished, not yet copied onto the image

  // Whether every tile is finished (under the mutex).
  bool over() const { return cut && left.empty() && later.empty() && stroking == 0; }
  // Whether every draft is finished, the exact tiles perhaps under way (under the mutex).
  bool drafted() const { return draftsOver || over(); }

  // Strokes and cuts until nothing is left to take.
  void work() {
    for (;;) {
      Piece piece;
      int cutting = -1;
      {
        std::unique_lock lock(mutex);
        // The cut brings the pieces; a piece in quarters brings more.
        changed.wait(lock, [&] {
          return !left.empty() || cutsTaken < cutParts || (cut && stroking == 0) || token.isCancelled();
        });
        if (token.isCancelled()) return;
        if (left.empty() && !later.empty() && stroking == 0) {
          left.swap(later);
          draftsOver = true;
        }
        if (!left.empty()) {
          piece = std::move(left.back());
          left.pop_back();
          ++stroking;
        } else if (cutsTaken < cutParts) {
          cutting = cutsTaken++;
        } else {
          return;
        }
      }
      if (cutting >= 0)
        cutPath(cutting);
      else
        stroke(piece);
    }
  }

private:
  // Strokes a tile's runs in place, straight from the path; false when they hold curves.
  bool strokeRuns(const Piece &piece) {
    const QRect &rect = piece.rect;
    uchar *onto = exactPixels ? exactPixels : pixels;
    if (onto) {  // none when base could not be made: the tile stays empty
      QImage tile(onto + qsizetype(rect.y() - grid.y()) * bytesPerLine + qsizetype(rect.x() - grid.x()) * 4,
                  rect.width(), rect.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
      if (!round_stroke::strokeRuns(tile, rect.topLeft(), scale, ink, path, piece.runs)) return false;
    }
    std::lock_guard lock(mutex);
    done.push_back({rect, exactPixels != nullptr});
    --stroking;
    changed.notify_all();
    if (over()) finished.notify_all();
    return true;
  }

  // Cuts the part'th range of elements; the last range finished joins them all into the pieces.
  void cutPath(int part) {
    const int n = path.elementCount();
    const int from = PathCut::segmentStart(path, int(qint64(n) * part / cutParts));
    const int to = PathCut::segmentStart(path, int(qint64(n) * (part + 1) / cutParts));
    auto range = std::make_unique<PathCut>(grid, tilePixels, scale, reach);
    const bool whole = range->run(path, from, to, &token.flag());
    {
      std::lock_guard lock(mutex);
      cuts[size_t(part)] = std::move(range);
      cutWhole = cutWhole && whole;
      if (++cutsDone < cutParts) return;
    }
    PathCut &tiles = *cuts.front();
    for (size_t i = 1; i < cuts.size(); ++i) tiles.append(*cuts[i]);
    std::vector<Piece> pieces;
    if (cutWhole)
      for (auto &[rect, runs] : tiles.take()) pieces.push_back({rect, std::move(runs), QPainterPath(), false});
    cuts.clear();
    std::vector<Piece> drafts;
    if (exactPixels)
      for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) drafts.push_back({it->rect, it->runs, {}, true});
    std::lock_guard lock(mutex);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) (exactPixels ? later : left).push_back(std::move(*it));
    for (auto &draft : drafts) left.push_back(std::move(draft));
    cut = true;
    changed.notify_all();
    if (over()) finished.notify_all();
  }

  void stroke(Piece &piece) {
    const QRect &rect = piece.rect;
    if (lines && !piece.draft && !piece.runs.empty() && strokeRuns(piece)) return;
    if (!piece.runs.empty()) piece.path = layer_pieces::pathOf(path, piece.runs);
    if (!piece.draft && piece.path.elementCount() > quarterElements && rect.width() > kLeastTile &&
        rect.height() > kLeastTile) {
      PathCut quarters(rect, (std::max(rect.width(), rect.height()) + 1) / 2, scale, reach);
      quarters.run(piece.path);
      std::vector<Piece> parts;
      for (auto &[part, runs] : quarters.take())
        parts.push_back({part, {}, layer_pieces::pathOf(piece.path, runs)});
      std::lock_guard lock(mutex);
      for (auto &part : parts) left.push_back(std::move(part));
      --stroking;
      changed.notify_all();
      return;
    }
    const bool onExact = exactPixels && !piece.draft;
    if (uchar *onto = onExact ? exactPixels : pixels) {  // none when base could not be made: the tile stays empty
      QImage tile(onto + qsizetype(rect.y() - grid.y()) * bytesPerLine + qsizetype(rect.x() - grid.x()) * 4,
                  rect.width(), rect.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
      QPainter tp(&tile);
      toLayer(tp, rect.topLeft(), scale);
      if (piece.draft) {
        painter_tool::PartInk hairline = ink;
        hairline.pen.setCosmetic(true);
        hairline.pen.setWidthF(1);
        painter_tool::strokePart(tp, hairline, piece.path);
      } else {
        painter_tool::strokePart(tp, ink, piece.path);
      }
    }
    std::lock_guard lock(mutex);
    done.push_back({rect, onExact});
    --stroking;
    changed.notify_all();
    if (over()) finished.notify_all();
  }
};

LayerImage::~LayerImage() { dropJobs(); }

void LayerImage::dropJobs() {
  for (const Job &job : jobs_)
    if (job.tiles) job.tiles->token.cancel();
  jobs_.clear();
}

bool LayerImage::work(const ContentList &contents, const QDeadlineTimer &deadline) {
  while (!jobs_.empty()) {
    Job &job = jobs_.front();
    job.to = std::min(job.to, contents.size());
    const QRectF area = layerRect(job.grid, scale_);
    std::optional<QPainter> p;
    while (job.next < job.to) {
      const PaintContent &c = *contents[job.next];
      if (c.paintedBounds().intersects(area)) {
        if (c.strokePath().elementCount() > slicing_.pieceElements) {
          p.reset();
          if (!paintByTile(job, c, deadline)) return false;
        } else {
          if (!p) toGrid(p.emplace(&image_), job.grid);
          painter_tool::paintContent(*p, c, true, area, darkPage_);
        }
      }
      ++job.next;
      if (job.next < job.to && deadline.hasExpired()) return false;
    }
    p.reset();
    jobs_.pop_front();
    if (!jobs_.empty() && deadline.hasExpired()) return false;
  }
  return true;
}

bool LayerImage::paintByTile(Job &job, const PaintContent &content, const QDeadlineTimer &deadline) {
  if (!job.tiles) {
    auto tiles = std::make_shared<Tiles>();
    tiles->path = content.strokePath();
    tiles->ink = painter_tool::partInk(content, true, darkPage_);
    tiles->base = image_.copy(job.grid.translated(-pixels_.topLeft()));
    tiles->pixels = tiles->base.bits();
    tiles->bytesPerLine = tiles->base.bytesPerLine();
    // A polyline is quick to stroke in place. Another path of a pen of a few pixels is
    // drafted first; a wider one's hairline would not look like it.
    tiles->lines = round_stroke::fits(tiles->ink) && dynamic_cast<const PathContent *>(&content);
    if (!tiles->lines && !deadline.isForever() && tiles->ink.pen.widthF() * scale_ <= kDraftWidth) {
      tiles->exact = tiles->base.copy();
      tiles->exactPixels = tiles->exact.isNull() ? nullptr : tiles->exact.bits();
    }
    tiles->grid = job.grid;
    tiles->scale = scale_;
    tiles->tilePixels = std::max(1, slicing_.tilePixels);
    tiles->quarterElements = 4 * slicing_.pieceElements;
    tiles->reach = reachOf(content);
    // A long path is cut by several threads, a range of elements each.
    tiles->cutParts = std::clamp(tiles->path.elementCount() / kCutPartElements, 1, 4 * jobs::threadCount(jobs::Pool::strokes));
    tiles->cuts.resize(size_t(tiles->cutParts));
    jobs::start({.pool = jobs::Pool::strokes, .token = tiles->token}, [tiles](jobs::Job &) {
      jobs::runParts(jobs::Pool::strokes, jobs::threadCount(jobs::Pool::strokes), [&](int) { tiles->work(); });
    });
    job.tiles = std::move(tiles);
  }
  Tiles &tiles = *job.tiles;
  // Everything now: this thread cuts and strokes too.
  const bool now = deadline.isForever();
  for (;;) {
    if (now) tiles.work();
    std::vector<Tiles::Done> done;
    bool over = false;
    {
      std::unique_lock lock(tiles.mutex);
      // Until the deadline this thread sleeps once, woken only when all is
      // finished: a wake per tile costs a turn of the scheduler each on a
      // busy machine.
      if (now)
        tiles.changed.wait(lock, [&] { return !tiles.done.empty() || tiles.over(); });
      else
        tiles.finished.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())),
                                [&] { return tiles.over(); });
      done.swap(tiles.done);
      over = tiles.over();
      job.drafted = tiles.drafted();
    }
    if (!done.empty()) {
      QPainter p(&image_);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      // The finished rects are no longer written: read beside the threads.
      for (const auto &[rect, exact] : done)
        p.drawImage(rect.topLeft() - pixels_.topLeft(), exact ? tiles.exact : tiles.base,
                    rect.translated(-tiles.grid.topLeft()));
    }
    if (over) {
      job.tiles.reset();
      return true;
    }
    if (deadline.hasExpired()) return false;
  }
}

bool LayerImage::drafted() const {
  if (jobs_.empty()) return true;
  const Job &job = jobs_.front();
  return jobs_.size() == 1 && job.drafted && job.next + 1 == job.to;
}

void LayerImage::toGrid(QPainter &p, const QRect &grid) const {
  p.setClipRect(grid.translated(-pixels_.topLeft()));
  toLayer(p, pixels_.topLeft(), scale_);
}

void DeepPainter::paint(QPainter &painter, const QRectF &visible, qreal pixelScale, bool atOnce) {
  cache_.paint(painter, controller_->historyRender(), controller_->renderGeneration(), visible, pixelScale,
               controller_->drawConfig()->isDark(), atOnce);
}

bool DeepPainter::prepare(const QRectF &rows, const QRectF &ahead, qreal pixelScale, const QDeadlineTimer &deadline,
                          const QImage &memory) {
  return cache_.prepare(controller_->historyRender(), controller_->renderGeneration(), rows, ahead, pixelScale,
                        controller_->drawConfig()->isDark(), deadline, memory);
}

void CenterPainter::paint(QPainter &painter, const QRectF &visible, qreal pixelScale, bool atOnce) {
  cache_.paint(painter, controller_->historyCenter(), controller_->centerGeneration(), visible, pixelScale,
               controller_->drawConfig()->isDark(), atOnce);
}

bool CenterPainter::prepare(const QRectF &rows, const QRectF &ahead, qreal pixelScale,
                            const QDeadlineTimer &deadline) {
  return cache_.prepare(controller_->historyCenter(), controller_->centerGeneration(), rows, ahead, pixelScale,
                        controller_->drawConfig()->isDark(), deadline);
}

void UpPainter::paint(QPainter &painter) const {
  const PaintContent *c = controller_->currentContent();
  if (!c) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter_tool::paintContent(painter, *c, false, QRectF(), controller_->drawConfig()->isDark());
  painter.restore();
}

void DrawingLayers::paint(QPainter &painter, const QRectF &visible, qreal pixelScale, bool atOnce) {
  deep.paint(painter, visible, pixelScale, atOnce);
  center.paint(painter, visible, pixelScale, atOnce);
  up.paint(painter);
}

bool DrawingLayers::prepare(const QRectF &rows, const QRectF &ahead, qreal pixelScale,
                            const QDeadlineTimer &deadline, const QImage &memory) {
  return deep.prepare(rows, ahead, pixelScale, deadline, memory) && center.prepare(rows, ahead, pixelScale, deadline);
}
