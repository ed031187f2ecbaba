// The mind map's tree layout, link geometry and link attachment, and stored
// maps whose trees are damaged (cycles, repeats, absent children, absurd sizes).
#include "diagram_test_util.h"

#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "mind_editor/data/default_mind_map.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// Drives the layout through the policy's model writer and reads the results back from the
// context's model. Tests build small trees with node(), run one layout call and compare positions
// and link points with numbers worked out by hand.
class MindLayoutTest : public ::testing::Test {
protected:
  // The editor type is set in the body, when both policy and context have been constructed.
  MindLayoutTest() : context(policy) { policy.canvasWriter().state->setEditorType(QStringLiteral("MindMap")); }

  CanvasModel &model() { return context.canvasModel(); }
  CanvasModelWriter &mw() { return *policy.canvasWriter().model; }
  ComponentData &get(const QString &id) { return model().getComponent(id); }

  // A node under `parent` (linked to it), or a root without one.
  ComponentData &node(const QString &id, const QString &parent, qint64 level, QSizeF size = {50, 20},
                      QString direction = QStringLiteral("right"), QPointF pos = {0, 0}) {
    auto c = std::make_shared<ComponentData>(std::make_unique<MindComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                             size, size, QStringLiteral("round_rect"), level);
    c->id = id;
    c->position = pos;
    c->direction = std::move(direction);
    // The record goes into the model before the link is made, because connectMindComponents takes
    // both ends by id. The model shares ownership, which keeps the returned reference valid after
    // c is gone.
    model().addComponent(c);
    if (!parent.isEmpty()) {
      get(parent).childrenIds << id;
      // A tree edge is held in three places: the parent's childrenIds, the child's parentId and a
      // link with its connection records. Tests that need only part of this fill in the fields
      // themselves.
      c->parentId = parent;
      mw().connectMindComponents(style(), parent, id);
    }
    return *c;
  }
  static LinkStyle style() {
    LinkStyle s;
    s.lineWidth = 2;
    s.color = 0xFF000000;
    return s;
  }
  // Points of the first link that ends at `child`, or an empty list if there is none. Nodes made
  // by node() have at most one such link unless a test adds more.
  QList<QPointF> linkTo(const QString &child) {
    for (const auto &l : model().links())
      if (l->targetComponentId == child) return l->linkPoints;
    return {};
  }

  // Declared before context, which is constructed from it and, by the reverse order of
  // destruction, is gone before it.
  MindPolicySet policy;
  DiagramEditorContext context;
};

TEST_F(MindLayoutTest, DefaultMapLaysOutAsStored) {
  mw().deserializeDiagram(default_mind_map::build());
  mw().layOutMindMap();
  EXPECT_EQ(get("222222").position, QPointF(793.5, 375.5));
  EXPECT_EQ(get("222222").direction, "right");
  // The gap is 793.5 - 686.5 = 107, and the curve's middle point lies a quarter of the way along:
  // 686.5 + 26.75 = 713.25.
  EXPECT_EQ(linkTo("222222"), (QList<QPointF>{{686.5, 398.0}, {713.25, 398.0}, {793.5, 398.0}}));
  // Laying out the default map must leave its stored text unchanged, so opening it does not count
  // as an edit of the coordinates.
  EXPECT_EQ(policy.serialize(), diagram_texts::defaultMindData);
}

TEST_F(MindLayoutTest, RootSplitsItsChildrenByCount) {
  struct Case {
    int children;
    QString direction;
    int right;
  };
  // With "leftRight", three children all stay on the right; the larger cases split in half with
  // the odd one going right, so 5 gives 3 and 7 gives 4. A root with direction "right" keeps all
  // six.
  for (const Case &k : {Case{3, "leftRight", 3}, Case{4, "leftRight", 2}, Case{5, "leftRight", 3},
                        Case{7, "leftRight", 4}, Case{6, "right", 6}}) {
    SCOPED_TRACE(k.children);
    // Ids are reused from case to case, so the model is emptied first.
    model().removeAllComponents();
    node("111111", {}, 1, {165, 70}, k.direction, {500, 500});
    for (int i = 0; i < k.children; ++i) node(QString::number(i), "111111", 2, {110, 45});
    mw().updateChildCompsPosition("111111");
    for (int i = 0; i < k.children; ++i) {
      const ComponentData &c = get(QString::number(i));
      const bool right = i < k.right;  // the first ids go right
      EXPECT_EQ(c.direction, right ? "right" : "left") << i;
      // Positions are left edges. On the right the child starts 107 past the root's edge, at 772;
      // on the left its own width of 110 comes off as well, giving 283.
      EXPECT_EQ(c.position.x(), right ? 500 + 165 + 107 : 500 - 107 - 110) << i;
      // Curves (three points) from a root laid out both ways, elbows otherwise.
      EXPECT_EQ(linkTo(c.id).size(), k.direction == "leftRight" ? 3 : 4);
    }
  }
}

