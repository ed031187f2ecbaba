// The flowchart's gestures on a real canvas act on the mouse events as they
// come: a press, two moves and a release sent with no turn of the event loop
// between them (a quick flick, input without delays) end where the same
// gesture sent slowly, a small step and a turn at a time, ends.
#include "diagram_editor/widget/diagram_editor.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/overlay/flow_editors.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/widget/mind_map.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Two shapes and a free link on a shown canvas.
struct Chart {
  QWidget host;
  FlowPolicySet policy;
  DiagramEditorContext context{policy};
  DiagramEditor *editor = nullptr;

  Chart() {
    policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
    add(QStringLiteral("a"), {100, 100});
    add(QStringLiteral("b"), {400, 100});
    LinkStyle style;
    style.lineWidth = 2;
    style.color = 0xFF000000;
    policy.canvasWriter().model->addFreeLink({{100, 300}, {300, 300}}, style);
    editor = new DiagramEditor(context, &host);
    editor->setGeometry(0, 0, 700, 450);
    host.resize(700, 450);
    flow::installEditors(*editor->canvas(), policy);
    host.show();
  }
  void add(const QString &id, QPointF at) {
    auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                             QSizeF(10, 10), QSizeF(100, 60), QStringLiteral("rect"));
    c->id = id;
    c->position = at;
    context.canvasModel().addComponent(c);
  }
  DiagramEditorCanvas &canvas() { return *editor->canvas(); }
  ComponentData &shape(const QString &id) { return context.canvasModel().getComponent(id); }
  QString linkId() { return context.canvasModel().links().begin().key(); }
  // Places, sizes, link points and the selection.
  QString state() {
    QStringList out;
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")}) {
      const ComponentData &c = shape(id);
      out << QStringLiteral("%1 %2,%3 %4x%5").arg(id).arg(c.position.x()).arg(c.position.y()).arg(c.size.width()).arg(c.size.height());
    }
    for (const auto &l : context.canvasModel().links()) {
      QStringList points;
      for (const QPointF p : l->linkPoints) points << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
      out << QStringLiteral("link %1->%2 %3")
                 .arg(l->sourceComponentId, l->targetComponentId, l->isFree() ? points.join(u' ') : QString());
    }
    QStringList members = policy.multipleSelectedComponentIds;
    members.sort();
    out << QStringLiteral("members %1 %2").arg(members.join(u',')).arg(policy.multipleSelectedLinkIds.size());
    return out.join(u'\n');
  }
};

// A left-button drag from `from` to `to`: quick, two moves and no turn of the
// event loop; or slow, steps of 2 px with a turn after each.
void drag(DiagramEditorCanvas &canvas, QPoint from, QPoint to, bool quick) {
  QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
  if (quick) {
    QTest::mouseMove(&canvas, from + (to - from) / 2);
    QTest::mouseMove(&canvas, to);
  } else {
    const QPoint d = to - from;
    const int steps = std::max(1, std::max(std::abs(d.x()), std::abs(d.y())) / 2);
    for (int i = 1; i <= steps; ++i) {
      QTest::mouseMove(&canvas, from + d * i / steps);
      QCoreApplication::processEvents();
    }
  }
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, to);
}

TEST(QuickGestures, AQuickDragEndsWhereASlowOneEnds) {
  struct Case {
    const char *name;
    std::function<void(Chart &)> before;  // a selection, say
    QPoint from, to;
    std::function<void(Chart &)> check;   // what both drags did
  };
  const std::vector<Case> cases{
      {"a selected shape's corner", [](Chart &c) { c.policy.onComponentTapUp(QStringLiteral("a"), {}, 0xFF000000); },
       {198, 158}, {238, 178},
       [](Chart &c) { EXPECT_EQ(c.shape(QStringLiteral("a")).size, QSizeF(140, 80)); }},
      {"a shape", {}, {130, 130}, {180, 190},
       [](Chart &c) { EXPECT_EQ(c.shape(QStringLiteral("a")).position, QPointF(150, 160)); }},
      {"a selected shape among others", [](Chart &c) { c.policy.onComponentTapUp(QStringLiteral("b"), {}, 0xFF000000); },
       {450, 110}, {420, 170},
       [](Chart &c) { EXPECT_EQ(c.shape(QStringLiteral("b")).position, QPointF(370, 160)); }},
      {"a shape while another is selected", [](Chart &c) { c.policy.onComponentTapUp(QStringLiteral("a"), {}, 0xFF000000); },
       {450, 110}, {420, 170},
       [](Chart &c) { EXPECT_EQ(c.shape(QStringLiteral("b")).position, QPointF(370, 160)); }},
      {"the rubber band", {}, {50, 50}, {520, 200},
       [](Chart &c) {
         EXPECT_TRUE(c.policy.isMultipleSelectionOn);
         EXPECT_EQ(c.policy.multipleSelectedComponentIds.size(), 2);
       }},
      {"a free link", {}, {200, 300}, {230, 340},
       [](Chart &c) {
         const LinkData &l = *c.context.canvasModel().links().value(c.linkId());
         EXPECT_EQ(l.linkPoints.first(), QPointF(130, 340));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QString states[2];
    for (const bool quick : {true, false}) {
      SCOPED_TRACE(quick ? "quick" : "slow");
      Chart chart;
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart.host));
      if (c.before) c.before(chart);
      chart.canvas().flush();
      drag(chart.canvas(), c.from, c.to, quick);
      c.check(chart);
      states[quick] = chart.state();
    }
    EXPECT_EQ(states[1], states[0]);
  }
}

