// The diagram canvas view over a recording policy set: stack order, hits,
// gestures through real mouse and touch events, coalesced rebuilds, partial
// repaints, and the flowchart and mind-map views.
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "flow_editor/shapes/shape_bodies.h"
#include "diagram_editor/widget/diagram_editor.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/flow_layer_view.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/widget/mind_map.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Writes gesture callbacks into one list as short texts, so a test can compare their order and
// arguments in a single check. Counters tell how much was built, and the other fields let a test
// feed in display items and fields or make a chosen call throw.
class RecordingPolicy : public PolicySet {
public:
  // Kept in order of arrival; tests clear it between steps.
  QStringList calls;
  // Stands for the number of rebuilds: the background is asked for once in each, as the burst test
  // relies on.
  int backgroundBuilds = 0;
  int inits = 0;
  bool throwOnComponentDrag = false;
  Descriptors foreground;

  void initializeDiagramEditor() override { ++inits; }
  void onCanvasTap() override { calls << "canvasTap"; }
  void onCanvasScaleStart(const ScaleStartDetails &d) override {
    calls << QStringLiteral("canvasStart %1 (%2,%3)").arg(d.pointerCount).arg(d.localFocalPoint.x()).arg(d.localFocalPoint.y());
  }
  void onCanvasScaleUpdate(const ScaleUpdateDetails &d) override {
    calls << QStringLiteral("canvasUpdate %1 %2").arg(d.pointerCount).arg(d.scale);
  }
  void onCanvasScaleEnd(const ScaleEndDetails &d) override { calls << QStringLiteral("canvasEnd %1").arg(d.pointerCount); }
  void onComponentTap(const QString &id) override { calls << "tap " + id; }
  void onComponentTapUp(const QString &id, const TapUpDetails &d, QRgb) override {
    calls << QStringLiteral("tapUp %1 (%2,%3)").arg(id).arg(d.localPosition.x()).arg(d.localPosition.y());
  }
  void onComponentScaleStart(const QString &id, const ScaleStartDetails &d) override {
    // Thrown before anything is recorded, so a failed start leaves no entry in the list.
    if (throwOnComponentDrag) throw DiagramModelError(QStringLiteral("gone"));
    calls << QStringLiteral("start %1 %2").arg(id).arg(d.pointerCount);
  }
  void onComponentScaleUpdate(const QString &id, const ScaleUpdateDetails &d) override {
    calls << QStringLiteral("update %1 %2 %3").arg(id).arg(d.pointerCount).arg(d.scale);
  }
  void onComponentScaleEnd(const QString &id) override { calls << "end " + id; }
  void onLinkTapUp(const QString &id, const TapUpDetails &) override { calls << "linkTapUp " + id; }
  void onLinkScaleStart(const QString &id, const ScaleStartDetails &) override { calls << "linkStart " + id; }
  void onLinkLongPressStart(const QString &id, const LongPressStartDetails &) override { calls << "linkLongPress " + id; }
  void onLinkLongPressMoveUpdate(const QString &id, const LongPressMoveUpdateDetails &) override {
    calls << "linkLongPressMove " + id;
  }
  // Bodies that throw while built or painted, by component id.
  QString throwingBody, throwingPaint;
  int bodies = 0;  // bodies built
  // Counts before it may throw, so a failing body counts as built too. Other bodies are the real
  // flowchart ones. A failure in painting is planted in the item's paint function and so comes
  // only later, when the item is drawn.
  std::optional<DisplayItem> showComponentBody(ComponentData &c, bool) override {
    ++bodies;
    if (c.id == throwingBody) throw DiagramModelError(QStringLiteral("no body"));
    std::optional<DisplayItem> item = flow_shapes::showComponentBody(c);
    if (item && c.id == throwingPaint)
      item->paint = [](QPainter &, QSizeF) { throw DiagramModelError(QStringLiteral("no paint")); };
    return item;
  }
  Descriptors showCustomWidgetsOnCanvasBackground(const BuildContext &) override {
    ++backgroundBuilds;
    return {};
  }
  Descriptors showCustomWidgetsOnCanvasForeground(const BuildContext &) override { return foreground; }
  // Components that ask for a field over their box.
  QSet<QString> fieldsOver;
  // Asks for one widget over the box of each component named in fieldsOver, with the component's
  // id as the request's id, so a test can tell which shape a widget belongs to.
  Descriptors showCustomWidgetWithComponentDataOver(const BuildContext &, const ComponentData &c) override {
    Descriptors d;
    if (fieldsOver.contains(c.id)) d.widgets.push_back({QStringLiteral("field"), c.id, QRectF(c.position, c.size), {}});
    return d;
  }
};

// A pointer move without buttons (hover).
void hover(QWidget &w, QPoint at) {
  // Sent directly and so handled before the call returns; the checks that follow need no event
  // loop.
  QMouseEvent move(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &move);
}

LinkStyle linkStyle(double width = 1.5) {
  LinkStyle s;
  s.lineWidth = width;
  s.arrowSize = 5;
  s.backArrowSize = 5;
  s.color = 0xFF000000;
  return s;
}

// A test calls make first, then add and link, then show. The editor is built on the context, so a
// test that loops over several contexts resets the editor before it calls make again.
class CanvasView : public ::testing::Test {
protected:
  void make(const QString &editorType) {
    context = std::make_unique<DiagramEditorContext>(policy);
    policy.canvasWriter().state->setEditorType(editorType);
  }
  CanvasModel &model() { return context->canvasModel(); }
  ComponentData &add(const QString &id, QRectF box, qint64 z = 0, const QString &type = QStringLiteral("rect")) {
    auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                             QSizeF(1, 1), box.size(), type);
    c->id = id;
    c->position = box.topLeft();
    c->zOrder = z;
    model().addComponent(c);
    return *c;
  }
  // Puts the link in as loaded data instead of connecting two components. That way a test chooses
  // the id and the points, and may name ends that are hidden or do not exist. Without a source the
  // link is a free one.
  QString link(const QString &id, QList<QPointF> points, const QString &source = {}, const QString &target = {}) {
    auto l = std::make_shared<LinkData>(id, std::move(points), linkStyle(), std::nullopt, source, std::nullopt, target,
                                        source.isEmpty() ? QStringLiteral("free") : QStringLiteral("normal"));
    DiagramData d;
    d.links.push_back(l);
    model().putLoaded(std::move(d));
    return id;
  }
  DiagramEditorCanvas &show(QSize size = {400, 300}) {
    editor = std::make_unique<DiagramEditor>(*context);
    editor->resize(size);
    editor->show();
    // Completes the pending build at once, so that the canvas can be queried as soon as this
    // returns. Tests that watch the build in progress create the editor themselves.
    editor->canvas()->flush();
    return *editor->canvas();
  }
  QImage grab() {
    QImage image(editor->size(), QImage::Format_ARGB32_Premultiplied);
    // Only the children are drawn, over white, so a pixel that is still white was painted by
    // nothing.
    image.fill(Qt::white);
    editor->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }

  // The order matters at the end of a test: the editor goes first, then the context it shows, then
  // the policy set.
  RecordingPolicy policy;
  std::unique_ptr<DiagramEditorContext> context;
  std::unique_ptr<DiagramEditor> editor;
};

