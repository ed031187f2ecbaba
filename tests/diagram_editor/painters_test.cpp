/*
 * Checks the geometry that the painters build, without rendering a pixel: paths are taken apart
 * into straight segments or bounding boxes and compared with numbers worked out by hand. The link
 * tests go from single path builders to whole links, covering heads, dash patterns, hit bands and
 * repaint pieces. The later tests cover the vector helpers, the background grid and the highlight
 * frame. Most links run along the x axis, so a coordinate reads directly as a distance from the
 * start.
 */
#include "diagram_editor/utils/link_paths.h"
#include "diagram_editor/utils/painters.h"
#include "diagram_editor/utils/vector_utils.h"

#include <QPainterPath>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Segment {
  QPointF a, b;
};

// The straight pieces of a path: each move-to starts one, each line-to ends it.
std::vector<Segment> segments(const QPainterPath &path) {
  std::vector<Segment> out;
  QPointF last;
  for (int i = 0; i < path.elementCount(); ++i) {
    const auto e = path.elementAt(i);
    // Consecutive line-tos share a point, because last moves on after each element. Curve elements
    // yield no segment and only move last.
    if (e.isLineTo()) out.push_back({last, QPointF(e.x, e.y)});
    last = QPointF(e.x, e.y);
  }
  return out;
}

// The end head comes before the start head in the parameters. Both arrow sizes are fixed at 5, and
// the expected numbers in the tests below depend on that.
LinkStyle linkStyle(double width, ArrowType end = ArrowType::none, ArrowType start = ArrowType::none,
                LineType line = LineType::solid) {
  LinkStyle s;
  s.lineType = line;
  s.arrowType = end;
  s.backArrowType = start;
  s.arrowSize = 5;
  s.backArrowSize = 5;
  s.lineWidth = width;
  s.color = 0xFF000000;
  return s;
}

void expectNear(QPointF actual, QPointF expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << "x";
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << "y";
}

