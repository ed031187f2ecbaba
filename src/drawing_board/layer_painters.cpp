#include "drawing_board/layer_painters.h"

#include "drawing_board/painter_tool.h"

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

// A path cut by tile: the tiles of side `cell` over the grid rect `grid`,
// each given the runs of segments that can show in it once stroked with a pen
// reaching `margin` (layer units) beyond the path, as visiblePart keeps them.
class PathCut {
public:
  PathCut(const QRect &grid, int cell, qreal scale, double margin)
      : grid_(grid), cell_(std::max(1, cell)), columns_((grid.width() + cell_ - 1) / cell_),
        rows_((grid.height() + cell_ - 1) / cell_), scale_(scale), margin_(margin),
        paths_(size_t(columns_ * rows_)), last_(paths_.size(), -2) {}

  // True once the whole path is cut; false when `stop` was set first.
  bool run(const QPainterPath &path, const std::atomic_bool *stop = nullptr) {
    const int n = path.elementCount();
    for (int steps = 1; element_ < n; ++steps) {
      if (stop && steps % kCutStep == 0 && stop->load(std::memory_order_relaxed)) return false;
      const QPainterPath::Element e = path.elementAt(element_);
      if (e.isMoveTo()) {
        at_ = e;
        segment_ += 2;  // a new subpath joins nothing before it
        ++element_;
        continue;
      }
      QPointF to[3] = {e, e, e};
      int count = 1;
      if (e.isCurveTo() && element_ + 2 < n) {
        to[1] = path.elementAt(element_ + 1);
        to[2] = path.elementAt(element_ + 2);
        count = 3;
      } else if (!e.isLineTo()) {
        ++element_;
        continue;
      }
      ++segment_;
      const QPointF from = at_;
      at_ = to[count - 1];
      element_ += count;
      double top = from.y(), bottom = top;
      for (int i = 0; i < count; ++i) top = std::min(top, to[i].y()), bottom = std::max(bottom, to[i].y());
      const double reach = margin_ + 1;
      const int r0 = std::max(0, cellOf((top - reach) * scale_ - grid_.y()));
      const int r1 = std::min(rows_ - 1, cellOf((bottom + reach) * scale_ - grid_.y()));
      if (r0 > r1) continue;  // above or below the grid: the common case of a band
      double left = from.x(), right = left;
      for (int i = 0; i < count; ++i) left = std::min(left, to[i].x()), right = std::max(right, to[i].x());
      const int c0 = std::max(0, cellOf((left - reach) * scale_ - grid_.x()));
      const int c1 = std::min(columns_ - 1, cellOf((right + reach) * scale_ - grid_.x()));
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
          const size_t k = size_t(r * columns_ + c);
          QPainterPath &p = paths_[k];
          if (last_[k] != segment_ - 1) p.moveTo(from);
          if (count == 1)
            p.lineTo(to[0]);
          else
            p.cubicTo(to[0], to[1], to[2]);
          last_[k] = segment_;
        }
    }
    return true;
  }

  // The tiles that got a piece, with it.
  std::vector<std::pair<QRect, QPainterPath>> take() {
    std::vector<std::pair<QRect, QPainterPath>> out;
    for (size_t k = 0; k < paths_.size(); ++k) {
      if (paths_[k].isEmpty()) continue;
      const int c = int(k) % columns_, r = int(k) / columns_;
      const QRect tile(grid_.x() + c * cell_, grid_.y() + r * cell_, cell_, cell_);
      out.emplace_back(tile.intersected(grid_), std::move(paths_[k]));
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
  std::vector<QPainterPath> paths_;
  std::vector<qint64> last_;  // the last segment each tile took
  qint64 segment_ = 0;
  int element_ = 0;
  QPointF at_;
};

// Round caps and joins reach half the width beyond the path; antialiasing a pixel more.
double reachOf(const PaintContent &content) { return content.paint.pen().widthF() / 2 + 2; }
}  // namespace layer_pieces

using layer_pieces::kLeastTile;
using layer_pieces::PathCut;
using layer_pieces::reachOf;