// Lower depth is painted first, so c with depth 1 precedes a and b with depth 2, and those two go
// by id although b was added first. Three links drop out: one to a hidden component, one to a
// missing component and one with a single point.
TEST_F(CanvasView, StackOrderFollowsTheEditorTypeAndLeavesOutWhatCannotBeShown) {
  for (const QString &type : {QStringLiteral("FlowChart"), QStringLiteral("MindMap")}) {
    SCOPED_TRACE(type.toStdString());
    make(type);
    add("b", {10, 10, 50, 50}, 2);
    add("a", {100, 10, 50, 50}, 2);  // equal z: ordered by id
    add("c", {200, 10, 50, 50}, 1);
    add("hidden", {300, 10, 50, 50}, 0).isShow = 0;
    link("free", {{0, 200}, {50, 200}});
    link("ab", {{60, 35}, {100, 35}}, "a", "b");
    link("toHidden", {{250, 35}, {300, 35}}, "c", "hidden");
    link("missingEnd", {{0, 0}, {5, 5}}, "a", "nowhere");
    link("onePoint", {{1, 1}}, "a", "b");
    DiagramEditorCanvas &canvas = show();
    const QStringList components{"component:c", "component:a", "component:b"};
    const QStringList links{"link:ab", "link:free"};
    EXPECT_EQ(canvas.paintOrder(), type == "FlowChart" ? components + links : links + components);
    // The editor must go before the next round replaces the context under it.
    editor.reset();
  }
}

// The boxes cover 10 to 110 and 60 to 160. At (80, 80) both contain the point and the higher depth
// wins. The right and bottom edges lie outside: (159, 159) hits and (160, 160) does not. The line
// at y = 200 answers 4 away but not 7 away, and not 5 before its start.
TEST_F(CanvasView, HitsGoTopDownAndOnlyInsideBoxesAndBands) {
  make("FlowChart");
  add("low", {10, 10, 100, 100}, 1);
  add("high", {60, 60, 100, 100}, 5);
  add("hidden", {200, 10, 50, 50}, 9).isShow = 0;
  link("line", {{10, 200}, {300, 200}});  // width 1.5: band of 6.5
  DiagramEditorCanvas &canvas = show();
  using K = DiagramEditorCanvas::Hit::Kind;
  struct Case {
    QPointF at;
    K kind;
    QString id;
  } cases[] = {
      {{20, 20}, K::component, "low"}, {{80, 80}, K::component, "high"}, {{159, 159}, K::component, "high"},
      {{160, 160}, K::canvas, ""},     {{220, 20}, K::canvas, ""},        {{100, 204}, K::link, "line"},
      {{100, 207}, K::canvas, ""},     {{5, 200}, K::canvas, ""},
  };
  for (const auto &c : cases) {
    const auto hit = canvas.hitTest(c.at);
    EXPECT_EQ(int(hit.kind), int(c.kind)) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(hit.id, c.id);
  }
}

TEST_F(CanvasView, LinksLieOverShapesInTheFlowchartAndUnderNodesInTheMindMap) {
  for (const QString &type : {QStringLiteral("FlowChart"), QStringLiteral("MindMap")}) {
    make(type);
    add("box", {50, 50, 100, 100});
    // Runs through the middle of the box, so at (100, 100) both are candidates and only the stack
    // order decides.
    link("across", {{0, 100}, {300, 100}});
    DiagramEditorCanvas &canvas = show();
    EXPECT_EQ(int(canvas.hitTest({100, 100}).kind),
              int(type == "FlowChart" ? DiagramEditorCanvas::Hit::Kind::link : DiagramEditorCanvas::Hit::Kind::component));
    editor.reset();
  }
}

TEST_F(CanvasView, MouseTapsAndDragsReachTheViewUnderThePress) {
  make("FlowChart");
  add("box", {50, 50, 100, 100});
  link("line", {{10, 250}, {300, 250}});
  DiagramEditorCanvas &canvas = show();

  // The policy gets the point relative to the component: (60, 70) minus the box's corner (50, 50)
  // is (10, 20). The release is reported before the tap.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(60, 70));
  EXPECT_EQ(policy.calls, (QStringList{"tapUp box (10,20)", "tap box"}));
  policy.calls.clear();
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(300, 50));
  // Two pixels below the line, which is still inside its band.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(100, 252));
  EXPECT_EQ(policy.calls, (QStringList{"canvasTap", "linkTapUp line"}));
  policy.calls.clear();

  // A drag starts where the press was; every move past the slop is a step.
  QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(60, 60));
  // This single move of 20 gives two calls, the start and the first update; the next move gives
  // only an update.
  QTest::mouseMove(&canvas, QPoint(80, 60));
  QTest::mouseMove(&canvas, QPoint(90, 70));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(90, 70));
  EXPECT_EQ(policy.calls, (QStringList{"start box 1", "update box 1 1", "update box 1 1", "end box"}));
  policy.calls.clear();

  QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(300, 50));
  // The start is reported at the press point (300, 50), not where the pointer was when the drag
  // was recognised. No pointer is left down at the end, hence the 0.
  QTest::mouseMove(&canvas, QPoint(320, 60));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(320, 60));
  EXPECT_EQ(policy.calls, (QStringList{"canvasStart 1 (300,50)", "canvasUpdate 1 1", "canvasEnd 0"}));
}

