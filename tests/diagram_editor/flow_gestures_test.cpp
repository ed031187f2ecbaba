// The flowchart's gestures: taps with and without Ctrl, pending connections,
// drags of components, selections, lanes and links, the rubber band and the
// pinch.
#include "diagram_test_util.h"

#include "canvas_fixture.h"
#include "flow_editor/policy/lane_select_painter.h"

#include <QTest>
#include <QTimer>

namespace {

// A rubber band drawn on the empty canvas from `from` to `to`.
void drawBand(FlowPolicySet &policy, QPointF from, QPointF to) {
  // Plays the three calls of one drag: start, a single update, end. The start and update leave
  // pointerCount at its default, whereas the pinch test sets it to 2 and gets a zoom from the same
  // handlers.
  ScaleStartDetails s;
  s.localFocalPoint = from;
  policy.onCanvasScaleStart(s);
  ScaleUpdateDetails u;
  u.localFocalPoint = to;
  policy.onCanvasScaleUpdate(u);
  ScaleEndDetails e;
  e.pointerCount = 0;
  policy.onCanvasScaleEnd(e);
}

// Calls the policy's gesture handlers directly with filled-in details, so no window or mouse event
// is involved and most results can be read right after the call. What the policy puts behind a
// timer needs QTest::qWaitFor, which runs the event loop.
class FlowGestures : public CanvasFixture {
protected:
  // optionDelay is static and so shared by every test in the process; the destructor puts 100 back
  // so that later fixtures do not inherit the short delay.
  FlowGestures() { FlowPolicySet::optionDelay = 10; }
  ~FlowGestures() override { FlowPolicySet::optionDelay = 100; }
  bool selects(const QString &id) {
    // Returns as soon as the id matches; the 30 seconds only bound a failing run.
    return QTest::qWaitFor([&] { return policy.selectedComponentId() == id; }, 30000);
  }
  bool highlighted(const QString &id) { return model().getComponent(id).dynamicData().isHighlightVisible(); }
  // Writes the held state straight into the canvas state; no key event is sent, so it stays set
  // until a test clears it.
  void setCtrl(bool held) { writer().state->setIsCtrlPress(held); }
  // The local position counts from the component's top-left corner. The colour 0xFF112233 is the
  // one a link made by this tap must carry, which the connection test checks.
  void tap(const QString &id, QPointF local = {10, 10}) {
    TapUpDetails d;
    d.localPosition = local;
    policy.onComponentTapUp(id, d, 0xFF112233);
  }
  // The points are positions, not steps: the first is the start and the move is the last minus the
  // first. The list is taken by value because takeFirst() removes the start from it, and it must
  // hold at least one point.
  void drag(const QString &id, QList<QPointF> points) {
    ScaleStartDetails s;
    s.localFocalPoint = points.takeFirst();
    policy.onComponentScaleStart(id, s);
    for (QPointF p : points) {
      ScaleUpdateDetails u;
      u.localFocalPoint = p;
      policy.onComponentScaleUpdate(id, u);
    }
    policy.onComponentScaleEnd(id);
  }
  void band(QPointF from, QPointF to) { drawBand(policy, from, to); }
};

TEST_F(FlowGestures, TapSelectsAndCtrlTapsBuildTheMultipleSelection) {
  add("a", {0, 0});
  add("b", {300, 0});
  tap("a");
  EXPECT_EQ(policy.selectedComponentId(), QStringLiteral("a"));
  EXPECT_TRUE(highlighted("a"));
  setCtrl(true);
  tap("b");  // the selected one becomes the first member
  EXPECT_TRUE(policy.isMultipleSelectionOn);
  EXPECT_EQ(policy.multipleSelectedComponentIds, (QStringList{"a", "b"}));
  EXPECT_FALSE(policy.selectedComponentId().has_value());
  // A second Ctrl tap takes b out again. The mode stays on with a as its only member.
  tap("b");
  EXPECT_EQ(policy.multipleSelectedComponentIds, QStringList{"a"});
  EXPECT_FALSE(highlighted("b"));
  EXPECT_TRUE(policy.isMultipleSelectionOn);
  setCtrl(false);
  // Without Ctrl the tap only ends the mode: b is hit, yet neither b nor a is selected or
  // highlighted afterwards.
  tap("b");
  EXPECT_FALSE(policy.isMultipleSelectionOn);
  EXPECT_FALSE(policy.selectedComponentId().has_value());
  EXPECT_FALSE(highlighted("a") || highlighted("b"));
}

TEST_F(FlowGestures, APendingConnectionEndsOnTheNearestSide) {
  // The side is the one with the smallest distance to the tap. At (90, 30) in 100 x 60 the right
  // side is 10 away and top and bottom are 30. At (30, 30) in 60 x 60 all four are 30 away, and
  // the tie goes to the right.
  struct Case {
    QSizeF size;
    QPointF tap;
    const char *side;
  } cases[] = {{{100, 60}, {90, 30}, "right"}, {{60, 60}, {30, 30}, "right"}, {{100, 60}, {50, 58}, "bottom"},
               {{100, 60}, {50, 2}, "top"},   {{100, 60}, {2, 30}, "left"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.side);
    // Each case starts from an empty model, links included; otherwise the count of one link below
    // would fail from the second case on.
    mw().removeAllComponents();
    add("s", {0, 0});
    add("t", {300, 0}, c.size);
    policy.setSelectedComponentId(QStringLiteral("s"));
    // The pending state is set by hand, without pressing a handle, so the link leaves from the
    // side the policy already holds. That is "right" in every case, whatever side the tap picks
    // for the end.
    policy.isReadyToConnect = true;
    tap("t", c.tap);
    ASSERT_EQ(model().links().size(), 1);
    const LinkData &l = *model().links().begin().value();
    EXPECT_EQ(l.startPoint, QStringLiteral("right"));
    EXPECT_EQ(l.endPoint, QString::fromLatin1(c.side));
    EXPECT_EQ(l.linkStyle.arrowType, ArrowType::pointedArrow);
    EXPECT_EQ(l.linkStyle.backArrowType, ArrowType::none);
    EXPECT_EQ(l.linkStyle.lineWidth, 1.5);
    EXPECT_EQ(l.linkStyle.color, 0xFF112233u);
    EXPECT_FALSE(policy.selectedComponentId().has_value());
    EXPECT_FALSE(highlighted("t") || policy.isReadyToConnect);
  }
}

TEST_F(FlowGestures, RefusedConnectionsSelectTheTargetAndLanesDropThem) {
  add("a", {0, 0});
  add("b", {300, 0});
  connect("a", "b");
  policy.setSelectedComponentId(QStringLiteral("a"));
  policy.isReadyToConnect = true;
  // a is already linked to b, so no second link is made and the tap selects b instead. That
  // selection may come late, hence the wait in selects().
  tap("b");
  EXPECT_EQ(model().links().size(), 1);
  EXPECT_TRUE(selects("b"));
  // The opposite direction counts as a different link and is accepted, which brings the total to
  // two. A link to itself and one to an unknown id are refused with false.
  EXPECT_TRUE(policy.connectComponents("b", "a", 0, "left", "right"));
  EXPECT_FALSE(policy.connectComponents("a", "a", 0, "left", "right"));
  EXPECT_FALSE(policy.connectComponents("a", "gone", 0, "left", "right"));

  add("lane", {0, 300}).type = QStringLiteral("lane_user");
  policy.isReadyToConnect = true;
  // A lane takes no connection: the pending state is dropped, the two links stay as they were and
  // the earlier selection of b survives the tap.
  tap("lane");
  EXPECT_EQ(model().links().size(), 2);
  EXPECT_FALSE(policy.isReadyToConnect);
  EXPECT_FALSE(highlighted("lane"));
  EXPECT_EQ(policy.selectedComponentId(), QStringLiteral("b"));
}

TEST_F(FlowGestures, DragsMoveOneComponentOrTheWholeSelection) {
  add("a", {0, 0});
  add("b", {300, 0});
  const QString free = mw().addFreeLink({{0, 200}, {50, 200}}, style());
  // From (10, 10) to (50, 40) is a move by (40, 30); the update in between must not add to it.
  drag("a", {{10, 10}, {20, 15}, {50, 40}});
  EXPECT_EQ(model().getComponent("a").position, QPointF(40, 30));
  EXPECT_EQ(model().getComponent("b").position, QPointF(300, 0));
  policy.isMultipleSelectionOn = true;
  // An id without a component can sit in the selection; the drag has to skip it and still move the
  // others.
  policy.multipleSelectedComponentIds = {"b", "gone"};
  policy.multipleSelectedLinkIds = {free};
  // a is not a member yet. Dragging it adds it to the selection, and all members move by (10, 5):
  // a from (40, 30) to (50, 35), b to (310, 5) and the free link's start to (10, 205).
  drag("a", {{0, 0}, {10, 5}});
  EXPECT_EQ(model().getComponent("a").position, QPointF(50, 35));
  EXPECT_EQ(model().getComponent("b").position, QPointF(310, 5));
  EXPECT_EQ(model().getLink(free).linkPoints[0], QPointF(10, 205));
  EXPECT_TRUE(policy.multipleSelectedComponentIds.contains("a"));
}

TEST_F(FlowGestures, ADropNearALinkedCentreLineSnapsOntoIt) {
  add("a", {0, 0});
  add("b", {300, 200});
  connect("a", "b");
  // a's centre ends at x 345: 5 left of b's centre x 350.
  drag("a", {{0, 0}, {295, 0}});
  // A centre at 350 puts the left edge of the 100 wide shape at 350 - 50 = 300, not at the 295 the
  // drag alone would give.
  EXPECT_EQ(model().getComponent("a").position.x(), 300);
}

TEST_F(FlowGestures, ALaneRowFollowsItsDraggedLane) {
  // The fixture's destructor does not restore this delay, so the last line of the test does. The
  // checks in between are EXPECTs, which let a failing test run on to it; an ASSERT would return
  // first.
  FlowPolicySet::laneFollowDelay = 10;
  for (int i = 0; i < 3; ++i) add(QStringLiteral("l%1").arg(i), {200.0 * i, 50}).type = QStringLiteral("lane");
  // One pixel lower than the other three, which is enough not to belong to their row.
  add("other", {0, 51}).type = QStringLiteral("lane");
  drag("l0", {{0, 0}, {40, 0}});
  // The followers move after the delay. Once l2 has gone from 400 to 440, l1 is expected at 240
  // without a wait of its own.
  EXPECT_TRUE(QTest::qWaitFor([&] { return model().getComponent("l2").position.x() == 440; }, 30000));
  EXPECT_EQ(model().getComponent("l1").position, QPointF(240, 50));
  EXPECT_EQ(model().getComponent("other").position, QPointF(0, 51));
  // A lane gone before the delay: nothing follows, nothing throws.
  drag("l0", {{0, 0}, {40, 0}});
  mw().removeComponent("l0");
  bool ran = false;
  // 40 ms is longer than the follow delay of 10, so the pending follow has had its turn before l1
  // is checked.
  QTimer::singleShot(40, [&] { ran = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 30000));
  EXPECT_EQ(model().getComponent("l1").position, QPointF(240, 50));
  FlowPolicySet::laneFollowDelay = 100;
}

TEST_F(FlowGestures, LinkTapsAndDrags) {
  add("a", {0, 0});
  add("b", {300, 0});
  const QString normal = connect("a", "b");
  const QString free = mw().addFreeLink({{0, 200}, {50, 200}}, style());
  tap("a");
  // Selecting a link leaves the selected component's id in place and only takes its highlight
  // away.
  policy.onLinkTapUp(normal, {});
  EXPECT_EQ(policy.selectedLinkId, normal);
  EXPECT_EQ(policy.selectedComponentId(), QStringLiteral("a"));
  EXPECT_FALSE(highlighted("a"));
  const QList<QPointF> before = model().getLink(normal).linkPoints;
  // The start keeps the default focal point (0, 0), so the update at (20, 20) means a move by (20,
  // 20). A link between components ignores it, while the free link's end goes from (50, 200) to
  // (70, 220).
  ScaleStartDetails s;
  policy.onLinkScaleStart(normal, s);
  ScaleUpdateDetails u;
  u.localFocalPoint = {20, 20};
  policy.onLinkScaleUpdate(normal, u);
  EXPECT_EQ(model().getLink(normal).linkPoints, before);
  policy.onLinkScaleStart(free, s);
  policy.onLinkScaleUpdate(free, u);
  EXPECT_EQ(model().getLink(free).linkPoints[1], QPointF(70, 220));
  // Ctrl joins only free links.
  setCtrl(true);
  policy.onLinkTapUp(normal, {});
  EXPECT_FALSE(policy.isMultipleSelectionOn);
  policy.onLinkTapUp(free, {});
  EXPECT_TRUE(policy.isMultipleSelectionOn);
  EXPECT_EQ(policy.multipleSelectedLinkIds, QStringList{free});
  // No link has this id; the call only has to return.
  policy.onLinkTapUp("gone", {});
}

TEST_F(FlowGestures, TheRubberBandCatchesCornersStrictlyInside) {
  // The band below covers x 10 to 200 and y 10 to 150. "in" lies wholly inside and "half" has its
  // top-left corner (150, 100) inside. "edge" starts on the border x 10 and ends below the band;
  // its top-right corner (110, 120) is inside but does not count. "cover" surrounds the band
  // without a corner in it.
  add("in", {50, 50});
  add("half", {150, 100});
  add("edge", {10, 120});
  add("cover", {0, 0}, {400, 400});
  const QString free = mw().addFreeLink({{100, 20}, {500, 20}}, style());
  const QString outside = mw().addFreeLink({{500, 500}, {600, 600}}, style());
  // This link joins two caught components but must not appear among the selected links, where only
  // free ones are listed.
  connect("in", "half");
  band({200, 150}, {10, 10});  // right to left, bottom to top
  QStringList members = policy.multipleSelectedComponentIds;
  // Sorted because the order of the catch does not matter here; the test of the placed layer
  // compares it.
  members.sort();
  EXPECT_EQ(members, (QStringList{"half", "in"}));
  EXPECT_EQ(policy.multipleSelectedLinkIds, QStringList{free});
  EXPECT_TRUE(policy.isMultipleSelectionOn);
  EXPECT_TRUE(highlighted("in"));
  EXPECT_EQ(policy.canvasReader().state->startPosition(), QPointF());
  EXPECT_TRUE(policy.showSelectWidgetsOnCanvasForeground().isEmpty());
  // A new band leaves former members without their highlight.
  band({40, 40}, {120, 120});
  // The band now covers 40 to 120 both ways: "in" still has its corner (50, 50) inside, while the
  // free link's start (100, 20) lies above it.
  EXPECT_EQ(policy.multipleSelectedComponentIds, QStringList{"in"});
  EXPECT_FALSE(highlighted("half"));
  EXPECT_FALSE(model().getLink(free).isHighlightVisible);
  // A band that catches nothing keeps the flag.
  band({700, 700}, {800, 800});
  EXPECT_TRUE(policy.multipleSelectedComponentIds.isEmpty());
  EXPECT_TRUE(policy.isMultipleSelectionOn);
  (void)outside;
}

// A layer read in one piece keeps where its shapes lie: a band looks only at
// those near it and catches what the walk over every shape catches, in the
// same order, also after shapes moved (within their places, or out of them)
// and once a restack dropped the places.
TEST(FlowBand, ALayerReadInOnePieceCatchesWhatTheWalkOverEveryShapeCatches) {
  // Built anew for each side, since the shapes are held by shared pointers and a move on one side
  // must not show on the other.
  auto layer = [] {
    DiagramData d;
    for (int i = 0; i < 3000; ++i) {
      auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                               QSizeF(1, 1), QSizeF(50, 30), QStringLiteral("rect"));
      c->id = QStringLiteral("s%1").arg(i);
      // 50 columns and 60 rows, with gaps of about 10 between shapes. s51 is column 1, row 1, at
      // (60.5, 40.25); s52 is at (121, 40.25).
      c->position = QPointF((i % 50) * 60.5, (i / 50) * 40.25);
      d.components.push_back(std::move(c));
    }
    return d;
  };
  // A policy with its own model. The policy is declared first because the context is built from a
  // reference to it.
  struct Side {
    FlowPolicySet policy;
    DiagramEditorContext context{policy};
    explicit Side(CanvasModel::Keyed keyed) { context.canvasModel().putLoaded(std::move(keyed)); }
    QStringList band(QPointF from, QPointF to) {
      drawBand(policy, from, to);
      return policy.multipleSelectedComponentIds;
    }
  };
  CanvasModel::Keyed placed = CanvasModel::key(layer());
  CanvasModel::place(placed);
  Side near(std::move(placed)), walked(CanvasModel::key(layer()));
  // Makes sure that the two sides really work differently; with places on both or on neither, the
  // comparison would prove nothing.
  ASSERT_NE(near.policy.canvasReader().model->placesNear(), nullptr);
  ASSERT_EQ(walked.policy.canvasReader().model->placesNear(), nullptr);
  // The second band is the first drawn backwards. The fourth has its corners exactly on the
  // origins of s51 and s102, which tests the strict border, and the last lies beyond all shapes.
  const std::vector<std::pair<QPointF, QPointF>> bands{
      {{100, 100}, {700, 400}}, {{700, 400}, {100, 100}}, {{0, 0}, {3100, 2500}},
      {{60.5, 40.25}, {121, 80.5}}, {{-50, -50}, {10, 10}}, {{5000, 5000}, {6000, 6000}}};
  auto compare = [&](const char *when) {
    for (const auto &[from, to] : bands) {
      SCOPED_TRACE(std::string(when) + " " + std::to_string(from.x()) + "," + std::to_string(from.y()));
      const QStringList caught = walked.band(from, to);
      // QStringList compares element by element, so a different order fails too.
      EXPECT_EQ(near.band(from, to), caught);
    }
  };
  compare("as read");
  // A few pixels: the places still find it.
  for (Side *side : {&near, &walked}) side->context.canvasModel().getComponent(QStringLiteral("s51")).move({3, 2});
  ASSERT_NE(near.policy.canvasReader().model->placesNear(), nullptr);
  compare("moved a little");
  // Far, into other places and back: they keep finding it.
  for (Side *side : {&near, &walked}) side->context.canvasModel().getComponent(QStringLiteral("s52")).move({400, 200});
  ASSERT_NE(near.policy.canvasReader().model->placesNear(), nullptr);
  compare("moved far");
  for (Side *side : {&near, &walked}) side->context.canvasModel().getComponent(QStringLiteral("s52")).move({-400, -200});
  compare("moved back");
  // Restacked: the places are dropped and every shape is walked.
  for (Side *side : {&near, &walked}) side->context.canvasModel().moveComponentToTheFront(QStringLiteral("s7"));
  EXPECT_EQ(near.policy.canvasReader().model->placesNear(), nullptr);
  compare("restacked");
}

