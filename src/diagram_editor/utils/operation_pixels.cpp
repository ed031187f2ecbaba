#include "diagram_editor/utils/operation_pixels.h"

#include <QCoreApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>
#include <atomic>
#include <cmath>

namespace {
// What all kept images may take; one image at most this many pixels.
constexpr qint64 kBudgetBytes = 48ll << 20;
constexpr qint64 kMaxPixels = 256 * 256;
// Images are made on the window's thread; their painters may go on another.
std::atomic<qint64> kept = 0;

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
  if (!device || device->devType() != QInternal::Image) return false;
  const QImage::Format f = static_cast<const QImage *>(device)->format();
  return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB32;
}
}  // namespace

OperationPixels::~OperationPixels() { clear(); }

qint64 OperationPixels::keptBytes() { return kept; }

void OperationPixels::clear() {
  if (!image_.isNull()) kept -= image_.sizeInBytes();
  image_ = QImage();
  seen_.reset();
}

void OperationPixels::keep(QImage image) {
  if (!image_.isNull()) kept -= image_.sizeInBytes();
  image_ = std::move(image);
  if (!image_.isNull()) kept += image_.sizeInBytes();
}

void OperationPixels::draw(QPainter &painter, const QRectF &bounds, quint64 key,
                           const std::function<void(QPainter &)> &op) {
  if (!copyable(painter) || !bounds.isValid()) return op(painter);
  const QTransform device = painter.deviceTransform();
  const double wholeX = std::floor(device.dx()), wholeY = std::floor(device.dy());
  if (!(std::abs(wholeX) < 1e9 && std::abs(wholeY) < 1e9)) return op(painter);
  // The bounds in device pixels relative to the whole device position.
  const QRect area = bounds.translated(device.dx() - wholeX, device.dy() - wholeY).toAlignedRect().adjusted(-1, -1, 1, 1);
  const Place place{QPointF(device.dx() - wholeX, device.dy() - wholeY), key, area.size()};
  if (seen_ != place) {
    keep(QImage());
    seen_ = place;
    return op(painter);
  }
  if (image_.isNull()) {
    const qint64 bytes = qint64(area.width()) * area.height() * 4;
    if (qint64(area.width()) * area.height() > kMaxPixels || kept + bytes > kBudgetBytes) return op(painter);
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter q(&image);
    q.setRenderHints(painter.renderHints());
    // The same position within a pixel as on the device.
    q.translate(place.fraction.x() - area.left(), place.fraction.y() - area.top());
    op(q);
    q.end();
    offset_ = area.topLeft();
    keep(std::move(image));
  }
  // Whole device pixels: the image is copied without resampling.
  const QTransform world = painter.worldTransform();
  const double shiftX = device.dx() - world.dx(), shiftY = device.dy() - world.dy();
  if (shiftX != std::floor(shiftX) || shiftY != std::floor(shiftY)) return op(painter);
  painter.save();
  painter.setWorldTransform(QTransform::fromTranslate(wholeX - shiftX, wholeY - shiftY));
  painter.drawImage(offset_, image_);
  painter.restore();
}