TEST_F(MindLayoutTest, AColumnStacksSlotsAroundTheParentsMiddle) {
  node("111111", {}, 1, {100, 40});
  node("a", "111111", 2);
  node("b", "111111", 2);
  mw().updateChildCompsPosition("111111");
  // Height 2 x 64 centred on y 20; each node centred in its slot.
  EXPECT_EQ(get("a").position, QPointF(207, -22));
  // The column starts at 20 - 64 = -44, so the slot middles are -12 and 52, and nodes 20 high
  // start at -22 and 42.
  EXPECT_EQ(get("b").position, QPointF(207, 42));
  // The elbow turns halfway across the gap, at 100 + 107 / 2 = 153.5.
  EXPECT_EQ(linkTo("a"), (QList<QPointF>{{100, 20}, {153.5, 20}, {153.5, -12}, {207, -12}}));
}

TEST_F(MindLayoutTest, GapsOfANonRootParentBySideAndCount) {
  struct Case {
    QString side;
    int children;
    double x;
  };
  // To the right the gap is 65.5 for several children but 66 for one. To the left it is 66 for
  // both, and x is 0 - 66 - 50 = -116. Below, the child is centred: 50 - 25 = 25.
  for (const Case &k : {Case{"right", 2, 165.5}, Case{"right", 1, 166}, Case{"left", 2, -116}, Case{"left", 1, -116},
                        Case{"down", 1, 25}}) {
    SCOPED_TRACE(k.side.toStdString() + std::to_string(k.children));
    model().removeAllComponents();
    node("n", {}, 2, {100, 40}, k.side);
    for (int i = 0; i < k.children; ++i) node(QString::number(i), "n", 3);
    mw().updateChildCompsPosition("n");
    EXPECT_EQ(get("0").position.x(), k.x);
    EXPECT_EQ(get("0").direction, k.side);
  }
  // Below: one child 60 under the parent, with the elbow through the middle.
  EXPECT_EQ(get("0").position.y(), 100);
  // This reads the "down" case, which is last in the list and still in the model. The two middle
  // points coincide because the child sits exactly under its parent.
  EXPECT_EQ(linkTo("0"), (QList<QPointF>{{50, 40}, {50, 70}, {50, 70}, {50, 100}}));
}

TEST_F(MindLayoutTest, DownRowUsesSubtreeWidths) {
  node("111111", {}, 1, {100, 40}, "down");
  node("a", "111111", 2, {100.7, 20});  // 100 + 20, at least 130
  node("b", "111111", 2, {150.9, 20});  // 150 + 20
  EXPECT_EQ(mw().getAllChildWidth("a"), 130);
  // 150.9 + 20 is 170.9, and the fraction is dropped. For a, 120.7 is raised to the minimum of
  // 130, so the row is 300 wide.
  EXPECT_EQ(mw().getAllChildWidth("b"), 170);
  EXPECT_EQ(mw().getAllChildWidth("111111"), 300);
  mw().updateChildCompsPosition("111111");
  // Row of 300 centred on x 50, 100 below the root.
  EXPECT_DOUBLE_EQ(get("a").position.x(), -100 + 65 - 50.35);
  // The row starts at 50 - 150 = -100 and b's slot at 30, with its middle at 115. Half of the
  // unrounded width comes off, which gives 39.55.
  EXPECT_DOUBLE_EQ(get("b").position.x(), -100 + 130 + 85 - 75.45);
  EXPECT_EQ(get("a").position.y(), 140);
}

TEST_F(MindLayoutTest, FoldedNodesTakeOneSlot) {
  node("111111", {}, 1);
  node("a", "111111", 2);
  node("b", "a", 3);
  for (int i = 0; i < 5; ++i) node("a" + QString::number(i), "a", 3);
  for (int i = 0; i < 5; ++i) node("b" + QString::number(i), "b", 4);
  // A slot is 64 high at level 2 and 36 at the deeper levels used here. Five children under b and
  // five leaves beside it make 360.
  EXPECT_EQ(mw().getAllChildHeight("a"), 5 * 36 + 5 * 36);  // b holds five
  EXPECT_EQ(mw().getAllChildHeight("a", QStringList{"a0", "a1"}), 72);
  // An empty list means no children to count, so the node falls back to its own slot; without a
  // list its childrenIds are used.
  EXPECT_EQ(mw().getAllChildHeight("a", QStringList{}), 64);
  for (const auto &id : get("a").childrenIds) get(id).isShow = 0;
  EXPECT_EQ(mw().getAllChildHeight("a"), 64);
  for (const auto &id : get("b").childrenIds) get(id).isShow = 0;
  EXPECT_EQ(mw().getAllChildHeight("b"), 36);
  // Hidden children are still placed, from the top of the folded node's slot.
  get("a").position = QPointF(0, 0);
  mw().updateChildCompsPosition("a");
  // From a's middle at 10, go up half its slot (32), down half of b's slot (18) and up half of b's
  // height (10), which gives -14. The x is 50 + 65.5, the gap for several children.
  EXPECT_EQ(get("b").position, QPointF(115.5, 10 - 32 + 18 - 10));
}

