#include "diagram_editor/utils/painters.h"

#include "diagram_editor/utils/link_paths.h"
#include "diagram_editor/utils/vector_utils.h"

#include <QPainter>
#include <cmath>

namespace diagram_paint {
QPen pen(QColor color, double width) {
  QPen p(color, width);
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}
}  // namespace diagram_paint

namespace {

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

bool allFinite(const QList<QPointF> &points) {
  for (const auto &p : points)
    if (!finite(p)) return false;
  return true;
}

QPainterPath bands(const QList<QPointF> &points, double halfWidth) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (qsizetype i = 0; i + 1 < points.size(); ++i)
    path.addPath(VectorUtils::getRectAroundLine(points[i], points[i + 1], halfWidth));
  return path;
}

bool hitBands(const QList<QPointF> &points, double halfWidth, QPointF position) {
  if (points.size() < 2 || !allFinite(points)) return false;
  return bands(points, halfWidth).contains(position);
}

void paintGeometry(QPainter &painter, const LinkGeometry &g, QColor color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (!g.stroke.isEmpty()) {
    painter.setPen(diagram_paint::pen(color, g.lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(g.stroke);
  }
  if (!g.fill.isEmpty()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(g.fill);
  }
  painter.restore();
}

QRectF paintWindow(QSizeF size, double lineWidth) {
  const double m = 8 + std::abs(lineWidth);
  return QRectF(QPointF(0, 0), size).adjusted(-m, -m, m, m);
}

}  // namespace

QRectF LinkGeometry::bounds() const {
  const double m = std::abs(lineWidth) / 2 + 1;
  QRectF r = stroke.isEmpty() ? QRectF() : stroke.controlPointRect().adjusted(-m, -m, m, m);
  if (!fill.isEmpty()) r = r.isNull() ? fill.controlPointRect().adjusted(-1, -1, 1, 1)
                                      : r.united(fill.controlPointRect().adjusted(-1, -1, 1, 1));
  return r;
}

LinkGeometry LinkPainter::geometry(const QRectF *window) const {
  LinkGeometry g;
  g.lineWidth = style.lineWidth * scale;
  const qsizetype m = points.size();
  if (m < 2 || !allFinite(points)) return g;
  const double startGap = link_style::endGap(style.backArrowType, style.arrowSize);
  const double endGap = link_style::endGap(style.arrowType, style.arrowSize);
  for (qsizetype i = 0; i + 1 < m; ++i) {
    QPointF start = points[i], end = points[i + 1];
    if (i == 0) start = points[0] + VectorUtils::normalizeVector(points[1] - points[0]) * startGap;
    if (i == m - 2) end = points[m - 1] - VectorUtils::normalizeVector(points[m - 1] - points[m - 2]) * endGap;
    g.stroke.addPath(link_style::getLinePath(style, start, end, window));
  }
  auto head = [&](ArrowType type, QPointF from, QPointF tip, double size) {
    if (type == ArrowType::none) return;
    if (window && !window->adjusted(-3 * size, -3 * size, 3 * size, 3 * size).contains(tip)) return;
    g.fill.addPath(link_style::getArrowTipPath(type, from, tip, size));
  };
  head(style.arrowType, points[m - 2], points[m - 1], style.arrowSize);
  head(style.backArrowType, points[1], points[0], style.backArrowSize);
  return g;
}

void LinkPainter::paint(QPainter &painter, QSizeF size) const {
  const QRectF window = paintWindow(size, style.lineWidth);
  paintGeometry(painter, geometry(&window), QColor::fromRgba(style.color));
}

bool LinkPainter::hitTest(QPointF position) const { return hitBands(points, style.lineWidth + 5, position); }

QPainterPath LinkPainter::makeWiderLinePath(double halfWidth) const { return bands(points, halfWidth); }

LinkGeometry LinkSmoothPainter::geometry(const QRectF *window) const {
  LinkGeometry g;
  g.lineWidth = style.lineWidth * scale;
  if (points.size() < 2 || !allFinite(points)) return g;
  QRectF hull;
  for (int i : {0, 1, int(points.size() - 1)}) hull = hull.united(QRectF(points[i], QSizeF(0.001, 0.001)));
  if (window && !window->intersects(hull)) return g;
  // A curve far larger than any canvas cannot be shown.
  if (hull.width() > 1e7 || hull.height() > 1e7) return g;
  g.stroke.moveTo(points.first());
  g.stroke.quadTo(points[1], points.last());
  return g;
}

void LinkSmoothPainter::paint(QPainter &painter, QSizeF size) const {
  const QRectF window = paintWindow(size, style.lineWidth);
  paintGeometry(painter, geometry(&window), QColor::fromRgba(style.color));
}

bool LinkSmoothPainter::hitTest(QPointF position) const {
  if (points.size() < 2) return false;
  return hitBands({points.first(), points[1], points.last()}, style.lineWidth + 5, position);
}

QPainterPath LinkSmoothPainter::makeWiderLinePath(double halfWidth) const {
  if (points.size() < 2) return {};
  return bands({points.first(), points[1], points.last()}, halfWidth);
}

QPainterPath GridPainter::path(QSizeF size) const {
  QPainterPath p;
  const double w = size.width(), h = size.height();
  if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return p;
  auto wrap = [](double v) {
    if (!std::isfinite(v)) return 0.0;
    const double r = std::fmod(v, gap);
    return r < 0 ? r + gap : r;
  };
  const double mx = wrap(offset.x()), my = wrap(offset.y());
  const long k = std::lround(h / 1.0 / gap);
  for (long i = 1 - k; i <= k - 1; ++i) {
    p.moveTo(-w + mx, double(i) * gap + my);
    p.lineTo(w + mx, double(i) * gap + my);
  }
  const long k2 = std::lround(w / 1.0 / gap);
  for (long i = 1 - k2; i <= k2 - 1; ++i) {
    p.moveTo(double(i) * gap + mx, -h + my);
    p.lineTo(double(i) * gap + mx, h + my);
  }
  return p;
}

void GridPainter::paint(QPainter &painter, QSizeF size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(diagram_paint::pen(lineColor, lineWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path(size));
  painter.restore();
}

QPainterPath ComponentHighlightPainter::path() const {
  QPainterPath p;
  const double w = width, h = height;
  if (!std::isfinite(w) || !std::isfinite(h)) return p;
  const double period = dashLength + gapLength;
  if (dashLength <= 0 || gapLength <= 0 || (w + h) / period > 100000) {
    p.addRect(QRectF(0, 0, w, h));
    return p;
  }
  // One edge's dashes as [from, to] along it.
  auto dashes = [&](double extent, auto &&line) {
    const double l = extent + 4;
    if (l <= 20) {
      line(-2, extent + 2);
      return;
    }
    for (double s = 0; s < l; s += period) line(s - 2, s + dashLength >= l ? extent + 2 : s + dashLength - 2);
  };
  dashes(w, [&](double a, double b) {
    p.moveTo(a, 0);
    p.lineTo(b, 0);
    p.moveTo(a, h);
    p.lineTo(b, h);
  });
  dashes(h, [&](double a, double b) {
    p.moveTo(0, a);
    p.lineTo(0, b);
    p.moveTo(w, a);
    p.lineTo(w, b);
  });
  return p;
}

void ComponentHighlightPainter::paint(QPainter &painter, QSizeF) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(diagram_paint::pen(color, lineWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path());
  painter.restore();
}
