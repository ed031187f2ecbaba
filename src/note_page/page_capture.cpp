#include "note_page/page_capture.h"

#include "base/job.h"
#include "diagram_editor/utils/painters.h"

#include <QBuffer>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QPainter>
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
