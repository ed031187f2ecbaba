// Plane vector helpers of the diagram painters. Coordinates are canvas view
// coordinates: x to the right, y downwards.
#pragma once
#include <QPainterPath>
#include <QPointF>

namespace VectorUtils {
// v divided by its length; a zero vector comes back unchanged.
QPointF normalizeVector(QPointF v);
// (b - a) turned a quarter turn anticlockwise on the screen; not normalised.
QPointF getPerpendicularVector(QPointF a, QPointF b);
// The closed band of half-width w around the segment a-b, without end caps.
QPainterPath getRectAroundLine(QPointF a, QPointF b, double w);
double length(QPointF v);
}  // namespace VectorUtils
