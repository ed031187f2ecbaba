/*
 * Turns the points of a stroke into the path to paint and, on demand, into its filled outline. The
 * path is built at the first strokePath(); after that, new points go into both the geometry and
 * the built path, so a growing stroke is not rebuilt. Changes that cannot be appended, to dashes
 * or an end point, invalidate it instead.
 */
#include "drawing_board/paint_content.h"

#include "drawing_board/painter_tool.h"

#include <QPainterPathStroker>
#include <algorithm>

QPen StrokePaint::pen() const {
  QPen p(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  return p;
}

const QPainterPath &PaintContent::strokePath() const {
  if (!built_) {
    path_ = build();
    built_ = true;
  }
  return path_;
}

const QPainterPath &PaintContent::outline(const QPen &pen, qreal curveThreshold) const {
  const QPainterPath &path = strokePath();
  // Handing out the built path for extension, or invalidating it, raises version_, which makes the
  // kept outline stale. Cap and join are not compared; StrokePaint::pen() fixes both as round.
  if (!outline_ || outline_->version != version_ || outline_->width != pen.widthF() ||
      outline_->threshold != curveThreshold) {
    QPainterPathStroker stroker(pen);
    stroker.setCurveThreshold(curveThreshold);
    outline_ = Outline{stroker.createStroke(path), version_, pen.widthF(), curveThreshold};
  }
  return outline_->path;
}

QRectF PaintContent::paintedBounds() const {
  // A width of 1.6 gives a margin of 2.8 on each side.
  const double m = paint.width / 2 + 2;
  return geometryBounds().adjusted(-m, -m, m, m);
}

void SmoothLine::addSegment(const Segment &s) {
  segments_.push_back(s);
  minX_ = std::min({minX_, s.x, s.x2});
  maxX_ = std::max({maxX_, s.x, s.x2});
  minY_ = std::min({minY_, s.y, s.y2});
  maxY_ = std::max({maxY_, s.y, s.y2});
  if (QPainterPath *p = builtPath()) {
    // A path built before the first segment still needs its move; quadTo on an empty path would
    // start at (0, 0).
    if (segments_.size() == 1) p->moveTo(startPoint_);
    p->quadTo(QPointF(s.x, s.y), QPointF(s.x2, s.y2));
  }
}

QPainterPath SmoothLine::build() const { return painter_tool::smoothPath(startPoint_, segments_); }

PathContent::PathContent(PaintType t, StrokePaint p, QPointF start) : PaintContent(t, p) {
  path_.moveTo(start);
}

void PathContent::lineTo(QPointF p) {
  path_.lineTo(p);
  if (QPainterPath *b = builtPath()) {
    // The built path holds cut dashes, so a line appended to it would show solid.
    if (paintType() == PaintType::selectPen)
      invalidate();
    else
      b->lineTo(p);
  }
}

void PathContent::lineThrough(const QPainterPath &more) {
  if (more.isEmpty()) return;
  // The move turns into a line; connectPath leaves out a first point equal
  // to the last one, and a lone move of this path gives way to the other's.
  if (path_.elementCount() == 1 && QPointF(path_.elementAt(0)) != QPointF(more.elementAt(0))) path_.lineTo(more.elementAt(0));
  path_.connectPath(more);
  if (QPainterPath *b = builtPath()) {
    if (paintType() == PaintType::selectPen)
      invalidate();
    else
      b->connectPath(more);
  }
}

QPainterPath PathContent::build() const { return path_; }

QPainterPath SelectPen::build() const { return painter_tool::dashedPath(path()); }

void ShapeContent::setEndPoint(QPointF p) {
  end_ = p;
  invalidate();
}

QPainterPath ShapeContent::build() const {
  switch (paintType()) {
    case PaintType::straightLine: return painter_tool::linePath(start_, end_);
    case PaintType::rectangle: return painter_tool::rectPath(start_, end_);
    case PaintType::square: return painter_tool::squarePath(start_, end_);
    case PaintType::circle: return painter_tool::circlePath(start_, end_);
    case PaintType::ellipse: return painter_tool::ellipsePath(start_, end_);
    default: return {};
  }
}
