#include "drawing_board/layer_painters.h"

#include "drawing_board/painter_tool.h"

#include <QRegion>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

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
                       qreal pixelScale, bool darkPage) {
  if (visible.isEmpty() || !(pixelScale > 0)) return;
  if (sameScale(pixelScale, scale_)) pixelScale = scale_;
  QRect pixels = gridRect(visible, pixelScale);
  const bool same = holds(contents, generation, pixelScale, darkPage);
  darkPage_ = darkPage;
  // A part of the cached area (a caret's or a control's update) keeps the
  // image whole.
  if (same && painted_ > 0 && pixels_.contains(pixels)) pixels = pixels_;
  if (same && pixels != pixels_ && painted_ > 0 && pixels.intersects(pixels_)) {
    moveTo(pixels, contents);
  } else if (!same || pixels != pixels_) {
    pixels_ = pixels;
    scale_ = pixelScale;
    generation_ = generation;
    painted_ = 0;
    needsClear_ = true;
  }
  if (painted_ < contents.size()) {
    if (image_.size() != pixels_.size()) image_ = QImage(pixels_.size(), QImage::Format_ARGB32_Premultiplied);
    if (needsClear_) image_.fill(Qt::transparent);
    needsClear_ = false;
    drawContents(pixels_, contents, painted_, contents.size());
    painted_ = contents.size();
  }
  if (painted_ == 0) return;  // nothing painted since the layer was emptied
  target.drawImage(layerRect(pixels_, scale_), image_);
}

void LayerImage::moveTo(const QRect &pixels, const ContentList &contents) {
  // What both rects share moves over; only the newly uncovered strips are
  // painted, from the contents painted so far, in their order.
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
  for (const QRect &strip : uncovered) drawContents(strip, contents, 0, painted_);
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
    pixels_ = gridRect(ahead.united(rows), pixelScale);
    // The image taken for the first rows serves the next ones (rounding makes
    // them differ by a row or two).
    constexpr int kRoom = 4;
    if (image_.width() == pixels_.width() && image_.height() >= pixels_.height())
      pixels_.setHeight(image_.height());
    else
      pixels_.setHeight(pixels_.height() + kRoom);
    scale_ = pixelScale;
    generation_ = generation;
    darkPage_ = darkPage;
    painted_ = 0;
    if (image_.size() != pixels_.size()) {
      image_ = QImage();
      const qsizetype line = qsizetype(pixels_.width()) * 4;
      memory_ = memory.sizeInBytes() >= line * pixels_.height() ? memory : QImage();
      image_ = memory_.isNull() ? QImage(pixels_.size(), QImage::Format_ARGB32_Premultiplied)
                                : QImage(const_cast<uchar *>(memory_.constBits()), pixels_.width(), pixels_.height(),
                                         line, QImage::Format_ARGB32_Premultiplied);
    }
    if (image_.isNull()) return true;  // no memory: the paint draws at once
    image_.fill(Qt::transparent);
    needsClear_ = false;
  }
  if (painted_ < contents.size()) painted_ = drawContents(pixels_, contents, painted_, contents.size(), &deadline);
  return painted_ == contents.size();
}

namespace {
// One tile per thread step; a few large strokes are cut and stroked in
// pieces on all cores, each tile on an image of its own.
constexpr int kTile = 256;
constexpr qsizetype kManyElements = 20000;
}  // namespace

