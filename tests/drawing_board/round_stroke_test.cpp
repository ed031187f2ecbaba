/*
 * Strokes straight lines directly onto an image and holds the result against what QPainter draws
 * for the same ink, scale and origin. Each stroke function changes the tile it is given and
 * returns whether it took the job. The tests cover that agreement, the stroking of chosen runs of
 * a path, and the refusal of pens and curves it does not handle, where the tile must stay as it
 * was so that QPainter can do the work.
 */
#include "support/picture_compare.h"
#include "drawing_board/round_stroke.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Both radii grow by `grow` at each point: 3000 points at 0.02 reach about 64, so around the
// centre of a 64 pixel tile the outer turns leave it on every side.
QPainterPath spiral(int n, QPointF centre, double turn, double grow) {
  QPainterPath p;
  for (int i = 0; i < n; ++i) {
    const QPointF q(centre.x() + (4 + i * grow) * std::cos(i * turn), centre.y() + (3 + i * grow) * std::sin(i * turn * 0.9));
    if (i == 0)
      p.moveTo(q);
    else
      p.lineTo(q);
  }
  return p;
}

// Each inner list becomes a subpath of its own and must hold at least one point, because its first
// is read unchecked.
QPainterPath polyline(std::initializer_list<std::initializer_list<QPointF>> subpaths) {
  QPainterPath p;
  for (const auto &points : subpaths) {
    p.moveTo(*points.begin());
    for (auto it = points.begin() + 1; it != points.end(); ++it) p.lineTo(*it);
  }
  return p;
}

QPen roundPen(QColor colour, double width) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// The tile as QPainter strokes the path on it.
QImage painted(const QImage &under, QPoint origin, qreal scale, const painter_tool::PartInk &ink,
               const QPainterPath &path) {
  QImage out = under.copy();
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  // The origin is in pixels of the scaled picture, so it is taken off outside the scaling. At 2.5
  // with origin (50, 40), the point (40, 30) lands on pixel (50, 35).
  p.translate(-QPointF(origin));
  p.scale(scale, scale);
  painter_tool::strokePart(p, ink, path);
  return out;
}

}  // namespace

TEST(RoundStroke, StrokesAsThePainterDoes) {
  struct Case {
    const char *name;
    QPainterPath path;
    QColor pen;
    double width;
    qreal scale;
    QPoint origin;
    QColor under;
    bool clear = false;
    bool inked = true;
  };
  const Case cases[] = {
      {"dense thin spiral", spiral(3000, {32, 32}, 0.05, 0.02), Qt::black, 1.6, 1, {0, 0}, Qt::transparent},
      {"zoomed, off the origin", spiral(3000, {40, 30}, 0.05, 0.008), Qt::black, 1.6, 2.5, {50, 40}, Qt::transparent},
      {"wide translucent over paint", spiral(1500, {32, 32}, 0.09, 0.02), QColor(255, 200, 0, 100), 7, 1, {0, 0},
       QColor(0, 0, 100, 200)},
      {"sharp turns, repeated points", polyline({{{5, 5}, {60, 30}, {8, 50}, {55, 58}, {30, 2}, {31, 2.2}, {31, 2.2}, {20, 40}}}),
       QColor(20, 120, 200, 120), 12, 1, {0, 0}, Qt::transparent},
      {"beyond every side", polyline({{{-50, -20}, {120, 90}, {-30, 70}, {30, -40}}, {{70, 10}, {-5, 33}}}), Qt::black, 4,
       1, {0, 0}, Qt::white},
      {"lines of no length", polyline({{{30, 30}, {30, 30}}, {{50, 20}, {50, 20}, {50, 20}}}), Qt::black, 6, 1.3,
       {0, 0}, Qt::transparent, false, false},
      {"clearing", spiral(1500, {32, 32}, 0.09, 0.02), Qt::transparent, 5, 1, {0, 0}, QColor(10, 200, 10), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QImage under(64, 64, QImage::Format_ARGB32_Premultiplied);
    under.fill(c.under);
    const painter_tool::PartInk ink{roundPen(c.pen, c.width), c.clear};
    // Stroking happens in place, so it works on a copy; `under` has to stay as it was for
    // QPainter's turn and for the check for ink.
    QImage quick = under.copy();
    ASSERT_TRUE(round_stroke::strokeLines(quick, c.origin, c.scale, ink, c.path));
    const QImage expected = painted(under, c.origin, c.scale, ink, c.path);
    // Two strokes that both drew nothing would agree, so each case also says whether the tile
    // should change; only the lines of no length leave it alone.
    EXPECT_EQ(expected != under, c.inked);
    expectSamePicture(quick, expected);
  }
}

TEST(RoundStroke, RunsAreSubpathsOfTheirOwn) {
  // Runs of one path stroke as the path of those runs would.
  const QPainterPath path = spiral(400, {32, 32}, 0.2, 0.06);
  // `to` is not included: {10, 60} ends at element 59, and {59, 61} starts there again as a
  // separate line with its own caps. Elements 61 to 199 are left out, and no line may bridge them.
  const std::vector<round_stroke::Run> runs{{10, 60}, {59, 61}, {200, 330}};
  QPainterPath pieces;
  for (const auto &run : runs) {
    pieces.moveTo(path.elementAt(run.from));
    for (int i = run.from + 1; i < run.to; ++i) pieces.lineTo(path.elementAt(i));
  }
  const painter_tool::PartInk ink{roundPen(Qt::darkRed, 3), false};
  QImage byRuns(64, 64, QImage::Format_ARGB32_Premultiplied), whole = byRuns;
  byRuns.fill(Qt::transparent);
  whole.fill(Qt::transparent);
  ASSERT_TRUE(round_stroke::strokeRuns(byRuns, {0, 0}, 1, ink, path, runs));
  ASSERT_TRUE(round_stroke::strokeLines(whole, {0, 0}, 1, ink, pieces));
  EXPECT_EQ(byRuns, whole);
}

TEST(RoundStroke, LeavesOtherPensAndCurvesToThePainter) {
  QPainterPath curve;
  curve.moveTo(5, 5);
  curve.lineTo(30, 10);
  curve.quadTo(60, 20, 40, 60);
  const QPainterPath line = polyline({{{5, 5}, {60, 40}}});
  // Each pen from here on differs from an accepted one in a single property, so a refusal can come
  // only from that property.
  QPen flat = roundPen(Qt::black, 3);
  flat.setCapStyle(Qt::FlatCap);
  QPen cosmetic = roundPen(Qt::black, 3);
  cosmetic.setCosmetic(true);
  QPen dashed = roundPen(Qt::black, 3);
  dashed.setStyle(Qt::DashLine);
  const struct {
    const char *name;
    QPen pen;
    // Held by reference, so the paths above have to outlive the table.
    const QPainterPath &path;
  } cases[] = {{"a curve", roundPen(Qt::black, 3), curve},
               {"flat caps", flat, line},
               {"a cosmetic pen", cosmetic, line},
               {"dashes", dashed, line},
               {"no width", roundPen(Qt::black, 0), line}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QImage tile(64, 64, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    const QImage before = tile.copy();
    EXPECT_FALSE(round_stroke::strokeLines(tile, {0, 0}, 1, {c.pen, false}, c.path));
    // A refusal must come before the first pixel is written; otherwise QPainter would stroke over
    // a half painted tile, and translucent ink would count twice.
    EXPECT_EQ(tile, before);
  }
}