// Neither a component nor the bare canvas records anything for a long press here, yet the press
// still claims the pointer: the move makes no drag and the release no tap, so the list stays
// empty.
TEST_F(CanvasView, ALongPressTakesThePointerAwayFromDrags) {
  make("FlowChart");
  add("box", {50, 50, 100, 100});
  link("line", {{10, 250}, {300, 250}});
  DiagramEditorCanvas &canvas = show();
  for (const QPoint at : {QPoint(60, 60), QPoint(300, 50)}) {
    QTest::mousePress(&canvas, Qt::LeftButton, {}, at);
    // Runs the long press at once instead of waiting for its timer; the last part of the test
    // waits for the real one.
    canvas.pointerTracker().fireLongPress();
    QTest::mouseMove(&canvas, at + QPoint(30, 30));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, at + QPoint(30, 30));
  }
  EXPECT_TRUE(policy.calls.isEmpty()) << policy.calls.join("; ").toStdString();

  QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(100, 250));
  // The real timer.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !policy.calls.isEmpty(); }, PointerTracker::kLongPressMs + 5000));
  // After a long press on a link, moves are reported as long press moves and not as a drag, and
  // the release adds no tap.
  QTest::mouseMove(&canvas, QPoint(120, 260));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(120, 260));
  EXPECT_EQ(policy.calls, (QStringList{"linkLongPress line", "linkLongPressMove line"}));
}

// One finger alone starts nothing yet. With the second, the start is reported at the midpoint of
// (100, 100) and (200, 100). Spreading from 100 to 200 apart gives scale 2.
TEST_F(CanvasView, TouchPinchEndsWithThePointersStillDown) {
  make("FlowChart");
  DiagramEditorCanvas &canvas = show();
  QPointingDevice *device = QTest::createTouchDevice();
  QTest::touchEvent(&canvas, device).press(0, {100, 100});
  QTest::touchEvent(&canvas, device).stationary(0).press(1, {200, 100});
  QTest::touchEvent(&canvas, device).stationary(0).move(1, {300, 100});
  // Lifting one finger ends the pinch with 1 pointer still down. The remaining finger begins a new
  // gesture at its own place, (300, 100), which ends with 0.
  QTest::touchEvent(&canvas, device).release(0, {100, 100}).stationary(1);
  QTest::touchEvent(&canvas, device).release(1, {300, 100});
  EXPECT_EQ(policy.calls, (QStringList{"canvasStart 2 (150,100)", "canvasUpdate 2 2", "canvasEnd 1",
                                       "canvasStart 1 (300,100)", "canvasEnd 0"}));
}

TEST_F(CanvasView, AFailingPolicyCallEndsTheGesture) {
  make("FlowChart");
  add("box", {50, 50, 100, 100});
  DiagramEditorCanvas &canvas = show();
  policy.throwOnComponentDrag = true;
  QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(60, 60));
  // The start throws here. The second move must not try again, and the release must not turn into
  // a tap.
  QTest::mouseMove(&canvas, QPoint(90, 60));
  QTest::mouseMove(&canvas, QPoint(100, 60));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(100, 60));
  EXPECT_TRUE(policy.calls.isEmpty()) << policy.calls.join("; ").toStdString();
  EXPECT_FALSE(canvas.pointerTracker().isActive());
  // The next press works as usual: a release and a tap make two calls. The throwing switch is
  // still on but concerns only drags.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(60, 60));
  EXPECT_EQ(policy.calls.size(), 2);
}

TEST_F(CanvasView, ABurstOfNotificationsCostsOneRebuildAndAMoveRepaintsOnlyItsArea) {
  make("FlowChart");
  ComponentData &moving = add("moving", {50, 50, 100, 60});
  add("far", {300, 200, 50, 50});
  DiagramEditorCanvas &canvas = show();
  // Drops what the first showing gathered, so the region read later holds only what comes after.
  canvas.takeRepaintRegion();
  const int builds = policy.backgroundBuilds;
  // Twenty notifications before the event loop runs again must be gathered into a single rebuild.
  for (int i = 0; i < 20; ++i) model().notifyListeners();
  QApplication::processEvents();
  EXPECT_EQ(policy.backgroundBuilds, builds + 1);

  canvas.takeRepaintRegion();
  // The box goes from x 50 to 150 to x 60 to 160. Old and new place both need painting, which
  // together is the 110 wide area checked below; the far shape must not be touched.
  moving.move({10, 0});
  QApplication::processEvents();
  const QRect repainted = canvas.takeRepaintRegion().boundingRect();
  EXPECT_TRUE(repainted.contains(QRect(50, 50, 110, 60)));
  EXPECT_FALSE(repainted.intersects(QRect(300, 200, 50, 50)));
  // x = 155 lies only in the box's new place, so hits follow the move as well.
  EXPECT_EQ(canvas.hitTest({155, 60}).id, "moving");
}

TEST_F(CanvasView, InitialisesOncePerContextAndHandsOverTheAnimationController) {
  make("FlowChart");
  show();
  // Holding the first controller lets the test ask whether it was disposed, and keeps its address
  // from being used again, so that the comparison at the end means something.
  auto first = policy.getAnimationController();
  ASSERT_TRUE(first);
  editor.reset();
  EXPECT_TRUE(first->isDisposed());
  show();
  // The second editor shows the same context: it gets a new controller, but the policy is not
  // initialised a second time.
  EXPECT_EQ(policy.inits, 1);
  EXPECT_NE(policy.getAnimationController(), first);
}

