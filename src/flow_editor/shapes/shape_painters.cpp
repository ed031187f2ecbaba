/*
 * Draws a shape's outline, fill first and stroke after, and answers hit tests from the same path.
 * paint() hands its size to setComponentSize, which on a change drops the path and both kept
 * pictures; cachedOutline then rebuilds the path from the subclass's outline() when it is next
 * needed. Lines from visibleLines stay out of that cache and are made anew on each paint for the
 * window that shows. A hit test needs a size set beforehand, since without one the outline is
 * empty.
 */
#include "flow_editor/shapes/shape_painters.h"

#include "diagram_editor/utils/painters.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <typeinfo>

std::optional<QRectF> shape_paint::visibleArea(const QPainter &p) { return diagram_paint::visibleArea(p); }

namespace {

bool positive(QSizeF s) { return s.width() > 0 && s.height() > 0; }

}  // namespace

ShapePainter::ShapePainter(PaintMode mode, QRgb fillColor, QRgb borderColor, double borderWidth)
    : mode_(mode), fillColor_(fillColor), borderColor_(borderColor), borderWidth_(borderWidth) {}

ShapePainter::~ShapePainter() = default;

void ShapePainter::setComponentSize(QSizeF size) {
  if (componentSize_ == size) return;
  componentSize_ = size;
  outline_.reset();
  fillPixels_.clear();
  strokePixels_.clear();
}

const QPainterPath &ShapePainter::cachedOutline() const {
  if (!outline_) {
    outline_ = componentSize_ && positive(*componentSize_) ? outline(*componentSize_) : QPainterPath();
    // Winding fill keeps overlapping sub-paths that run the same way solid, where the odd-even
    // default would leave holes.
    outline_->setFillRule(Qt::WindingFill);
  }
  return *outline_;
}

QPainterPath ShapePainter::componentPath() const {
  QPainterPath p = cachedOutline();
  if (componentSize_ && positive(*componentSize_))
    p.addPath(visibleLines(*componentSize_, QRectF(QPointF(0, 0), *componentSize_)));
  return p;
}

std::optional<QRgb> ShapePainter::opaqueFill() const {
  // Even an alpha of 254 counts as no fill here, because what lies beneath would still mix into
  // the colour.
  if (mode_ != PaintMode::filled || qAlpha(fillColor_) != 255) return std::nullopt;
  return diagram_paint::shownFill(fillColor_).rgba();
}

void ShapePainter::paint(QPainter &painter, QSizeF size) {
  setComponentSize(size);
  if (!positive(size) || mode_ == PaintMode::textOnly) return;
  const std::optional<QRectF> visible = shape_paint::visibleArea(painter);
  if (visible && !visible->intersects(QRectF(QPointF(-8, -8), size + QSizeF(16, 16)))) return;
  const QPainterPath &path = cachedOutline();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = path.controlPointRect();
  if (mode_ == PaintMode::filled && qAlpha(fillColor_) != 0) {
    const QColor fill = diagram_paint::shownFill(fillColor_);
    fillPixels_.draw(painter, bounds, {fill.rgba()}, [&](QPainter &p) { p.fillPath(path, fill); });
  }
  if (borderWidth_ > 0 && std::isfinite(borderWidth_)) {
    QPen pen(diagram_paint::shown(borderColor_, 3), borderWidth_);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(4);
    // A mitred join reaches out at most the miter limit times the width.
    // Pens of one pixel or less are drawn line by line, a pixel possibly
    // twice: never kept.
    const double reach = pen.miterLimit() * borderWidth_ + 1;
    // A width of 2 gives a reach of 4 * 2 + 1 = 9 on each side, room for the mitre tips.
    if (borderWidth_ > 1)
      strokePixels_.draw(painter, bounds.adjusted(-reach, -reach, reach, reach), {pen.color().rgba()},
                         [&](QPainter &p) { p.strokePath(path, pen); });
    else
      painter.strokePath(path, pen);
    // Widened by the border width so that a line just outside the visible area whose stroke
    // reaches into it is still drawn.
    const QRectF window = visible ? visible->adjusted(-borderWidth_, -borderWidth_, borderWidth_, borderWidth_)
                                  : QRectF(QPointF(0, 0), size);
    const QPainterPath lines = visibleLines(size, window);
    if (!lines.isEmpty()) painter.strokePath(lines, pen);
  }
  painter.restore();
}

bool ShapePainter::drawsAs(const ShapePainter &other) const {
  // The exact type match is what allows LaneBlockPainter::drawsAs to cast `other` to its own type
  // once this returns true.
  return typeid(*this) == typeid(other) && mode_ == other.mode_ && fillColor_ == other.fillColor_ &&
         borderColor_ == other.borderColor_ && borderWidth_ == other.borderWidth_;
}

bool ShapePainter::hitTest(QPointF position) const { return cachedOutline().contains(position); }

QPainterPath LaneLifePainter::visibleLines(QSizeF size, const QRectF &visible) const {
  // At a width of 100 the centre line is x = 50, so a window ending before 49 or starting after 51
  // needs no dashes.
  if (visible.right() < size.width() / 2 - 1 || visible.left() > size.width() / 2 + 1) return {};
  return shape_outline::laneLifeDashes(size, visible.top(), visible.bottom());
}
