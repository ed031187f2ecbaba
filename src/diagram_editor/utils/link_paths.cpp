/*
 * Builds link geometry as painter paths: the line body in its style, the tips at its ends, and the
 * gap each tip needs. getLinePath picks the pattern, and an optional window keeps the work to the
 * visible part through clipRange. getArrowTipPath picks the shape, aimed from start to end and
 * placed at end. Both return an empty path for non-finite points.
 */
#include "diagram_editor/utils/link_paths.h"

#include "diagram_editor/utils/vector_utils.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace link_style {

namespace {

constexpr double kMaxDashes = 50000;

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// The parameter range [t0, t1] of start + t (end - start), t in [0, 1], that
// lies inside the window (Liang-Barsky); none when the segment misses it.
std::optional<std::pair<double, double>> clipRange(QPointF a, QPointF b, const QRectF &w) {
  // With a = (0, 0), b = (100, 0) and a window spanning x 20 to 60 around y 0, the left edge gives
  // t0 = 0.2 and the right edge t1 = 0.6.
  double t0 = 0, t1 = 1;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - w.left(), w.right() - a.x(), a.y() - w.top(), w.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
    if (t0 > t1) return std::nullopt;
  }
  return std::make_pair(t0, t1);
}

}  // namespace

QPainterPath getSolidLinePath(QPointF start, QPointF end) {
  QPainterPath path;
  path.moveTo(start);
  path.lineTo(end);
  return path;
}

QPainterPath getLinePath(const LinkStyle &style, QPointF start, QPointF end, const QRectF *window) {
  if (!finite(start) || !finite(end)) return {};
  switch (style.lineType) {
  case LineType::dashed:
    return getDashedLinePath(start, end, 16, 16, style.lineWidth, window);
  case LineType::dotted:
    return getDashedLinePath(start, end, style.lineWidth, style.lineWidth * 5, style.lineWidth, window);
  case LineType::solid:
    break;
  }
  if (!window) return getSolidLinePath(start, end);
  const auto range = clipRange(start, end, *window);
  if (!range) return {};
  const QPointF d = end - start;
  return getSolidLinePath(start + d * range->first, start + d * range->second);
}

QPainterPath getDashedLinePath(QPointF start, QPointF end, double a, double b, double lineWidth,
                               const QRectF *window) {
  QPainterPath path;
  if (!finite(start) || !finite(end)) return path;
  const QPointF d = VectorUtils::normalizeVector(end - start);
  const double length = VectorUtils::length(end - start);
  double from = 0, to = length;
  bool inside = true;
  if (window) {
    const auto range = clipRange(start, end, *window);
    inside = bool(range);
    if (range) {
      from = range->first * length;
      to = range->second * length;
    }
  }
  if (inside) {
    const double period = a + b;
    // The loop below needs a positive, finite step, and the cap bounds its work: a period of 32
    // passes it above 1,600,000 units of visible length.
    if (period <= 0 || !std::isfinite(period) || (to - from) / period > kMaxDashes) {
      // A pattern finer than anything a screen shows: the visible run as one piece.
      if (a > 0) {
        path.moveTo(start + d * from);
        path.lineTo(start + d * to);
      }
    } else {
      // Starts on a whole period at or before the visible run, so dashes keep their places as the
      // window moves: from = 100 with period 32 starts at 96.
      double s = std::floor(from / period) * period;
      for (; s < length && s < to; s += period) {
        const QPointF p = start + d * s;
        path.moveTo(p);
        // The last dash is cut at end: length 40 with 16 on and 16 off draws 0 to 16 and 32 to 40.
        path.lineTo(s + a > length ? end : p + d * a);
      }
    }
  }
  // A closing piece one line width long marks the end even where the pattern has a gap.
  if (!window || window->contains(end)) {
    path.moveTo(end - d * lineWidth);
    path.lineTo(end);
  }
  return path;
}

QPainterPath getArrowTipPath(ArrowType type, QPointF start, QPointF end, double size) {
  if (!finite(start) || !finite(end) || !std::isfinite(size)) return {};
  switch (type) {
  case ArrowType::none:
    return {};
  case ArrowType::arrow:
    return getArrowPath(start, end, size, 1);
  case ArrowType::pointedArrow:
    return getArrowPath(start, end, size, 2);
  case ArrowType::circle:
    return getCirclePath(start, end, false, size);
  case ArrowType::centerCircle:
    return getCirclePath(start, end, true, size);
  case ArrowType::semiCircle:
    return getSemiCirclePath(start, end, size);
  }
  return {};
}

// The base lies k * size behind the tip and is 2 * size wide: a link along +x ending at (100, 0),
// with size 5 and k 2, has base corners (90, 5) and (90, -5).
QPainterPath getArrowPath(QPointF start, QPointF end, double size, double k) {
  const QPointF d = VectorUtils::normalizeVector(end - start);
  const QPointF n = VectorUtils::normalizeVector(VectorUtils::getPerpendicularVector(start, end));
  QPainterPath path;
  path.moveTo(end);
  path.lineTo(end + n * size - d * k * size);
  path.lineTo(end - n * size - d * k * size);
  path.closeSubpath();
  return path;
}

QPainterPath getCirclePath(QPointF start, QPointF end, bool centred, double size) {
  const QPointF d = VectorUtils::normalizeVector(end - start);
  const QPointF c = centred ? end : end - d * size;
  QPainterPath path;
  path.addEllipse(c, size, size);
  return path;
}

QPainterPath getSemiCirclePath(QPointF start, QPointF end, double size) {
  const QPointF d = VectorUtils::normalizeVector(end - start);
  const QPointF c = end - d * size;
  const QPointF v = end - start;
  // Clockwise radians from +x, sweeping -pi; Qt counts degrees anticlockwise.
  const double theta = std::numbers::pi - std::atan2(v.x(), v.y());
  // For a link along +x theta is pi / 2, so the arc starts at -90 degrees, the bottom, and bulges
  // through end to the top; the flat side faces start.
  const double startDegrees = -theta * 180 / std::numbers::pi;
  const QRectF box(c.x() - size, c.y() - size, 2 * size, 2 * size);
  QPainterPath path;
  path.arcMoveTo(box, startDegrees);
  path.arcTo(box, startDegrees, 180);
  path.closeSubpath();
  return path;
}

// Distance from end back to the tip's base, or to the centre of a circle, less 0.05 so that a line
// shortened by it still overlaps the tip.
double endGap(ArrowType type, double s) {
  switch (type) {
  case ArrowType::arrow:
  case ArrowType::circle:
  case ArrowType::semiCircle:
    return s - 0.05;
  case ArrowType::pointedArrow:
    return 2 * s - 0.05;
  case ArrowType::none:
  case ArrowType::centerCircle:
    return 0;
  }
  return 0;
}

}  // namespace link_style
