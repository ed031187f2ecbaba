// Shape outlines: where each outline lies, the title tab and the lifeline.
#include "flow_editor/shapes/shape_outlines.h"

#include <gtest/gtest.h>

namespace {

using namespace shape_outline;

// Checks the geometry of the outlines without painting: bounding boxes, single path elements,
// containment, the width of the title tab and the dashes of the lifeline. The outline functions
// take a size and return a path measured from the top-left of the box, which may reach outside
// that box. Bounds are compared edge by edge, so that rounding up to 0.01 passes and a failure
// names its case.
void expectNear(QRectF a, QRectF b, const char *what) {
  EXPECT_NEAR(a.left(), b.left(), 0.01) << what;
  EXPECT_NEAR(a.top(), b.top(), 0.01) << what;
  EXPECT_NEAR(a.right(), b.right(), 0.01) << what;
  EXPECT_NEAR(a.bottom(), b.bottom(), 0.01) << what;
}

TEST(ShapeOutlines, ReachWhereTheShapesReach) {
  const QSizeF s(100, 60);
  struct Case {
    const char *name;
    QPainterPath path;
    QRectF bounds;
  };
  // The two lane_user rows expect the same bounds at heights 80 and 40, so a figure scaled by the
  // height would fail the second.
  const Case cases[] = {
      {"rect", rect(s), {0, 0, 100, 60}},
      {"document: the wave's low point is the bottom edge", document(s), {0, 0, 100, 60}},
      {"horizontal: 4 below the bottom edge", horizontal(s), {0, 64, 100, 0}},
      {"vertical: the right edge", vertical(s), {100, 0, 0, 60}},
      {"horizontal_arrow: the tip 4.2 beyond the right edge", horizontalArrow(s), {0, 58.2, 104.2, 3.6}},
      {"horizontal_arrow_left: the tip 1.8 beyond the left edge", horizontalArrowLeft(s), {-1.8, 58.2, 101.8, 3.6}},
      {"arrow_round", arrowRound(s), {-1.8, 0, 101.8, 61.8}},
      {"comment: a tenth of the width", comment(s), {0, 0, 10, 60}},
      {"comment_left", commentLeft(s), {90, 0, 10, 60}},
      {"remark: its point at 2d", remark(s), {0, 0, 20, 60}},
      {"remark_left", remarkLeft(s), {80, 0, 20, 60}},
      {"lane_life: the head box", laneLifeHead(s), {0, 0, 100, 26}},
      {"lane_user at 80 x 80", user({80, 80}), {18.667, 0, 42.667, 66.667}},
      {"lane_user at 80 x 40 reaches below the box", user({80, 40}), {18.667, 0, 42.667, 66.667}},
  };
  for (const Case &c : cases) expectNear(c.path.boundingRect(), c.bounds, c.name);
  // The bean is checked by its start point and by a point 0.5 inside the right edge at half
  // height, which shows that its end reaches out to the edge.
  EXPECT_EQ(bean({110, 45}).elementAt(0), QPointF(22, 0));
  EXPECT_TRUE(bean({110, 45}).contains(QPointF(109.5, 22.5)));
}

TEST(ShapeOutlines, ContainByTheWindingRuleWithOpenPathsClosed) {
  const QSizeF s(100, 60);
  EXPECT_TRUE(crystal(s).contains(QPointF(50, 30)));
  EXPECT_FALSE(crystal(s).contains(QPointF(5, 5)));
  EXPECT_FALSE(rhomboid(s).contains(QPointF(5, 5)));
  EXPECT_FALSE(hexagonHorizontal(s).contains(QPointF(2, 2)));
  EXPECT_FALSE(noCornerRect(s).contains(QPointF(1, 1)));
  EXPECT_TRUE(roundRect(s, 8).contains(QPointF(3, 30)));
  // With radius 8 the corner's arc is centred at (8, 8). The point is about 10.6 away from it, so
  // it falls in the part cut off.
  EXPECT_FALSE(roundRect(s, 8).contains(QPointF(0.5, 0.5)));
  // The bracket, closed, encloses its strip along the edge.
  EXPECT_TRUE(comment(s).contains(QPointF(5, 30)));
  EXPECT_FALSE(comment(s).contains(QPointF(50, 30)));
  // A straight line encloses nothing.
  EXPECT_FALSE(horizontal(s).contains(QPointF(50, 64)));
}

TEST(ShapeOutlines, TitleTabFollowsTheTitle) {
  struct Case {
    QString title;
    double width;
  };
  // 56 is the least width, which even an empty title gets. Beyond it the kind of character counts,
  // not just the number: four wide ones need 72, two wide and five narrow ones 76.
  const Case cases[] = {
      {"", 56}, {"片段", 56}, {"loop", 56}, {"一二三四", 72}, {"一二abcde", 76}, {"é", 56},
  };
  for (const Case &c : cases) EXPECT_EQ(laneBlockTabWidth(c.title), c.width) << c.title.toStdString();
  const QPainterPath p = laneBlock({300, 120}, 72);
  // The tab is 72 wide at the top and 62 at its lower edge, so its right side slants inwards by 10
  // over a height of 26.
  EXPECT_EQ(p.elementAt(5), QPointF(72, 0));
  EXPECT_EQ(p.elementAt(7), QPointF(62, 26));
}

TEST(ShapeOutlines, LifelineDashes) {
  struct Case {
    double height;
    qint64 dashes;
  };
  // Dashes start below the head, at 26, one every 5, and a part counts as a whole: 31 gives 5 / 5
  // = 1, 31.5 gives 1.1 and so 2, 400 gives 74.8 and so 75. A height that ends within the head
  // gives none.
  const Case cases[] = {{400, 75}, {31, 1}, {31.5, 2}, {26, 0}, {10, 0}, {-5, 0}};
  for (const Case &c : cases) EXPECT_EQ(laneLifeDashCount(c.height), c.dashes) << c.height;
  const QPainterPath all = laneLifeDashes({160, 400}, 0, 400);
  // A dash takes two elements, its start and its end. The last of the 75 starts at 26 + 74 * 5 =
  // 396.
  ASSERT_EQ(all.elementCount(), 150);
  EXPECT_EQ(all.elementAt(148), QPointF(80, 396));
  EXPECT_EQ(all.elementAt(149), QPointF(80, 398));
}

TEST(ShapeOutlines, LifelineOfAHugeLaneMakesOnlyTheDashesAsked) {
  const QPainterPath some = laneLifeDashes({160, 1e9}, 5e8, 5e8 + 100);
  // A range of 100 holds 100 / 5 = 20 dashes; the upper bound leaves room for a few more at its
  // ends.
  EXPECT_LE(some.elementCount(), 2 * 23);
  EXPECT_GE(some.elementCount(), 2 * 20);
  EXPECT_GE(some.boundingRect().top(), 5e8 - 5);
  // The range lies wholly below the end of the lane, so the path is empty.
  EXPECT_TRUE(laneLifeDashes({160, 1e9}, 2e9, 3e9).isEmpty());
}

}  // namespace
