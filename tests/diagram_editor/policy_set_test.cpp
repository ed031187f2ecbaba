// Policy sets: defaults, binding to a context, and the calls the note page
// controller makes.
#include "diagram_test_util.h"

#include "canvas_fixture.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"

namespace {

// Using a set before a context is bound must raise DiagramModelError rather than touch a null
// model or state. The flow set's own operations fail the same way.
TEST(PolicySet, FacadesBeforeAContextAreAClearError) {
  PolicySet bare;
  EXPECT_FALSE(bare.isInitialized());
  EXPECT_THROW(bare.canvasReader(), DiagramModelError);
  EXPECT_THROW(bare.canvasWriter(), DiagramModelError);
  FlowPolicySet flow;
  EXPECT_THROW(flow.serialize(), DiagramModelError);
  EXPECT_THROW(flow.hideAllHighlights(), DiagramModelError);
}

// A plain PolicySet bound to a context must be usable as it is: it draws no bodies or extra
// widgets, leaves the view untransformed and accepts gestures without acting on them.
TEST(PolicySet, FrameworkDefaults) {
  PolicySet set;
  DiagramEditorContext context(set);
  auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(1, 2, 3), QSizeF(1, 1), QSizeF(100, 60),
                                           QStringLiteral("rect"));
  c->position = QPointF(10, 20);
  LinkData link("L", {{0, 0}, {1, 1}}, LinkStyle{});
  EXPECT_FALSE(set.showComponentBody(*c).has_value());
  EXPECT_TRUE(set.showWidgetsWithLinkData({}, link).isEmpty());
  const DisplayItem under = set.showCustomWidgetWithComponentDataUnder({}, *c);
  EXPECT_EQ(under.box.size(), QSizeF(0, 0));
  EXPECT_FALSE(under.paint);
  EXPECT_TRUE(set.showCustomWidgetWithComponentDataOver({}, *c).isEmpty());
  // The result is relative to the component's centre, (10 + 50, 20 + 30) = (60, 50), so the target
  // (100, 100) gives (40, 50).
  EXPECT_EQ(set.getLinkEndpointAlignment(*c, {100, 100}), QPointF(40, 50));
  EXPECT_EQ(set.transformPosition(), QPointF(0, 0));
  EXPECT_EQ(set.transformScale(), 1.0);
  EXPECT_FALSE(set.isReadyToConnect);
  // Gestures do nothing by default.
  set.onCanvasTap();
  set.onComponentTapUp("x", {}, 0);
  set.onLinkScaleEnd();
}

TEST(PolicySet, AnimationControllerIsHeldAndDisposedOnce) {
  PolicySet set;
  // Must be a no-op, since a set need not have been given a controller.
  set.disposeAnimationController();  // none held: nothing
  EXPECT_EQ(set.getAnimationController(), nullptr);
  auto controller = std::make_shared<AnimationController>();
  set.setAnimationController(controller);
  set.disposeAnimationController();
  EXPECT_TRUE(controller->isDisposed());
  // Disposing does not release the pointer: the set still returns the disposed controller, so a
  // caller cannot take a non-null result as usable.
  EXPECT_EQ(set.getAnimationController(), controller);
}

// The set follows the context bound last, while the models belong to the contexts. The first map
// therefore keeps its two components after the set has moved to an empty one.
TEST(PolicySet, ASecondContextRebindsTheSet) {
  MindPolicySet set;
  // Held by pointer so that it can be destroyed below while the second context is still in use.
  auto first = std::make_unique<DiagramEditorContext>(set);
  set.canvasWriter().model->deserializeDiagram(diagram_texts::defaultMindData, MindComponentData::decode);
  EXPECT_EQ(set.serialize(), diagram_texts::defaultMindData);
  DiagramEditorContext second(set);
  EXPECT_EQ(set.serialize(), diagram_texts::emptyDiagramData);
  EXPECT_EQ(first->canvasModel().components().size(), 2);
  first.reset();  // the old context may go; the set keeps working on the second
  EXPECT_TRUE(set.canvasReader().model->getAllComponents().isEmpty());
}

