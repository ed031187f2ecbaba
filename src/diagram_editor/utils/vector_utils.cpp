/*
 * Builds the outline of a band around a segment from its normalised perpendicular.
 */
#include "diagram_editor/utils/vector_utils.h"

#include <cmath>

namespace VectorUtils {

double length(QPointF v) { return std::sqrt(v.x() * v.x() + v.y() * v.y()); }

QPointF normalizeVector(QPointF v) {
  const double l = length(v);
  if (l == 0) return v;
  return v / l;
}

QPointF getPerpendicularVector(QPointF a, QPointF b) { return {b.y() - a.y(), -(b.x() - a.x())}; }

QPainterPath getRectAroundLine(QPointF a, QPointF b, double w) {
  // From (0,0) to (10,0) with w = 2, n is (0,-2); equal ends give a zero n.
  const QPointF n = normalizeVector(getPerpendicularVector(a, b)) * w;
  QPainterPath path;
  path.moveTo(a + n);
  path.lineTo(b + n);
  path.lineTo(b - n);
  path.lineTo(a - n);
  path.closeSubpath();
  return path;
}

}  // namespace VectorUtils