TEST_F(CanvasView, TooltipsAndCursorsComeFromTheDisplayList) {
  make("FlowChart");
  add("box", {50, 50, 100, 100});
  DisplayItem tip;
  // Lies clear of the component, which ends at 150, so what is found here can only come from the
  // item.
  tip.box = QRectF(200, 200, 40, 40);
  tip.tooltip = QStringLiteral("删除");
  tip.cursor = Qt::CrossCursor;
  tip.onTap = [] {};
  // Put in place before the first showing, because the build asks the policy for its foreground
  // then.
  policy.foreground.items.push_back(tip);
  DiagramEditorCanvas &canvas = show();
  EXPECT_EQ(canvas.toolTipAt({210, 210}), QStringLiteral("删除"));
  EXPECT_EQ(canvas.toolTipAt({100, 100}), QString());
  hover(canvas, QPoint(210, 210));
  EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
  hover(canvas, QPoint(100, 100));
  EXPECT_EQ(canvas.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(canvas.hoveredComponentId(), "box");
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(210, 210));
  EXPECT_TRUE(policy.calls.isEmpty());  // the item took the tap
}

TEST_F(CanvasView, ConnectionHandlesShowOnTheHoveredShapeOnlyWhileAConnectionIsPending) {
  make("FlowChart");
  add("shape", {50, 50, 100, 60});
  add("lane", {200, 50, 100, 60}, 0, QStringLiteral("lane_horizontal"));
  DiagramEditorCanvas &canvas = show();
  // The darkest pixel where a left handle's border would be (7 left of the box).
  auto handleBorder = [&](int boxLeft) {
    const QImage image = grab();
    int darkest = 255;
    for (int x = boxLeft - 9; x <= boxLeft - 5; ++x) darkest = std::min(darkest, QColor(image.pixel(x, 80)).lightness());
    return darkest;
  };
  hover(canvas, QPoint(100, 80));
  EXPECT_EQ(handleBorder(50), 255);
  // No rebuild is asked for: the next picture alone must show the handles on the shape that is
  // already hovered.
  policy.isReadyToConnect = true;
  EXPECT_LT(handleBorder(50), 200);
  // The lane takes the hover but shows no handles, and the shape that was left loses its own.
  hover(canvas, QPoint(250, 80));
  EXPECT_EQ(canvas.hoveredComponentId(), "lane");
  EXPECT_EQ(handleBorder(200), 255);
  EXPECT_EQ(handleBorder(50), 255);
}

TEST_F(CanvasView, WhatTheFormatAcceptsRendersWithoutHangingAndWhatCannotBeShownIsLeftOut) {
  make("FlowChart");
  add("zero", {10, 10, 0, 0});
  // Sizes and positions far beyond what can be drawn, and one that is not a number. These must be
  // left out of the display list, while the zero-sized component stays in.
  add("huge", {20, 20, 1e12, 1e12});
  add("far", {-1e300, 5e300, 50, 50});
  add("nan", {std::nan(""), 0, 50, 50});
  ComponentData &wordy = add("wordy", {100, 100, 80, 40});
  // About a million characters in a font a thousand million units high: laying this text out in
  // full would not end in useful time.
  wordy.dynamicData().setText(QString(1 << 20, QChar(u'字')));
  wordy.dynamicData().setTextSize(1e9);
  ComponentData &cycle = add("cycle", {200, 100, 50, 50});
  // The component is its own parent and its own child, twice. Following children without a check
  // for repeats would not come to an end.
  cycle.childrenIds = {"cycle", "cycle"};
  cycle.parentId = "cycle";
  link("empty", {});
  // Unlike the huge shapes, an enormous link stays, because part of it crosses the screen at y =
  // 50, where the hit below finds it.
  link("enormous", {{-1e15, 50}, {1e15, 50}, {1e15, 1e15}});
  // A dotted line of width 0: if the step from dot to dot came from the width alone, the drawing
  // would not advance.
  auto dotted = std::make_shared<LinkData>("dotted", QList<QPointF>{{0, 250}, {400, 250}}, linkStyle(0));
  dotted->linkStyle.lineType = LineType::dotted;
  dotted->type = QStringLiteral("free");
  DiagramData d;
  d.links.push_back(dotted);
  model().putLoaded(std::move(d));
  DiagramEditorCanvas &canvas = show({1920, 1080});
  grab();  // a hang would end at the test's time limit
  const QStringList order = canvas.paintOrder();
  for (const QString gone : {"component:huge", "component:far", "component:nan", "link:empty"})
    EXPECT_FALSE(order.contains(gone)) << gone.toStdString();
  for (const QString kept : {"component:zero", "component:wordy", "component:cycle", "link:enormous", "link:dotted"})
    EXPECT_TRUE(order.contains(kept)) << kept.toStdString();
  EXPECT_EQ(canvas.hitTest({500, 50}).id, "enormous");
}

// The views take 80 off the height they are given, 700 to 620 and 600 to 520, and leave a margin
// of 5 on each side of the canvas, so 1000 by 620 holds a canvas of 990 by 610.
TEST(DiagramViews, FlowChartAndMindMapSizesAndTheRootRule) {
  FlowPolicySet flowPolicy;
  DiagramEditorContext flow(flowPolicy);
  FlowLayerView flowChat(flow, flowPolicy, 1000, 700);
  EXPECT_EQ(flowChat.size(), QSize(1000, 620));
  EXPECT_EQ(flowChat.canvas()->size(), QSize(990, 610));
  EXPECT_EQ(flowChat.canvas()->mapTo(&flowChat, QPoint(0, 0)), QPoint(5, 5));
  EXPECT_EQ(flow.canvasState().color, 0xFFFFFFFFu);

  MindPolicySet mindPolicy;
  DiagramEditorContext mind(mindPolicy);
  mindPolicy.canvasWriter().state->setEditorType(QStringLiteral("MindMap"));
  MindMap mindMap(mind, mindPolicy, 800, 600);
  EXPECT_EQ(mindMap.size(), QSize(800, 520));
  // An empty mind map has no canvas at all; one is created once components arrive and dropped
  // again when they are all removed.
  EXPECT_EQ(mindMap.canvas(), nullptr);
  mindPolicy.canvasWriter().model->deserializeDiagram(diagram_texts::defaultMindData, MindComponentData::decode);
  // The view answers the model's notification in a later turn of the event loop, so events must
  // run before the canvas is looked for.
  QApplication::processEvents();
  ASSERT_NE(mindMap.canvas(), nullptr);
  EXPECT_EQ(mindMap.canvas()->size(), QSize(790, 510));
  EXPECT_EQ(mindMap.canvas()->paintOrder(),
            (QStringList{"link:f8fbd4d6-60eb-4278-9d13-94bb732ece81", "component:111111", "component:222222"}));
  mindPolicy.canvasWriter().model->removeAllComponents();
  QApplication::processEvents();
  EXPECT_EQ(mindMap.canvas(), nullptr);
}

