// Component and link record operations.
#include "diagram_editor/canvas_context/component_data.h"
#include "diagram_editor/canvas_context/link_data.h"
#include "flow_editor/data/flow_component_data.h"

#include "diagram_test_util.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace {

// Takes the size first and the minimum second, the reverse of the ComponentData constructor, so
// the two are swapped in the call. A test row can then read as "size, minimum" from left to right.
std::unique_ptr<ComponentData> component(QSizeF size, QSizeF minSize) {
  return std::make_unique<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                         minSize, size, QStringLiteral("rect"));
}

// Runs op with a temporary listener and returns how often it fired. The listener writes to the
// local count by reference, so it has to be removed before the function returns.
int countNotifications(Notifier &n, const std::function<void()> &op) {
  int count = 0;
  const auto h = n.addListener([&] { ++count; });
  op();
  n.removeListener(h);
  return count;
}

// The id has to parse as a random (version 4) UUID, and a second component must get a different
// one, since links and parents refer to components by id.
TEST(ComponentRecord, ConstructionDefaults) {
  auto c = component({100, 60}, {60, 30});
  EXPECT_EQ(QUuid::fromString(c->id).version(), QUuid::Random);
  EXPECT_EQ(c->isShow, 1);
  EXPECT_EQ(c->leve, 0);
  EXPECT_EQ(c->direction, QStringLiteral("right"));
  EXPECT_EQ(c->theme, QStringLiteral("color"));
  EXPECT_EQ(c->zOrder, 0);
  EXPECT_FALSE(c->parentId.has_value());
  EXPECT_TRUE(c->childrenIds.isEmpty());
  EXPECT_TRUE(c->connections.empty());
  EXPECT_NE(component({1, 1}, {1, 1})->id, c->id);
}

// resizeDelta clamps each side to the minimum: 100x60 with (-100, -100) would be 0x-40 and ends as
// 60x30, with one notification. resizeYDelta does not clamp. With a minimum width of 70, 110 - 50
// = 60 is refused, so the size stays 110x40 and listeners hear nothing.
TEST(ComponentRecord, ResizeKeepsTheMinimum) {
  const struct {
    QSizeF size, min;
    QPointF delta;
    QSizeF expected;
    int notified;
    // Selects resizeYDelta, which in these rows changes the width and leaves the height alone,
    // whatever its name suggests.
    bool yOnly;
  } cases[] = {
      {{100, 60}, {60, 30}, {-100, -100}, {60, 30}, 1, false},
      {{100, 60}, {60, 30}, {10, -5}, {110, 55}, 1, false},
      {{110, 40}, {60, 40}, {-50, 30}, {60, 40}, 1, true},   // height never changes
      {{110, 40}, {70, 40}, {-50, 30}, {110, 40}, 0, true},  // below the minimum: nothing
      {{110, 40}, {70, 40}, {25, 0}, {135, 40}, 1, true},
  };
  for (const auto &c : cases) {
    auto comp = component(c.size, c.min);
    const int n = countNotifications(*comp, [&] {
      if (c.yOnly) comp->resizeYDelta(c.delta);
      else comp->resizeDelta(c.delta);
    });
    EXPECT_EQ(comp->size, c.expected);
    EXPECT_EQ(n, c.notified);
  }
}

// The argument is an alignment from -1 to 1 on each axis, mapped to 0 up to the full side: (1, -1)
// on 100x60 gives (100, 0). The position of (500, 500) is set to show that it does not enter the
// result.
TEST(ComponentRecord, PointOnComponentIsFromTheTopLeftCorner) {
  auto c = component({100, 60}, {1, 1});
  c->position = QPointF(500, 500);
  EXPECT_EQ(c->getPointOnComponent({0, 0}), QPointF(50, 30));
  EXPECT_EQ(c->getPointOnComponent({1, -1}), QPointF(100, 0));
  EXPECT_EQ(c->getPointOnComponent({-1, 1}), QPointF(0, 60));
}

TEST(ComponentRecord, ListOperationsDoNotNotify) {
  auto c = component({1, 1}, {1, 1});
  c->parentId = QStringLiteral("p");
  c->connections = {ConnectionOut("L1", "x"), ConnectionIn("L2", "y"), ConnectionIn("L1", "x")};
  const int n = countNotifications(*c, [&] {
    c->insertChild(0, "a");
    c->insertChild(0, "b");
    // An index past the end appends, and a repeated id is accepted, so the list is now b, a, a.
    // The removal that follows takes out a single "a" and leaves b, a.
    c->insertChild(5, "a");
    c->removeChild("a");
    // Removes both the outgoing and the incoming entry of L1, as a link that starts and ends on
    // the same component has two.
    c->removeConnection("L1");
    c->removeParent();
    c->updateSize({5, 5}, {2, 2});
  });
  EXPECT_EQ(n, 0);
  EXPECT_EQ(c->childrenIds, (QStringList{"b", "a"}));
  ASSERT_EQ(c->connections.size(), 1u);
  EXPECT_EQ(c->connections[0].connectionId(), QStringLiteral("L2"));
  EXPECT_FALSE(c->parentId.has_value());
  EXPECT_EQ(c->size, QSizeF(5, 5));
  EXPECT_EQ(countNotifications(*c, [&] { c->move({3, 4}); }), 1);
  EXPECT_EQ(c->position, QPointF(3, 4));
}

