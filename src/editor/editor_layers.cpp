// The layer switch, the diagram layers' stored texts, the layer tips and the
// drawing pickers.
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "drawing_board/draw_config.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "utils/ecma_regex.h"

#include <QRegularExpression>

namespace {
const QString kText = QStringLiteral("TEXT");
const QString kPaint = QStringLiteral("PAINT");
const QString kMind = QStringLiteral("MIND");
const QString kFlow = QStringLiteral("FLOW");

QString tip(const char *a, const char *b, const char *c) {
  return QString::fromUtf8(a) + QStringLiteral("\n\n") + QString::fromUtf8(b) + QStringLiteral("\n\n") +
         QString::fromUtf8(c);
}
}  // namespace

void EditorMachine::switchMode(const QString &layer, const SwitchModeArgs &args) {
  if (layer == kText) {
    initSelectionNeed = true;
    if (isCurEntityEmpty) isShowTip = true;
  }
  if (layer == mode) return;
  if (mode == kPaint && !args.isInit) emit aboutToLeavePaint();
  if (mode == kFlow) {
    if (args.entity) saveFlowData(args.entity);
    if (flowContext) flowContext->hideAllHighlights();
  }
  if (mode == kMind) {
    if (args.entity) saveMindData(args.entity);
    if (mindContext) mindContext->hideAllHighlights();
  }
  mode = layer;
  const auto setDrawing = [this](bool active) {
    if (drawConfig) drawConfig->set({.active = active});
  };
  if (mode == kPaint) {
    isFlowMenuVisible = false;
    setDrawing(true);
    if (mindContext) mindContext->setIsShowBg(false);
    isShowTip = !needExport;
  } else if (mode == kMind) {
    isFlowMenuVisible = false;
    if (mindContext) mindContext->setIsShowBg(isShowBg);
    setDrawing(false);
    isShowTip = isMindDataDefault(entity ? entity->mindMapContent : QString());
  } else if (mode == kFlow) {
    isFlowMenuVisible = true;
    if (mindContext) mindContext->setIsShowBg(false);
    setDrawing(false);
    isShowTip = isFlowDataDefault(entity ? entity->flowChartContent : QString());
  } else {
    isFlowMenuVisible = false;
    if (mindContext) mindContext->setIsShowBg(false);
    setDrawing(false);
  }
  controlBg();
  if (args.isInit) return;
  refresh({.isSwitchMode = true});
  const EntityPtr &note = args.entity ? args.entity : entity;
  if (!note) return;
  note->update({.mode = mode});
  saveEntity(note);
}

void EditorMachine::controlBg() {
  const bool mindGrid = isShowBg && mode == kMind;
  const bool flowGrid = isShowBg && mode != kMind;
  if (mindContext) mindContext->setIsShowBg(mindGrid);
  if (flowContext) flowContext->setIsShowBg(flowGrid);
}

void EditorMachine::switchBg() {
  isShowBg = !isShowBg;
  controlBg();
  notify();
}

std::optional<QString> EditorMachine::layerData(DiagramLayer::Kind kind) {
  const auto &layer = kind == DiagramLayer::Kind::flow ? flowContext : mindContext;
  if (!layer) return QString();
  try {
    return layer->serialize();
  } catch (const std::exception &e) {
    // Nothing is saved: the model and the stored text stay as they are.
    qCWarning(lcEditor) << "layer" << (kind == DiagramLayer::Kind::flow ? "FLOW" : "MIND")
                        << "cannot be written:" << e.what();
    return std::nullopt;
  }
}

std::optional<QString> EditorMachine::getFlowChartData() {
  std::optional<QString> data = layerData(DiagramLayer::Kind::flow);
  if (data && *data == emptyDiagramData) return QString();
  return data;
}

std::optional<QString> EditorMachine::getMindData() {
  std::optional<QString> data = layerData(DiagramLayer::Kind::mind);
  if (data && *data == defaultMindData) return QString();
  return data;
}

bool EditorMachine::isDiagramEdited(DiagramLayer::Kind kind) const {
  const bool flow = kind == DiagramLayer::Kind::flow;
  const auto &layer = flow ? flowContext : mindContext;
  return layer && layer->revision() != (flow ? flowLoadedAt_ : mindLoadedAt_);
}

bool EditorMachine::isPaintEdited() const { return drawingController && drawingController->editCount() > 0; }

