#include "drawing_board/round_stroke.h"

#include <QRgba64>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace round_stroke {

namespace {

// Arcs are flattened as the raster engine flattens the curves the stroker
// gives them: cubic pieces of at most a quadrant, halved until flat within
// this many device pixels per unit of chord.
constexpr double kFlatness = 0.25;

// The area of the outline to the right of its edges, summed per pixel: an
// edge adds, on each row it crosses, the exact area it cuts from each pixel
// and the rest of the row; a running sum along a row then gives each
// pixel's winding-weighted coverage.
class Coverage {
public:
  Coverage(int width, int height)
      : width_(width), height_(height), stride_(width + 2), sums_(size_t(stride_) * size_t(height), 0.f) {}

  // An edge in tile pixels; beyond the left or right side it counts as
  // lying on it (what it covers there is all of a row or none).
  void edge(QPointF a, QPointF b) {
    if (a.y() == b.y()) return;
    if ((a.y() <= 0 && b.y() <= 0) || (a.y() >= height_ && b.y() >= height_)) return;
    if ((a.x() <= 0 && b.x() <= 0) || (a.x() >= width_ && b.x() >= width_) ||
        (a.x() >= 0 && b.x() >= 0 && a.x() <= width_ && b.x() <= width_)) {
      clamped(a, b);
      return;
    }
    // Cut where it crosses a side (both sides at most).
    const double dx = b.x() - a.x();
    double t0 = (0 - a.x()) / dx, t1 = (width_ - a.x()) / dx;
    if (t0 > t1) std::swap(t0, t1);
    QPointF from = a;
    for (const double t : {t0, t1}) {
      if (!(t > 0 && t < 1)) continue;
      const QPointF to = a + (b - a) * t;
      clamped(from, to);
      from = to;
    }
    clamped(from, b);
  }

  // Coverage of pixel (x, y) in 0..255, as the raster engine's non-zero fill counts it.
  template <class Pixel>
  void forEachCovered(Pixel &&pixel) const {
    for (int y = 0; y < height_; ++y) {
      const float *row = sums_.data() + size_t(y) * size_t(stride_);
      float sum = 0;
      for (int x = 0; x < width_; ++x) {
        sum += row[x];
        const float c = std::abs(sum);
        if (c < 1.f / 256) continue;
        pixel(x, y, c >= 1 ? 255 : std::min(255, int(c * 256)));
      }
    }
  }

private:
  void clamped(QPointF a, QPointF b) {
    const double w = width_;
    line(std::clamp(a.x(), 0.0, w), a.y(), std::clamp(b.x(), 0.0, w), b.y());
  }

  // A line whose x lie within [0, width]: on each row it crosses, the area
  // it leaves to its right in each pixel, added as differences along the row.
  void line(double x0, double y0, double x1, double y1) {
    if (y0 == y1) return;
    float dir = 1;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      dir = -1;
    }
    const double dxdy = (x1 - x0) / (y1 - y0);
    double x = x0;
    if (y0 < 0) {
      x -= y0 * dxdy;
      y0 = 0;
    }
    y1 = std::min(y1, double(height_));
    const double right = width_;
    // Coordinates are not negative here: a cast floors them.
    for (int y = int(y0); y < y1; ++y) {
      float *row = sums_.data() + size_t(y) * size_t(stride_);
      const double dy = std::min(double(y + 1), y1) - std::max(double(y), y0);
      const double next = std::clamp(x + dxdy * dy, 0.0, right);
      const float d = float(dy) * dir;
      const double lo = std::min(x, next), hi = std::max(x, next);
      const int l = int(lo);
      const int r = int(hi) + (hi > double(int(hi)) ? 1 : 0);
      if (r <= l + 1) {
        const float mid = float(0.5 * (x + next) - l);
        row[l] += d - d * mid;
        row[l + 1] += d * mid;
      } else {
        const float s = float(1 / (hi - lo));
        const float lf = float(lo - l);
        const float a0 = 0.5f * s * (1 - lf) * (1 - lf);
        const float rf = float(hi - r + 1);
        const float am = 0.5f * s * rf * rf;
        row[l] += d * a0;
        if (r == l + 2) {
          row[l + 1] += d * (1 - a0 - am);
        } else {
          const float a1 = s * (1.5f - lf);
          row[l + 1] += d * (a1 - a0);
          for (int i = l + 2; i < r - 1; ++i) row[i] += d * s;
          const float a2 = a1 + float(r - l - 3) * s;
          row[r - 1] += d * (1 - a2 - am);
        }
        row[r] += d * am;
      }
      x = next;
    }
  }