// The two arrow sizes and the label differ from the values the style update test passes in, so an
// unwanted overwrite shows up there.
LinkStyle style(double width) {
  LinkStyle s;
  s.lineWidth = width;
  s.arrowSize = 5;
  s.backArrowSize = 6;
  s.labelText = QStringLiteral("label");
  s.color = 0xFF112233;
  return s;
}

// With a width of 1.5 the band reaches 6.5 to each side of the straight line from (0, 0) to (100,
// 0), so 6.4 hits and 6.6 misses. It does not extend past the ends: (-1, 0) and (101, 0) miss, and
// so does the bend at (50, 300).
TEST(LinkRecord, HitBandIsLineWidthPlusFiveEachSideOfFirstToLast) {
  // Bends far below, but only the first and last points count.
  LinkData l("L", {{0, 0}, {50, 300}, {100, 0}}, style(1.5));
  const struct {
    QPointF p;
    bool hit;
  } cases[] = {{{50, 6.4}, true}, {{50, -6.4}, true}, {{50, 6.6}, false}, {{50, 300}, false},
               {{-1, 0}, false},  {{101, 0}, false},  {{0.5, 0}, true}};
  for (const auto &c : cases) EXPECT_EQ(l.determineLinkSegmentIndex(c.p, {0, 0}).has_value(), c.hit) << c.p.x() << "," << c.p.y();
  // The canvas position shifts the band.
  EXPECT_TRUE(l.determineLinkSegmentIndex({50, 106}, {0, 100}).has_value());
  EXPECT_EQ(l.determineLinkSegmentIndex({50, 0}, {0, 0}), 1);
}

// Without two distinct end points there is no line to measure against. The third link returns to
// its start, so its first-to-last length is zero and even the shared point (5, 5) is no hit.
TEST(LinkRecord, HitBandOfDegenerateLinksIsEmpty) {
  EXPECT_FALSE(LinkData("L", {}, style(1)).determineLinkSegmentIndex({0, 0}, {0, 0}).has_value());
  EXPECT_FALSE(LinkData("L", {{5, 5}}, style(1)).determineLinkSegmentIndex({5, 5}, {0, 0}).has_value());
  EXPECT_FALSE(LinkData("L", {{5, 5}, {9, 9}, {5, 5}}, style(1)).determineLinkSegmentIndex({5, 5}, {0, 0}).has_value());
}

TEST(LinkRecord, StyleUpdateCopiesLookButKeepsSizesAndLabel) {
  LinkData l("L", {{0, 0}, {1, 1}}, style(1));
  LinkStyle other;
  other.lineType = LineType::dotted;
  other.arrowType = ArrowType::circle;
  other.backArrowType = ArrowType::arrow;
  other.arrowSize = 99;
  other.backArrowSize = 98;
  other.lineWidth = 4;
  other.labelText = QStringLiteral("new");
  other.color = 0xFFFF0000;
  EXPECT_EQ(countNotifications(l, [&] { l.updateLinkStyle(other); }), 1);
  EXPECT_EQ(l.linkStyle.lineType, LineType::dotted);
  EXPECT_EQ(l.linkStyle.arrowType, ArrowType::circle);
  EXPECT_EQ(l.linkStyle.backArrowType, ArrowType::arrow);
  EXPECT_EQ(l.linkStyle.lineWidth, 4);
  EXPECT_EQ(l.linkStyle.color, 0xFFFF0000u);
  EXPECT_EQ(l.linkStyle.arrowSize, 5);
  EXPECT_EQ(l.linkStyle.backArrowSize, 6);
  EXPECT_EQ(l.linkStyle.labelText, QStringLiteral("label"));
  // Replacing the points is silent, unlike the style update, so a caller that needs a repaint has
  // to trigger it in another way.
  EXPECT_EQ(countNotifications(l, [&] { l.updateLinkPoints({{7, 7}}); }), 0);
  EXPECT_EQ(l.linkPoints, (QList<QPointF>{{7, 7}}));
  EXPECT_EQ(lineTypeText(LineType::dotted), QStringLiteral("LineType.dotted"));
  EXPECT_EQ(arrowTypeText(ArrowType::pointedArrow), QStringLiteral("ArrowType.pointedArrow"));
}

}  // namespace
