/*
 * Draws round option buttons: an optional shadow, a filled disc, then one of three kinds of
 * content. paint() picks a clipped picture, a tinted picture or, when there is no icon path, a
 * line glyph from paintGlyph(). Both functions save and restore the painter, so the transform,
 * clip and pens set inside do not leak to the caller.
 */
#include "mind_editor/look/option_icon_look.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace option_icon {

void paintGlyph(QPainter &p, MindGlyph glyph, const QRectF &box, const QColor &color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  // Glyph coordinates lie on a 24 x 24 grid. The shorter side sets the scale and the drawing
  // starts at the top left, so a box that is not square keeps its spare room at the right or
  // bottom. The pen scales too: a box of 12 gives a stroke 1 wide.
  const double s = std::min(box.width(), box.height());
  p.scale(s / 24.0, s / 24.0);
  QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
  case MindGlyph::deleteForever:
    p.drawLine(QPointF(5, 6), QPointF(19, 6));
    p.drawLine(QPointF(10, 6), QPointF(10.5, 3.5));
    p.drawLine(QPointF(10.5, 3.5), QPointF(13.5, 3.5));
    p.drawLine(QPointF(13.5, 3.5), QPointF(14, 6));
    p.drawRoundedRect(QRectF(7, 6, 10, 14), 1.5, 1.5);
    p.drawLine(QPointF(10, 10.5), QPointF(14, 15.5));
    p.drawLine(QPointF(14, 10.5), QPointF(10, 15.5));
    break;
  case MindGlyph::copy:
    p.drawRoundedRect(QRectF(8, 7, 11, 14), 1.5, 1.5);
    p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(5, 4), QPointF(15, 4)}));
    break;
  case MindGlyph::smile: {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    // The eyes are filled without an outline; pen and brush are then put back, or the mouth would
    // be filled instead of stroked.
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(9, 10), 1.4, 1.4);
    p.drawEllipse(QPointF(15, 10), 1.4, 1.4);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath smile;
    smile.moveTo(8, 14.5);
    smile.quadTo(12, 18.5, 16, 14.5);
    p.drawPath(smile);
    break;
  }
  case MindGlyph::addCircle:
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(12, 8), QPointF(12, 16));
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
    break;
  case MindGlyph::chevronLeft:
    p.drawPolyline(QPolygonF({QPointF(14.5, 6), QPointF(8.5, 12), QPointF(14.5, 18)}));
    break;
  case MindGlyph::chevronRight:
    p.drawPolyline(QPolygonF({QPointF(9.5, 6), QPointF(15.5, 12), QPointF(9.5, 18)}));
    break;
  case MindGlyph::chevronUp:
    p.drawPolyline(QPolygonF({QPointF(6, 14.5), QPointF(12, 8.5), QPointF(18, 14.5)}));
    break;
  case MindGlyph::chevronDown:
    p.drawPolyline(QPolygonF({QPointF(6, 9.5), QPointF(12, 15.5), QPointF(18, 9.5)}));
    break;
  }
  p.restore();
}

void paint(QPainter &p, const OptionIconLook &look, QRgb surface, QRgb shadow) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(0, 0, look.size, look.size);
  p.setPen(Qt::NoPen);
  if (look.isShadow) {
    // A blur of 6, approximated by rings fading outwards.
    QColor c = QColor::fromRgba(shadow);
    // The widest ring comes first with alpha 0.07, then 0.14 and 0.21, so the overlaps darken
    // towards the disc. These replace the alpha of the shadow colour. Each ring sits 1 lower than
    // the disc.
    for (int i = 3; i >= 1; --i) {
      c.setAlphaF(0.07 * (4 - i));
      p.setBrush(c);
      p.drawEllipse(circle.adjusted(-i, -i + 1, i, i + 1));
    }
  }
  p.setBrush(QColor::fromRgba(look.color));
  p.drawEllipse(circle);
  const QColor iconColor = QColor::fromRgba(look.iconColor.value_or(surface));
  // A size of 40 with padding 8 leaves a 24 x 24 square at (8, 8).
  const QRectF inner = circle.adjusted(look.iconPadding, look.iconPadding, -look.iconPadding, -look.iconPadding);
  if (!look.iconPath.isEmpty() && !look.tinted) {
    const QPixmap picture(look.iconPath);
    QPainterPath clip;
    clip.addEllipse(inner);
    p.setClipPath(clip);
    p.drawPixmap(inner, picture, QRectF(picture.rect()));
  } else if (!look.iconPath.isEmpty()) {
    // Tinted pictures are drawn at 24 whatever iconSize says; only glyphs use that field.
    const double s = 24;
    QPixmap picture(look.iconPath);
    if (!picture.isNull()) {
      QPixmap tinted(picture.size());
      tinted.fill(Qt::transparent);
      QPainter t(&tinted);
      t.drawPixmap(0, 0, picture);
      // SourceIn keeps the picture's alpha and replaces its colour, so the shape takes on
      // iconColor.
      t.setCompositionMode(QPainter::CompositionMode_SourceIn);
      t.fillRect(tinted.rect(), iconColor);
      // The painter has to let go of the pixmap before it is drawn from.
      t.end();
      p.drawPixmap(QRectF(inner.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), tinted, QRectF(tinted.rect()));
    }
  } else {
    const double s = look.iconSize;
    paintGlyph(p, look.glyph, QRectF(inner.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), iconColor);
  }
  p.restore();
}

}  // namespace option_icon
