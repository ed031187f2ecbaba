/*
 * Draws the tool icons as vector strokes, so they stay sharp at any size and pixel ratio.
 * toolGlyph() prepares a transparent pixmap, scales the painter to a 24-unit grid and sets pen and
 * font; paint() then draws the chosen shape in grid coordinates. The shapes rely on that setup for
 * their colour, stroke width and round line ends.
 */
#include "ui_kit/tool_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Draws on a 24 x 24 grid.
void paint(QPainter &p, ToolGlyph g) {
  // Strokes an open arrow head from a through the tip to b in one path, so the corner gets the
  // pen's round join.
  auto arrowHead = [&p](QPointF tip, QPointF a, QPointF b) {
    QPainterPath h;
    h.moveTo(a);
    h.lineTo(tip);
    h.lineTo(b);
    p.drawPath(h);
  };
  switch (g) {
  case ToolGlyph::pen:
    p.drawLine(QPointF(5, 19), QPointF(17, 7));
    p.drawLine(QPointF(15, 5), QPointF(19, 9));
    p.drawLine(QPointF(4, 20), QPointF(6, 18));
    break;
  case ToolGlyph::brush: {
    p.drawLine(QPointF(19, 5), QPointF(11, 13));
    QPainterPath tip;
    // Two curves from the end of the handle to (5, 19) and back close the bristle shape.
    tip.moveTo(11, 13);
    tip.quadTo(5, 13, 5, 19);
    tip.quadTo(10, 19, 11, 13);
    p.drawPath(tip);
    break;
  }
  case ToolGlyph::highlighter:
    p.drawRect(QRectF(9, 4, 7, 10));
    p.drawLine(QPointF(10, 14), QPointF(10, 18));
    p.drawLine(QPointF(15, 14), QPointF(12, 18));
    p.drawLine(QPointF(4, 21), QPointF(20, 21));
    break;
  case ToolGlyph::dashed: {
    QPen pen = p.pen();
    // Dash lengths count in pen widths: with the 1.6 pen, 2.0 and 1.5 give dashes of 3.2 and gaps
    // of 2.4 grid units, which the round caps lengthen and narrow.
    pen.setDashPattern({2.0, 1.5});
    p.setPen(pen);
    p.drawLine(QPointF(4, 20), QPointF(20, 4));
    break;
  }
  case ToolGlyph::shapes:
    p.drawRect(QRectF(4, 10, 10, 10));
    p.drawEllipse(QRectF(10, 4, 10, 10));
    break;
  case ToolGlyph::colour:
    p.drawEllipse(QRectF(4, 3, 16, 15));
    // A single point shows as a round dot because the pen has round caps; flat caps would change
    // these marks.
    p.drawPoint(QPointF(9, 8));
    p.drawPoint(QPointF(15, 8));
    p.drawPoint(QPointF(12, 13));
    break;
  case ToolGlyph::width:
    p.drawLine(QPointF(4, 5), QPointF(20, 5));
    // Each new pen takes its colour from the current one, so just the width changes: the lines are
    // 1.6, 2.5 and 4 units thick from top to bottom.
    p.setPen(QPen(p.pen().color(), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 11), QPointF(20, 11));
    p.setPen(QPen(p.pen().color(), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 18), QPointF(20, 18));
    break;
  case ToolGlyph::eraser:
  // Both erasers share the body and its dividing line; they differ in the lower right, where one
  // has a "1" and the other a base line.
  case ToolGlyph::eraserOnce: {
    QPainterPath e;
    e.moveTo(9, 20);
    e.lineTo(4, 15);
    e.lineTo(14, 5);
    e.lineTo(20, 11);
    e.lineTo(11, 20);
    e.closeSubpath();
    p.drawPath(e);
    p.drawLine(QPointF(9, 10), QPointF(15, 16));
    if (g == ToolGlyph::eraserOnce) p.drawText(QRectF(14, 14, 10, 10), Qt::AlignCenter, QStringLiteral("1"));
    else p.drawLine(QPointF(11, 20), QPointF(20, 20));
    break;
  }
  case ToolGlyph::line: p.drawLine(QPointF(4, 20), QPointF(20, 4)); break;
  case ToolGlyph::square: p.drawRect(QRectF(5, 5, 14, 14)); break;
  case ToolGlyph::rectangle: p.drawRect(QRectF(3, 7, 18, 10)); break;
  case ToolGlyph::circle: p.drawEllipse(QRectF(4, 4, 16, 16)); break;
  case ToolGlyph::ellipse: p.drawEllipse(QRectF(2, 7, 20, 10)); break;
  case ToolGlyph::menu:
    for (double y : {7.0, 12.0, 17.0}) p.drawLine(QPointF(5, y), QPointF(19, y));
    // The head sits at the end of the top bar, pointing right.
    arrowHead(QPointF(21, 7), QPointF(19, 5), QPointF(19, 9));
    break;
  case ToolGlyph::clear:
    p.drawLine(QPointF(5, 7), QPointF(19, 7));
    p.drawLine(QPointF(10, 7), QPointF(10, 4));
    p.drawLine(QPointF(10, 4), QPointF(14, 4));
    p.drawLine(QPointF(14, 4), QPointF(14, 7));
    p.drawRect(QRectF(7, 7, 10, 13));
    break;
  case ToolGlyph::origin:
    p.drawEllipse(QRectF(6, 6, 12, 12));
    // The four ticks start near the edge of the grid and reach one unit inside the ring, which
    // spans 6 to 18.
    p.drawLine(QPointF(12, 2), QPointF(12, 7));
    p.drawLine(QPointF(12, 17), QPointF(12, 22));
    p.drawLine(QPointF(2, 12), QPointF(7, 12));
    p.drawLine(QPointF(17, 12), QPointF(22, 12));
    break;
  case ToolGlyph::zoomIn:
  case ToolGlyph::zoomOut:
    p.drawEllipse(QRectF(4, 4, 13, 13));
    p.drawLine(QPointF(15, 15), QPointF(20, 20));
    p.drawLine(QPointF(7.5, 10.5), QPointF(13.5, 10.5));
    // Both zoom glyphs have the lens, handle and horizontal bar; the upright stroke turns the
    // minus into a plus.
    if (g == ToolGlyph::zoomIn) p.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 13.5));
    break;
  case ToolGlyph::undo:
  case ToolGlyph::redo: {
    p.save();
    // Redo is undo mirrored: x becomes 24 - x, so the arrow tip moves from 5 to 19. The
    // translation has to come before the flip, or the drawing would land left of the grid.
    if (g == ToolGlyph::redo) {
      p.translate(24, 0);
      p.scale(-1, 1);
    }
    QPainterPath a;
    a.moveTo(5, 10);
    a.lineTo(15, 10);
    a.quadTo(20, 10, 20, 15);
    a.quadTo(20, 20, 15, 20);
    a.lineTo(9, 20);
    p.drawPath(a);
    arrowHead(QPointF(5, 10), QPointF(9, 6), QPointF(9, 14));
    p.restore();
    break;
  }
  // One box above two, joined by a stem, a crossbar at y = 12 and two drops.
  case ToolGlyph::layout:
    p.drawRect(QRectF(9, 3, 6, 5));
    p.drawRect(QRectF(3, 16, 6, 5));
    p.drawRect(QRectF(15, 16, 6, 5));
    p.drawLine(QPointF(12, 8), QPointF(12, 12));
    p.drawLine(QPointF(6, 12), QPointF(18, 12));
    p.drawLine(QPointF(6, 12), QPointF(6, 16));
    p.drawLine(QPointF(18, 12), QPointF(18, 16));
    break;
  case ToolGlyph::style:
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawEllipse(QRectF(7, 7, 4, 4));
    p.drawEllipse(QRectF(13, 7, 4, 4));
    p.drawEllipse(QRectF(7, 13, 4, 4));
    break;
  }
}

}  // namespace

QPixmap toolGlyph(ToolGlyph glyph, const QColor &color, int size, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  // Set before the painter opens, so that painting uses logical units; size 24 at ratio 2 has 48 x
  // 48 pixels but is drawn as 24 x 24.
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Maps the grid to the requested size. The pen scales along: at size 20 the factor is 0.83 and a
  // 1.6 stroke is about 1.3 logical pixels wide.
  p.scale(size / 24.0, size / 24.0);
  p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QFont f = p.font();
  // Nine grid units, not screen pixels, since the font is scaled too; it has to fit the 10-unit
  // box of the eraser's "1".
  f.setPixelSize(9);
  f.setBold(true);
  p.setFont(f);
  paint(p, glyph);
  return pm;
}
