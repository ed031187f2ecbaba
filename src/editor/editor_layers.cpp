// The layer switch, the diagram layers' stored texts, the layer tips and the
// drawing pickers.
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "drawing_board/draw_config.h"
#include "drawing_board/drawing_controller.h"
#include "editor/diagram_layers.h"
#include "editor/editor_log.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "editor/editor_machine.h"

#include <cmath>

namespace {
constexpr EditorLayer kText = EditorLayer::text;
constexpr EditorLayer kPaint = EditorLayer::paint;
constexpr EditorLayer kMind = EditorLayer::mind;
constexpr EditorLayer kFlow = EditorLayer::flow;

QString tip(const char *a, const char *b, const char *c) {
  return QString::fromUtf8(a) + QStringLiteral("\n\n") + QString::fromUtf8(b) + QStringLiteral("\n\n") +
         QString::fromUtf8(c);
}
}  // namespace

QString layerName(EditorLayer layer) {
  switch (layer) {
  case EditorLayer::paint: return QStringLiteral("PAINT");
  case EditorLayer::flow: return QStringLiteral("FLOW");
  case EditorLayer::mind: return QStringLiteral("MIND");
  case EditorLayer::text: break;
  }
  // The text case leaves the switch and lands here, so a value outside the enum also reads as
  // TEXT.
  return QStringLiteral("TEXT");
}

EditorLayer layerFromName(const QString &name) {
  // Comparing with layerName keeps both directions in step. The match is exact, so "paint" in
  // lower case opens the text layer.
  for (EditorLayer layer : {EditorLayer::paint, EditorLayer::flow, EditorLayer::mind})
    if (name == layerName(layer)) return layer;
  return EditorLayer::text;
}

// Changes the layer in a fixed order: announce the old one, clear its highlights, set the mode,
// then tips, drawing state and grids, and last the signal and the save. An opening note (isInit)
// stops before the signal and the save.
void EditorMachine::switchMode(EditorLayer layer, const SwitchModeArgs &args) {
  if (layer == kText) {
    // A note being loaded starts with its opening focus.
    if (!args.isInit) emit focusAsked(FocusAsk::caret);
    if (s_.requests.isCurEntityEmpty) s_.layers.isShowTip = true;
  }
  // Stands after the text block, so asking for the text layer while it is already on top still
  // moves the focus to the caret.
  if (layer == s_.layers.mode) return;
  // Emitted while mode still names the old layer, so a directly connected slot can still read what
  // is being left.
  if (!args.isInit) emit layerLeaving(s_.layers.mode);
  if (isDiagramLayer(s_.layers.mode)) {
    if (const auto &objects = diagramLayer(s_.layers.mode)) {
      // The guard lives to the end of this block and so covers the removal of the highlights on
      // the layer being left.
      DiagramChangeWatch::Quiet quiet(objects->watch());
      objects->policySet().hideAllHighlights();
    }
  }
  s_.layers.mode = layer;
  const auto setDrawing = [this](bool active) {
    if (s_.note.drawConfig) s_.note.drawConfig->set({.active = active});
  };
  // The grids follow in controlBg.
  if (s_.layers.mode == kPaint) {
    s_.layers.isFlowMenuVisible = false;
    setDrawing(true);
    s_.layers.isShowTip = !exports_->state().pictureAsked;
  } else if (s_.layers.mode == kMind) {
    s_.layers.isFlowMenuVisible = false;
    setDrawing(false);
    // The tip appears only on a layer without content of its own. During the opening of a note the
    // layer objects do not exist yet, so the stored text alone decides.
    s_.layers.isShowTip = !isDiagramPresent(kMind);
  } else if (s_.layers.mode == kFlow) {
    s_.layers.isFlowMenuVisible = true;
    setDrawing(false);
    s_.layers.isShowTip = !isDiagramPresent(kFlow);
  } else {
    s_.layers.isFlowMenuVisible = false;
    setDrawing(false);
  }
  controlBg();
  // reInit sends its own signal once the whole note is built, and the mode has just been read from
  // the note, so there is nothing to write.
  if (args.isInit) return;
  refresh({.isSwitchMode = true, .what = EditorChange::layer});
  const ConstEntityPtr &note = args.entity ? args.entity : s_.note.entity;
  if (!note) return;
  // The layer on top is how the note is shown, not what it holds: its time stays.
  saveEntity(note, {.mode = layerName(s_.layers.mode), .updateTime = note->updateTime});
}

// With the grid switched on, exactly one of the two values is true: the mind map's in mind mode,
// the flowchart's in the text, paint and flow modes. Layers that are not built yet are skipped.
void EditorMachine::controlBg() {
  const bool mindGrid = s_.layers.isShowBg && s_.layers.mode == kMind;
  const bool flowGrid = s_.layers.isShowBg && s_.layers.mode != kMind;
  if (MindPolicySet *mind = mindPolicySet()) mind->setGridShown(mindGrid);
  if (FlowPolicySet *flow = flowPolicySet()) flow->setGridShown(flowGrid);
}