TEST_F(MindLayoutTest, AChildlessNodeKeepsItsLinks) {
  node("111111", {}, 1);
  node("a", "111111", 2, {50, 20}, "right", {300, 300});
  const QString link = model().links().keys().first();
  // Points that no layout would produce, so any recomputation of the link would show.
  model().getLink(link).updateLinkPoints({{1, 1}, {2, 2}});
  mw().updateChildCompsPosition("a");
  EXPECT_EQ(get("a").position, QPointF(300, 300));
  EXPECT_EQ(model().getLink(link).linkPoints, (QList<QPointF>{{1, 1}, {2, 2}}));
}

TEST_F(MindLayoutTest, MovingBackIntoViewShiftsOnlyTheAxisBelowZero) {
  node("111111", {}, 1, {50, 20}, "right", {-30, 10});
  node("a", "111111", 2, {50, 20}, "right", {400, 5});
  mw().autoMoveCompsPosition();
  // The leftmost node is at -30, so everything shifts right by 130 to put it at x = 100. No y is
  // below zero, so y stays as it is.
  EXPECT_EQ(get("111111").position, QPointF(100, 10));
  EXPECT_EQ(get("a").position, QPointF(530, 5));
  EXPECT_EQ(linkTo("a").first(), QPointF(150, 20));  // links follow
  mw().autoMoveCompsPosition();                        // never back towards the origin
  EXPECT_EQ(get("111111").position, QPointF(100, 10));
  get("a").position = QPointF(200, -50);
  mw().autoMoveCompsPosition();
  // Now only y is negative: the top node at -50 is brought to 100, a shift of 150 that takes the
  // root from 10 to 160.
  EXPECT_EQ(get("111111").position, QPointF(100, 160));
}

TEST_F(MindLayoutTest, LinksRunFromTheNodeNearerTheRoot) {
  node("x", {}, 2);
  node("y", {}, 2, {50, 20}, "right", {200, 0});
  node("deep", {}, 3, {50, 20}, "right", {400, 0});
  // Between nodes of equal level the order of the call decides the direction.
  const QString same = mw().connectMindComponents(style(), "x", "y");
  EXPECT_EQ(model().getLink(same).sourceComponentId, "x");
  EXPECT_EQ(model().getLink(same).targetComponentId, "y");
  // deep has level 3 and y level 2, so the link is turned round and runs from y to deep.
  const QString up = mw().connectMindComponents(style(), "deep", "y");
  EXPECT_EQ(model().getLink(up).sourceComponentId, "y");
  EXPECT_EQ(model().getLink(up).targetComponentId, "deep");
  EXPECT_TRUE(get("deep").connections.back().isOut());  // the records keep the call's order
  EXPECT_EQ(model().getLink(up).linkPoints.first(), QPointF(250, 10));
}

TEST_F(MindLayoutTest, AlignmentMeetsTheOutline) {
  ComponentData &n = node("n", {}, 2, {100, 50});
  struct Case {
    const char *type;
    QPointF point;
    QPointF alignment;
  };
  // The point is measured from the centre (50, 25) in half sizes, then pulled back to the outline.
  // The corner (100, 50) is (1, 1): on the rectangle already, scaled to length 1 for the oval, and
  // to |x| + |y| = 1 for the crystal. The centre itself gives (0, 0).
  for (const Case &k : {Case{"round_rect", {150, 25}, {1, 0}}, Case{"round_rect", {100, 50}, {1, 1}},
                        Case{"round_rect", {50, 25}, {0, 0}}, Case{"oval", {100, 50}, {M_SQRT1_2, M_SQRT1_2}},
                        Case{"crystal", {100, 50}, {0.5, 0.5}}, Case{"crystal", {50, -25}, {0, -1}}}) {
    SCOPED_TRACE(k.type);
    n.type = QString::fromLatin1(k.type);
    const QPointF a = policy.getLinkEndpointAlignment(n, k.point);
    EXPECT_NEAR(a.x(), k.alignment.x(), 1e-12);
    EXPECT_NEAR(a.y(), k.alignment.y(), 1e-12);
  }
  // A zero width leaves nothing to divide by, so the result is the centre instead of an infinite
  // or NaN alignment.
  n.size = QSizeF(0, 50);
  EXPECT_EQ(policy.getLinkEndpointAlignment(n, {10, 10}), QPointF(0, 0));
}