// Replaces the flowchart's answer to a tap with a record of the id; the rest of the flowchart
// policy stays in force.
class TappedFlowPolicy : public FlowPolicySet {
public:
  QStringList taps;
  void onComponentTap(const QString &id) override { taps << id; }
};

TEST(DiagramViews, InsideAGraphicsProxyTapsReachTheCanvasAndTheCursorReachesTheProxy) {
  TappedFlowPolicy policy;
  DiagramEditorContext context(policy);
  policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
  auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                           QSizeF(1, 1), QSizeF(100, 60), QStringLiteral("rect"));
  c->id = QStringLiteral("box");
  c->position = QPointF(50, 50);
  context.canvasModel().addComponent(c);
  QGraphicsScene scene;
  QGraphicsView view(&scene);
  auto *chat = new FlowLayerView(context, policy, 600, 500);
  // The proxy takes over the widget, and the scene the proxy, so the plain pointer is not deleted
  // here.
  QGraphicsProxyWidget *proxy = scene.addWidget(chat);
  view.resize(700, 600);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The view's margin of 5 plus (60, 70) on the canvas, a point inside the box that begins at (50,
  // 50).
  const QPoint onBox = view.mapFromScene(QPointF(5 + 60, 5 + 70));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onBox);
  EXPECT_EQ(policy.taps, QStringList{"box"});
  // The move goes to the view's viewport, so the cursor has to travel from the canvas through the
  // embedded widget up to the proxy.
  QMouseEvent move(QEvent::MouseMove, onBox, view.viewport()->mapToGlobal(onBox), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
  EXPECT_EQ(proxy->cursor().shape(), Qt::PointingHandCursor);
}

TEST(DiagramViews, PlainBodiesTheFoldMarkerAndTheGrid) {
  MindPolicySet policy;
  DiagramEditorContext context(policy);
  policy.canvasWriter().state->setEditorType(QStringLiteral("MindMap"));
  auto record = std::make_unique<MindComponentData>(0xFF2196F3, 0xFF000000, 0xFFFFFFFF);
  // Closed children, together with the two child ids below, make the node show its fold badge. It
  // lies on the right because of the node's direction.
  record->closeChildren();
  record->setText(QStringLiteral("一个很长很长很长很长很长很长的主题"));
  auto node = std::make_shared<ComponentData>(std::move(record), QSizeF(10, 10), QSizeF(100, 40), QStringLiteral("oval"));
  node->id = QStringLiteral("n");
  node->position = QPointF(20, 20);
  node->direction = QStringLiteral("right");
  node->childrenIds = {QStringLiteral("x"), QStringLiteral("y")};
  context.canvasModel().addComponent(node);
  DiagramEditor editor(context);
  editor.resize(300, 200);
  CanvasTheme theme;
  // A colour found nowhere else in the picture, so the badge can be told by its pixel.
  theme.secondary = 0xFF00FF00;
  editor.canvas()->setTheme(theme);
  auto grab = [&] {
    QImage image(editor.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  QImage image = grab();
  // The oval has its centre at (70, 40) and radii 50 and 20. The corner point (22, 22) is in its
  // box but not in the oval, while (70, 27) is 13 above the centre, inside the oval and clear of
  // the text line.
  EXPECT_EQ(QColor(image.pixel(22, 22)), QColor(Qt::white));        // outside the ellipse
  EXPECT_EQ(QColor(image.pixel(70, 27)), QColor(0xFF2196F3));       // inside it
  EXPECT_EQ(QColor(image.pixel(20 + 100 + 6 + 9, 20 + 20 - 8 + 14)), QColor(0xFF00FF00));  // the badge
  EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::white));

  policy.setGridShown(true);
  // The changed setting alone does not redraw; the canvas is asked for a rebuild before the next
  // picture.
  editor.canvas()->refresh();
  image = grab();
  EXPECT_NE(QColor(image.pixel(150, 180)), QColor(Qt::white));  // a grid line at x = 150
}

// One body fails while being built and the other while being painted. Neither may leave marks or
// keep the good shape from being drawn.
TEST_F(CanvasView, BodiesThatFailAreLeftOutAndHugeShapesShowWhatIsOnScreen) {
  make(QStringLiteral("FlowChart"));
  policy.throwingBody = QStringLiteral("bad");
  policy.throwingPaint = QStringLiteral("badPaint");
  add("bad", {10, 10, 50, 50});
  add("badPaint", {80, 10, 50, 50});
  add("good", {150, 10, 50, 50});
  // A thousand million units tall: only the stretch on screen can be drawn in reasonable time.
  add("life", {220, 10, 100, 1e9}, 0, QStringLiteral("lane_life"));
  show();
  const QImage image = grab();
  auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 100; };
  EXPECT_FALSE(dark(10, 30));
  EXPECT_FALSE(dark(80, 30));
  EXPECT_TRUE(dark(150, 30));  // the good shape's border
  // The lifeline's head box and its dashes down the screen.
  EXPECT_TRUE(dark(220, 20));
  int dashes = 0;
  // Looks down x = 270, the middle of the lifeline's box, over 240 rows. More than 60 dark ones
  // show that the line is there, and fewer than 200 that it has gaps.
  for (int y = 40; y < 280; ++y) dashes += dark(270, y) ? 1 : 0;
  EXPECT_GT(dashes, 60);
  EXPECT_LT(dashes, 200);
}

