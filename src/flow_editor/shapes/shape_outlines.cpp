/*
 * Builds the outlines of the shapes as painter paths in local coordinates, with (0, 0) at the
 * box's top left and y growing downwards. The functions keep no state: each path is computed from
 * the size passed in, plus a radius, a visible band or a tab width where needed. Areas are closed
 * subpaths, while brackets, lines and divider strokes stay open. Many corners are fractions of the
 * size and stretch with it, but title bars, dashes and arrow heads have fixed measures. The
 * lifeline comes in two parts, laneLifeHead and laneLifeDashes, and laneBlock expects a tab width
 * such as laneBlockTabWidth gives.
 */
#include "flow_editor/shapes/shape_outlines.h"

#include <algorithm>
#include <cmath>

namespace shape_outline {

namespace {
// The head of an arrow whose end is (x, y): a tip and two back corners.
void head(QPainterPath &p, QPointF tip, double backX, double y) {
  // moveTo starts a subpath of its own, so closing the head returns to its tip and not to the
  // start of the shaft.
  p.moveTo(tip);
  p.lineTo(backX, y + 1.8);
  p.lineTo(backX, y - 1.8);
  p.closeSubpath();
}
}  // namespace

// The lane outlines and laneBlock append their inner strokes to this path; as it ends closed, each
// must begin with its own moveTo.
QPainterPath rect(QSizeF s) {
  QPainterPath p;
  p.moveTo(0, 0);
  p.lineTo(s.width(), 0);
  p.lineTo(s.width(), s.height());
  p.lineTo(0, s.height());
  p.closeSubpath();
  return p;
}

QPainterPath roundRect(QSizeF s, double radius) {
  QPainterPath p;
  p.addRoundedRect(QRectF(QPointF(0, 0), s), radius, radius);
  return p;
}

QPainterPath oval(QSizeF s) {
  QPainterPath p;
  p.addEllipse(QRectF(QPointF(0, 0), s));
  return p;
}

QPainterPath crystal(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(0, h / 2);
  p.lineTo(w / 2, 0);
  p.lineTo(w, h / 2);
  p.lineTo(w / 2, h);
  p.closeSubpath();
  return p;
}

// The slant is a sixth of the width: at 120 wide the top runs from 20 to 120 and the bottom from 0
// to 100.
QPainterPath rhomboid(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(w / 6, 0);
  p.lineTo(w, 0);
  p.lineTo(5 * w / 6, h);
  p.lineTo(0, h);
  p.closeSubpath();
  return p;
}

// Each rounded side is two curves meeting at half height. Their control points share the side's x,
// so the tangent is vertical there and the joint shows no kink.
QPainterPath bean(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(w / 5, 0);
  p.lineTo(4 * w / 5, 0);
  p.quadTo(w, h / 6, w, h / 2);
  p.quadTo(w, 5 * h / 6, 4 * w / 5, h);
  p.lineTo(w / 5, h);
  p.quadTo(0, 5 * h / 6, 0, h / 2);
  p.quadTo(0, h / 6, w / 5, 0);
  p.closeSubpath();
  return p;
}

QPainterPath beanLeft(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(w / 5, 0);
  p.lineTo(w, 0);
  p.lineTo(w, h);
  p.lineTo(w / 5, h);
  p.quadTo(0, 5 * h / 6, 0, h / 2);
  p.quadTo(0, h / 6, w / 5, 0);
  p.closeSubpath();
  return p;
}

QPainterPath beanRight(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(0, 0);
  p.lineTo(4 * w / 5, 0);
  p.quadTo(w, h / 6, w, h / 2);
  p.quadTo(w, 5 * h / 6, 4 * w / 5, h);
  p.lineTo(0, h);
  p.closeSubpath();
  return p;
}

// The lower edge is a wave about 9h/10. A quadratic curve gets only halfway to its control point,
// so with h = 100 the controls at 70 and 110 give a crest at 80 and a trough at 100, just inside
// the box.
QPainterPath document(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(0, 0);
  p.lineTo(w, 0);
  p.lineTo(w, 9 * h / 10);
  p.quadTo(3 * w / 4, 7 * h / 10, w / 2, 9 * h / 10);
  p.quadTo(w / 4, 11 * h / 10, 0, 9 * h / 10);
  p.closeSubpath();
  return p;
}

QPainterPath hexagonHorizontal(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(w / 4, 0);
  p.lineTo(3 * w / 4, 0);
  p.lineTo(w, h / 2);
  p.lineTo(3 * w / 4, h);
  p.lineTo(w / 4, h);
  p.lineTo(0, h / 2);
  p.closeSubpath();
  return p;
}

QPainterPath hexagonVertical(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(w / 2, 0);
  p.lineTo(w, h / 4);
  p.lineTo(w, 3 * h / 4);
  p.lineTo(w / 2, h);
  p.lineTo(0, 3 * h / 4);
  p.lineTo(0, h / 4);
  p.closeSubpath();
  return p;
}

// The right edge is the left one shifted by 9w/10, so the shape is equally wide at every height.
QPainterPath bendLeft(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(w / 10, 0);
  p.lineTo(w, 0);
  p.quadTo(9 * w / 10, h / 5, 9 * w / 10, h / 2);
  p.quadTo(9 * w / 10, 4 * h / 5, w, h);
  p.lineTo(w / 10, h);
  p.quadTo(0, 4 * h / 5, 0, h / 2);
  p.quadTo(0, h / 5, w / 10, 0);
  p.closeSubpath();
  return p;
}

QPainterPath bendRight(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(0, 0);
  p.lineTo(9 * w / 10, 0);
  p.quadTo(w, h / 5, w, h / 2);
  p.quadTo(w, 4 * h / 5, 9 * w / 10, h);
  p.lineTo(0, h);
  p.quadTo(w / 10, 4 * h / 5, w / 10, h / 2);
  p.quadTo(w / 10, h / 5, 0, 0);
  p.closeSubpath();
  return p;
}

// The cut is w/8 across and h/8 down, so it is at 45 degrees only in a square: 160 by 80 cuts 20
// by 10.
QPainterPath noCornerRect(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(w / 8, 0);
  p.lineTo(7 * w / 8, 0);
  p.lineTo(w, h / 8);
  p.lineTo(w, 7 * h / 8);
  p.lineTo(7 * w / 8, h);
  p.lineTo(w / 8, h);
  p.lineTo(0, 7 * h / 8);
  p.lineTo(0, h / 8);
  p.closeSubpath();
  return p;
}

// Left open on purpose: closing it would add the fourth side and turn the bracket into a box.
QPainterPath comment(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(w / 10, 0);
  p.lineTo(0, 0);
  p.lineTo(0, h);
  p.lineTo(w / 10, h);
  return p;
}

QPainterPath commentLeft(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(w - w / 10, 0);
  p.lineTo(w, 0);
  p.lineTo(w, h);
  p.lineTo(w - w / 10, h);
  return p;
}

// A brace whose point is at (2d, h / 2). d comes from the width but serves both directions, so the
// bends keep their form at any height. The straight pieces need h to be at least 4d; 100 by 60
// gives d = 10 and runs from 10 to 20 and from 40 to 50.
QPainterPath remark(QSizeF s) {
  const double h = s.height(), d = s.width() / 10;
  QPainterPath p;
  p.moveTo(0, 0);
  p.quadTo(d, 0, d, d);
  p.lineTo(d, h / 2 - d);
  p.quadTo(d, h / 2, 2 * d, h / 2);
  p.quadTo(d, h / 2, d, h / 2 + d);
  p.lineTo(d, h - d);
  p.quadTo(d, h, 0, h);
  return p;
}

// The mirror image of remark, with each x replaced by w - x; change the two together.
QPainterPath remarkLeft(QSizeF s) {
  const double w = s.width(), h = s.height(), d = w / 10;
  QPainterPath p;
  p.moveTo(w, 0);
  p.quadTo(w - d, 0, w - d, d);
  p.lineTo(w - d, h / 2 - d);
  p.quadTo(w - d, h / 2, w - 2 * d, h / 2);
  p.quadTo(w - d, h / 2, w - d, h / 2 + d);
  p.lineTo(w - d, h - d);
  p.quadTo(w - d, h, w, h);
  return p;
}

// The line lies 4 below the box, not in it. With the palette's height of 60 that is y = 64, the
// offset freeLinkFor uses for the same type.
QPainterPath horizontal(QSizeF s) {
  QPainterPath p;
  p.moveTo(0, s.height() + 4);
  p.lineTo(s.width(), s.height() + 4);
  return p;
}

QPainterPath vertical(QSizeF s) {
  QPainterPath p;
  p.moveTo(s.width(), 0);
  p.lineTo(s.width(), s.height());
  return p;
}

QPainterPath horizontalArrow(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(0, h);
  p.lineTo(w, h);
  // The head reaches 4.2 past the box and starts 0.2 inside it, so it overlaps the end of the
  // shaft: for w = 100, from 99.8 to 104.2.
  head(p, QPointF(w + 4.2, h), w - 0.2, h);
  return p;
}

QPainterPath horizontalArrowLeft(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(0, h);
  p.lineTo(w, h);
  // Runs back along the shaft, so this subpath ends at the left, where the head goes.
  p.lineTo(0, h);
  head(p, QPointF(-1.8, h), 1.8, h);
  return p;
}

QPainterPath arrowRound(QSizeF s) {
  const double w = s.width(), h = s.height();
  QPainterPath p;
  p.moveTo(0, 0);
  p.lineTo(w, 0);
  p.lineTo(w, h);
  p.lineTo(0, h);
  head(p, QPointF(-1.8, h), 1.8, h);
  return p;
}

// The title bar is 26 high whatever the size. laneLifeHead, the dash functions and laneBlock use
// the same 26.
QPainterPath lane(QSizeF s) {
  QPainterPath p = rect(s);
  p.moveTo(0, 26);
  p.lineTo(s.width(), 26);
  return p;
}

QPainterPath laneHorizontal(QSizeF s) {
  QPainterPath p = rect(s);
  p.moveTo(26, 0);
  p.lineTo(26, s.height());
  return p;
}

QPainterPath laneLifeHead(QSizeF s) { return rect(QSizeF(s.width(), 26)); }

qint64 laneLifeDashCount(double height) {
  // Dashes repeat every 5 below the head. A height of 400 gives 74.8, hence 75 dashes, numbered 0
  // to 74.
  const double limit = (height - 26) / 5;
  // Written as a negation so that a NaN height also gives no dashes.
  if (!(limit > 0)) return 0;
  // The whole numbers i with i < limit.
  return qint64(std::ceil(std::min(limit, 9e15)));
}

// Builds only the dashes near the band from top to bottom, so the work follows the band and not
// the lane's full height. A band wholly outside the dashes gives an empty path.
QPainterPath laneLifeDashes(QSizeF s, double top, double bottom) {
  QPainterPath p;
  const qint64 count = laneLifeDashCount(s.height());
  if (count == 0 || !(bottom >= top)) return p;
  const double x = s.width() / 2;
  // Dash i covers 26 + 5i .. 26 + 5i + 2.
  const double first = std::max(0.0, std::floor((top - 28) / 5));
  // Both ends round outwards, which may add a dash just outside the band but never loses one. For
  // height 400 and the band 100 to 120, first is 14 and last is 19, covering 96 to 123.
  const double last = std::min(double(count - 1), std::ceil((bottom - 26) / 5));
  for (double i = first; i <= last; ++i) {
    p.moveTo(x, 26 + 5 * i);
    p.lineTo(x, 26 + 5 * i + 2);
  }
  return p;
}

QPainterPath laneActive(QSizeF s) { return roundRect(s, 4); }

QPainterPath user(QSizeF s) {
  // Everything is measured in thirds of the width and the height is ignored: at 90 wide the head
  // spans (30, 0) to (60, 30) and the feet are at y = 75.
  const double u = s.width() / 3;
  QPainterPath p;
  p.addEllipse(QRectF(QPointF(u, 0), QPointF(2 * u, u)));
  p.moveTo(0.7 * u, 1.4 * u);
  p.lineTo(2.3 * u, 1.4 * u);
  p.moveTo(1.5 * u, u);
  p.lineTo(1.5 * u, 1.8 * u);
  p.lineTo(0.8 * u, 2.5 * u);
  // Returns to the hip so that the second leg starts there within the same subpath.
  p.lineTo(1.5 * u, 1.8 * u);
  p.lineTo(2.2 * u, 2.5 * u);
  return p;
}

double laneBlockTabWidth(const QString &title) {
  if (title.isEmpty()) return 56;
  // Counts UTF-16 units above 0xFF at 18 each and the others at 8, with a minimum of 56. Two wide
  // characters make 36 and get 56; with five narrow ones added they make 76. A surrogate pair
  // counts as two wide units.
  qint64 wide = 0;
  for (const QChar c : title)
    if (c.unicode() > 0xFF) ++wide;
  const double t = 18.0 * double(wide) + 8.0 * double(title.size() - wide);
  return t <= 56 ? 56 : t;
}

QPainterPath laneBlock(QSizeF s, double tabWidth) {
  QPainterPath p = rect(s);
  // Draws the tab's right edge down to 16, cuts the corner by 10 each way, then follows the bottom
  // back to the left side.
  p.moveTo(tabWidth, 0);
  p.lineTo(tabWidth, 16);
  p.lineTo(tabWidth - 10, 26);
  p.lineTo(0, 26);
  return p;
}

}  // namespace shape_outline
