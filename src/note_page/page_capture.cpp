#include "note_page/page_capture.h"

#include "base/job.h"
#include "diagram_editor/utils/painters.h"

#include <QBuffer>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace page_capture {

double captureRatio(QSizeF logical, double dpr) {
  double r = std::max(dpr * 2, 4.0);
  const double w = std::max(1.0, logical.width()), h = std::max(1.0, logical.height());
  r = std::min({r, kMaxSide / w, kMaxSide / h, std::sqrt(kMaxPixels / (w * h))});
  return std::max(r, 1.0);
}

namespace {

QImage blank(QSizeF logical, const std::optional<QColor> &background, double dpr) {
  if (logical.isEmpty()) return {};
  const double r = captureRatio(logical, dpr);
  const QSize pixels(int(std::ceil(logical.width() * r)), int(std::ceil(logical.height() * r)));
  if (pixels.width() > kMaxSide || pixels.height() > kMaxSide) return {};
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.setDevicePixelRatio(r);
  image.fill(background.value_or(Qt::transparent));
  return image;
}

}  // namespace

QImage captureCanvas(QGraphicsItem *root, QSizeF size, const std::optional<QColor> &background, double dpr) {
  if (!root || !root->scene()) return {};
  QImage image = blank(size, background, dpr);
  if (image.isNull()) return image;
  const QTransform kept = root->transform();
  root->setTransform(QTransform());
  {
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF area(QPointF(0, 0), size);
    // The scene's own background stays out: the picture keeps its fill.
    const QBrush sceneBrush = root->scene()->backgroundBrush();
    // Every shape and node is drawn, not only what the screen shows now.
    const diagram_paint::WholePicture whole;
    root->scene()->setBackgroundBrush(Qt::NoBrush);
    root->scene()->render(&painter, area, area, Qt::IgnoreAspectRatio);
    root->scene()->setBackgroundBrush(sceneBrush);
  }
  root->setTransform(kept);
  return image;
}

QImage captureWidget(QWidget *widget, const std::optional<QColor> &background, double dpr) {
  if (!widget) return {};
  const QSize size(widget->width(), std::min(widget->height(), kMaxTextHeight));
  QImage image = blank(QSizeF(size), background, dpr);
  if (image.isNull()) return image;
  QPainter painter(&image);
  widget->render(&painter, QPoint(), QRegion(QRect(QPoint(), size)), QWidget::DrawChildren);
  return image;
}

namespace {

// A picture drawn band by band from the top, one slice of bands per turn of
// the event loop.
struct Bands {
  QImage image;
  QSizeF size;  // logical
  // In logical rows, so that bands meet where a widget's regions meet.
  int y = 0;
  int band = 4;  // the next band's rows
  // Draws one band (logical coordinates, clipped to it); false when what it
  // draws is gone.
  std::function<bool(QPainter &, const QRectF &)> draw;
  std::function<void(QImage)> done;
};

void drawSlice(const std::shared_ptr<Bands> &b, QPointer<const QObject> context) {
  if (!context) return;
  QElapsedTimer slice;
  slice.start();
  bool alive = !b->image.isNull();
  const int rows = int(std::ceil(b->size.height()));
  // A band is sized to take a third of a slice; none starts after two thirds.
  if (alive) {
    QPainter painter(&b->image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    while (alive && b->y < rows && slice.elapsed() < kSliceMs * 2 / 3) {
      const int h = std::min(b->band, rows - b->y);
      const QRectF band(0, b->y, b->size.width(), std::min<qreal>(h, b->size.height() - b->y));
      QElapsedTimer cost;
      cost.start();
      painter.save();
      painter.setClipRect(band);
      alive = b->draw(painter, band);
      painter.restore();
      b->y += h;
      const double ms = std::max(0.25, cost.nsecsElapsed() / 1e6);
      // At most about 64 bands: what each band costs whatever its height stays bounded.
      b->band = std::max(int(std::clamp(h * (kSliceMs / 3.0) / ms, 1.0, 8000.0)), rows / 64);
    }
  }
  if (alive && b->y < rows) {
    QTimer::singleShot(0, context, [b, context] { drawSlice(b, context); });
    return;
  }
  QImage image = alive ? std::move(b->image) : QImage();
  b->image = QImage();
  if (b->done) b->done(std::move(image));
}

void startBands(const std::shared_ptr<Bands> &b, const QObject *context) {
  QPointer<const QObject> guard(context);
  // Never before the call returns.
  QTimer::singleShot(0, context, [b, guard] { drawSlice(b, guard); });
}

}  // namespace

void captureWidgetInSlices(QWidget *widget, const std::optional<QColor> &background, double dpr,
                           const QObject *context, std::function<void(QImage)> done) {
  auto b = std::make_shared<Bands>();
  b->done = std::move(done);
  QSize size;
  if (widget) {
    size = QSize(widget->width(), std::min(widget->height(), kMaxTextHeight));
    b->image = blank(QSizeF(size), background, dpr);
    b->size = QSizeF(size);
  }
  if (b->image.isNull()) return startBands(b, context);
  b->draw = [guard = QPointer<QWidget>(widget)](QPainter &painter, const QRectF &band) {
    if (!guard) return false;
    const QRect rows = band.toAlignedRect();
    guard->render(&painter, rows.topLeft(), QRegion(rows), QWidget::DrawChildren);
    return true;
  };
  startBands(b, context);
}

void encodePng(QImage image, const QObject *context, std::function<void(QByteArray)> done) {
  jobs::start<QByteArray>(
      {.pool = jobs::Pool::capture, .context = context},
      [image = std::move(image)](jobs::Job &) {
        QByteArray bytes;
        if (!image.isNull()) {
          QBuffer buffer(&bytes);
          buffer.open(QIODevice::WriteOnly);
          QImageWriter writer(&buffer, "png");
          if (!writer.write(image)) bytes.clear();
        }
        return bytes;
      },
      [done = std::move(done)](const QByteArray &bytes) {
        if (done) done(bytes);
      });
}

}  // namespace page_capture
