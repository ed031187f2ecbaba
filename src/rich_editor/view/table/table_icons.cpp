/*
 * Draws each menu picture as strokes on a fresh transparent pixmap. Coordinates are fractions of
 * the logical side s, so a picture scales with its size, while the pixel ratio only adds
 * resolution. picture() prepares one painter, and its switch then strokes directly or goes through
 * the helpers for text lines and arrows.
 */
#include "rich_editor/view/table/table_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace table_icons {
namespace {
// Three text lines of a column: full, shorter, full, placed by the alignment.
void alignmentLines(QPainter &p, qreal s, int align) {
  const qreal widths[] = {0.7, 0.45, 0.7, 0.45};
  for (int i = 0; i < 4; ++i) {
    const qreal w = widths[i] * s, y = s * (0.22 + i * 0.19);
    // The 0.7 strokes start at 0.15 under every alignment, so only the 0.45 ones move: they start
    // at 0.15, 0.275 or 0.4 of the side.
    const qreal x = align < 0 ? s * 0.15 : align > 0 ? s * 0.85 - w : (s - w) / 2;
    p.drawLine(QPointF(x, y), QPointF(x + w, y));
  }
}

// An arrow pointing left into a bar, with a plus: the insert picture unturned.
void insertPicture(QPainter &p, qreal s) {
  p.drawLine(QPointF(s * 0.15, s * 0.15), QPointF(s * 0.15, s * 0.85));
  p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.85, s * 0.5));
  p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.45, s * 0.35));
  p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.45, s * 0.65));
  // The arrow's shaft is the plus's horizontal arm; the upright comes in two pieces that leave a
  // gap from 0.42 to 0.58 around it.
  p.drawLine(QPointF(s * 0.65, s * 0.3), QPointF(s * 0.65, s * 0.42));
  p.drawLine(QPointF(s * 0.65, s * 0.58), QPointF(s * 0.65, s * 0.7));
}
}  // namespace

QPixmap picture(Icon icon, const QColor &color, int size, qreal dpr) {
  // Size 18 at ratio 2 allocates 36 pixels a side, yet drawing still uses 0 to 18 because the
  // ratio is set before the painter opens.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, std::max(1.2, size / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const qreal s = size;
  // Rotates about the centre instead of the corner. Positive angles turn clockwise, so the left
  // arrow points up at 90 and down at 270.
  auto turned = [&](qreal degrees) {
    p.translate(s / 2, s / 2);
    p.rotate(degrees);
    p.translate(-s / 2, -s / 2);
    insertPicture(p, s);
  };
  switch (icon) {
  case Icon::insertLeft: turned(0); break;
  case Icon::insertRight: turned(180); break;
  case Icon::insertAbove: turned(90); break;
  case Icon::insertBelow: turned(270); break;
  case Icon::alignLeft: alignmentLines(p, s, -1); break;
  case Icon::alignCenter: alignmentLines(p, s, 0); break;
  case Icon::alignRight: alignmentLines(p, s, 1); break;
  case Icon::align: {
    alignmentLines(p, s, 0);
    p.drawRect(QRectF(s * 0.05, s * 0.05, s * 0.9, s * 0.9));
    break;
  }
  case Icon::remove: {
    p.drawLine(QPointF(s * 0.15, s * 0.25), QPointF(s * 0.85, s * 0.25));
    p.drawLine(QPointF(s * 0.4, s * 0.12), QPointF(s * 0.6, s * 0.12));
    QPainterPath bin;
    bin.moveTo(s * 0.25, s * 0.25);
    bin.lineTo(s * 0.3, s * 0.88);
    bin.lineTo(s * 0.7, s * 0.88);
    bin.lineTo(s * 0.75, s * 0.25);
    p.drawPath(bin);
    p.drawLine(QPointF(s * 0.43, s * 0.4), QPointF(s * 0.43, s * 0.75));
    p.drawLine(QPointF(s * 0.57, s * 0.4), QPointF(s * 0.57, s * 0.75));
    break;
  }
  case Icon::header: {
    const QRectF box(s * 0.1, s * 0.15, s * 0.8, s * 0.7);
    p.fillRect(QRectF(box.left(), box.top(), box.width(), box.height() / 3), color);
    p.drawRect(box);
    p.drawLine(QPointF(box.left(), box.top() + box.height() * 2 / 3), QPointF(box.right(), box.top() + box.height() * 2 / 3));
    p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    break;
  }
  }
  // Releases pm before it is returned; otherwise the painter would still be active on it at that
  // moment.
  p.end();
  return pm;
}
}  // namespace table_icons