size_t LayerImage::drawContents(const QRect &grid, const ContentList &contents, size_t from, size_t to,
                                const QDeadlineTimer *deadline) {
  const QRectF area = layerRect(grid, scale_);
  std::vector<size_t> shown;
  qsizetype elements = 0;
  for (size_t i = from; i < to; ++i) {
    const PaintContent &c = *contents[i];
    if (!c.paintedBounds().intersects(area)) continue;
    shown.push_back(i);
    elements += c.strokePath().elementCount();  // built here, read-only below
  }
  if (shown.empty()) return to;
  const int columns = (grid.width() + kTile - 1) / kTile, rows = (grid.height() + kTile - 1) / kTile;
  const int threads = int(std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8u));
  const bool tiles = columns * rows >= 2 && threads >= 2;
  if (!deadline) {
    if (elements >= kManyElements && tiles) {
      drawInTiles(grid, contents, shown);
    } else {
      QPainter p(&image_);
      toGrid(p, grid);
      for (const size_t i : shown) painter_tool::paintContent(p, *contents[i], true, area, darkPage_);
    }
    return to;
  }
  // Against a deadline a content at a time: one much to stroke in tiles on
  // its own, the others in order on this thread.
  std::optional<QPainter> p;
  for (const size_t i : shown) {
    if (tiles && contents[i]->strokePath().elementCount() >= kManyElements) {
      p.reset();
      drawInTiles(grid, contents, {i});
    } else {
      if (!p) toGrid(p.emplace(&image_), grid);
      painter_tool::paintContent(*p, *contents[i], true, area, darkPage_);
    }
    if (deadline->hasExpired()) return i + 1;
  }
  return to;
}

void LayerImage::toGrid(QPainter &p, const QRect &grid) const {
  p.setClipRect(grid.translated(-pixels_.topLeft()));
  toLayer(p, pixels_.topLeft(), scale_);
}

void LayerImage::drawInTiles(const QRect &grid, const ContentList &contents, const std::vector<size_t> &shown) {
  const int columns = (grid.width() + kTile - 1) / kTile, rows = (grid.height() + kTile - 1) / kTile;
  const int threads = int(std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8u));
  std::vector<QImage> tiles(size_t(columns * rows));
  auto tileRect = [&](int k) {
    const QRect r(grid.x() + (k % columns) * kTile, grid.y() + (k / columns) * kTile, kTile, kTile);
    return r.intersected(grid);
  };
  std::atomic<int> next{0};
  auto work = [&] {
    for (int k = next++; k < int(tiles.size()); k = next++) {
      const QRect r = tileRect(k);
      QImage tile = image_.copy(r.translated(-pixels_.topLeft()));
      {
        QPainter p(&tile);
        toLayer(p, r.topLeft(), scale_);
        const QRectF tileArea = layerRect(r, scale_);
        for (const size_t i : shown)
          if (contents[i]->paintedBounds().intersects(tileArea))
            painter_tool::paintContent(p, *contents[i], true, tileArea, darkPage_, true);
      }
      tiles[size_t(k)] = std::move(tile);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < std::min(threads, int(tiles.size())); ++t) pool.emplace_back(work);
  work();
  for (std::thread &t : pool) t.join();
  QPainter p(&image_);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  for (size_t k = 0; k < tiles.size(); ++k) p.drawImage(tileRect(int(k)).topLeft() - pixels_.topLeft(), tiles[k]);
}

void DeepPainter::paint(QPainter &painter, const QRectF &visible, qreal pixelScale) {
  cache_.paint(painter, controller_->historyRender(), controller_->renderGeneration(), visible, pixelScale,
               controller_->drawConfig()->isDark());
}

bool DeepPainter::prepare(const QRectF &rows, const QRectF &ahead, qreal pixelScale, const QDeadlineTimer &deadline,
                          const QImage &memory) {
  return cache_.prepare(controller_->historyRender(), controller_->renderGeneration(), rows, ahead, pixelScale,
                        controller_->drawConfig()->isDark(), deadline, memory);
}

void CenterPainter::paint(QPainter &painter, const QRectF &visible, qreal pixelScale) {
  cache_.paint(painter, controller_->historyCenter(), controller_->centerGeneration(), visible, pixelScale,
               controller_->drawConfig()->isDark());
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

void DrawingLayers::paint(QPainter &painter, const QRectF &visible, qreal pixelScale) {
  deep.paint(painter, visible, pixelScale);
  center.paint(painter, visible, pixelScale);
  up.paint(painter);
}

bool DrawingLayers::prepare(const QRectF &rows, const QRectF &ahead, qreal pixelScale,
                            const QDeadlineTimer &deadline, const QImage &memory) {
  return deep.prepare(rows, ahead, pixelScale, deadline, memory) && center.prepare(rows, ahead, pixelScale, deadline);
}
