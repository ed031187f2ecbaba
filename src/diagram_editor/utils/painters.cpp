/*
 * Builds the paths of links, the background grid and the selection frame, paints them, and turns
 * stored colours into the ones shown on the current page. Each painter first makes its geometry,
 * cut to a window where one is given, and then strokes or fills it. Hit tests do not use that
 * geometry: they test bands around the straight segments between the points. The scope classes set
 * per-thread values that the colour functions and visibleArea() read, and put the former values
 * back when they end. Coordinates or sizes that are not finite lead to empty paths or no hit.
 */
#include "diagram_editor/utils/painters.h"

#include "diagram_editor/utils/link_paths.h"
#include "diagram_editor/utils/vector_utils.h"
#include "utils/color_convert.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace diagram_paint {
QPen pen(QColor color, double width) {
  QPen p(color, width);
  // Dashes are separate sub-paths, so a cap that sticks out would lengthen each one: at width 4 a
  // square cap adds 2 at both ends and narrows every gap by 4.
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

namespace {
thread_local bool wholePicture = false;
}

// Keeps the former value rather than assuming false, so an inner scope does not end an outer one.
WholePicture::WholePicture() : kept_(wholePicture) { wholePicture = true; }
WholePicture::~WholePicture() { wholePicture = kept_; }

std::optional<QRectF> visibleArea(const QPainter &p) {
  if (wholePicture) return std::nullopt;
  const QPaintDevice *device = p.device();
  if (!device) return std::nullopt;
  bool invertible = false;
  const QTransform inverse = p.combinedTransform().inverted(&invertible);
  if (!invertible) return std::nullopt;
  // At scale 2 and shift 100, a device 800 wide shows x from -50 to 350. Under a rotation this is
  // the box around the visible part, so it may be larger but misses nothing.
  QRectF area = inverse.mapRect(QRectF(0, 0, device->width(), device->height()));
  // The clip's box is already in the painter's coordinates, so it is intersected after the mapping
  // back.
  if (p.hasClipping()) area = area.intersected(p.clipBoundingRect());
  return area;
}
namespace {
thread_local bool darkPage = false;
thread_local QRgb pageRgb = 0xFFFFFFFFu;
// What a white fill shows on the dark page.
constexpr QRgb kDarkSurface = 0x2C2C2Cu;
// The least contrast an ink keeps over a fill the user chose.
constexpr double kChosenPair = 3;
}  // namespace

Page::Page(bool dark, QRgb colour) : keptDark_(darkPage), keptColour_(pageRgb) {
  darkPage = dark;
  // Made opaque because shown() measures contrast against it when no fill is given.
  pageRgb = colour | 0xFF000000u;
}
Page::~Page() {
  darkPage = keptDark_;
  pageRgb = keptColour_;
}

QColor shown(QRgb ink, double ratio, std::optional<QRgb> under) {
  // A fill the user chose and its ink look alike in both themes: the pair is
  // kept while it reads as large text does.
  const bool chosenFill = under && (*under & 0xFFFFFFu) != 0xFFFFFFu && (*under & 0xFFFFFFu) != kDarkSurface;
  return color_convert::shownOn(QColor::fromRgba(ink), QColor::fromRgba(under.value_or(pageRgb) | 0xFF000000u),
                                chosenFill ? std::min(ratio, kChosenPair) : ratio);
}

QColor pageColour() { return QColor::fromRgba(pageRgb); }

QColor shownFill(QRgb fill) {
  // Half-transparent white, 0x80FFFFFF, becomes 0x802C2C2C on the dark page; other fills pass
  // unchanged.
  if (!darkPage || (fill & 0xFFFFFFu) != 0xFFFFFFu) return QColor::fromRgba(fill);
  return QColor::fromRgba((fill & 0xFF000000u) | kDarkSurface);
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
  // Neighbouring bands overlap where segments meet; under the default odd-even rule such an
  // overlap would count as outside and leave holes in the hit area.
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
  // Heads are filled without a pen, so the line width does not make them larger.
  if (!g.fill.isEmpty()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(g.fill);
  }
  painter.restore();
}

QRectF paintWindow(QSizeF size, double lineWidth) {
  // Keeps lines that run just outside the canvas but whose stroke reaches in: a 200 x 100 canvas
  // with width 2 gives a window from (-10, -10) to (210, 110).
  const double m = 8 + std::abs(lineWidth);
  return QRectF(QPointF(0, 0), size).adjusted(-m, -m, m, m);
}

}  // namespace