// On a layer of many shapes the bodies are built only near what a paint
// showed; a paint of another part builds that part before drawing it.
TEST_F(CanvasView, OnALayerOfManyShapesOnlyWhatAPaintShowsIsBuilt) {
  make(QStringLiteral("FlowChart"));
  constexpr int kShapes = 6000;
  // 60 shapes to a row, 60 apart across and 40 down, each 50 by 30, so there are 100 rows, and
  // shape i lies in row i / 60 and column i % 60.
  for (int i = 0; i < kShapes; ++i) add(QStringLiteral("s%1").arg(i), {(i % 60) * 60.0, (i / 60) * 40.0, 50, 30});
  DiagramEditorCanvas &canvas = show({400, 4000});
  // The widget's rows [top, top + 300) painted into a picture of their own.
  auto paintRows = [&](int top) {
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    editor->render(&image, QPoint(), QRegion(0, top, 400, 300), QWidget::DrawChildren);
    return image;
  };
  auto dark = [](const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 100; };
  const int before = policy.bodies;
  EXPECT_TRUE(dark(paintRows(0), 60, 55));  // the left border of the shape at (60, 40)
  EXPECT_GT(policy.bodies, before);
  // The first paint covers 300 of 4000 rows of pixels. A quarter of all shapes leaves room for a
  // margin built around it but not for building the lot.
  EXPECT_LT(policy.bodies, kShapes / 4);
  // Row 75 begins at y = 3000. In this picture (60, 15) is the left border of a shape in that row,
  // and (120, 55) is one in row 76, which begins at y = 3040.
  const QImage below = paintRows(3000);  // rows 75 and on
  EXPECT_TRUE(dark(below, 60, 15));
  EXPECT_TRUE(dark(below, 120, 55));
  EXPECT_FALSE(dark(below, 80, 15));  // inside a shape
  // A full rebuild builds again only near the last paint, and lists everything.
  const int built = policy.bodies;
  canvas.refresh();
  canvas.flush();
  EXPECT_GT(policy.bodies, built);
  EXPECT_LT(policy.bodies - built, kShapes / 4);
  // The order lists the shapes that have no body yet as well, so building less must not change
  // what the canvas reports.
  EXPECT_EQ(canvas.paintOrder().filter(QStringLiteral("component:")).size(), kShapes);
}

// On a layer of many shapes a shape's views come once it is built near a
// paint, stay while it is, and go with it.
TEST_F(CanvasView, OnALayerOfManyShapesTheViewsOfBuiltShapesComeAndGo) {
  make(QStringLiteral("FlowChart"));
  constexpr int kShapes = 6000;
  for (int i = 0; i < kShapes; ++i) add(QStringLiteral("s%1").arg(i), {(i % 60) * 60.0, (i / 60) * 40.0, 50, 30});
  // The first and the last shape: s0 at the origin and s5999 in column 59 of row 99, at (3540,
  // 3960). No single paint below covers both.
  policy.fieldsOver = {QStringLiteral("s0"), QStringLiteral("s5999")};
  DiagramEditorCanvas &canvas = show({4000, 4000});
  canvas.setWidgetFactory([](const WidgetRequest &r, QWidget *parent) {
    auto *w = new QWidget(parent);
    // The component's id as the object name lets the widgets be recognised among the canvas's
    // children.
    w->setObjectName(r.id);
    return w;
  });
  // Rebuilds fully, then lists the visible child widgets. Hidden ones are skipped, since a widget
  // may be put away without being deleted at once.
  auto fields = [&] {
    canvas.refresh();
    canvas.flush();
    QStringList out;
    for (const QWidget *w : canvas.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (!w->isHidden()) out << w->objectName();
    out.sort();
    return out;
  };
  auto paint = [&](QPoint at) {
    QImage image(600, 300, QImage::Format_ARGB32_Premultiplied);
    editor->render(&image, QPoint(), QRegion(QRect(at, image.size())), QWidget::DrawChildren);
  };
  paint({0, 0});
  EXPECT_EQ(fields(), QStringList{"s0"});
  // Covers x 3400 to 4000 and y 3700 to 4000, which holds s5999. The field of s0 must stay
  // although this paint is far from it.
  paint({3400, 3700});  // the end of row 99
  EXPECT_EQ(fields(), (QStringList{"s0", "s5999"}));
  model().removeComponent(QStringLiteral("s0"));
  EXPECT_EQ(fields(), QStringList{"s5999"});
}

TEST_F(CanvasView, ALargeLayerIsEnteredInSlicesWhatAPaintMeetsFirst) {
  make(QStringLiteral("FlowChart"));
  constexpr int kShapes = 12000;
  for (int i = 0; i < kShapes; ++i) add(QStringLiteral("s%1").arg(i), {(i % 60) * 60.0, (i / 60) * 40.0, 50, 30});
  // The editor is created here and not by show, which would flush and so finish the build that
  // this test wants to see under way.
  editor = std::make_unique<DiagramEditor>(*context);
  editor->resize(400, 8000);
  editor->show();
  DiagramEditorCanvas &canvas = *editor->canvas();
  // The first turns of the event loop: the build has begun, not ended.
  QCoreApplication::processEvents();
  ASSERT_TRUE(canvas.isBuilding());
  // A paint shows what it meets at once, far away as it may be.
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  // Row 175 begins at 175 * 40 = 7000, far from where a build going from the top could have come
  // in a few turns. The paint has to enter these shapes itself without completing the rest.
  editor->render(&image, QPoint(), QRegion(0, 7000, 400, 300), QWidget::DrawChildren);
  EXPECT_LT(qGray(image.pixel(60, 15)), 100);  // the left border of a shape of row 175
  EXPECT_GE(qGray(image.pixel(80, 15)), 100);  // inside it
  EXPECT_TRUE(canvas.isBuilding());
  // The rest comes in turns of the loop, a little at a time.
  int turns = 0;
  // The condition is checked once per turn of waiting, so more than one turn shows that the work
  // was split up.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        ++turns;
        return !canvas.isBuilding();
      },
      60000));
  EXPECT_GT(turns, 1);
  EXPECT_EQ(canvas.paintOrder().filter(QStringLiteral("component:")).size(), kShapes);
  // A query does not wait for the turns: it sees every component.
  canvas.refresh();
  // Asking for the order finishes the fresh build on the spot, which is why the canvas is no
  // longer building right after.
  EXPECT_EQ(canvas.paintOrder().filter(QStringLiteral("component:")).size(), kShapes);
  EXPECT_FALSE(canvas.isBuilding());
  // The point (310, 4010) lies in column 5 of row 100, and 100 * 60 + 5 = 6005.
  EXPECT_EQ(canvas.hitTest({60 * 5 + 10, 40 * 100 + 10}).id, QStringLiteral("s6005"));
}