// A connection made by two clicks sent at once, and a corner dragged right
// after the click that selected its shape.
TEST(QuickGestures, ClicksAndDragsRightAfterEachOtherActInTurn) {
  Chart chart;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart.host));
  DiagramEditorCanvas &canvas = chart.canvas();
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(150, 150));
  ASSERT_EQ(chart.policy.selectedComponentId(), QStringLiteral("a"));
  // The right handle of the selected shape, then the other shape.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(200, 130));
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(410, 130));
  const auto &links = chart.context.canvasModel().links();
  ASSERT_EQ(links.size(), 2);
  bool connected = false;
  for (const auto &l : links)
    connected |= l->sourceComponentId == QStringLiteral("a") && l->targetComponentId == QStringLiteral("b");
  EXPECT_TRUE(connected);
  // A click that selects b and a quick drag of its corner.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(450, 150));
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart.policy.selectedComponentId() == QStringLiteral("b"); }, 30000));
  drag(canvas, {498, 158}, {518, 198}, true);
  EXPECT_EQ(chart.shape(QStringLiteral("b")).size, QSizeF(120, 100));
}

}  // namespace

// A second drag pressed where the first one was released, with no pointer
// motion between them, moves the shape again.
TEST(QuickGestures, ASecondDragFromWhereTheFirstEndedMovesAgain) {
  for (const bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick" : "slow");
    Chart chart;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart.host));
    chart.canvas().flush();
    drag(chart.canvas(), {130, 130}, {180, 190}, quick);
    ASSERT_EQ(chart.shape(QStringLiteral("a")).position, QPointF(150, 160));
    drag(chart.canvas(), {180, 190}, {200, 230}, quick);
    EXPECT_EQ(chart.shape(QStringLiteral("a")).position, QPointF(170, 200));
  }
}

// The same on the mind map's central topic, in its layer view.
TEST(QuickGestures, TheCentralTopicDragsAgainFromWhereItWasLetGo) {
  for (const bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick" : "slow");
    MindPolicySet policy;
    DiagramEditorContext context(policy);
    policy.canvasWriter().state->setEditorType(QStringLiteral("MindMap"));
    MindMap view(context, policy, 900, 700);
    policy.canvasWriter().model->deserializeDiagram(diagram_texts::defaultMindData, MindComponentData::decode);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.canvas() != nullptr; }, 30000));
    DiagramEditorCanvas &canvas = *view.canvas();
    canvas.flush();
    const QString root = QStringLiteral("111111");
    auto rootAt = [&] { return context.canvasModel().getComponent(root).position; };
    auto centre = [&] {
      const ComponentData &c = context.canvasModel().getComponent(root);
      return (c.position + QPointF(c.size.width(), c.size.height()) / 2 + policy.transformPosition()).toPoint();
    };
    const QPointF start = rootAt();
    const QPoint from = centre();
    drag(canvas, from, from + QPoint(60, 40), quick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return centre() != from; }, 30000));
    const QPointF first = rootAt();
    const QPoint again = centre();
    drag(canvas, again, again + QPoint(60, 40), quick);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rootAt() != first; }, 30000)) << first.x() << "," << first.y();
    (void)start;
  }
}

// On a layer of many shapes quick drags right after a click that selected
// another shape move the shapes pressed, as on a small layer.
TEST(QuickGestures, OnALargeLayerQuickDragsAfterAClickMoveTheShapesPressed) {
  Chart chart;
  for (int i = 0; i < 20000; ++i)
    chart.add(QStringLiteral("s%1").arg(i), {(i % 100) * 160.0, 200.0 + (i / 100) * 100});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart.host));
  DiagramEditorCanvas &canvas = chart.canvas();
  // s0 at (0, 200), s1 at (160, 200), s2 at (320, 200), s100 at (0, 300).
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(50, 230));
  ASSERT_EQ(chart.policy.selectedComponentId(), QStringLiteral("s0"));
  drag(canvas, {210, 330}, {240, 370}, true);  // s101
  EXPECT_EQ(chart.shape(QStringLiteral("s101")).position, QPointF(190, 340));
  drag(canvas, {370, 230}, {400, 270}, true);  // s2
  EXPECT_EQ(chart.shape(QStringLiteral("s2")).position, QPointF(350, 240));
  EXPECT_FALSE(chart.policy.isMultipleSelectionOn);
}