TEST_F(FlowGestures, TheBandShowsWhileDrawnAndThePinchIsHandedOverOnce) {
  ScaleStartDetails s;
  // The band is drawn up to (5, 60), left of and below its start, so the shown box must be turned
  // round: left 5, top 20, width 5, height 40.
  s.localFocalPoint = {10, 20};
  policy.onCanvasScaleStart(s);
  ScaleUpdateDetails u;
  u.localFocalPoint = {5, 60};
  policy.onCanvasScaleUpdate(u);
  const Descriptors d = policy.showSelectWidgetsOnCanvasForeground();
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].box, QRectF(5, 20, 5, 40));

  std::vector<std::pair<double, QPointF>> handed;
  policy.setScaleAndPositionCallback([&](double scale, QPointF offset) { handed.emplace_back(scale, offset); });
  ScaleStartDetails p;
  p.pointerCount = 2;
  p.focalPoint = {400, 300};
  policy.onCanvasScaleStart(p);
  ScaleUpdateDetails pu;
  pu.pointerCount = 2;
  pu.focalPoint = {420, 310};
  pu.scale = 1.5;
  // The update only gathers the zoom; the callback is expected once in total, with the offset (420
  // - 400, 310 - 300).
  policy.onCanvasScaleUpdate(pu);
  ScaleEndDetails e;
  e.pointerCount = 1;
  policy.onCanvasScaleEnd(e);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].first, 1.5);
  EXPECT_EQ(handed[0].second, QPointF(20, 10));
  // Back to neutral after the handover, so that the same zoom is not applied a second time.
  EXPECT_EQ(policy.pinchScale(), 1.0);
  EXPECT_EQ(policy.pinchOffset(), QPointF());
}