  int width_, height_, stride_;
  std::vector<float> sums_;
};

// The outline of round-capped, round-joined polylines, edge by edge.
class Outline {
public:
  Outline(Coverage &coverage, double halfWidth) : coverage_(coverage), half_(halfWidth) {}

  // One subpath of distinct consecutive points (at least two).
  void polyline(const std::vector<QPointF> &q) {
    const size_t m = q.size() - 1;
    normals_.resize(m);
    directions_.resize(m);
    for (size_t i = 0; i < m; ++i) {
      const QPointF d = q[i + 1] - q[i];
      const QPointF u = d / std::sqrt(d.x() * d.x() + d.y() * d.y());
      directions_[i] = u;
      normals_[i] = QPointF(-u.y(), u.x()) * half_;
    }
    start(q[0] + normals_[0]);
    for (size_t i = 0; i < m; ++i) {
      to(q[i + 1] + normals_[i]);
      if (i + 1 < m) join(q[i + 1], normals_[i], normals_[i + 1], directions_[i + 1]);
    }
    arc(q[m], normals_[m - 1], -std::numbers::pi, true);
    to(q[m] - normals_[m - 1]);
    for (size_t i = m; i-- > 0;) {
      to(q[i] - normals_[i]);
      if (i > 0) join(q[i], -normals_[i], -normals_[i - 1], -directions_[i - 1]);
    }
    arc(q[0], -normals_[0], -std::numbers::pi, true);
    to(first_);
  }

private:
  void start(QPointF p) { first_ = at_ = p; }
  void to(QPointF p) {
    coverage_.edge(at_, p);
    at_ = p;
  }

  // From the offset `a` at the joint `v` to the offset `b`: round on the
  // outer side, through the joint on the inner one (the next edge heads
  // towards `a`'s side).
  void join(QPointF v, QPointF a, QPointF b, QPointF next) {
    if (a == b) return;
    if (QPointF::dotProduct(next, a) > 0) {
      to(v);
      to(v + b);
      return;
    }
    const double cross = a.x() * b.y() - a.y() * b.x(), dot = QPointF::dotProduct(a, b);
    // Within a quadrant the arc is one cubic, found without angles.
    if (dot > 0 && (a.x() > 0) == (b.x() > 0) && (a.y() > 0) == (b.y() > 0) && (a.x() < 0) == (b.x() < 0) &&
        (a.y() < 0) == (b.y() < 0)) {
      const double halfTan = cross / (half_ * half_ + dot);  // tan of half the sweep
      const double k = 4.0 / 3.0 * halfTan / (1 + std::sqrt(1 + halfTan * halfTan));
      const QPointF pa = v + a, pb = v + b;
      cubic(pa, pa + QPointF(-a.y(), a.x()) * k, pb - QPointF(-b.y(), b.x()) * k, pb, 9);
    } else {
      arc(v, a, std::atan2(cross, dot));
    }
    to(v + b);
  }

  // The arc around `c` from c + `from`, turning by `sweep` radians, cut at
  // the quadrants' ends (a join's), or in two halves (a cap's); each piece
  // flattened as its cubic would be.
  void arc(QPointF c, QPointF from, double sweep, bool halves = false) {
    const double begin = std::atan2(from.y(), from.x());
    const double end = begin + sweep;
    const double quadrant = std::numbers::pi / 2;
    double a = begin;
    while (sweep < 0 ? a > end + 1e-12 : a < end - 1e-12) {
      double b = halves ? a + sweep / 2
                 : sweep < 0 ? std::ceil(a / quadrant - 1 - 1e-9) * quadrant
                             : std::floor(a / quadrant + 1 + 1e-9) * quadrant;
      b = sweep < 0 ? std::max(b, end) : std::min(b, end);
      piece(c, a, b);
      a = b;
    }
  }

  // The arc piece from angle a to b, as a cubic.
  void piece(QPointF c, double a, double b) {
    const QPointF pa = c + QPointF(std::cos(a), std::sin(a)) * half_;
    const QPointF pb = c + QPointF(std::cos(b), std::sin(b)) * half_;
    const double k = 4.0 / 3.0 * std::tan((b - a) / 4) * half_;
    cubic(pa, pa + QPointF(-std::sin(a), std::cos(a)) * k, pb - QPointF(-std::sin(b), std::cos(b)) * k, pb, 9);
  }