void EditorMachine::switchBg() {
  s_.layers.isShowBg = !s_.layers.isShowBg;
  controlBg();
  notify(EditorChange::layer);
}

// Two kinds of nothing: an empty array means there is no layer, nullopt means the layer could not
// be written. Callers must not store anything for nullopt.
std::optional<QByteArray> EditorMachine::layerData(EditorLayer kind) {
  const auto &layer = diagramLayer(kind);
  if (!layer) return QByteArray();
  try {
    return layer->policySet().serialize();
  } catch (const std::exception &e) {
    // Nothing is saved, and the layer is never swapped for a fresh empty one:
    // the model, its view and the stored text stay as they are.
    qCWarning(lcEditor) << "layer" << layerName(kind) << "cannot be written:" << e.what();
    return std::nullopt;
  }
}

// A layer equal to its default text is reported as empty, the same form saveDiagram stores. A
// nullopt from a failed write passes through.
std::optional<QByteArray> EditorMachine::diagramData(EditorLayer layer) {
  std::optional<QByteArray> data = layerData(layer);
  if (data && *data == defaultDiagramData(layer)) return QByteArray();
  return data;
}

const QByteArray &EditorMachine::defaultDiagramData(EditorLayer layer) const {
  return layer == kMind ? defaultMindData_ : emptyDiagramData_;
}

// Every kind other than mind yields the flow layer, so callers with an arbitrary layer check
// isDiagramLayer first. The reference is to the field itself and turns null when the note is
// dropped.
const std::shared_ptr<DiagramLayerObjects> &EditorMachine::diagramLayer(EditorLayer kind) const {
  return kind == kMind ? s_.note.mindLayer : s_.note.flowLayer;
}

bool EditorMachine::isDiagramEdited(EditorLayer kind) const {
  const auto &layer = diagramLayer(kind);
  // A layer about to be loaded again holds nothing to store.
  return layer && layer->watch().isChanged() && !reloads(kind).pending;
}

std::optional<quint64> EditorMachine::diagramRevision(EditorLayer kind) const {
  const auto &layer = diagramLayer(kind);
  if (!layer) return std::nullopt;
  return layer->watch().revision();
}

void EditorMachine::diagramStored(EditorLayer kind, std::optional<quint64> revision) {
  const auto &layer = diagramLayer(kind);
  if (!layer) return;
  // Without a revision the current one is taken, which marks everything up to this moment as
  // stored.
  layer->watch().stored(revision.value_or(layer->watch().revision()));
  // The note's text is the layer's again.
  reloads(kind).keptAt.reset();
}

// Checks the substitute, saves, and only then marks the layer as stored, so a failed save leaves
// it unstored. An empty text stands for the default diagram and is expanded for the check, because
// the substitute is kept in that full form.
bool EditorMachine::storeDiagramText(EditorLayer kind, const ConstEntityPtr &note, const QByteArray &text,
                                     std::optional<quint64> revision) {
  if (!note || !isDiagramLayer(kind) || !mayStoreDiagram(kind, text.isEmpty() ? defaultDiagramData(kind) : text))
    return false;
  const Entity::Update update =
      kind == kFlow ? Entity::Update{.flowChartContent = text} : Entity::Update{.mindMapContent = text};
  if (!saveEntity(note, update)) return false;
  // The layers belong to the open note. Text stored for another note must not mark them as stored.
  if (revision && s_.note.entity == note) diagramStored(kind, revision);
  return true;
}

bool EditorMachine::isPaintEdited() const {
  return s_.note.drawingController && s_.note.drawingController->editCount() > 0;
}

// Protects a stored text that could not be read. While the layer still equals the substitute shown
// in its place, writing is refused. The first different text clears the substitute, and from then
// on every text is accepted, even one equal to it.
bool EditorMachine::mayStoreDiagram(EditorLayer layer, const QByteArray &json) {
  std::optional<QByteArray> &substitute = layer == kMind ? mindSubstitute_ : flowSubstitute_;
  if (!substitute) return true;
  if (json == *substitute) return false;
  substitute.reset();
  return true;
}

QList<EditorLayer> EditorMachine::damagedLayers() const {
  QList<EditorLayer> out;
  if (s_.note.entity && s_.note.entity->paintDamaged) out << kPaint;
  // A substitute is present only while the layer shows it in place of an unreadable text, so it
  // also serves as the damage mark.
  if (flowSubstitute_) out << kFlow;
  if (mindSubstitute_) out << kMind;
  return out;
}

