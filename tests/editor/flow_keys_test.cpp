// The flowchart's keys through the page-level listener: the commands act on
// the layer on top, the Ctrl flag follows the keys, and a selection naming
// components gone after an undo is skipped.
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "page_fixture.h"

#include <QKeyEvent>

namespace {

class FlowKeys : public PageTest {
protected:
  void SetUp() override {
    PageTest::SetUp();
    em->switchMode(EditorLayer::flow, {.entity = first});
    flow = em->flowPolicySet();
    ASSERT_TRUE(flow);
    for (const QString id : {"a", "b"}) {
      auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                               QSizeF(10, 10), QSizeF(100, 60), QStringLiteral("rect"));
      c->id = id;
      flow->canvasWriter().model->addComponent(c);
    }
  }
  void down(int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    keys->allHandleKeyWrapper(QKeyEvent(QEvent::KeyPress, key, m));
  }
  void up(int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    keys->allHandleKeyWrapper(QKeyEvent(QEvent::KeyRelease, key, m));
  }
  FlowPolicySet *flow = nullptr;
};

TEST_F(FlowKeys, CommandsActAndTheCtrlFlagFollowsTheKeys) {
  // QKeyEvent reports a modifier key's own modifier as it is after the event.
  down(Qt::Key_Control);
  EXPECT_TRUE(flow->canvasReader().state->isCtrlPress());
  down(Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(flow->isMultipleSelectionOn);
  EXPECT_EQ(flow->multipleSelectedComponentIds.size(), 2);
  up(Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(flow->canvasReader().state->isCtrlPress());
  up(Qt::Key_Control, Qt::ControlModifier);  // the modifier as it was before the release
  EXPECT_FALSE(flow->canvasReader().state->isCtrlPress());
  down(Qt::Key_Delete);
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), 0);
  EXPECT_FALSE(flow->isMultipleSelectionOn);
  EXPECT_TRUE(em->isDiagramEdited(EditorLayer::flow));
}

TEST_F(FlowKeys, ASelectionOfGoneComponentsIsSkipped) {
  flow->isMultipleSelectionOn = true;
  flow->multipleSelectedComponentIds = {"a", "b"};
  flow->setSelectedComponentId(QStringLiteral("a"));
  flow->canvasWriter().model->removeAllComponents();
  down(Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), 0);
  flow->multipleSelectedComponentIds = {"a"};
  down(Qt::Key_Backspace);
  EXPECT_FALSE(flow->isMultipleSelectionOn);
  // Escape outside multiple selection and keys of other layers leave the flowchart alone.
  em->switchMode(EditorLayer::text, {.entity = first});
  flow->isMultipleSelectionOn = true;
  down(Qt::Key_Escape);
  EXPECT_TRUE(flow->isMultipleSelectionOn);
}

}  // namespace