// On a large layer still being entered, hits, hover and tooltips look only
// near the pointer: the rest keeps coming in slices, and each answer is the
// one the whole layer entered gives (stack order, gaps, links, far rows).
TEST_F(CanvasView, OnALargeLayerHitsLookOnlyNearThePointerAndAnswerAsTheWholeLayer) {
  make(QStringLiteral("FlowChart"));
  constexpr int kShapes = 12000;
  // The depth equals the index, so later shapes lie higher, and the two extra ones get a depth
  // above and below all of them.
  for (int i = 0; i < kShapes; ++i) add(QStringLiteral("s%1").arg(i), {(i % 60) * 60.0, (i / 60) * 40.0, 50, 30}, i);
  // Over s61's right half, and under s62's left half.
  add(QStringLiteral("over"), {85, 45, 30, 20}, kShapes);
  // Covers x 115 to 135, part of the gap before s62 and the left part of s62, which begins at 120
  // and must win there.
  add(QStringLiteral("under"), {115, 45, 20, 20}, -1);
  link(QStringLiteral("line"), {{0, 7635}, {400, 7635}});
  editor = std::make_unique<DiagramEditor>(*context);
  editor->resize(400, 8000);
  editor->show();
  DiagramEditorCanvas &canvas = *editor->canvas();
  QCoreApplication::processEvents();
  ASSERT_TRUE(canvas.isBuilding());
  struct Case {
    QPointF at;
    DiagramEditorCanvas::Hit::Kind kind;
    QString id;
  };
  using K = DiagramEditorCanvas::Hit::Kind;
  // s61 spans x 60 to 110 and "over" 85 to 115, so x = 90 and x = 112 both give "over", the latter
  // in the gap between shapes. (310, 7652) lies 17 below the line, outside its band, in row 191:
  // 191 * 60 + 5 = 11465. The last point is the outer corner of the last shape, which no longer
  // belongs to it.
  const std::vector<Case> cases{
      {{67, 50}, K::component, QStringLiteral("s61")},      {{90, 50}, K::component, QStringLiteral("over")},
      {{112, 50}, K::component, QStringLiteral("over")},    {{125, 50}, K::component, QStringLiteral("s62")},
      {{55, 50}, K::canvas, {}},                            {{60 * 5 + 10, 40 * 190 + 10}, K::component, QStringLiteral("s11405")},
      {{355, 7636}, K::link, QStringLiteral("line")},       {{310, 7652}, K::component, QStringLiteral("s11465")},
      {{3590, 7990}, K::canvas, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id.toStdString() + " at " + std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
    const DiagramEditorCanvas::Hit hit = canvas.hitTest(c.at);
    EXPECT_EQ(int(hit.kind), int(c.kind));
    EXPECT_EQ(hit.id, c.id);
    hover(canvas, c.at.toPoint());
    EXPECT_EQ(canvas.hoveredComponentId(), c.kind == K::component ? c.id : QString());
    EXPECT_TRUE(canvas.toolTipAt(c.at).isEmpty());
    // Checked after each point: a hit, a hover or a tooltip must not force the rest of the layer
    // to be entered.
    EXPECT_TRUE(canvas.isBuilding());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas.isBuilding(); }, 60000));
  // The same points once more with the whole layer entered; the answers must not differ from the
  // early ones.
  for (const Case &c : cases) {
    const DiagramEditorCanvas::Hit hit = canvas.hitTest(c.at);
    EXPECT_EQ(int(hit.kind), int(c.kind));
    EXPECT_EQ(hit.id, c.id);
  }
}

// Entering far components of a large layer asks for no repaint, and a resize
// (as a page grows the canvas to its layer) or a changed record meanwhile
// leaves the turns going to the end.
TEST_F(CanvasView, ALargeLayerIsEnteredThroughResizesAndChangesWithoutRepaints) {
  make(QStringLiteral("FlowChart"));
  constexpr int kShapes = 12000;
  for (int i = 0; i < kShapes; ++i) add(QStringLiteral("s%1").arg(i), {(i % 60) * 60.0, (i / 60) * 40.0, 50, 30});
  editor = std::make_unique<DiagramEditor>(*context);
  // Small at first, so nearly all the layer lies outside the canvas when the build starts.
  editor->resize(400, 300);
  DiagramEditorCanvas &canvas = *editor->canvas();
  int paints = 0;
  // Counts paint events and returns false, so they still reach the canvas.
  struct Counter : QObject {
    int *paints;
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::Paint) ++*paints;
      return false;
    }
  } counter;
  counter.paints = &paints;
  canvas.installEventFilter(&counter);
  editor->show();
  // Waits for the first paint, so that the paints counted from here on have another cause.
  ASSERT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, 30000));
  ASSERT_TRUE(canvas.isBuilding());
  paints = 0;
  editor->resize(400, 8000);
  // The record changes while it may or may not have been entered yet; either way the build has to
  // carry on and show the new place.
  model().getComponent(QStringLiteral("s61")).move({5, 0});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas.isBuilding(); }, 60000));
  EXPECT_LE(paints, 3);  // the resize's and the moved shape's
  EXPECT_EQ(canvas.paintOrder().filter(QStringLiteral("component:")).size(), kShapes);
  // s61 moved from x = 60 to 65, so x = 67 is just inside its new left edge.
  EXPECT_EQ(canvas.hitTest({60 + 7, 40 + 10}).id, QStringLiteral("s61"));
  EXPECT_EQ(canvas.hitTest({60 * 5 + 10, 40 * 190 + 10}).id, QStringLiteral("s11405"));
}

