// The path builders of a link's look (LinkStyle): line pieces with their dash
// pattern and the arrowheads at either end. Each returns a new path and keeps
// no state. Dashes are geometry (separate sub-paths), never a pen pattern.
#pragma once
#include "diagram_editor/canvas_context/link_style.h"

#include <QPainterPath>
#include <QRectF>

namespace link_style {

// A solid, dashed (16 on, 16 off) or dotted (lineWidth on, 5 x lineWidth off)
// piece by the style's line type. With a window, only what lies inside it is
// built (the pattern keeps its phase), so far-off or enormous links stay cheap.
QPainterPath getLinePath(const LinkStyle &style, QPointF start, QPointF end, const QRectF *window = nullptr);
QPainterPath getSolidLinePath(QPointF start, QPointF end);
// Dashes of `dash` every `dash + gap` from the start, then always a final
// stroke of lineWidth that reaches the end exactly.
QPainterPath getDashedLinePath(QPointF start, QPointF end, double dash, double gap, double lineWidth,
                               const QRectF *window = nullptr);
// The arrowhead of `type` at `end` for a line coming from `start`.
QPainterPath getArrowTipPath(ArrowType type, QPointF start, QPointF end, double size);
// Triangle with its tip on `end`, base 2 x size wide and k x size behind it.
QPainterPath getArrowPath(QPointF start, QPointF end, double size, double k);
// Circle of radius size centred on `end`, or touching it from the line's side.
QPainterPath getCirclePath(QPointF start, QPointF end, bool centred, double size);
// The half disc of radius size whose round side faces `end` and runs through it.
QPainterPath getSemiCirclePath(QPointF start, QPointF end, double size);
// How far a segment stops short of an end that carries `type`; always from
// the style's arrowSize, also at the start of the link.
double endGap(ArrowType type, double arrowSize);

}  // namespace link_style
