// The controller's diagram layers: a policy set and context per layer and
// note, and what the controller does with them (grid, highlights, undo,
// what is stored).
#include "editor_fixture.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <cmath>
#include <limits>

namespace {

// Builds a layer text with one component, "a". Both values go into the JSON unescaped, so a quote
// or backslash in them would break it. The two-argument arg() fills %1 and %2 in one pass, so a
// "%1" inside the text stays as it is.
QByteArray layerWith(const QString &type, const QString &text) {
  return QStringLiteral(
             R"({"components":[{"id":"a","position":[1.0,2.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"type":"%1",)"
             R"("z_order":1,"parent_id":null,"children_ids":[],"connections":[],"dynamic_data":{"color":"4294967295",)"
             R"("borderColor":"4278190080","textColor":"4278190080","text":"%2"}}],"links":[]})")
      .arg(type, text)
      .toUtf8();
}

TEST_F(EditorTest, EachNoteGetsDiagramLayersOfItsOwn) {
  QObject pageNode;
  auto note = makeNote(QStringLiteral("g1"), {.flowChartContent = layerWith("rect", ""), .isShowBg = true});
  em->reInit(note);
  // Set after the note is loaded, so the page's node has to reach policy sets that already exist.
  em->setFocusNodes(nullptr, &pageNode);
  FlowPolicySet *flow = em->flowPolicySet();
  MindPolicySet *mind = em->mindPolicySet();
  ASSERT_TRUE(flow && mind);
  // Addresses are compared, not values: the policy set's reader and the layer's context must reach
  // the same component object, as an equal copy would miss later edits.
  EXPECT_EQ(&flow->canvasReader().model->getComponent("a"), &em->diagramContext(EditorLayer::flow)->canvasModel().getComponent("a"));
  // The note's isShowBg brings the grid to the flow layer only; the mind layer of the same note
  // stays without one.
  EXPECT_TRUE(flow->isGridShown());
  EXPECT_FALSE(mind->isGridShown());
  EXPECT_EQ(flow->canvasFocusNode(), &pageNode);
  EXPECT_EQ(mind->canvasFocusNode(), &pageNode);
  // The refresh callback tells the views of the layers; the pinch callback zooms the page.
  QSignalSpy layerChanged(em.get(), &EditorMachine::layerChanged);
  flow->refreshCallback()();
  EXPECT_EQ(layerChanged.count(), 1);
  const QTransform before = em->geometry().matrix;
  mind->scaleAndPositionCallback()(2.0, QPointF());
  // Exact comparison holds here, since doubling a double loses no bits.
  EXPECT_EQ(em->geometry().matrix.m11(), before.m11() * 2);

  // A selection left on the first note must not reach the second. The policy set is asked for
  // again after reInit instead of using the earlier pointer.
  flow->setSelectedComponentId(QStringLiteral("a"));
  em->reInit(makeNote(QStringLiteral("g2")));
  ASSERT_TRUE(em->flowPolicySet());
  EXPECT_FALSE(em->flowPolicySet()->selectedComponentId());
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), 0);
  em->cleanData();
  EXPECT_FALSE(em->flowPolicySet() || em->diagramContext(EditorLayer::flow) || em->mindPolicySet() || em->diagramContext(EditorLayer::mind));
}

TEST_F(EditorTest, LeavingADiagramLayerHidesItsHighlightsAndChangesNothing) {
  auto note = makeNote(QStringLiteral("h1"), {.mode = QStringLiteral("FLOW"), .flowChartContent = layerWith("rect", "")});
  em->reInit(note);
  // Shown as a tap leaves it (the tap's own notification aside).
  StyleRecord &record = em->diagramContext(EditorLayer::flow)->canvasModel().getComponent("a").dynamicData();
  // Set on the style record itself, so the switch below is what must turn it off. Hiding it must
  // not count as an edit, and the stored text stays the same byte for byte.
  record.showHighlight();
  em->switchMode(EditorLayer::text, {.entity = note});
  EXPECT_FALSE(record.isHighlightVisible());
  EXPECT_FALSE(em->isDiagramEdited(EditorLayer::flow));
  EXPECT_EQ(stored("h1")["flowChartContent"], layerWith("rect", "").toStdString());
}

