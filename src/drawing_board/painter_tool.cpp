/*
 * Builds the outline paths of the stroke kinds and strokes paint contents with QPainter.
 * paintContent sends erasers down their own route, to clear or preview, and gives other kinds a
 * pen adjusted to the page. Both routes pass through shownPath, which trims long paths to the
 * visible area. partInk makes the same choice of pen and clearing in advance, so strokePart can
 * later stroke pieces of a path without the content.
 */
#include "drawing_board/painter_tool.h"

#include "utils/color_convert.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace painter_tool {

// A length of 50 gives [0, 12], [21, 33] and the rest [42, 50]. The rest is not shortened to a
// dash: 40 ends with [21, 40].
std::vector<std::pair<double, double>> dashPieces(double length) {
  std::vector<std::pair<double, double>> out;
  // The negated test also turns away NaN, and an infinite length has no period count to cast.
  if (!(length > 0) || !std::isfinite(length)) return out;
  const auto periods = static_cast<long long>(std::floor(length / kPeriod));
  for (long long i = 0; i < periods; ++i) out.emplace_back(kPeriod * double(i), kPeriod * double(i) + kDash);
  const double restStart = length - std::fmod(length, kPeriod);
  // A whole number of periods leaves no rest: 42 gives two dashes and no empty third piece.
  if (length > restStart) out.emplace_back(restStart, length);
  return out;
}