using Flow = CanvasFixture;

TEST_F(Flow, InitialiseAndSerialise) {
  EXPECT_EQ(policy.serialize(), diagram_texts::emptyDiagramData);
  // Changed first so that the reset to white by initializeDiagramEditor() can be seen.
  writer().state->setCanvasColor(0xFF123456);
  policy.initializeDiagramEditor();
  EXPECT_EQ(policy.canvasReader().state->color(), 0xFFFFFFFFu);
  EXPECT_FALSE(policy.isGridShown());
  EXPECT_FALSE(policy.selectedComponentId().has_value());
  EXPECT_EQ(policy.connectStartPoint, QStringLiteral("right"));
}

// Clearing highlights and clearing the selection are separate steps. The first also drops the
// selected link, but keeps the selected component and the multiple selection and calls for no page
// refresh.
TEST_F(Flow, HideAllHighlightsClearsHighlightsButKeepsTheSelection) {
  add("a", {0, 0});
  add("b", {300, 0});
  const QString link = connect("a", "b");
  policy.highlightComponent("a");
  policy.highlightLink(link);
  policy.setSelectedComponentId(QStringLiteral("a"));
  policy.selectedLinkId = link;
  policy.multipleSelectedComponentIds = {"a"};
  int refreshes = 0;
  policy.setRefreshCallback([&] { ++refreshes; });
  // Counts the notifications component a sends while the lambda runs; one is expected, so that its
  // highlight is redrawn without extra repaints.
  int aNotified = count(model().getComponent("a"), [&] { policy.hideAllHighlights(); });
  EXPECT_EQ(aNotified, 1);
  EXPECT_FALSE(model().getComponent("a").dynamicData().isHighlightVisible());
  EXPECT_FALSE(model().getLink(link).isHighlightVisible);
  EXPECT_FALSE(policy.selectedLinkId.has_value());
  EXPECT_EQ(policy.selectedComponentId(), QStringLiteral("a"));
  EXPECT_EQ(policy.multipleSelectedComponentIds, QStringList{"a"});
  EXPECT_EQ(refreshes, 0);
  // This call does end the selection, and it refreshes the page exactly once.
  policy.hideComponentOption();
  EXPECT_FALSE(policy.selectedComponentId().has_value());
  EXPECT_EQ(refreshes, 1);
}

// The mind map's set keeps the same split between highlights and selection, here without a refresh
// callback.
TEST(MindPolicy, HideAllHighlightsAndOption) {
  MindPolicySet set;
  DiagramEditorContext context(set);
  set.canvasWriter().model->deserializeDiagram(diagram_texts::defaultMindData, MindComponentData::decode);
  set.highlightComponent("222222");
  set.setSelectedComponentId(QStringLiteral("222222"));
  int linkNotified = 0;
  set.canvasReader().model->getLink("f8fbd4d6-60eb-4278-9d13-94bb732ece81").addListener([&] { ++linkNotified; });
  set.hideAllHighlights();
  // The link was never highlighted, yet it is notified once: the mind map's pass does not skip
  // such links.
  EXPECT_EQ(linkNotified, 1);
  EXPECT_FALSE(set.canvasReader().model->getComponent("222222").dynamicData().isHighlightVisible());
  EXPECT_EQ(set.selectedComponentId(), QStringLiteral("222222"));
  set.hideComponentOption();  // no callback set: no failure
  EXPECT_FALSE(set.selectedComponentId().has_value());
  set.initializeDiagramEditor();
  EXPECT_EQ(set.canvasReader().state->color(), 0xFFFFFFFFu);
  // Initialising resets view state such as the colour but leaves the loaded diagram as it was,
  // down to the serialised text.
  EXPECT_EQ(set.serialize(), diagram_texts::defaultMindData);
}

}  // namespace