TEST_F(EditorTest, DiagramUndoReloadsTheSameModel) {
  auto note = makeNote(QStringLiteral("u1"));
  em->reInit(note);
  DiagramEditorContext *context = em->diagramContext(EditorLayer::flow);
  // The oval becomes the second entry after the note's empty layer. Undo therefore gives 0
  // components and the later redo brings "a" back as an oval, both within the same context object.
  em->diagramHistoryAdd(EditorLayer::flow, layerWith("oval", ""));
  em->historyRedo(EditorLayer::flow);  // at the last entry: nothing
  em->flowPolicySet()->setSelectedComponentId(QStringLiteral("a"));
  em->flowPolicySet()->multipleSelectedComponentIds = {QStringLiteral("a")};
  em->historyUndo(EditorLayer::flow);
  EXPECT_EQ(em->diagramContext(EditorLayer::flow), context);
  EXPECT_EQ(componentCount(context), 0);
  EXPECT_FALSE(em->flowPolicySet()->selectedComponentId());
  // The selection lists stay.
  EXPECT_EQ(em->flowPolicySet()->multipleSelectedComponentIds, QStringList{"a"});
  em->historyRedo(EditorLayer::flow);
  EXPECT_EQ(em->diagramContext(EditorLayer::flow), context);
  EXPECT_EQ(context->canvasModel().getComponent("a").type, QStringLiteral("oval"));
  EXPECT_EQ(editorType(context), "FlowChart");
}

TEST_F(EditorTest, ALineDroppingItsLabelOnTheCanvasChangesTheLayer) {
  auto note = makeNote(QStringLiteral("l1"), {.flowChartContent = layerWith("horizontal", "横线")});
  em->reInit(note);
  EXPECT_FALSE(em->isDiagramEdited(EditorLayer::flow));
  ComponentData &line = em->diagramContext(EditorLayer::flow)->canvasModel().getComponent("a");
  // Asking for the body is what drops the label, so the call matters for its effect: the layer is
  // unedited before it and edited after it.
  ASSERT_TRUE(em->flowPolicySet()->showComponentBody(line));
  EXPECT_TRUE(em->isDiagramEdited(EditorLayer::flow));
  EXPECT_TRUE(em->saveDiagram(EditorLayer::flow, note));
  const QByteArray written = QByteArray::fromStdString(stored("l1")["flowChartContent"].get<std::string>());
  // The stored text must equal what the model gives now, label gone, not the text the note was
  // loaded with.
  EXPECT_EQ(written, em->diagramData(EditorLayer::flow));
  EXPECT_TRUE(written.contains(R"("type":"horizontal")"));
  EXPECT_FALSE(written.contains("横线"));
}

// A layer whose model holds a value the layer text cannot carry: nothing is
// stored and the layer stays as it is, with its view and its stored text.
TEST_F(EditorTest, ALayerThatCannotBeWrittenIsKept) {
  const QByteArray text = layerWith("rect", "x");
  auto note = makeNote(QStringLiteral("w1"), {.flowChartContent = text});
  em->reInit(note);
  DiagramEditorContext *context = em->diagramContext(EditorLayer::flow);
  ComponentData &box = context->canvasModel().getComponent("a");
  // JSON has no number for NaN, so this one coordinate makes the whole layer unwritable. The field
  // is written directly, so the listeners are told by a separate call.
  box.position = QPointF(std::numeric_limits<double>::quiet_NaN(), 2);
  box.notifyListeners();
  EXPECT_FALSE(em->diagramData(EditorLayer::flow));
  EXPECT_FALSE(em->saveDiagram(EditorLayer::flow, note));
  EXPECT_EQ(em->diagramContext(EditorLayer::flow), context);
  // The same address shows that the failed save did not reload or rebuild the model. The next
  // check uses isnan because NaN is unequal even to itself.
  EXPECT_EQ(&context->canvasModel().getComponent("a"), &box);
  EXPECT_TRUE(std::isnan(box.position.x()));
  EXPECT_EQ(note->flowChartContent, text);
  EXPECT_EQ(stored("w1")["flowChartContent"], text.toStdString());
}

}  // namespace
