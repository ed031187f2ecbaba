/*
 * Makes small icons in a requested colour in two ways: stroked by hand on a 20-unit grid, or cut
 * from a shipped picture and filled. Both paint into a transparent pixmap of twice the logical
 * size with a device pixel ratio of 2. Tinted icons are kept in a cache that is never emptied,
 * while stroked ones are drawn anew on each call.
 */
#include "widgets/painted_icons.h"

#include "ui_kit/shipped_picture.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon paintedIcon(PaintedIcon kind, const QColor &color, int size) {
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // With the ratio set, the painter already counts in logical pixels, so this only fits the
  // 20-unit grid to the size: at 24 the factor is 1.2 and the 1.6 pen comes out 1.92 wide.
  p.scale(size / 20.0, size / 20.0);
  p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  switch (kind) {
  case PaintedIcon::noteNew:
    p.drawRoundedRect(QRectF(3.5, 2.5, 13, 15), 2, 2);
    p.drawLine(QPointF(10, 6.5), QPointF(10, 13.5));
    p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
    break;
  case PaintedIcon::recycle:
  case PaintedIcon::deleteForever:
    p.drawLine(QPointF(3, 5), QPointF(17, 5));
    p.drawLine(QPointF(8, 5), QPointF(8.5, 2.8));
    p.drawLine(QPointF(12, 5), QPointF(11.5, 2.8));
    p.drawLine(QPointF(8.5, 2.8), QPointF(11.5, 2.8));
    p.drawRoundedRect(QRectF(5, 5, 10, 12.5), 1.5, 1.5);
    if (kind == PaintedIcon::deleteForever) {
      p.drawLine(QPointF(8, 8.5), QPointF(12, 14));
      p.drawLine(QPointF(12, 8.5), QPointF(8, 14));
    } else {
      p.drawLine(QPointF(8.5, 8.5), QPointF(8.5, 14.5));
      p.drawLine(QPointF(11.5, 8.5), QPointF(11.5, 14.5));
    }
    break;
  case PaintedIcon::link:
    p.drawRoundedRect(QRectF(2.5, 7.5, 8, 5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(9.5, 7.5, 8, 5), 2.5, 2.5);
    break;
  case PaintedIcon::restore: {
    QPainterPath arc;
    arc.arcMoveTo(QRectF(3.5, 3.5, 13, 13), 135);
    // Starts at the upper left and runs 300 degrees clockwise (negative in Qt), leaving a
    // 60-degree gap; the two lines below put the arrow head at the start point.
    arc.arcTo(QRectF(3.5, 3.5, 13, 13), 135, -300);
    p.drawPath(arc);
    p.drawLine(QPointF(5.2, 5.2), QPointF(5.2, 1.8));
    p.drawLine(QPointF(5.2, 5.2), QPointF(8.6, 5.2));
    break;
  }
  case PaintedIcon::progress:
    // drawArc counts in sixteenths of a degree: from twelve o'clock clockwise to nine, the upper
    // left quarter stays open.
    p.drawArc(QRectF(3, 3, 14, 14), 90 * 16, -270 * 16);
    break;
  }
  p.end();
  return QIcon(pm);
}

static void initBarResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(bar_resources);
    return true;
  }();
  Q_UNUSED(done);
}

QIcon tintedIcon(const QString &resource, const QColor &color, int size) {
  initBarResources();
  static QHash<QString, QIcon> cache;
  // The colour goes in with its alpha, so two shades that differ in opacity alone get separate
  // entries.
  const QString key = resource + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(size);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  {
    QPainter p(&pm);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(0, 0, size, size), QPixmap::fromImage(shippedPicture(resource)));
    // SourceIn keeps the picture's alpha and replaces its colour: a half-transparent edge pixel
    // becomes the new colour at half strength.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(0, 0, size, size), color);
  }
  QIcon icon(pm);
  cache.insert(key, icon);
  return icon;
}