TEST_F(FlowGestures, FramesShowRedAloneBlueInMultipleSelection) {
  ComponentData &a = add("a", {10, 10});
  const QString free = mw().addFreeLink({{0, 200}, {50, 200}}, style());
  EXPECT_TRUE(policy.showCustomWidgetWithComponentDataOver({}, a).isEmpty());
  policy.highlightComponent("a");
  policy.highlightLink(free);
  // A highlighted link gets no frame of its own until multiple selection is on.
  EXPECT_TRUE(policy.showWidgetsWithLinkData({}, model().getLink(free)).isEmpty());
  policy.isMultipleSelectionOn = true;
  ASSERT_EQ(policy.showCustomWidgetWithComponentDataOver({}, a).items.size(), 1u);
  const Descriptors linkFrame = policy.showWidgetsWithLinkData({}, model().getLink(free));
  ASSERT_EQ(linkFrame.items.size(), 1u);
  // The frame takes no pointer.
  EXPECT_FALSE(linkFrame.items[0].hit(QPointF(10, 10)));
}

TEST(LaneSelectPainter, DashesTwoLongEveryFive) {
  LaneSelectPainter painter;
  // 11 / 5 gives 2 dashes and 6 / 5 gives 1, the remainders dropped: six dashes, or twelve
  // elements, before the closing one.
  painter.size = QSizeF(11, 6);
  const QPainterPath path = painter.componentPath();
  // Top: i < 2 -> 2 dashes; right: j < 1 -> 1; bottom: 2; left: 1; two
  // elements each, and the closing one.
  EXPECT_EQ(path.elementCount(), 13);
  EXPECT_FALSE(painter.hitTest(QPointF(5, 3)));
  // Both bounds are exclusive: x 0 on the lower bound 0 is already outside.
  EXPECT_TRUE(FlowPolicySet::isPointInRange({1, 1}, 0, 2, 0, 2));
  EXPECT_FALSE(FlowPolicySet::isPointInRange({0, 1}, 0, 2, 0, 2));
}

}  // namespace
