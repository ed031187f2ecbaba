/*
 * Keeps the pixels a drawing operation produced and copies them while the shape stays at the same
 * place within a pixel. draw() and drawOver() both start with area(), which turns down unsuitable
 * painters and compares the place with seen_. The first paint at a new place drops the old images
 * and remembers the place; a later one makes the image and copies it at once. Whenever a step
 * declines, the operation runs directly on the caller's painter. A byte count shared by all
 * objects and two per-thread values decide whether an image may be made.
 */
#include "diagram_editor/utils/operation_pixels.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
// What all kept images may take; one image at most this many pixels.
constexpr qint64 kBudgetBytes = 48ll << 20;
constexpr qint64 kMaxPixels = 256 * 256;
// Images are made on the window's thread; their painters may go on another.
std::atomic<qint64> kept = 0;
// A depth, not a flag, so nested Direct scopes end with the outermost one.
thread_local int direct = 0;
// Nanoseconds left for making images under a budget; negative without one.
thread_local qint64 makingLeftNs = -1;

bool onWindowThread() {
  const QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// The painter blends into a 32-bit image, moved (not scaled) by its device
// transform, at full opacity over what is there.
bool copyable(const QPainter &p) {
  const QPaintEngine *engine = p.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || !onWindowThread()) return false;
  if (p.deviceTransform().type() > QTransform::TxTranslate || p.viewTransformEnabled() || p.opacity() != 1.0 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  const QPaintDevice *device = engine->paintDevice();
  // This check makes the cast to QImage below valid.
  if (!device || device->devType() != QInternal::Image) return false;
  const QImage::Format f = static_cast<const QImage *>(device)->format();
  return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB32;
}
}  // namespace

OperationPixels::~OperationPixels() { clear(); }

qint64 OperationPixels::keptBytes() { return kept; }

OperationPixels::Direct::Direct() { ++direct; }
OperationPixels::Direct::~Direct() { --direct; }

OperationPixels::Budget::Budget(int ms) : outerNs_(makingLeftNs) {
  const qint64 ns = qint64(ms) * 1000000;
  // A nested budget can only tighten: 5 ms asked for with 2 ms left outside gives 2 ms.
  makingLeftNs = outerNs_ < 0 ? ns : std::min(outerNs_, ns);
}

OperationPixels::Budget::~Budget() { makingLeftNs = outerNs_; }

bool OperationPixels::mayMake() { return direct == 0 && makingLeftNs != 0; }

// The time is checked before the making, not during it, so one image may run past what was left.
template <typename Make> void OperationPixels::counted(Make &&made) {
  if (makingLeftNs < 0) return made();
  QElapsedTimer clock;
  clock.start();
  made();
  // Stops at 0, because a negative value would mean that there is no budget.
  makingLeftNs = std::max<qint64>(0, makingLeftNs - clock.nsecsElapsed());
}

void OperationPixels::clear() {
  // Goes through keep() so that this object's bytes leave the shared count. refused_ may stay set:
  // with seen_ empty, area() resets it before it can return a place.
  keep({});
  seen_.reset();
}

void OperationPixels::keep(std::vector<Image> images) {
  // The old bytes leave the shared count before the new ones join it, so kept stays the sum of
  // every object's bytes_.
  kept -= bytes_;
  images_ = std::move(images);
  bytes_ = 0;
  for (const Image &i : images_) bytes_ += i.image.sizeInBytes();
  kept += bytes_;
}

std::optional<QRect> OperationPixels::area(const QPainter &painter, const QRectF &bounds, Key key) {
  if (!copyable(painter) || !bounds.isValid()) return std::nullopt;
  const QTransform device = painter.deviceTransform();
  const double wholeX = std::floor(device.dx()), wholeY = std::floor(device.dy());
  // Written as a negated test so that NaN fails too; the limit keeps the later rounding within
  // int.
  if (!(std::abs(wholeX) < 1e9 && std::abs(wholeY) < 1e9)) return std::nullopt;
  // The bounds in device pixels relative to the whole device position.
  const QPointF fraction(device.dx() - wholeX, device.dy() - wholeY);
  // The extra pixel on each side takes antialiased edges. Bounds from x 10 to 20 at device x
  // 100.25 give 10.25 to 20.25, aligned 10 to 21, widened 9 to 22; at 137.25 the result is the
  // same, so a drag by 37 pixels still matches.
  const QRect area = bounds.translated(fraction).toAlignedRect().adjusted(-1, -1, 1, 1);
  const Place place{fraction, key, area.size()};
  if (seen_ == place) return area;
  // Must come before the reset below, or a picture painted once elsewhere would drop the images of
  // the usual place.
  if (direct > 0) return std::nullopt;
  keep({});
  seen_ = place;
  refused_ = false;
  return std::nullopt;
}

bool OperationPixels::affordable(QRect area) const {
  // Judged on the untrimmed area at 4 bytes a pixel: 300 x 200 is 60000 pixels and passes the
  // first limit, 300 x 220 is 66000 and does not.
  const qint64 pixels = qint64(area.width()) * area.height();
  return pixels <= kMaxPixels && kept + pixels * 4 <= kBudgetBytes;
}

