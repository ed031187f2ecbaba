// The flowchart's gestures on a real canvas: a mouse drag over the empty
// canvas draws the rubber band, repaints only the band's area while it moves,
// and selects what it caught.
#include "diagram_editor/widget/diagram_editor.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(FlowCanvas, TheRubberBandRepaintsItsAreaAndSelectsWhatItCaught) {
  FlowPolicySet policy;
  DiagramEditorContext context(policy);
  policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChat"));
  for (int i = 0; i < 20; ++i) {
    auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                             QSizeF(1, 1), QSizeF(40, 30), QStringLiteral("rect"));
    c->id = QStringLiteral("c%1").arg(i);
    c->position = QPointF(20 + 60 * (i % 10), 20 + 200 * (i / 10));
    context.canvasModel().addComponent(c);
  }
  DiagramEditor editor(context);
  editor.resize(700, 500);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  DiagramEditorCanvas &canvas = *editor.canvas();
  canvas.takeRepaintRegion();
  const QPoint from = canvas.mapFrom(&editor, QPoint(10, 10));
  QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
  QTest::mouseMove(&canvas, from + QPoint(4, 4));  // past the slop: the band starts here
  QTest::mouseMove(&canvas, from + QPoint(150, 100));
  canvas.takeRepaintRegion();
  QTest::mouseMove(&canvas, from + QPoint(160, 100));
  const QRect repainted = canvas.takeRepaintRegion().boundingRect();
  EXPECT_FALSE(repainted.isEmpty());
  // The band's box (about 156 x 96) with the items' paint margin, not the canvas.
  EXPECT_LE(repainted.width(), 220);
  EXPECT_LE(repainted.height(), 160);
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, from + QPoint(160, 100));
  QStringList members = policy.multipleSelectedComponentIds;
  members.sort();
  EXPECT_EQ(members, (QStringList{"c0", "c1", "c2"}));
  EXPECT_TRUE(policy.isMultipleSelectionOn);
  EXPECT_EQ(policy.canvasReader().state->startPosition(), QPointF());
}

}  // namespace
