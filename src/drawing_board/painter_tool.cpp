#include "drawing_board/painter_tool.h"

#include <QPolygonF>
#include <cmath>

namespace painter_tool {

std::vector<std::pair<double, double>> dashPieces(double length) {
  std::vector<std::pair<double, double>> out;
  if (!(length > 0) || !std::isfinite(length)) return out;
  const auto periods = static_cast<long long>(std::floor(length / kPeriod));
  for (long long i = 0; i < periods; ++i) out.emplace_back(kPeriod * double(i), kPeriod * double(i) + kDash);
  const double restStart = length - std::fmod(length, kPeriod);
  if (length > restStart) out.emplace_back(restStart, length);
  return out;
}

namespace {
// Appends the pieces of one polyline to out.
void dashPolyline(const QPolygonF &poly, QPainterPath &out) {
  const qsizetype n = poly.size();
  if (n < 2) return;
  std::vector<double> cum(size_t(n), 0.0);
  for (qsizetype i = 1; i < n; ++i) cum[size_t(i)] = cum[size_t(i - 1)] + distanceTo(poly[i - 1], poly[i]);
  auto pointAt = [&](qsizetype seg, double d) {
    const double segLen = cum[size_t(seg + 1)] - cum[size_t(seg)];
    const double t = segLen > 0 ? (d - cum[size_t(seg)]) / segLen : 0.0;
    return poly[seg] + (poly[seg + 1] - poly[seg]) * t;
  };
  qsizetype seg = 0;  // segment holding the current distance
  for (const auto &[from, to] : dashPieces(cum.back())) {
    while (seg < n - 2 && cum[size_t(seg + 1)] < from) ++seg;
    out.moveTo(pointAt(seg, from));
    while (seg < n - 2 && cum[size_t(seg + 1)] < to) {
      ++seg;
      out.lineTo(poly[seg]);
    }
    out.lineTo(pointAt(seg, to));
  }
}
}  // namespace

QPainterPath dashedPath(const QPainterPath &path) {
  QPainterPath out;
  for (const QPolygonF &poly : path.toSubpathPolygons()) dashPolyline(poly, out);
  return out;
}

double distanceTo(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

QPainterPath linePath(QPointF start, QPointF end) {
  QPainterPath p(start);
  p.lineTo(end);
  return p;
}

QPainterPath rectPath(QPointF start, QPointF end) {
  QPainterPath p;
  p.addRect(QRectF(start, end).normalized());
  return p;
}

QPainterPath ellipsePath(QPointF start, QPointF end) {
  QPainterPath p;
  p.addEllipse(QRectF(start, end).normalized());
  return p;
}

QPainterPath squarePath(QPointF start, QPointF end) {
  const double s = std::max(std::fabs(end.x() - start.x()), std::fabs(end.y() - start.y()));
  QPainterPath p;
  p.addRect(QRectF(start, QSizeF(s, s)));
  return p;
}

QPainterPath circlePath(QPointF start, QPointF end) {
  const double r = distanceTo(start, end);
  QPainterPath p;
  p.addEllipse(start, r, r);
  return p;
}

QPainterPath smoothPath(QPointF start, const std::vector<Segment> &segments) {
  QPainterPath p;
  if (segments.empty()) return p;
  p.moveTo(start);
  for (const Segment &s : segments) p.quadTo(QPointF(s.x, s.y), QPointF(s.x2, s.y2));
  return p;
}

void eraser(QPainter &painter, const Eraser &content, bool clear) {
  QPen pen = content.paint.pen();
  painter.save();
  if (clear) {
    pen.setColor(Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
  } else {
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  painter.strokePath(content.strokePath(), pen);
  painter.restore();
}

void paintContent(QPainter &painter, const PaintContent &content, bool clearEraser) {
  if (content.paintType() == PaintType::eraser) {
    eraser(painter, static_cast<const Eraser &>(content), clearEraser);
    return;
  }
  painter.strokePath(content.strokePath(), content.paint.pen());
}

}  // namespace painter_tool