// With size 5, a pointed arrow is 10 long and the stroke stops at 100 - 10 + 0.05 = 90.05,
// reaching 0.05 under the head so that no seam shows. The 5 long heads give 95.05 the same way. A
// centred circle straddles the end point, so its stroke runs the full 100.
TEST(LinkPainter, EndHeadsShortenTheStrokeAndSitOnTheEndPoint) {
  struct Case {
    ArrowType type;
    double strokeEnd;
    QRectF head;
  } cases[] = {
      {ArrowType::pointedArrow, 90.05, QRectF(90, -5, 10, 10)},
      {ArrowType::arrow, 95.05, QRectF(95, -5, 5, 10)},
      {ArrowType::circle, 95.05, QRectF(90, -5, 10, 10)},
      {ArrowType::centerCircle, 100, QRectF(95, -5, 10, 10)},
      {ArrowType::semiCircle, 95.05, QRectF(95, -5, 5, 10)},
      {ArrowType::none, 100, QRectF()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(arrowTypeText(c.type).toStdString());
    const LinkGeometry g = LinkPainter{{{0, 0}, {100, 0}}, 1.0, linkStyle(2, c.type)}.geometry();
    const auto s = segments(g.stroke);
    ASSERT_EQ(s.size(), 1u);
    expectNear(s[0].a, {0, 0});
    expectNear(s[0].b, {c.strokeEnd, 0});
    const QRectF head = g.fill.boundingRect();
    EXPECT_NEAR(head.left(), c.head.left(), 1e-6);
    EXPECT_NEAR(head.right(), c.head.right(), 1e-6);
    EXPECT_NEAR(head.top(), c.head.top(), 1e-6);
    EXPECT_NEAR(head.bottom(), c.head.bottom(), 1e-6);
  }
}

// The tip comes first, then the two base corners, which lie twice the size behind it and one size
// to either side.
TEST(LinkPainter, PointedArrowTriangleCorners) {
  const QPainterPath p = link_style::getArrowTipPath(ArrowType::pointedArrow, {0, 0}, {100, 0}, 5);
  ASSERT_GE(p.elementCount(), 3);
  expectNear(p.elementAt(0), {100, 0});
  expectNear(p.elementAt(1), {90, -5});
  expectNear(p.elementAt(2), {90, 5});
}

// The two sizes differ so that their roles can be told apart: the stroke starts at 5 - 0.05 =
// 4.95, from arrowSize, while the head spans 0 to 8 and is 2 * 8 = 16 high, from backArrowSize.
TEST(LinkPainter, StartGapComesFromArrowSizeAndTheHeadFromBackArrowSize) {
  LinkStyle s = linkStyle(2, ArrowType::none, ArrowType::arrow);
  s.backArrowSize = 8;
  const LinkGeometry g = LinkPainter{{{0, 0}, {100, 0}}, 1.0, s}.geometry();
  const auto seg = segments(g.stroke);
  ASSERT_EQ(seg.size(), 1u);
  expectNear(seg[0].a, {4.95, 0});
  expectNear(seg[0].b, {100, 0});
  EXPECT_NEAR(g.fill.boundingRect().height(), 16, 1e-9);
  EXPECT_NEAR(g.fill.boundingRect().right(), 8, 1e-9);
  EXPECT_NEAR(g.fill.boundingRect().left(), 0, 1e-9);
}

// Only the last segment is shortened for the end head, to 100 - 5 + 0.05 = 95.05; the bends stay
// exact so that the legs still meet.
TEST(LinkPainter, InnerSegmentsKeepTheirPoints) {
  const LinkGeometry g = LinkPainter{{{0, 0}, {50, 0}, {50, 50}, {100, 50}}, 1.0, linkStyle(1, ArrowType::arrow)}.geometry();
  const auto s = segments(g.stroke);
  ASSERT_EQ(s.size(), 3u);
  expectNear(s[0].a, {0, 0});
  expectNear(s[1].a, {50, 0});
  expectNear(s[1].b, {50, 50});
  expectNear(s[2].b, {95.05, 50});
}

TEST(LinkPaths, DashedAndDottedPatternsEndWithAStrokeOfLineWidth) {
  {
    const auto s = segments(link_style::getLinePath(linkStyle(1.5, ArrowType::none, ArrowType::none, LineType::dashed), {0, 0}, {40, 0}));
    ASSERT_EQ(s.size(), 3u);
    // Dashes and gaps are 16 long, so the second dash starts at 32 and is cut at the end, 40. The
    // closing stroke goes back one line width: 40 - 1.5 = 38.5.
    expectNear(s[0].a, {0, 0});
    expectNear(s[0].b, {16, 0});
    expectNear(s[1].a, {32, 0});
    expectNear(s[1].b, {40, 0});
    expectNear(s[2].a, {38.5, 0});
    expectNear(s[2].b, {40, 0});
  }
  {
    const auto s = segments(link_style::getLinePath(linkStyle(2, ArrowType::none, ArrowType::none, LineType::dotted), {0, 0}, {40, 0}));
    ASSERT_EQ(s.size(), 5u);  // 0, 12, 24, 36, then the final stroke
    for (int i = 0; i < 4; ++i) {
      // At width 2 a dot is 2 long and the next begins 12 after the start of the last one.
      expectNear(s[size_t(i)].a, {12.0 * i, 0});
      expectNear(s[size_t(i)].b, {12.0 * i + 2, 0});
    }
    expectNear(s[4].a, {38, 0});
    expectNear(s[4].b, {40, 0});
  }
}

// A link of no length has no direction, so a plain division by its length would give NaN or
// infinity.
TEST(LinkPaths, CoincidentPointsDrawOnlyAZeroStroke) {
  const QPainterPath dashed = link_style::getDashedLinePath({5, 5}, {5, 5}, 16, 16, 2);
  EXPECT_EQ(dashed.boundingRect(), QRectF(5, 5, 0, 0));
  // The heads collapse onto the point: nothing throws, nothing is infinite.
  for (int t = 0; t < kArrowTypeCount; ++t) {
    const QRectF r = link_style::getArrowTipPath(ArrowType(t), {5, 5}, {5, 5}, 5).boundingRect();
    EXPECT_TRUE(std::isfinite(r.width()));
  }
}

// The segment is 2e12 long, so building its whole pattern would exhaust memory. Only the part near
// the window may be generated, with up to 20 of overhang at each side.
TEST(LinkPaths, AWindowKeepsEnormousDashedLinksSmall) {
  const QRectF window(0, 0, 800, 600);
  for (LineType line : {LineType::solid, LineType::dashed, LineType::dotted}) {
    const QPainterPath p = link_style::getLinePath(linkStyle(0.001, ArrowType::none, ArrowType::none, line), {-1e12, 300},
                                                   {1e12, 300}, &window);
    EXPECT_LT(p.elementCount(), 200000);
    const QRectF r = p.boundingRect();
    EXPECT_GE(r.left(), -20);
    EXPECT_LE(r.right(), 820);
  }
  // The phase of the pattern stays that of the segment's start.
  const auto s = segments(link_style::getDashedLinePath({-100, 0}, {100, 0}, 16, 16, 1, &window));
  ASSERT_FALSE(s.empty());
  // The pattern repeats every 32, so its fourth dash starts at 96, which is x = -100 + 96 = -4. It
  // reaches into the window and is kept whole rather than cut at 0.
  expectNear(s[0].a, {-4, 0});  // the dash [96, 112] from the start
}

// The band reaches 1.5 + 5 = 6.5 to each side, so 6 hits and 7 misses. It is not extended past the
// end points, so x = -1 and x = 101 miss even on the axis.
TEST(LinkPainter, HitBandIsLineWidthPlusFiveEachSide) {
  const LinkPainter painter{{{0, 0}, {100, 0}}, 1.0, linkStyle(1.5)};
  EXPECT_TRUE(painter.hitTest({50, 6}));
  EXPECT_TRUE(painter.hitTest({50, -4}));
  EXPECT_FALSE(painter.hitTest({50, 7}));
  EXPECT_FALSE(painter.hitTest({-1, 0}));
  EXPECT_FALSE(painter.hitTest({101, 0}));
  // Bands of neighbouring segments overlap at a bend; with the odd-even rule the overlap would
  // become a hole that cannot be hit.
  EXPECT_EQ(painter.makeWiderLinePath(6.5).fillRule(), Qt::WindingFill);
}

TEST(LinkPainter, FewerThanTwoPointsDrawAndHitNothing) {
  for (const QList<QPointF> &points : {QList<QPointF>{}, QList<QPointF>{{3, 3}}}) {
    const LinkPainter painter{points, 1.0, linkStyle(2, ArrowType::arrow, ArrowType::arrow)};
    const LinkGeometry g = painter.geometry();
    EXPECT_TRUE(g.stroke.isEmpty());
    EXPECT_TRUE(g.fill.isEmpty());
    EXPECT_FALSE(painter.hitTest({3, 3}));
    EXPECT_FALSE((LinkSmoothPainter{points, 1.0, linkStyle(2)}.hitTest({3, 3})));
  }
}

TEST(LinkSmoothPainter, OneCurveWithoutHeadsAndBandsAlongTheControlPolygon) {
  const LinkSmoothPainter painter{{{0, 0}, {50, 100}, {100, 0}}, 1.0, linkStyle(2, ArrowType::arrow, ArrowType::arrow, LineType::dashed)};
  const LinkGeometry g = painter.geometry();
  EXPECT_TRUE(g.fill.isEmpty());
  // The curve is a single element sequence although the style asks for dashes, and the fill is
  // empty although it asks for two heads.
  ASSERT_EQ(g.stroke.elementCount(), 4);  // move, then one curve with its control data
  EXPECT_EQ(g.stroke.elementAt(1).type, QPainterPath::CurveToElement);
  expectNear(g.stroke.elementAt(3), {100, 0});
  // (25, 50) is the middle of the first leg, from (0, 0) to (50, 100). The hit area follows the
  // legs, not the drawn curve.
  EXPECT_TRUE(painter.hitTest({25, 50}));   // on the control polygon
  EXPECT_FALSE(painter.hitTest({50, 40}));  // on the curve's inside, away from the polygon
}

// What a link's repaint covers: every painted pixel (the stroked and filled
// paths' own boxes lie within the pieces), one box per leg of an elbow and
// one for its head, nothing of the corner's inside; a dashed leg is one box;
// a curve its hull.
TEST(LinkGeometry, PiecesCoverEachLegNotTheBoxAroundTheBend) {
  struct Case {
    const char *name;
    QList<QPointF> points;
    LinkStyle style;
    bool smooth;
    qsizetype pieces;
    // A point inside the box around the whole link, or just beside a straight one, that no piece
    // may contain.
    QPointF outside;
  };
  const Case cases[] = {
      {"elbow", {{0, 0}, {200, 0}, {200, 150}}, linkStyle(2, ArrowType::arrow), false, 3, {100, 100}},
      {"dashed elbow", {{0, 0}, {200, 0}, {200, 150}}, linkStyle(2, ArrowType::arrow, ArrowType::none, LineType::dashed),
       false, 3, {100, 100}},
      {"straight", {{0, 0}, {300, 0}}, linkStyle(1, ArrowType::arrow, ArrowType::arrow), false, 1, {150, 20}},
      {"curve", {{0, 0}, {50, 100}, {100, 0}}, linkStyle(2), true, 1, {150, 50}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const LinkGeometry g =
        c.smooth ? LinkSmoothPainter{c.points, 1.0, c.style}.geometry() : LinkPainter{c.points, 1.0, c.style}.geometry();
    const QList<QRectF> pieces = g.pieces();
    EXPECT_EQ(pieces.size(), c.pieces);
    QRectF all;
    for (const QRectF &r : pieces) {
      // united() returns the other rectangle when one is null, so starting from an empty QRectF
      // does not pull the union towards the origin.
      all = all.united(r);
      EXPECT_FALSE(r.contains(c.outside));
    }
    EXPECT_EQ(all, g.bounds());
    // Each subpath of the stroke and the heads lie in one piece.
    for (const QPolygonF &part : g.stroke.toSubpathPolygons() + g.fill.toFillPolygons()) {
      const QRectF box = part.boundingRect();
      // Two opposite corners are tested instead of the box itself, because a straight leg's box
      // has no width or height and QRectF::contains() answers false for such a rectangle.
      EXPECT_TRUE(std::any_of(pieces.cbegin(), pieces.cend(), [&](const QRectF &r) {
        return r.contains(box.topLeft()) && r.contains(box.bottomRight());
      }));
    }
  }
  EXPECT_TRUE(LinkGeometry().pieces().isEmpty());
}

TEST(VectorUtils, NormalisePerpendicularAndBand) {
  // (3, 4) has length 5, giving (0.6, 0.8). The zero vector stays zero instead of being divided by
  // its length.
  expectNear(VectorUtils::normalizeVector({3, 4}), {0.6, 0.8});
  expectNear(VectorUtils::normalizeVector({0, 0}), {0, 0});
  expectNear(VectorUtils::getPerpendicularVector({0, 0}, {10, 0}), {0, -10});
  // The width of 2 applies to each side, so the band is 4 across.
  const QPainterPath band = VectorUtils::getRectAroundLine({0, 0}, {10, 0}, 2);
  expectNear(band.elementAt(0), {0, -2});
  expectNear(band.elementAt(1), {10, -2});
  expectNear(band.elementAt(2), {10, 2});
  expectNear(band.elementAt(3), {0, 2});
}

// The offset is wrapped into one 30 cell: 45 becomes 15 and -10 becomes 20, not -10. Height 400
// holds 13 whole cells and width 600 holds 20; lines run from -12 to 12 and from -19 to 19,
// leaving out the outermost index on both sides.
TEST(GridPainter, LinesSlideWithTheOffsetAndStopShortOfK) {
  GridPainter grid{QColor(Qt::gray), 0.4, {45, -10}};
  std::vector<double> ys, xs;
  for (const auto &s : segments(grid.path({600, 400}))) {
    if (s.a.y() == s.b.y()) {
      ys.push_back(s.a.y());
      EXPECT_EQ(s.a.x(), -600 + 15);
      EXPECT_EQ(s.b.x(), 600 + 15);
    } else {
      xs.push_back(s.a.x());
      EXPECT_EQ(s.a.y(), -400 + 20);
    }
  }
  ASSERT_EQ(ys.size(), 25u);
  for (int i = -12; i <= 12; ++i) EXPECT_EQ(ys[size_t(i + 12)], 30 * i + 20);
  ASSERT_EQ(xs.size(), 39u);
  for (int i = -19; i <= 19; ++i) EXPECT_EQ(xs[size_t(i + 19)], 30 * i + 15);

  GridPainter plain{QColor(Qt::gray), 0.4, {0, 0}};
  // 390 is 13 * 30, the first horizontal line left out.
  for (const auto &s : segments(plain.path({600, 400}))) EXPECT_NE(s.a.y(), 390);
}

TEST(ComponentHighlightPainter, DashesCloseTheCorners) {
  // Collects the dashes of the top edge (y = 0) or the left edge (x = 0) as start and end pairs.
  auto edge = [](double w, double h, bool top) {
    std::vector<std::pair<double, double>> out;
    for (const auto &s : segments(ComponentHighlightPainter{w, h, QColor(Qt::red)}.path())) {
      if (top && s.a.y() == 0 && s.b.y() == 0) out.push_back({s.a.x(), s.b.x()});
      if (!top && s.a.x() == 0 && s.b.x() == 0) out.push_back({s.a.y(), s.b.y()});
    }
    return out;
  };
  using Dashes = std::vector<std::pair<double, double>>;
  // Dashes are 10 long with gaps of 5 and run from -2 to the side's length plus 2, so that
  // adjoining sides overlap at the corners. A side of 10 is one unbroken stroke.
  EXPECT_EQ(edge(10, 10, true), (Dashes{{-2, 12}}));
  // The next dash would start at 103, past the limit of 102, so the last one ends at 98.
  EXPECT_EQ(edge(100, 60, true), (Dashes{{-2, 8}, {13, 23}, {28, 38}, {43, 53}, {58, 68}, {73, 83}, {88, 98}}));
  // Here the dash from 88 is cut at 92 + 2 = 94.
  EXPECT_EQ(edge(92, 60, true).back(), (std::pair<double, double>{88, 94}));
  EXPECT_EQ(edge(100, 60, false), (Dashes{{-2, 8}, {13, 23}, {28, 38}, {43, 53}, {58, 62}}));
}

}  // namespace