TEST_F(MindLayoutTest, DamagedTreesLayOutOnce) {
  node("111111", {}, 1, {100, 40}, "right");
  node("a", "111111", 2);
  node("b", "a", 3);
  get("b").childrenIds << "a" << "111111" << "b";  // cycles
  get("111111").childrenIds << "a" << "ghost";     // a repeat and an absent child
  // The height is the larger of a node's own slot and its children's sum: 64 for a against 36 for
  // b. Counting the repeated a twice would give 128.
  EXPECT_EQ(mw().getAllChildHeight("111111"), 64);  // a once, over b once
  mw().updateChildCompsPosition("111111");
  EXPECT_EQ(get("a").position, QPointF(207, 10));  // a single child
  // b is a's only child that gets placed, so the single-child gap of 66 applies.
  EXPECT_EQ(get("b").position.x(), 207 + 50 + 66);
  mw().layOutMindMap();
  EXPECT_NO_THROW(policy.serialize());
}

TEST_F(MindLayoutTest, LongChainsAndWideRootsLayOut) {
  node("111111", {}, 1, {100, 40}, "right");
  QString parent = "111111";
  for (int i = 0; i < 10000; ++i) {
    const QString id = "c" + QString::number(i);
    // Built without node(), so the chain has no links or parentId: childrenIds alone carries the
    // layout. At 10000 levels, a walk that recursed per node would risk the stack.
    auto c = std::make_shared<ComponentData>(std::make_unique<MindComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                             QSizeF(10, 10), QSizeF(10, 10), QStringLiteral("rect"), i + 2);
    c->id = id;
    model().addComponent(c);
    get(parent).childrenIds << id;
    parent = id;
  }
  mw().layOutMindMap();
  EXPECT_EQ(get("c9999").position.x(), get("c9998").position.x() + 10 + 66);

  model().removeAllComponents();
  node("111111", {}, 1, {100, 40}, "right");
  for (int i = 0; i < 5000; ++i) node(QString::number(i), "111111", 2);
  mw().layOutMindMap();
  // One slot of 64 per child, so first and last are 4999 slots apart.
  EXPECT_EQ(get("4999").position.y() - get("0").position.y(), 4999 * 64);
  EXPECT_EQ(get("0").position.y(), 100);  // moved back into view
}

TEST_F(MindLayoutTest, NoRootNoLayoutAndNoNonFiniteNumbers) {
  node("a", {}, 2, {50, 20}, "right", {-500, -500});
  mw().layOutMindMap();
  // Without a root the call does nothing at all, not even the shift that brings negative positions
  // back into view.
  EXPECT_EQ(get("a").position, QPointF(-500, -500));

  model().removeAllComponents();
  // The right edge would be 1e308 + 1e308, beyond the largest double of about 1.8e308.
  node("111111", {}, 1, {1e308, 40}, "right", {1e308, 0});
  node("a", "111111", 2, {50, 20}, "right", {5, 5});
  mw().layOutMindMap();
  EXPECT_EQ(get("a").position, QPointF(5, 5));  // x would be infinite
  // The link starts at that same edge, so its points must stay finite as well for the text to be
  // written.
  EXPECT_NO_THROW(policy.serialize());
}

TEST_F(MindLayoutTest, ALayoutNotifiesTheNodesItMoves) {
  node("111111", {}, 1, {100, 40}, "right");
  node("a", "111111", 2);
  node("b", "111111", 2);
  // Settles both nodes before the listeners are attached, so that only the second layout is
  // counted.
  mw().updateChildCompsPosition("111111");
  int a = 0, b = 0;
  // The listeners hold references to the local counters, so they are removed before the test
  // returns.
  const auto ha = get("a").addListener([&] { ++a; });
  const auto hb = get("b").addListener([&] { ++b; });
  get("b").size = QSizeF(50, 30);  // only b's place changes
  mw().updateChildCompsPosition("111111");
  get("a").removeListener(ha);
  get("b").removeListener(hb);
  EXPECT_EQ(a, 0);
  // Slots keep their height of 64, so a stays put, while b at 30 high is centred anew: its y goes
  // from 42 to 52 - 15 = 37, with one notification.
  EXPECT_EQ(b, 1);
}

}  // namespace