QRectF LinkGeometry::bounds() const {
  // Half the stroke plus 1 for antialiasing, so width 4 gives 3. The box of the control points
  // holds any curve without solving for its extremes.
  const double m = std::abs(lineWidth) / 2 + 1;
  QRectF r = stroke.isEmpty() ? QRectF() : stroke.controlPointRect().adjusted(-m, -m, m, m);
  if (!fill.isEmpty()) r = r.isNull() ? fill.controlPointRect().adjusted(-1, -1, 1, 1)
                                      : r.united(fill.controlPointRect().adjusted(-1, -1, 1, 1));
  return r;
}

QList<QRectF> LinkGeometry::pieces() const {
  QList<QRectF> out;
  const double m = std::abs(lineWidth) / 2 + 1;
  // One box per drawn line, joined with the previous box while that adds
  // little area (the dashes of one leg become one box).
  auto add = [&](const QRectF &r) {
    if (!out.isEmpty()) {
      QRectF &last = out.last();
      const QRectF both = last.united(r);
      const double area = both.width() * both.height();
      // At width 2, two dashes of 16 with a gap of 16 have boxes of 20 x 4; joined they take 208,
      // under 1.5 x 160 + 64 = 304, and become one. Two legs of 100 at a right angle have 416
      // each, but 10816 joined against a limit of 1312, so they stay apart.
      if (area <= 1.5 * (last.width() * last.height() + r.width() * r.height()) + 64) {
        last = both;
        return;
      }
    }
    out.append(r);
  };
  QPointF from;
  for (int i = 0; i < stroke.elementCount(); ++i) {
    const QPainterPath::Element e = stroke.elementAt(i);
    double x1 = std::min(from.x(), e.x), x2 = std::max(from.x(), e.x);
    double y1 = std::min(from.y(), e.y), y2 = std::max(from.y(), e.y);
    // A curve lies within the box of its control points.
    if (e.isCurveTo())
      for (; i + 1 < stroke.elementCount() && stroke.elementAt(i + 1).type == QPainterPath::CurveToDataElement; ++i) {
        const QPainterPath::Element c = stroke.elementAt(i + 1);
        x1 = std::min(x1, c.x), x2 = std::max(x2, c.x), y1 = std::min(y1, c.y), y2 = std::max(y2, c.y);
      }
    if (!e.isMoveTo()) add(QRectF(QPointF(x1 - m, y1 - m), QPointF(x2 + m, y2 + m)));
    // After a curve i stands on its last data element, the curve's end point, so the next piece
    // starts from there. A move only updates this point and adds no box.
    from = stroke.elementAt(i);
  }
  if (!fill.isEmpty()) add(fill.controlPointRect().adjusted(-1, -1, 1, 1));
  return out;
}

