/*
 * Builds the display items of the overlays and paints their glyphs. Colours and sizes are worked
 * out when an item is built and captured by value in its paint function, so an item can be painted
 * after the OptionIcon and the build context are gone. A button's paint function draws shadow,
 * then circle, then the glyph through paintGlyph().
 */
#include "flow_editor/look/overlay_items.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace flow {

void paintGlyph(QPainter &p, Glyph glyph, const QRectF &box, const QColor &colour) {
  // The shorter side sets the scale, so the glyph stays square and centred: in a 32 x 16 box it
  // fills 16 x 16, from x 8 to 24.
  const double s = std::min(box.width(), box.height());
  if (s <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.center() - QPointF(s / 2, s / 2));
  p.scale(s, s);
  // The pen is scaled with the painter, so its width is a share of the glyph: 0.09 at size 16
  // draws about 1.4 wide.
  QPen pen(colour, 0.09);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  // Each call opens a new subpath, so the stroke does not join the one before it.
  auto line = [&path](double x1, double y1, double x2, double y2) {
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
  };
  switch (glyph) {
  case Glyph::trash:
    line(0.18, 0.26, 0.82, 0.26);
    path.addRect(QRectF(0.38, 0.14, 0.24, 0.12));
    path.moveTo(0.26, 0.26);
    path.lineTo(0.31, 0.88);
    path.lineTo(0.69, 0.88);
    path.lineTo(0.74, 0.26);
    line(0.43, 0.40, 0.43, 0.76);
    line(0.57, 0.40, 0.57, 0.76);
    break;
  case Glyph::copy:
    path.addRoundedRect(QRectF(0.34, 0.30, 0.46, 0.56), 0.06, 0.06);
    path.moveTo(0.22, 0.70);
    path.lineTo(0.22, 0.18);
    path.lineTo(0.64, 0.18);
    break;
  case Glyph::unlink:
    path.addRoundedRect(QRectF(0.10, 0.36, 0.32, 0.28), 0.14, 0.14);
    path.addRoundedRect(QRectF(0.58, 0.36, 0.32, 0.28), 0.14, 0.14);
    line(0.46, 0.18, 0.40, 0.28);
    line(0.54, 0.82, 0.60, 0.72);
    break;
  case Glyph::toFront:
    line(0.20, 0.16, 0.80, 0.16);
    line(0.50, 0.86, 0.50, 0.30);
    path.moveTo(0.30, 0.50);
    path.lineTo(0.50, 0.30);
    path.lineTo(0.70, 0.50);
    break;
  // The toFront glyph mirrored top to bottom, each y becoming 1 - y: the bar moves from 0.16 to
  // 0.84, the arrow tip from 0.30 to 0.70.
  case Glyph::toBack:
    line(0.20, 0.84, 0.80, 0.84);
    line(0.50, 0.14, 0.50, 0.70);
    path.moveTo(0.30, 0.50);
    path.lineTo(0.50, 0.70);
    path.lineTo(0.70, 0.50);
    break;
  case Glyph::plus:
    line(0.22, 0.50, 0.78, 0.50);
    line(0.50, 0.22, 0.50, 0.78);
    break;
  case Glyph::minus:
    line(0.22, 0.50, 0.78, 0.50);
    break;
  case Glyph::square:
    path.addRect(QRectF(0.22, 0.22, 0.56, 0.56));
    break;
  case Glyph::arrowRight:
    line(0.18, 0.50, 0.80, 0.50);
    path.moveTo(0.56, 0.26);
    path.lineTo(0.80, 0.50);
    path.lineTo(0.56, 0.74);
    break;
  }
  p.drawPath(path);
  p.restore();
}

DisplayItem OptionIcon::item(QPointF topLeft, const BuildContext &context) const {
  DisplayItem item;
  item.box = QRectF(topLeft, QSizeF(size, size));
  item.tooltip = tooltip;
  const double r = size / 2;
  // The point is relative to the box. At size 26 the box corner lies about 18.4 from the centre,
  // beyond the radius of 13, and so misses.
  item.hit = [r](QPointF local) { return QLineF(local, QPointF(r, r)).length() <= r; };
  if (onPressed) item.onTap = onPressed;
  const QColor fill = QColor::fromRgba(color);
  const QColor glyphColour = QColor::fromRgba(iconColor.value_or(context.surface));
  // Without a shadow the colour is 0; its zero alpha makes the paint function skip the gradient.
  const QColor shadow = QColor::fromRgba(isShadow ? context.shadow : 0);
  const Glyph glyph = iconData;
  const double glyphSize = iconSize;
  item.paint = [fill, glyphColour, shadow, glyph, glyphSize, r](QPainter &p, QSizeF) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre(r, r);
    if (shadow.alpha() > 0) {
      // A soft shadow of blur radius 6 around the circle.
      const double outer = r + 6;
      QRadialGradient g(centre, outer);
      QColor clear = shadow;
      clear.setAlpha(0);
      g.setColorAt(0, shadow);
      // At size 26, r is 13 and outer 19, so the shadow keeps its full colour up to radius 10
      // (stop 0.53) and fades out at 19, which is 6 outside the item's box. The max keeps the stop
      // valid for a radius below 3.
      g.setColorAt(std::max(0.0, (r - 3) / outer), shadow);
      g.setColorAt(1, clear);
      p.setBrush(g);
      p.drawEllipse(centre, outer, outer);
    }
    if (fill.alpha() > 0) {
      p.setBrush(fill);
      p.drawEllipse(centre, r, r);
    }
    p.restore();
    paintGlyph(p, glyph, QRectF(centre - QPointF(glyphSize / 2, glyphSize / 2), QSizeF(glyphSize, glyphSize)),
               glyphColour);
  };
  return item;
}

OptionIcon OptionIcon::barButton(const char *tooltip, Glyph glyph, std::function<void()> onPressed,
                                 const BuildContext &context) {
  // The values follow the declaration order of OptionIcon's fields; moving a field there means
  // changing this list too.
  return OptionIcon{context.onSecondary, 26, QString::fromUtf8(tooltip), glyph, context.surface, 16,
                    std::move(onPressed), true};
}

DisplayItem resizeCorner(QPointF corner, Qt::CursorShape cursor) {
  DisplayItem item;
  item.box = QRectF(corner - QPointF(12, 12), QSizeF(24, 24));
  item.cursor = cursor;
  item.paint = [](QPainter &p, QSizeF) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xFFEEEEEE), 1.6));
    p.setBrush(QColor::fromRgba(0xFF000000));
    // A margin of (24 - 10) / 2 = 7 on each side centres the square in its area.
    p.drawRect(QRectF(7, 7, 10, 10));
    p.restore();
  };
  return item;
}

bool showsOnCanvas(const QRectF &box, const BuildContext &context) {
  if (context.canvasSize.isEmpty()) return true;
  // The margin keeps items that lie just outside but paint beyond their box: an 800 x 600 canvas
  // is tested as -32..832 by -32..632.
  const double m = 32;
  return box.intersects(QRectF(QPointF(-m, -m), context.canvasSize + QSizeF(2 * m, 2 * m)));
}

}  // namespace flow