// A long content painted by tile on the stroke pool. What the threads read
// is set before the job starts and never changed; the rest goes under the
// mutex. A thread strokes the pieces left, and when there are none cuts the
// path for the next band of tile rows (all of it is read for each band,
// little of it kept): the bands go top to bottom and only those under way
// hold pieces. A piece of too many elements is cut in quarters and given
// back, the others stroked each in place on its own rect of `base`: the
// pieces' rects never overlap, and the threads allocate and free nothing
// that the window's thread frees or allocates (a free into another thread's
// heap waits for that thread's lock).
struct LayerImage::Tiles {
  QPainterPath path;  // a copy: the content may go while the tiles are painted
  painter_tool::PartInk ink;
  QImage base;  // the image's pixels of `grid`: before the content, and the finished tiles
  uchar *pixels = nullptr;  // base's, taken on the window's thread
  qsizetype bytesPerLine = 0;
  QRect grid;
  qreal scale = 1;
  int tilePixels = 64, quarterElements = 8192;
  double reach = 0;
  int bands = 0;
  jobs::CancelToken token;

  std::mutex mutex;
  std::condition_variable changed;  // a band was cut, a tile finished
  std::condition_variable finished;  // every tile is finished
  int nextBand = 0, bandsCut = 0;
  int stroking = 0;  // pieces taken and not yet given back
  std::vector<std::pair<QRect, QPainterPath>> left;
  std::vector<QRect> done;  // finished on `base`, not yet copied onto the image

  // Whether every tile is finished (under the mutex).
  bool over() const { return bandsCut == bands && left.empty() && stroking == 0; }

  // Strokes and cuts until nothing is left to take.
  void work() {
    for (;;) {
      std::pair<QRect, QPainterPath> piece;
      int band = -1;
      {
        std::unique_lock lock(mutex);
        // Bands being cut bring more pieces.
        changed.wait(lock, [&] { return !left.empty() || nextBand < bands || bandsCut == bands; });
        if (token.isCancelled()) return;
        if (!left.empty()) {
          piece = std::move(left.back());
          left.pop_back();
          ++stroking;
        } else if (nextBand < bands) {
          band = nextBand++;
        } else {
          return;
        }
      }
      if (band >= 0)
        cutBand(band);
      else
        stroke(piece);
    }
  }

private:
  void cutBand(int band) {
    const int top = grid.top() + band * tilePixels;
    PathCut tiles(QRect(grid.left(), top, grid.width(), std::min(tilePixels, grid.bottom() + 1 - top)), tilePixels,
                  scale, reach);
    const bool whole = tiles.run(path, &token.flag());
    std::lock_guard lock(mutex);
    if (whole)
      for (auto &piece : tiles.take()) left.push_back(std::move(piece));
    ++bandsCut;
    changed.notify_all();
    if (over()) finished.notify_all();
  }

  void stroke(std::pair<QRect, QPainterPath> &piece) {
    const QRect &rect = piece.first;
    if (piece.second.elementCount() > quarterElements && rect.width() > kLeastTile && rect.height() > kLeastTile) {
      PathCut quarters(rect, (std::max(rect.width(), rect.height()) + 1) / 2, scale, reach);
      quarters.run(piece.second);
      auto parts = quarters.take();
      std::lock_guard lock(mutex);
      for (auto &part : parts) left.push_back(std::move(part));
      --stroking;
      changed.notify_all();
      return;
    }
    if (pixels) {  // none when base could not be made: the tile stays empty
      QImage tile(pixels + qsizetype(rect.y() - grid.y()) * bytesPerLine + qsizetype(rect.x() - grid.x()) * 4,
                  rect.width(), rect.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
      QPainter tp(&tile);
      toLayer(tp, rect.topLeft(), scale);
      painter_tool::strokePart(tp, ink, piece.second);
    }
    std::lock_guard lock(mutex);
    done.push_back(rect);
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
    tiles->grid = job.grid;
    tiles->scale = scale_;
    tiles->tilePixels = std::max(1, slicing_.tilePixels);
    tiles->quarterElements = 4 * slicing_.pieceElements;
    tiles->reach = reachOf(content);
    tiles->bands = (job.grid.height() + tiles->tilePixels - 1) / tiles->tilePixels;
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
    std::vector<QRect> done;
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
    }
    if (!done.empty()) {
      QPainter p(&image_);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      // The finished rects are no longer written: read beside the threads.
      for (const QRect &rect : done)
        p.drawImage(rect.topLeft() - pixels_.topLeft(), tiles.base, rect.translated(-tiles.grid.topLeft()));
    }
    if (over) {
      job.tiles.reset();
      return true;
    }
    if (deadline.hasExpired()) return false;
  }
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