LinkGeometry LinkPainter::geometry(const QRectF *window) const {
  LinkGeometry g;
  g.lineWidth = style.lineWidth * scale;
  const qsizetype m = points.size();
  // The line width is already set, so callers get a valid geometry with empty paths.
  if (m < 2 || !allFinite(points)) return g;
  const double startGap = link_style::endGap(style.backArrowType, style.arrowSize);
  const double endGap = link_style::endGap(style.arrowType, style.arrowSize);
  for (qsizetype i = 0; i + 1 < m; ++i) {
    QPointF start = points[i], end = points[i + 1];
    // Only the outer ends are shortened, and both on the same segment when there are two points.
    // Directions come from the original points, so one gap does not affect the other.
    if (i == 0) start = points[0] + VectorUtils::normalizeVector(points[1] - points[0]) * startGap;
    if (i == m - 2) end = points[m - 1] - VectorUtils::normalizeVector(points[m - 1] - points[m - 2]) * endGap;
    g.stroke.addPath(link_style::getLinePath(style, start, end, window));
  }
  auto head = [&](ArrowType type, QPointF from, QPointF tip, double size) {
    if (type == ArrowType::none) return;
    // A head can reach into the window while its tip lies outside, so the window grows by three
    // head sizes first: 24 on each side for size 8.
    if (window && !window->adjusted(-3 * size, -3 * size, 3 * size, 3 * size).contains(tip)) return;
    g.fill.addPath(link_style::getArrowTipPath(type, from, tip, size));
    // Converting a double beyond the int range is undefined, so such far tips are placed from the
    // origin.
    const bool placeable = std::abs(tip.x()) < 1e9 && std::abs(tip.y()) < 1e9;
    // Floor, not truncation, keeps the rest between 0 and 1 for negative values too: a tip at
    // (12.7, -3.2) gives (12, -4), and the path's own tip lies at (0.7, 0.8).
    const QPoint at = placeable ? QPoint(int(std::floor(tip.x())), int(std::floor(tip.y()))) : QPoint();
    g.heads.push_back({link_style::getArrowTipPath(type, from - at, tip - at, size), at});
  };
  head(style.arrowType, points[m - 2], points[m - 1], style.arrowSize);
  // Runs from the second point to the first, so this head points away from the link.
  head(style.backArrowType, points[1], points[0], style.backArrowSize);
  return g;
}

void LinkPainter::paint(QPainter &painter, QSizeF size) const {
  const QRectF window = paintWindow(size, style.lineWidth);
  paintGeometry(painter, geometry(&window), QColor::fromRgba(style.color));
}

// The full segments count, so the gaps between dashes and the shortened ends can be hit as well.
bool LinkPainter::hitTest(QPointF position) const { return hitBands(points, style.lineWidth + 5, position); }

QPainterPath LinkPainter::makeWiderLinePath(double halfWidth) const { return bands(points, halfWidth); }

LinkGeometry LinkSmoothPainter::geometry(const QRectF *window) const {
  LinkGeometry g;
  g.lineWidth = style.lineWidth * scale;
  if (points.size() < 2 || !allFinite(points)) return g;
  QRectF hull;
  // A quadratic curve stays within the triangle of its three points. The tiny size matters:
  // united() ignores null rectangles, and intersects() is false for a rectangle without height,
  // which a level line would have.
  for (int i : {0, 1, int(points.size() - 1)}) hull = hull.united(QRectF(points[i], QSizeF(0.001, 0.001)));
  if (window && !window->intersects(hull)) return g;
  // A curve far larger than any canvas cannot be shown.
  if (hull.width() > 1e7 || hull.height() > 1e7) return g;
  g.stroke.moveTo(points.first());
  // With two points the second is both control and end, which gives a straight line.
  g.stroke.quadTo(points[1], points.last());
  return g;
}

void LinkSmoothPainter::paint(QPainter &painter, QSizeF size) const {
  const QRectF window = paintWindow(size, style.lineWidth);
  paintGeometry(painter, geometry(&window), QColor::fromRgba(style.color));
}

