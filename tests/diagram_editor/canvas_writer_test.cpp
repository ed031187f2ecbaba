// Readers and writers of a layer: trees, snapping, loading, and damaged
// stored layers that must never block an edit or loop.
#include "diagram_test_util.h"

#include "canvas_fixture.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "mind_editor/data/mind_component_data.h"

namespace {

using Writer = CanvasFixture;

// With this state, canvas and screen coordinates are the same, so mapping there and back must
// return the point, for negative and very large values as well as the origin.
TEST_F(Writer, CoordinatesAreIdentityAndInverse) {
  const CanvasStateReader &s = *policy.canvasReader().state;
  for (QPointF p : {QPointF(0, 0), QPointF(-3.5, 1e6)}) {
    EXPECT_EQ(s.toCanvasCoordinates(p), p);
    EXPECT_EQ(s.fromCanvasCoordinates(s.toCanvasCoordinates(p)), p);
  }
  EXPECT_EQ(s.scale(), 1.0);
  EXPECT_EQ(s.color(), 0xFFFFFFFFu);
  EXPECT_FALSE(s.isCtrlPress());
  DiagramEditorContext fresh(policy);
  // The state is fetched from the policy again instead of through s, so the check sees whatever
  // state the policy holds once a second context has been built on it.
  EXPECT_EQ(policy.canvasReader().state->editorType(), QString());
}

// Removing a middle node does not hand its children to the grandparent: c1 and c2 become roots. c2
// has no link to n, so its parent must be cleared through the tree and not through the
// connections.
TEST_F(Writer, RemovingANodeLeavesItsChildrenParentless) {
  add("root", {0, 0});
  add("n", {0, 0});
  add("c1", {0, 0});
  add("c2", {0, 0});
  tie("root", "n");
  tie("n", "c1");
  tie("n", "c2");
  connect("root", "n");
  connect("n", "c1");
  mw().removeComponent("n");
  EXPECT_FALSE(model().findComponent("n"));
  EXPECT_TRUE(model().getComponent("root").childrenIds.isEmpty());
  EXPECT_FALSE(model().getComponent("c1").parentId.has_value());
  EXPECT_FALSE(model().getComponent("c2").parentId.has_value());
  EXPECT_TRUE(model().links().isEmpty());
  // The record on the surviving end must go with the link, or root would name a link that no
  // longer exists.
  EXPECT_TRUE(model().getComponent("root").connections.empty());
}

// The subtree is three levels deep and branches on both sides, so a removal that stopped at direct
// children would leave a1, a2 and b1 behind.
TEST_F(Writer, RemovingASubtreeRemovesEveryNodeAndLink) {
  add("root", {0, 0});
  for (const char *id : {"n", "a", "b", "a1", "a2", "b1"}) add(id, {0, 0});
  tie("root", "n");
  tie("n", "a");
  tie("n", "b");
  tie("a", "a1");
  tie("a", "a2");
  tie("b", "b1");
  // Only the first element spells out std::pair; the list's element type is deduced from it, and
  // the bare braces that follow convert to that type.
  for (auto [p, c] : {std::pair{"root", "n"}, {"n", "a"}, {"n", "b"}, {"a", "a1"}, {"a", "a2"}, {"b", "b1"}}) connect(p, c);
  mw().removeComponentAndChildren("n");
  EXPECT_EQ(model().components().keys(), QStringList{"root"});
  EXPECT_TRUE(model().links().isEmpty());
  EXPECT_TRUE(model().getComponent("root").childrenIds.isEmpty());
  // The first call already took n away, so a repeated removal is an error and not a silent no-op.
  EXPECT_THROW(mw().removeComponentAndChildren("n"), DiagramModelError);
}

// The top node goes one above the highest z-order in the model, here 4 + 1 = 5, and each level
// below adds one. Siblings a and b therefore share 6, and g gets 7. The call returns the top
// node's new value.
TEST_F(Writer, FrontWithChildrenStacksTheSubtreeByDepth) {
  for (const char *id : {"n", "a", "b", "g"}) add(id, {0, 0}, {1, 1}, 1);
  add("other", {0, 0}, {1, 1}, 4);
  tie("n", "a");
  tie("n", "b");
  tie("a", "g");
  EXPECT_EQ(mw().moveComponentToTheFrontWithChildren("n"), 5);
  EXPECT_EQ(model().getComponent("n").zOrder, 5);
  EXPECT_EQ(model().getComponent("a").zOrder, 6);
  EXPECT_EQ(model().getComponent("b").zOrder, 6);
  EXPECT_EQ(model().getComponent("g").zOrder, 7);
}

TEST_F(Writer, CyclesAndRepeatedChildrenEndEveryWalk) {
  // n -> a -> b -> n, and b lists a twice; a child that is absent too.
  for (const char *id : {"n", "a", "b"}) add(id, {0, 0}, {1, 1}, 0);
  // The child lists are written directly to form a shape that is not a tree; the parent ids stay
  // unset.
  model().getComponent("n").childrenIds = {"a", "ghost"};
  model().getComponent("a").childrenIds = {"b"};
  model().getComponent("b").childrenIds = {"n", "a", "a"};
  // A node keeps the depth at which it was first reached. The walk gives n 1, a 2 and b 3; b then
  // names n and a again, which must neither raise them nor restart the walk, and ghost is skipped.
  EXPECT_EQ(mw().moveComponentToTheFrontWithChildren("n"), 1);
  EXPECT_EQ(model().getComponent("a").zOrder, 2);
  EXPECT_EQ(model().getComponent("b").zOrder, 3);
  EXPECT_EQ(model().getComponent("n").zOrder, 1);
  mw().removeComponentAndChildren("n");
  EXPECT_TRUE(model().components().isEmpty());
  // A long chain does not exhaust the stack.
  QString prev;
  // Each node is the only child of the one before it, so the depth equals the node count. A walk
  // that called itself per level would need 20000 nested calls.
  for (int i = 0; i < 20000; ++i) {
    const QString id = QString::number(i);
    add(id, {0, 0});
    if (!prev.isEmpty()) model().getComponent(prev).childrenIds << id;
    prev = id;
  }
  mw().moveComponentToTheFrontWithChildren("0");
  // One step per level puts the last node 19999 above the first. Comparing the difference keeps
  // the check independent of the starting value.
  EXPECT_EQ(model().getComponent("19999").zOrder, model().getComponent("0").zOrder + 19999);
  mw().removeComponentAndChildren("0");
  EXPECT_TRUE(model().components().isEmpty());
}

TEST_F(Writer, DamagedReferencesNeverBlockAnEdit) {
  // A stored layer whose records name absent links, components and parents.
  const QString text = QStringLiteral(
      R"({"components":[)"
      R"({"id":"a","position":[0.0,0.0],"size":[100.0,60.0],"min_size":[10.0,10.0],"z_order":0,"parent_id":"gone",)"
      R"("children_ids":["ghost"],"connections":[{"type":0,"connection_id":"L","other_component_id":"gone"},)"
      R"({"type":0,"connection_id":"nolink","other_component_id":"b"},{"type":0,"connection_id":"M","other_component_id":"b"}],)"
      R"("dynamic_data":{"color":"1","textColor":"1","borderColor":"1"}},)"
      R"({"id":"b","position":[300.0,0.0],"size":[100.0,60.0],"min_size":[10.0,10.0],"z_order":0,"parent_id":null,)"
      R"("children_ids":[],"connections":[{"type":1,"connection_id":"M","other_component_id":"a"}],)"
      R"("dynamic_data":{"color":"1","textColor":"1","borderColor":"1"}}],)"
      R"("links":[{"id":"L","source_component_id":"a","target_component_id":"gone","type":"normal","start_point":null,)"
      R"("end_point":null,"link_style":{"line_type":0,"arrow_type":0,"back_arrow_type":0,"arrow_size":5.0,)"
      R"("back_arrow_size":5.0,"line_width":1.0,"labelText":"","color":"1"},"link_points":[[0.0,0.0],[1.0,1.0]]},)"
      R"({"id":"M","source_component_id":"a","target_component_id":"b","type":"normal","start_point":null,)"
      R"("end_point":null,"link_style":{"line_type":0,"arrow_type":0,"back_arrow_type":0,"arrow_size":5.0,)"
      R"("back_arrow_size":5.0,"line_width":1.0,"labelText":"","color":"1"},"link_points":[]}]})");
  // Loading accepts the dangling names: a has an absent parent, an absent child, link L to an
  // absent component and a connection whose link is not in the list. Only M joins two components
  // that exist.
  mw().deserializeDiagram(text, FlowComponentData::decode);
  // Moving re-routes the link that can be routed and passes the others.
  mw().moveComponent("a", {0, 10});
  // M was stored without points, so its four points can only come from the re-routing. L has no
  // target to route to and keeps the two points it was loaded with.
  EXPECT_EQ(model().getLink("M").linkPoints.size(), 4);
  EXPECT_EQ(model().getLink("L").linkPoints.size(), 2);
  mw().moveComponent("a", {}, false, true);
  // L exists but cannot be routed, which must pass quietly; an id with no link at all throws
  // instead.
  mw().updateLink("L");
  mw().removeComponentParent("a");
  EXPECT_FALSE(model().getComponent("a").parentId.has_value());
  mw().removeLink("L");
  EXPECT_FALSE(model().findLink("L"));
  // Removing a must still clean up M and b's record of it, although a's own connections also name
  // a link that was never there.
  mw().removeComponent("a");
  EXPECT_FALSE(model().findComponent("a"));
  EXPECT_FALSE(model().findLink("M"));
  EXPECT_TRUE(model().getComponent("b").connections.empty());
}

TEST_F(Writer, SnapAlignsWithinEightPixelsOnEachAxis) {
  const struct {
    QPointF offset;  // of the moving shape's centre from its partner's
    QPointF moved;   // where the shape ends
  } cases[] = {
      {{5, 20}, {300, 120}},   // x snaps, y 20 away stays
      {{-7, 3}, {300, 100}},   // both snap
      {{8, 20}, {308, 120}},   // 8 is too far
      {{0, 5}, {300, 100}},    // x already aligned; y snaps
      {{0, 0}, {300, 100}},    // nothing to do
  };
  for (const auto &c : cases) {
    // The ids p and m are reused, so each case starts from an empty model.
    model().removeAllComponents();
    add("p", {300, 100});
    add("m", QPointF(300, 100) + c.offset);
    connect("p", "m");
    // With the last argument true the shape snaps from where it stands, and the point passed plays
    // no part: 999 shows up in no result. For offset (5, 20), m starts at (305, 120); x is 5 off
    // and is pulled to 300, while y is 20 off and stays. The limit is strict, so 7 snaps and 8
    // does not.
    mw().moveComponent("m", {999, 999}, false, true);
    EXPECT_EQ(model().getComponent("m").position, c.moved) << c.offset.x() << "," << c.offset.y();
  }
}

TEST_F(Writer, LoadingNotifiesEachLinkOnceAndTheModelOnceNeverComponents) {
  add("keep", {0, 0});
  // The pointer shares the object the model holds, so the listener sits on the very component that
  // must stay silent during loading.
  std::shared_ptr<ComponentData> kept = model().components().value("keep");
  int modelCount = 0, componentCount = 0;
  model().addListener([&] { ++modelCount; });
  kept->addListener([&] { ++componentCount; });
  mw().deserializeDiagram(diagram_texts::defaultMindData, MindComponentData::decode);
  EXPECT_EQ(modelCount, 1);
  EXPECT_EQ(componentCount, 0);
  EXPECT_EQ(model().components().size(), 3);  // not emptied first
  // Broken text: nothing changes, nothing is told.
  EXPECT_THROW(mw().deserializeDiagram(u"{\"components\":[],\"links\":[}", MindComponentData::decode), DiagramFormatError);
  // This text is valid JSON, but its top level is an array and not an object, so it is refused
  // like the broken text above.
  EXPECT_THROW(mw().deserializeDiagram(u"[]", MindComponentData::decode), DiagramFormatError);
  EXPECT_EQ(modelCount, 1);
  EXPECT_EQ(model().components().size(), 3);
  // An empty layer into an empty model: still empty, one notification.
  model().removeAllComponents();
  // The counter is reset after the clearing, so that only notifications from the load are counted.
  modelCount = 0;
  mw().deserializeDiagram(diagram_texts::emptyDiagramData, FlowComponentData::decode);
  EXPECT_EQ(modelCount, 1);
  EXPECT_TRUE(model().components().isEmpty());
}

TEST_F(Writer, SerializeRightAfterLoadGivesTheTextBack) {
  mw().deserializeDiagram(diagram_texts::defaultMindData, MindComponentData::decode);
  // The comparison is on the exact text, so key order and number formatting must survive the round
  // trip, not just the values.
  EXPECT_EQ(mr().serializeDiagram(), diagram_texts::defaultMindData);
  // A failed write leaves nothing half done and throws the format error.
  model().getComponent("111111").position.setX(qInf());
  // JSON has no way to write an infinite number, so the whole call fails and returns no partial
  // text.
  EXPECT_THROW(mr().serializeDiagram(), DiagramFormatError);
}

TEST_F(Writer, LinkOperationsOnFreeAndAbsentLinks) {
  const QString free = mw().addFreeLink({{0, 0}, {10, 0}}, style());
  // A free link has no components to route between, so updating it is allowed but sends no
  // notification.
  EXPECT_EQ(count(model(), [&] { mw().updateLink(free); }), 0);
  EXPECT_THROW(mw().updateLink("ghost"), DiagramModelError);
  EXPECT_THROW(mw().showLinkJoints("ghost"), DiagramModelError);
  EXPECT_EQ(count(model().getLink(free), [&] { mw().showLinkJoints(free); }), 1);
  // This relies on the joints shown by the line before; the link is told once more when they are
  // hidden.
  EXPECT_EQ(count(model().getLink(free), [&] { mw().hideAllLinkJoints(); }), 1);
  // The link has a single segment, from (0, 0) to (10, 0), and a point beside it gives 1, not 0.
  EXPECT_EQ(mr().determineLinkSegmentIndex(free, {5, 3}), 1);
  EXPECT_THROW(mr().determineLinkSegmentIndex("ghost", {5, 3}), DiagramModelError);
  EXPECT_THROW(mw().updateComponent("ghost"), DiagramModelError);
  EXPECT_THROW(mw().resizeComponent("ghost", {1, 1}), DiagramModelError);
}

}  // namespace