QImage OperationPixels::picture(const QPainter &painter, QRect area, QRgb page, const std::vector<const Op *> &ops) const {
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor::fromRgba(page));
  QPainter q(&image);
  // Only the render hints carry over; pen, brush and font start at QPainter's defaults, so an
  // operation must set what it uses. seen_ must hold the current place, which area() has ensured.
  q.setRenderHints(painter.renderHints());
  // The same position within a pixel as on the device.
  q.translate(seen_->fraction.x() - area.left(), seen_->fraction.y() - area.top());
  for (const Op *op : ops) (*op)(q);
  return image;
}

// The image cut to the pixels that were drawn (none left: a null image).
OperationPixels::Image OperationPixels::trimmed(Image i) {
  const QImage &image = i.image;
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (row[x]) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  }
  // The null image still makes images_ non-empty, so later paints at this place skip both the
  // making and the drawing.
  if (right < 0) return {i.offset, QImage()};
  const QRect drawn(QPoint(left, top), QPoint(right, bottom));
  if (drawn == image.rect()) return i;
  return {i.offset + drawn.topLeft(), image.copy(drawn)};
}

bool OperationPixels::copy(QPainter &painter) const {
  // Whole device pixels: the image is copied without resampling.
  const QTransform device = painter.deviceTransform(), world = painter.worldTransform();
  // What the painter adds beyond its world transform. With device x 100.25 and world x 90.25 the
  // shift is 10, so the world is set to 90 and the image lands on device pixel 100. A fractional
  // shift cannot be undone this way, and the caller draws instead.
  const double shiftX = device.dx() - world.dx(), shiftY = device.dy() - world.dy();
  if (shiftX != std::floor(shiftX) || shiftY != std::floor(shiftY)) return false;
  painter.save();
  painter.setWorldTransform(
      QTransform::fromTranslate(std::floor(device.dx()) - shiftX, std::floor(device.dy()) - shiftY));
  for (const Image &i : images_)
    if (!i.image.isNull()) painter.drawImage(i.offset, i.image);
  painter.restore();
  return true;
}

void OperationPixels::draw(QPainter &painter, const QRectF &bounds, Key key, const Op &op) {
  const std::optional<QRect> at = area(painter, bounds, key);
  if (!at) return op(painter);
  if (images_.empty()) {
    // The place stays in seen_, so the next paint there tries again.
    if (!mayMake() || !affordable(*at)) return op(painter);
    counted([&] { keep({trimmed({at->topLeft(), picture(painter, *at, 0, {&op})})}); });
  }
  if (!copy(painter)) op(painter);
}

void OperationPixels::drawOver(QPainter &painter, const QRectF &reach, Key key, const Op &under, const Op &top) {
  const std::optional<QRect> at = area(painter, reach, key);
  // The caller has already drawn `under`, so each fallback draws only `top`. A refusal holds until
  // the place changes, which spares repeating the six pictures of makeOver().
  if (!at || refused_) return top(painter);
  if (images_.empty()) {
    if (!mayMake() || !affordable(*at)) return top(painter);
    counted([&] { makeOver(painter, *at, under, top); });
    if (refused_) return top(painter);
  }
  if (!copy(painter)) top(painter);
}

void OperationPixels::makeOver(const QPainter &painter, QRect at, const Op &under, const Op &top) {
  // Where `top` changes a clear, a black or a white page...
  const QRgb pages[] = {0, 0xFF000000, 0xFFFFFFFF};
  QImage over[3], alone[3];
  for (int i = 0; i < 3; ++i) {
    over[i] = picture(painter, at, pages[i], {&under, &top});
    alone[i] = picture(painter, at, pages[i], {&under});
  }
  auto row = [](const QImage &image, int y) { return reinterpret_cast<const QRgb *>(image.constScanLine(y)); };
  int left = at.width(), right = -1, topRow = at.height(), bottom = -1;
  for (int y = 0; y < at.height(); ++y)
    for (int i = 0; i < 3; ++i) {
      const QRgb *a = row(over[i], y), *b = row(alone[i], y);
      for (int x = 0; x < at.width(); ++x)
        if (a[x] != b[x]) {
          left = std::min(left, x), right = std::max(right, x);
          topRow = std::min(topRow, y), bottom = std::max(bottom, y);
        }
    }
  // The box spans the changes on all three pages. Unchanged pixels inside it are copied as well,
  // so the test below covers the whole box, not just the changed pixels.
  const QRect ink(QPoint(left, topRow), QPoint(right, bottom));
  // ...all three come out the same: the same over any page.
  for (int y = ink.top(); y <= ink.bottom() && !refused_; ++y) {
    const QRgb *c = row(over[0], y), *b = row(over[1], y), *w = row(over[2], y);
    for (int x = ink.left(); x <= ink.right() && !refused_; ++x) refused_ = c[x] != b[x] || b[x] != w[x];
  }
  // When `top` changed nothing the box is empty; that counts as refused too, so nothing is kept
  // and `top` keeps being drawn directly.
  if (refused_ || ink.isEmpty()) {
    refused_ = true;
    return;
  }
  keep({{at.topLeft() + ink.topLeft(), over[1].copy(ink)}});
}