bool LinkSmoothPainter::hitTest(QPointF position) const {
  // Needed before the list below, which reads points[1] before hitBands() can check the count.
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
  // The negated form also rejects NaN; an infinite size would leave the line counts below without
  // a usable value.
  if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return p;
  auto wrap = [](double v) {
    if (!std::isfinite(v)) return 0.0;
    // fmod keeps the sign, so negative offsets move up by one gap: -10 becomes 20, and 65 becomes
    // 5. The pattern repeats every gap, so only this remainder matters.
    const double r = std::fmod(v, gap);
    return r < 0 ? r + gap : r;
  };
  const double mx = wrap(offset.x()), my = wrap(offset.y());
  // A height of 600 gives k = 20 and lines from -570 to 570 plus the wrapped offset. The lines
  // start at -w so that the sideways shift does not bare the left edge.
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

QPainterPath ComponentHighlightPainter::path(const QRectF *window) const {
  QPainterPath p;
  const double w = width, h = height;
  if (!std::isfinite(w) || !std::isfinite(h)) return p;
  const double period = dashLength + gapLength;
  const double m = lineWidth + 2;  // a dash's reach beyond its line
  // The frame's box includes the overhang of 2 on each side.
  if (window && !window->adjusted(-m, -m, m, m).intersects(QRectF(-2, -2, w + 4, h + 4))) return p;
  // The stretch of an edge that can show: [lo, hi] along it.
  auto span = [&](double extent, double from, double to) {
    if (!window) return std::pair(-2.0, extent + 2);
    // With line width 4 the margin is 6, so a window from 40 to 60 on an edge of 100 gives 34 to
    // 66.
    return std::pair(std::max(-2.0, from - m), std::min(extent + 2, to + m));
  };
  // Without a window, a pattern with no dash or gap, or with more than 100000 periods, becomes a
  // plain rectangle. With one, the window already bounds the number of dashes, so the code goes
  // on.
  if (dashLength <= 0 || gapLength <= 0 || (w + h) / period > 100000) {
    if (!window) {
      p.addRect(QRectF(0, 0, w, h));
      return p;
    }
  }
  // One edge's dashes as [from, to] along it, within [lo, hi].
  auto dashes = [&](double extent, std::pair<double, double> shown, auto &&line) {
    const double l = extent + 4;
    // An edge of up to 16, overhang included up to 20, is drawn as one solid line.
    if (l <= 20 || dashLength <= 0 || gapLength <= 0) {
      line(std::max(-2.0, shown.first), std::min(extent + 2, shown.second));
      return;
    }
    // Starting on a multiple of the period keeps the dashes in place while the window moves. For a
    // stretch from 34 this gives 15: a dash from 13 to 23 that lies just before it, then one from
    // 28 to 38 that reaches in.
    const double first = std::max(0.0, std::floor((shown.first - dashLength) / period) * period);
    for (double s = first; s < l && s - 2 <= shown.second; s += period)
      line(s - 2, s + dashLength >= l ? extent + 2 : s + dashLength - 2);
  };
  const bool top = !window || (window->top() - m <= 0 && window->bottom() + m >= 0);
  const bool bottom = !window || (window->top() - m <= h && window->bottom() + m >= h);
  const bool left = !window || (window->left() - m <= 0 && window->right() + m >= 0);
  const bool right = !window || (window->left() - m <= w && window->right() + m >= w);
  // Opposite edges have the same length and dash positions, so one pass serves both, each drawn
  // only where the window reaches it.
  if (top || bottom)
    dashes(w, span(w, window ? window->left() : 0, window ? window->right() : 0), [&](double a, double b) {
      if (top) {
        p.moveTo(a, 0);
        p.lineTo(b, 0);
      }
      if (bottom) {
        p.moveTo(a, h);
        p.lineTo(b, h);
      }
    });
  if (left || right)
    dashes(h, span(h, window ? window->top() : 0, window ? window->bottom() : 0), [&](double a, double b) {
      if (left) {
        p.moveTo(0, a);
        p.lineTo(0, b);
      }
      if (right) {
        p.moveTo(w, a);
        p.lineTo(w, b);
      }
    });
  return p;
}

void ComponentHighlightPainter::paint(QPainter &painter, QSizeF) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(diagram_paint::pen(color, lineWidth));
  painter.setBrush(Qt::NoBrush);
  // Without a visible area, as while a WholePicture lives, the whole frame is built.
  if (const std::optional<QRectF> window = diagram_paint::visibleArea(painter)) painter.drawPath(path(&*window));
  else painter.drawPath(path());
  painter.restore();
}