bool EditorMachine::mayStoreFlow(const QString &json) {
  if (!flowSubstitute_) return true;
  if (json == *flowSubstitute_) return false;
  flowSubstitute_.reset();
  return true;
}

bool EditorMachine::mayStoreMind(const QString &json) {
  if (!mindSubstitute_) return true;
  if (json == *mindSubstitute_) return false;
  mindSubstitute_.reset();
  return true;
}

QStringList EditorMachine::damagedLayers() const {
  QStringList out;
  if (entity && entity->paintDamaged) out << kPaint;
  if (flowSubstitute_) out << kFlow;
  if (mindSubstitute_) out << kMind;
  return out;
}

bool EditorMachine::saveFlowData(const EntityPtr &note) {
  if (!note || !isDiagramEdited(DiagramLayer::Kind::flow)) return false;
  const std::optional<QString> raw = layerData(DiagramLayer::Kind::flow);
  if (!raw || !mayStoreFlow(*raw)) return false;
  note->update({.flowChartContent = *raw == emptyDiagramData ? QString() : *raw});
  return saveEntity(note);
}

bool EditorMachine::saveMindData(const EntityPtr &note) {
  if (!note || !isDiagramEdited(DiagramLayer::Kind::mind)) return false;
  const std::optional<QString> raw = layerData(DiagramLayer::Kind::mind);
  if (!raw || !mayStoreMind(*raw)) return false;
  note->update({.mindMapContent = *raw == defaultMindData ? QString() : *raw});
  return saveEntity(note);
}

bool EditorMachine::isFlowDataDefault(const QString &text) {
  return text.isEmpty() || text == diagram_texts::emptyDiagramData;
}

bool EditorMachine::isMindDataDefault(const QString &text) {
  if (text.isEmpty()) return true;
  // ECMAScript /\"text\"\:\"\S+?\"/g
  static const QRegularExpression topic(QStringLiteral("\"text\":\"" ECMA_NS "+?\""));
  static const QString centre = QStringLiteral("\"text\":\"中心主题\"");
  static const QString branch = QStringLiteral("\"text\":\"分支主题\"");
  QStringList found;
  for (auto it = topic.globalMatch(text); it.hasNext();) found << it.next().captured(0);
  if (found.size() != 2) return false;
  for (const QString &m : found)
    if (m != centre && m != branch) return false;
  return true;
}

QString EditorMachine::getPlaceholderText() {
  placeholderText.clear();
  if (needExport || !isShowTip) return QString();
  if (mode == kText && isCurEntityEmpty) {
    placeholderText = QStringLiteral("Ctrl");
    return placeholderText;
  }
  if (mode == kPaint && (!entity || entity->paint.isEmpty())) {
    placeholderText = tip("画布滑动到边缘，2s后自动扩展", "建议使用钢笔进行书写， 使用画笔进行涂鸦、绘画（左起第二个）",
                          "长按 E 键使用橡皮");
  } else if (mode == kMind) {
    placeholderText = tip("Tab:新建子主题  Enter:新建同级主题  Delete:删除 ",
                          "拖动中心主题整体移动，拖动分支主题改变归属或排序 ",
                          "您可以切换到流程图模式添加自由主题、文字、注释等");
  } else if (mode == kFlow) {
    placeholderText = tip("鼠标左键框选 Ctrl+D:复制选中组件 Delete:删除",
                          "如需向上/左侧扩展画布，可以Ctrl+A全选后拖动组件向下/右移动 ",
                          "您可以切换到手写模式自由添加手写、批注等");
  } else {
    return QString();
  }
  initTipTimer();
  return placeholderText;
}

void EditorMachine::initTipTimer() {
  startSharedTimer(delays().tip, [this] {
    if (mode == kText) return;
    if (placeholderText.isEmpty()) return;
    placeholderText.clear();
    isShowTip = false;
    notify();
  });
}

void EditorMachine::setIsShowTip() {
  if (!isShowTip) return;
  isShowTip = false;
  notify();
}

void EditorMachine::pickPen() {
  isPickPen = !isPickPen;
  isPickWeight = false;
  notify();
}

void EditorMachine::pickWeight() {
  isPickWeight = !isPickWeight;
  isPickPen = false;
  notify();
}

void EditorMachine::paintInit() {
  if (!isPickPen && !isPickWeight) return;
  isPickPen = false;
  isPickWeight = false;
  QTimer::singleShot(delays().pickers, this, [this] { notify(); });
}

void EditorMachine::setNeedReset(const std::optional<QString> &layer) { needReset = layer; }
