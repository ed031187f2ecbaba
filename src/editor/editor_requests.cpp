// Requests that toolbars and key handlers leave for the note page, and the
// state of the panels over the text layer. Setters store only a different
// value; those that say so notify.
#include "editor/editor_machine.h"

namespace {
template <typename T> bool assign(T &field, const T &value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

void EditorMachine::setTitleFocusNeeded(bool flag) { assign(titleFocusNeeded, flag); }
void EditorMachine::setInitSelectionNeed(bool flag) { assign(initSelectionNeed, flag); }

void EditorMachine::setLastSelection(const std::optional<DocumentSelection> &selection, std::optional<int> index) {
  lastSelection = selection;
  if (index) lastSelectionIndex = index;
}

void EditorMachine::removeLastSelection() {
  lastSelection.reset();
  lastSelectionIndex.reset();
}

void EditorMachine::removeHistorySelection() { historySelection.reset(); }

void EditorMachine::setIsNeedSearchBarShow(bool flag) {
  if (assign(isNeedSearchBarShow, flag)) notify();
}

void EditorMachine::setIsSearchBarShow(bool flag, const std::optional<QList<QVariantMap>> &outlineView) {
  if (outlineView) outlineList = *outlineView;
  if (!flag) outlineList.clear();
  isSearchBarShow = flag;
  notify();
}

void EditorMachine::setIsCurEntityEmpty(bool flag) {
  if (!assign(isCurEntityEmpty, flag)) return;
  // Each change has its own timer; none cancels another.
  QTimer::singleShot(delays().emptyChange, this, [this] { refresh({.isEmptyChange = true}); });
}

void EditorMachine::setHandleToolType(const QString &type) {
  handleToolType = type;
  notify();
}

void EditorMachine::setTableInputFocus(bool flag) { assign(isTableInputFocus, flag); }

void EditorMachine::setIsEditorFocused(bool flag) {
  isEditorFocused = flag;
  notify();
}

void EditorMachine::setNeedRecord(bool flag) { assign(needRecord, flag); }
void EditorMachine::setNeedOpenAi(bool flag) { assign(needOpenAi, flag); }
void EditorMachine::setNeedShowInfo(bool flag) { assign(needShowInfo, flag); }
void EditorMachine::setNeedExport(bool flag) { assign(needExport, flag); }
void EditorMachine::setNeedExportType(const QString &type) { assign(needExportType, type); }
void EditorMachine::setNeedExportFile(bool flag) { assign(needExportFile, flag); }
void EditorMachine::setCtrlPress(bool flag) { assign(isCtrlPress, flag); }
void EditorMachine::setShiftPress(bool flag) { assign(isShiftPress, flag); }
void EditorMachine::setFlowMenuVisible(bool flag) { assign(isFlowMenuVisible, flag); }

void EditorMachine::show(const QRectF &rect) {
  isShowToolPanel = true;
  toolPanelRect = rect;
  toolPanelType = QStringLiteral("image");
  notify();
}

void EditorMachine::hide() {
  isShowToolPanel = false;
  toolPanelRect.reset();
  notify();
}

void EditorMachine::switchItem(int delta) {
  if (toolList.isEmpty()) return;
  int current = 0;
  for (int i = 0; i < toolList.size(); ++i)
    if (toolList[i].type == toolPanelType) current = i;
  const int next = std::clamp(current + delta, 0, int(toolList.size()) - 1);
  toolPanelType = toolList[next].type;
  notify();
}

QString EditorMachine::getCurrentKey(const QString &type) const {
  for (const tools::ToolEntry &e : toolList)
    if (e.type == type) return e.key;
  return QString();
}

void EditorMachine::showSelect(const QRectF &rect) {
  isShowSelect = true;
  selectRect = rect;
  notify();
}

void EditorMachine::hideSelect() {
  isShowSelect = false;
  selectRect.reset();
  notify();
}

void EditorMachine::showEmoji(const QRectF &rect) {
  isShowEmoji = true;
  emojiRect = rect;
  notify();
}

void EditorMachine::hideEmoji() {
  isShowEmoji = false;
  emojiRect.reset();
  notify();
}

void EditorMachine::showLink(const QRectF &rect, const QString &text, std::optional<int> start,
                             std::optional<int> end) {
  isShowLink = true;
  linkRect = rect;
  linkText = text;
  // Offsets of an earlier link never stay behind for this one.
  linkStart = start;
  linkEnd = start ? end : std::nullopt;
  notify();
}

void EditorMachine::hideLink() {
  isShowLink = false;
  linkRect.reset();
  linkText.clear();
  linkStart.reset();
  linkEnd.reset();
  notify();
}

void EditorMachine::switchSecreting() {
  if (!isSecreting) return;
  isSecreting = false;
  notify();
}