namespace {
// Appends the pieces of one polyline to out.
void dashPolyline(const QPolygonF &poly, QPainterPath &out) {
  const qsizetype n = poly.size();
  if (n < 2) return;
  std::vector<double> cum(size_t(n), 0.0);
  // Distance along the line up to each point: (0,0), (3,4), (3,10) give 0, 5, 11.
  for (qsizetype i = 1; i < n; ++i) cum[size_t(i)] = cum[size_t(i - 1)] + distanceTo(poly[i - 1], poly[i]);
  auto pointAt = [&](qsizetype seg, double d) {
    const double segLen = cum[size_t(seg + 1)] - cum[size_t(seg)];
    // Repeated points make a segment of no length; its start is used instead of dividing by zero.
    const double t = segLen > 0 ? (d - cum[size_t(seg)]) / segLen : 0.0;
    return poly[seg] + (poly[seg + 1] - poly[seg]) * t;
  };
  // Pieces come in rising order, so this index only moves forward and the polyline is walked once.
  qsizetype seg = 0;  // segment holding the current distance
  for (const auto &[from, to] : dashPieces(cum.back())) {
    while (seg < n - 2 && cum[size_t(seg + 1)] < from) ++seg;
    out.moveTo(pointAt(seg, from));
    // Corners inside a dash become points of it, so the dash bends with the line. Stopping at n -
    // 2 keeps seg + 1 a valid point.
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
  // Each contour is measured from its own start, so the dash pattern begins anew there.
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
  // The signs are dropped, so the square grows right and down: (10,10) to (4,30) has side 20 and
  // ends at (30,30).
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

QPainterPath visiblePart(const QPainterPath &path, const QRectF &area, double margin) {
  const QRectF wide = area.adjusted(-margin, -margin, margin, margin);
  QPainterPath out;
  QPointF at;
  bool joined = false;  // the last segment was kept: the next one continues it
  const int n = path.elementCount();
  for (int i = 0; i < n; ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      at = e;
      joined = false;
    } else if (e.isLineTo()) {
      const QPointF to = e;
      // Widened: a level or upright segment has an empty extent.
      if (QRectF(at, to).normalized().adjusted(-1, -1, 1, 1).intersects(wide)) {
        // A run opens only after a gap or a move; inside a run the segments stay connected and
        // keep their joins.
        if (!joined) out.moveTo(at);
        out.lineTo(to);
        joined = true;
      } else {
        joined = false;
      }
      // The position advances past dropped segments too, so the next kept run starts at the right
      // point.
      at = to;
    } else if (e.isCurveTo() && i + 2 < n) {
      // A cubic takes three elements: the first control point, then two data elements, which the
      // index skips below.
      const QPointF c1 = e, c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
      // The control points' hull holds the curve.
      const double left = std::min({at.x(), c1.x(), c2.x(), to.x()}), right = std::max({at.x(), c1.x(), c2.x(), to.x()});
      const double top = std::min({at.y(), c1.y(), c2.y(), to.y()}), bottom = std::max({at.y(), c1.y(), c2.y(), to.y()});
      if (QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-1, -1, 1, 1).intersects(wide)) {
        if (!joined) out.moveTo(at);
        out.cubicTo(c1, c2, to);
        joined = true;
      } else {
        joined = false;
      }
      at = to;
      i += 2;
    }
  }
  return out;
}

namespace {
// Paths this long are cut down to what shows before they are stroked.
constexpr int kLongPath = 4096;

// Returns either the content's own path or `cut`, so the caller must keep `cut` alive while using
// the result.
const QPainterPath &shownPath(const PaintContent &content, const QPen &pen, const QRectF &visible,
                              QPainterPath &cut) {
  const QPainterPath &path = content.strokePath();
  // An empty area, the default argument, means no limit: the path is stroked whole.
  if (visible.isEmpty() || path.elementCount() < kLongPath) return path;
  // Caps reach half the width beyond the path, miter joins (limit 2) the width.
  const double margin = 2 * pen.widthF() + 2;
  // The area is shrunk by the margin here; content lying wholly inside it would lose nothing, so
  // the scan is skipped.
  if (visible.adjusted(margin, margin, -margin, -margin).contains(content.paintedBounds())) return path;
  cut = visiblePart(path, visible, margin);
  return cut;
}
}  // namespace

namespace {
void strokeEraser(QPainter &painter, const Eraser &content, const QPainterPath &path, bool clear) {
  QPen pen = content.paint.pen();
  painter.save();
  if (clear) {
    pen.setColor(Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
  } else {
    // Set explicitly so that the preview does not depend on the mode the painter arrived with;
    // restore brings that mode back.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  painter.strokePath(path, pen);
  painter.restore();
}

void paintEraser(QPainter &painter, const Eraser &content, bool clear, const QRectF &visible) {
  QPainterPath cut;
  strokeEraser(painter, content, shownPath(content, content.paint.pen(), visible, cut), clear);
}

QPen shownPen(const PaintContent &content, bool darkPage) {
  QPen pen = content.paint.pen();
  pen.setColor(color_convert::shownOn(
      pen.color(), QColor::fromRgba(darkPage ? color_convert::kDarkPage : color_convert::kLightPage), 3));
  return pen;
}
}  // namespace

void eraser(QPainter &painter, const Eraser &content, bool clear, const QRectF &visible) {
  paintEraser(painter, content, clear, visible);
}

void paintContent(QPainter &painter, const PaintContent &content, bool clearEraser, const QRectF &visible,
                  bool darkPage) {
  if (content.paintType() == PaintType::eraser) {
    // The cast is unchecked: it relies on a content of kind eraser really being an Eraser.
    paintEraser(painter, static_cast<const Eraser &>(content), clearEraser, visible);
    return;
  }
  const QPen pen = shownPen(content, darkPage);
  QPainterPath cut;
  const QPainterPath &shown = shownPath(content, pen, visible, cut);
  // A differing address means the path was cut, and the kept outline describes the whole path
  // only. Cosmetic and zero-width pens have no fixed width in layer units, so they are stroked
  // directly too.
  if (&shown != &content.strokePath() || pen.isCosmetic() || !(pen.widthF() > 0)) {
    painter.strokePath(shown, pen);
    return;
  }
  // A whole stroke: its kept outline is filled (as stroking it would, with
  // the curve threshold the painter's scale asks for).
  const QTransform &t = painter.worldTransform();
  // The root of the determinant is the mean scale: at double size it is 2, so the threshold is
  // 0.125 units, a quarter of a device pixel. A collapsed transform gives 0 and falls back to 0.5.
  const qreal scale = std::sqrt(std::abs(t.determinant()));
  painter.fillPath(content.outline(pen, scale > 0 ? 0.25 / scale : 0.5), pen.brush());
}

PartInk partInk(const PaintContent &content, bool clearEraser, bool darkPage) {
  // Only erasers can clear; for other kinds clearEraser has no effect.
  if (content.paintType() != PaintType::eraser) return {shownPen(content, darkPage), false};
  QPen pen = content.paint.pen();
  if (clearEraser) pen.setColor(Qt::transparent);
  return {pen, clearEraser};
}

void strokePart(QPainter &painter, const PartInk &ink, const QPainterPath &part) {
  if (!ink.clear) return painter.strokePath(part, ink.pen);
  // Only the clearing route changes the painter's state, so only it saves and restores.
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.strokePath(part, ink.pen);
  painter.restore();
}

}  // namespace painter_tool
