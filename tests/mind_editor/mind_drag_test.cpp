// Tapping and dragging mind-map nodes through the policy set's gestures.
#include "mind_fixture.h"

namespace {

class MindDragTest : public MindFixture {
protected:
  MindDragTest() {
    b2 = add(kRoot);
    b3 = add(kRoot);
    s1 = add(kBranch);
    s2 = add(kBranch);
    policy.canvasWriter().model->layOutMindMap();
  }
  // Drags the node by steps of the pointer, then holds still for one step
  // (a step looks for the target from where the node was before it); the
  // focal points are local to the node as it lay when the drag began.
  void drag(const QString &id, QList<QPointF> moves, bool end = true) {
    QPointF at(10, 10);
    policy.onComponentScaleStart(id, {at, at, 1});
    moves << QPointF(0, 0);
    for (QPointF m : moves) {
      at += m;
      ScaleUpdateDetails d;
      d.localFocalPoint = at;
      d.focalPoint = at;
      policy.onComponentScaleUpdate(id, d);
    }
    if (end) policy.onComponentScaleEnd(id);
  }
  // The pointer movement that brings the node onto the other node.
  QPointF onto(const QString &id, const QString &other) { return node(other).position - node(id).position; }

  QString b2, b3, s1, s2;
};

TEST_F(MindDragTest, ATapSelectsAndHighlightsOnlyThatNode) {
  policy.highlightComponent(b2);
  policy.onComponentTap(b3);
  EXPECT_EQ(policy.selectedComponentId(), b3);
  EXPECT_EQ(highlighted(), QStringList{b3});
}

TEST_F(MindDragTest, DroppedOnASiblingTheyTradePlaces) {
  const QStringList before = root().childrenIds;  // 222222, b2, b3
  drag(kBranch, {onto(kBranch, b3)});
  EXPECT_EQ(root().childrenIds, (QStringList{b3, b2, kBranch}));
  EXPECT_EQ(node(kBranch).parentId, kRoot);
  // The map is laid out again: the branch took b3's slot.
  EXPECT_FALSE(policy.dragStartPosition() || policy.lastFocalPoint() || policy.dropTarget());
  // The target stays highlighted after the drop.
  EXPECT_EQ(highlighted(), QStringList{b3});
  (void)before;
}

TEST_F(MindDragTest, DroppedOnAnotherNodeTheSubtreeMovesThereRestyled) {
  const QString leaf = add(s1);
  drag(s1, {onto(s1, b2)});
  EXPECT_EQ(node(s1).parentId, b2);
  EXPECT_FALSE(node(kBranch).childrenIds.contains(s1));
  EXPECT_EQ(node(b2).childrenIds, QStringList{s1});
  EXPECT_EQ(node(s1).leve, 3);
  EXPECT_EQ(node(leaf).leve, 4);
  EXPECT_EQ(rec(s1).color(), rec(b2).childColor());
  // One link into the moved node, from its new parent, in the parent's line colour.
  int incoming = 0;
  for (const auto &l : model().links())
    if (l->targetComponentId == s1) ++incoming;
  EXPECT_EQ(incoming, 1);
  EXPECT_EQ(linkTo(s1)->sourceComponentId, b2);
  EXPECT_EQ(linkTo(s1)->linkStyle.color, rec(b2).lineColor());
  EXPECT_EQ(linkTo(s1)->linkStyle.lineWidth, 2.0);
  EXPECT_EQ(highlighted(), QStringList{b2});
}

TEST_F(MindDragTest, DroppedOnTheRootANodeBecomesABranchLinkedInItsOwnColour) {
  drag(s2, {onto(s2, kRoot)});
  EXPECT_EQ(node(s2).parentId, kRoot);
  EXPECT_EQ(root().childrenIds.last(), s2);
  EXPECT_EQ(node(s2).leve, 2);
  EXPECT_EQ(linkTo(s2)->linkStyle.color, rec(s2).borderColor());
  EXPECT_EQ(linkTo(s2)->linkStyle.lineWidth, 3.0);
}

TEST_F(MindDragTest, ADragOfOneStepDropsWhereItEnds) {
  // No still step after it: the drop looks for the target where the node lies.
  const QPointF at(10, 10);
  policy.onComponentScaleStart(s1, {at, at, 1});
  ScaleUpdateDetails d;
  d.localFocalPoint = d.focalPoint = at + onto(s1, b2);
  policy.onComponentScaleUpdate(s1, d);
  EXPECT_FALSE(policy.dropTarget());
  policy.onComponentScaleEnd(s1);
  EXPECT_EQ(node(s1).parentId, b2);
  EXPECT_EQ(highlighted(), QStringList{b2});
}

TEST_F(MindDragTest, WithoutANewPlaceTheNodeReturnsToItsSlot) {
  const QPointF home = node(s1).position;
  // Back on its own parent: only the layout.
  drag(s1, {onto(s1, kBranch)});
  EXPECT_EQ(node(kBranch).childrenIds, (QStringList{s1, s2}));
  EXPECT_EQ(node(s1).position, home);
  // A small move where it stays nearest to itself: no target at all.
  drag(s1, {{1, 0}});
  EXPECT_EQ(node(s1).position, home);
  // The root never looks for a target and stays where it was dropped.
  const QPointF rootAt = root().position;
  drag(kRoot, {{40, 30}});
  EXPECT_EQ(root().position, rootAt + QPointF(40, 30));
  EXPECT_EQ(root().parentId, std::nullopt);
}

TEST_F(MindDragTest, ANodeNeverBecomesItsOwnAncestor) {
  const QString leaf = add(s1);
  policy.canvasWriter().model->layOutMindMap();
  // Its own descendants are never candidates.
  drag(s1, {onto(s1, leaf)}, false);
  EXPECT_NE(policy.dropTarget(), leaf);
  policy.onComponentScaleEnd(s1);
  EXPECT_EQ(node(leaf).parentId, s1);
  // A target that became a descendant during the drag is refused.
  drag(s2, {onto(s2, b2)}, false);
  ASSERT_EQ(policy.dropTarget(), b2);
  node(s2).childrenIds << b2;
  policy.onComponentScaleEnd(s2);
  EXPECT_EQ(node(s2).parentId, kBranch);
  EXPECT_EQ(node(b2).parentId, kRoot);
}

TEST_F(MindDragTest, ATargetDeletedDuringTheDragIsIgnored) {
  drag(s1, {onto(s1, b3)}, false);
  ASSERT_EQ(policy.dropTarget(), b3);
  policy.modifyNow(b3, QStringLiteral("Delete"));
  policy.onComponentScaleEnd(s1);
  EXPECT_EQ(node(s1).parentId, kBranch);
  EXPECT_FALSE(policy.dropTarget());
}

}  // namespace