bool EditorMachine::saveDiagram(EditorLayer layer, const ConstEntityPtr &note) {
  if (!note || !isDiagramLayer(layer) || !isDiagramEdited(layer)) return false;
  // What the note file holds already is not written again.
  const auto &objects = diagramLayer(layer);
  // A stored layer is skipped only for the open note object. For a different one the text is still
  // written.
  if (objects->watch().isStored() && s_.note.entity == note) return false;
  // Read before the text is built, so the mark set after the save belongs to the state the text
  // came from.
  const quint64 revision = objects->watch().revision();
  const std::optional<QByteArray> raw = layerData(layer);
  return raw && storeDiagramText(layer, note, *raw == defaultDiagramData(layer) ? QByteArray() : *raw, revision);
}

// The note's stored text answers first: anything but the default counts as present. Otherwise the
// layer counts only with changes not yet stored and at least one component.
bool EditorMachine::isDiagramPresent(EditorLayer kind) const {
  const ConstEntityPtr &note = s_.note.entity;
  if (!diagram_layers::isDefault(kind, note ? (kind == kMind ? note->mindMapContent : note->flowChartContent) : QByteArray()))
    return true;
  const auto &layer = diagramLayer(kind);
  return layer && layer->watch().isChanged() && !layer->watch().isStored() &&
         !layer->context().canvasModel().components().empty();
}

// Works out the tip for the current layer and keeps it in placeholderText, so a call changes
// state. Nothing is shown while a picture export is asked for.
QString EditorMachine::getPlaceholderText() {
  s_.layers.placeholderText.clear();
  if (exports_->state().pictureAsked || !s_.layers.isShowTip) return QString();
  // The hint on an empty text note starts no timer and stays until something else hides it.
  if (s_.layers.mode == kText && s_.requests.isCurEntityEmpty) {
    s_.layers.placeholderText = QStringLiteral("Ctrl");
    return s_.layers.placeholderText;
  }
  if (s_.layers.mode == kPaint && (!s_.note.entity || s_.note.entity->paint.isEmpty())) {
    s_.layers.placeholderText = tip("画布滑动到边缘，2s后自动扩展", "建议使用钢笔进行书写， 使用画笔进行涂鸦、绘画（左起第二个）",
                          "长按 E 键使用橡皮");
  } else if (s_.layers.mode == kMind) {
    s_.layers.placeholderText = tip("Tab:新建子主题  Enter:新建同级主题  Delete:删除 ",
                          "拖动中心主题整体移动，拖动分支主题改变归属或排序 ",
                          "您可以切换到流程图模式添加自由主题、文字、注释等");
  } else if (s_.layers.mode == kFlow) {
    s_.layers.placeholderText = tip("鼠标左键框选 Ctrl+D:复制选中组件 Delete:删除",
                          "如需向上/左侧扩展画布，可以Ctrl+A全选后拖动组件向下/右移动 ",
                          "您可以切换到手写模式自由添加手写、批注等");
  } else {
    return QString();
  }
  // Each call that yields a layer tip restarts the countdown, so the tip disappears one full delay
  // after the last call.
  initTipTimer();
  return s_.layers.placeholderText;
}

void EditorMachine::initTipTimer() {
  startSharedTimer(delays().tip, [this] {
    // The layer may have changed since the timer was started. The hint of the text layer must not
    // be cleared by a tip timer from another layer.
    if (s_.layers.mode == kText) return;
    if (s_.layers.placeholderText.isEmpty()) return;
    s_.layers.placeholderText.clear();
    s_.layers.isShowTip = false;
    notify(EditorChange::layer);
  });
}

void EditorMachine::hideLayerTip() {
  if (!s_.layers.isShowTip) return;
  s_.layers.isShowTip = false;
  notify(EditorChange::layer);
}

// At most one picker is open: toggling this one closes the weight picker, and pickWeight does the
// reverse.
void EditorMachine::pickPen() {
  s_.layers.isPickPen = !s_.layers.isPickPen;
  s_.layers.isPickWeight = false;
  notify(EditorChange::layer);
}

void EditorMachine::pickWeight() {
  s_.layers.isPickWeight = !s_.layers.isPickWeight;
  s_.layers.isPickPen = false;
  notify(EditorChange::layer);
}

void EditorMachine::paintInit() {
  // With both pickers closed nothing is scheduled, so repeated calls cost no signals.
  if (!s_.layers.isPickPen && !s_.layers.isPickWeight) return;
  s_.layers.isPickPen = false;
  s_.layers.isPickWeight = false;
  // The fields change at once and only the signal waits. Using this as context drops the call if
  // the machine is destroyed first.
  QTimer::singleShot(delays().pickers, this, [this] { notify(EditorChange::layer); });
}

void EditorMachine::setPenWidth(double width) {
  // NaN compares unequal to everything, itself included, so without the finite check it would pass
  // as a new width.
  if (!std::isfinite(width) || width == penWidth_.value()) return;
  penWidth_.setValue(width);
  emit penWidthChanged(width);
}