  // Appends the cubic's flattening, halving it while it bends more than the flatness allows.
  void cubic(QPointF p1, QPointF p2, QPointF p3, QPointF p4, int levels) {
    const QPointF chord = p4 - p1;
    double l = std::abs(chord.x()) + std::abs(chord.y());
    double d;
    if (l > 1) {
      d = std::abs(chord.x() * (p1.y() - p2.y()) - chord.y() * (p1.x() - p2.x())) +
          std::abs(chord.x() * (p1.y() - p3.y()) - chord.y() * (p1.x() - p3.x()));
    } else {
      d = std::abs(p1.x() - p2.x()) + std::abs(p1.y() - p2.y()) + std::abs(p1.x() - p3.x()) + std::abs(p1.y() - p3.y());
      l = 1;
    }
    if (d < kFlatness * l || levels == 0) {
      to(p4);
      return;
    }
    const QPointF m12 = (p1 + p2) / 2, m23 = (p2 + p3) / 2, m34 = (p3 + p4) / 2;
    const QPointF m123 = (m12 + m23) / 2, m234 = (m23 + m34) / 2, mid = (m123 + m234) / 2;
    cubic(p1, m12, m123, mid, levels - 1);
    cubic(mid, m234, m34, p4, levels - 1);
  }

  Coverage &coverage_;
  double half_;
  QPointF first_, at_;
  std::vector<QPointF> normals_, directions_;
};

// x * a / 255 per channel, rounded as the raster engine's blending rounds.
inline uint byteMul(uint x, uint a) {
  quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return uint(t) | uint(t >> 24);
}

}  // namespace

bool fits(const painter_tool::PartInk &ink) {
  const QPen &pen = ink.pen;
  return pen.style() == Qt::SolidLine && pen.capStyle() == Qt::RoundCap && pen.joinStyle() == Qt::RoundJoin &&
         !pen.isCosmetic() && pen.widthF() > 0 && pen.brush().style() == Qt::SolidPattern &&
         pen.brush().transform().isIdentity();
}

bool strokeRuns(QImage &tile, QPoint origin, qreal scale, const painter_tool::PartInk &ink, const QPainterPath &path,
                const std::vector<Run> &runs) {
  if (!fits(ink) || tile.format() != QImage::Format_ARGB32_Premultiplied || !(scale > 0)) return false;
  const int n = path.elementCount();

  Coverage coverage(tile.width(), tile.height());
  Outline outline(coverage, ink.pen.widthF() * scale / 2);
  std::vector<QPointF> points;
  // A subpath of one point draws nothing, as with the painter.
  auto flush = [&] {
    if (points.size() > 1) outline.polyline(points);
    points.clear();
  };
  const QPointF shift(origin);
  for (const Run &run : runs) {
    QPointF last;
    for (int i = std::max(0, run.from); i < std::min(run.to, n); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      if (e.isCurveTo()) return false;  // nothing is drawn before the end
      const QPointF layer(e.x, e.y);
      if (i == run.from || e.isMoveTo()) {
        flush();
        points.push_back(layer * scale - shift);
      } else if (layer != last) {
        points.push_back(layer * scale - shift);
      }
      last = layer;
    }
    flush();
  }

  if (tile.isNull()) return true;
  const uint color = ink.pen.color().rgba64().premultiplied().toArgb32();
  uchar *bits = tile.bits();
  const qsizetype line = tile.bytesPerLine();
  if (ink.clear) {
    coverage.forEachCovered([&](int x, int y, int alpha) {
      uint &px = reinterpret_cast<uint *>(bits + y * line)[x];
      px = alpha == 255 ? 0 : byteMul(px, uint(255 - alpha));
    });
  } else {
    coverage.forEachCovered([&](int x, int y, int alpha) {
      uint &px = reinterpret_cast<uint *>(bits + y * line)[x];
      const uint src = alpha == 255 ? color : byteMul(color, uint(alpha));
      px = src + byteMul(px, 255 - qAlpha(src));
    });
  }
  return true;
}

bool strokeLines(QImage &tile, QPoint origin, qreal scale, const painter_tool::PartInk &ink, const QPainterPath &path) {
  std::vector<Run> runs;
  for (int i = 0; i < path.elementCount(); ++i)
    if (i == 0 || path.elementAt(i).isMoveTo()) runs.push_back({i, i + 1});
    else runs.back().to = i + 1;
  return strokeRuns(tile, origin, scale, ink, path, runs);
}

}  // namespace round_stroke