// A large layer read in one piece comes with the places of its components:
// a paint enters what it meets from them. A record that changed since (here
// moved into the painted area) leaves them behind: it shows where it is now.
TEST_F(CanvasView, ALargeLayerReadInOnePieceIsEnteredFromItsPlacesUntilARecordChanges) {
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved);
    make(QStringLiteral("FlowChart"));
    DiagramData d;
    for (int i = 0; i < 12000; ++i) {
      auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                               QSizeF(1, 1), QSizeF(50, 30), QStringLiteral("rect"));
      c->id = QStringLiteral("s%1").arg(i);
      c->position = QPointF((i % 60) * 60.0, (i / 60) * 40.0);
      d.components.push_back(std::move(c));
    }
    CanvasModel::Keyed keyed = CanvasModel::key(std::move(d));
    CanvasModel::place(keyed);
    model().putLoaded(std::move(keyed));
    // Moves s0 into the area painted below but to the right of the grid, whose last column ends at
    // 3590, so nothing else can darken that spot.
    if (moved) model().getComponent(QStringLiteral("s0")).move({3750, 7100});
    // The places are there exactly when no record has changed since they were made.
    EXPECT_EQ(model().loadedPlaces() == nullptr, moved);
    editor = std::make_unique<DiagramEditor>(*context);
    editor->resize(4000, 8000);
    editor->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(editor->canvas()->isBuilding());
    QImage image(600, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    editor->render(&image, QPoint(), QRegion(3400, 7000, 600, 300), QWidget::DrawChildren);
    EXPECT_LT(qGray(image.pixel(20, 15)), 100);   // the left border of a shape of row 175
    EXPECT_GE(qGray(image.pixel(40, 15)), 100);   // inside it
    // Picture point (350, 115) is canvas point (3750, 7115), on the left border of the moved s0.
    // It is dark only in the round with the move, so stale places would show up here.
    EXPECT_EQ(qGray(image.pixel(350, 115)) < 100, moved);  // the moved one's left border
    EXPECT_TRUE(editor->canvas()->isBuilding());
    // The editor before its context, and both before the next round makes new ones.
    editor.reset();
    context.reset();
  }
}

// On a large layer, a change of the model that keeps its shapes (a link put
// in or taken out) is followed without a full rebuild, and shows what a full
// rebuild shows: the same pixels, stack order and hits; so do changes that
// put in or restack shapes.
TEST_F(CanvasView, OnALargeLayerModelChangesShowWhatAFullRebuildShows) {
  struct Case {
    const char *name;
    std::function<void(CanvasModel &)> change;
  };
  // s61 lies in row 1 and s125 in row 2, column 5, so the link crosses the visible part. The
  // second case puts a link in and takes it out again, and has to end where it began.
  const std::vector<Case> cases{
      {"a link between two shapes",
       [](CanvasModel &m) { m.connectTwoComponents(QStringLiteral("s61"), QStringLiteral("s125"), linkStyle(), std::nullopt, std::nullopt); }},
      {"a link taken out",
       [](CanvasModel &m) {
         m.removeLink(m.connectTwoComponents(QStringLiteral("s61"), QStringLiteral("s125"), linkStyle(), std::nullopt, std::nullopt));
       }},
      {"a free link", [](CanvasModel &m) { m.addFreeLink({{10, 35}, {300, 35}}, linkStyle()); }},
      {"a shape restacked", [](CanvasModel &m) { m.moveComponentToTheFront(QStringLiteral("s62")); }},
      {"a shape put in",
       [](CanvasModel &m) {
         auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                                  QSizeF(1, 1), QSizeF(40, 30), QStringLiteral("rect"));
         c->id = QStringLiteral("new");
         c->position = QPointF(100, 90);
         m.addComponent(c);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    make(QStringLiteral("FlowChart"));
    DiagramData d;
    for (int i = 0; i < 6000; ++i) {
      auto r = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                               QSizeF(1, 1), QSizeF(50, 30), QStringLiteral("rect"));
      r->id = QStringLiteral("s%1").arg(i);
      r->position = QPointF((i % 60) * 60.0, (i / 60) * 40.0);
      r->zOrder = i;
      d.components.push_back(std::move(r));
    }
    // s62 under s61's neighbour: a restack shows.
    d.components[61]->size = QSizeF(80, 30);
    // Keyed and placed only now, after the size change above, so the places know the wider s61.
    CanvasModel::Keyed keyed = CanvasModel::key(std::move(d));
    CanvasModel::place(keyed);
    model().putLoaded(std::move(keyed));
    DiagramEditorCanvas &canvas = show({600, 400});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas.isBuilding(); }, 60000));
    // Paints once before the change, so that the change has to be followed from a state that was
    // already shown.
    grab();
    c.change(model());
    canvas.flush();
    const QImage followed = grab();
    // Order and hits are taken before the refresh; afterwards they could no longer differ from the
    // full rebuild.
    const QStringList order = canvas.paintOrder();
    // Spots that the cases can affect: the overlap of s61 and s62 at (125, 50), the shape put in
    // at (115, 100) and the free link at (200, 35), in the gap between two rows.
    const QPointF points[] = {{70, 50}, {125, 50}, {115, 100}, {200, 35}, {300, 60}};
    std::vector<QString> hits;
    for (const QPointF p : points) hits.push_back(canvas.hitTest(p).id);
    canvas.refresh();
    canvas.flush();
    // The pictures must agree in all pixels, so any leftover or missing patch from following the
    // change fails here.
    EXPECT_EQ(followed, grab());
    EXPECT_EQ(order, canvas.paintOrder());
    for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i], canvas.hitTest(points[i]).id) << i;
    editor.reset();
    context.reset();
  }
}

}  // namespace

TEST_F(CanvasView, ANewWidgetFactoryMakesTheAskedWidgetsWithoutRebuildingTheDiagram) {
  make("FlowChart");
  add("box", {50, 50, 100, 60});
  // The request is there from the first build, before there is a factory to serve it, so the
  // canvas has to keep it until one comes.
  policy.foreground.widgets.push_back({QStringLiteral("field"), QStringLiteral("box"), QRectF(10, 20, 80, 30), {}});
  DiagramEditorCanvas &canvas = show();
  // Taken after the first build; equal counts at the end prove that the factory alone brought the
  // widget, with no new background and no new body.
  const int builds = policy.backgroundBuilds, bodies = policy.bodies;
  QStringList made;
  canvas.setWidgetFactory([&](const WidgetRequest &r, QWidget *parent) {
    made << r.kind + ' ' + r.id;
    return new QWidget(parent);
  });
  canvas.flush();
  // The request is served exactly once, by the new factory.
  EXPECT_EQ(made, QStringList{"field box"});
  EXPECT_EQ(policy.backgroundBuilds, builds);
  EXPECT_EQ(policy.bodies, bodies);
}
