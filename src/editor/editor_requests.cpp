// Requests that toolbars and key handlers leave for the note page, and the
// state of the panels over the text layer. Setters store only a different
// value; those that say so notify (requestsChanged).
#include "editor/editor_machine.h"

namespace {
template <typename T> bool assign(T &field, const T &value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

void EditorMachine::setTitleFocusNeeded(bool flag) { assign(s_.requests.titleFocusNeeded, flag); }
void EditorMachine::setInitSelectionNeed(bool flag) { assign(s_.requests.initSelectionNeed, flag); }

void EditorMachine::setLastSelection(const std::optional<DocumentSelection> &selection, std::optional<int> index) {
  s_.requests.lastSelection = selection;
  if (index) s_.requests.lastSelectionIndex = index;
}

void EditorMachine::removeLastSelection() {
  s_.requests.lastSelection.reset();
  s_.requests.lastSelectionIndex.reset();
}

void EditorMachine::removeHistorySelection() { s_.requests.historySelection.reset(); }

void EditorMachine::setIsNeedSearchBarShow(bool flag) {
  if (assign(s_.requests.isNeedSearchBarShow, flag)) notify(EditorChange::requests);
}

void EditorMachine::setIsSearchBarShow(bool flag, const std::optional<QList<QVariantMap>> &outlineView) {
  if (outlineView) s_.requests.outlineList = *outlineView;
  if (!flag) s_.requests.outlineList.clear();
  s_.requests.isSearchBarShow = flag;
  notify(EditorChange::requests);
}

void EditorMachine::setIsCurEntityEmpty(bool flag) {
  if (!assign(s_.requests.isCurEntityEmpty, flag)) return;
  // Each change has its own timer; none cancels another.
  QTimer::singleShot(delays().emptyChange, this, [this] {
    refresh({.isEmptyChange = true, .what = EditorChange::layer | EditorChange::requests});
  });
}

void EditorMachine::setHandleToolType(const QString &type) {
  s_.requests.handleToolType = type;
  notify(EditorChange::requests);
}

void EditorMachine::setTableInputFocus(bool flag) { assign(s_.requests.isTableInputFocus, flag); }

void EditorMachine::setIsEditorFocused(bool flag) {
  s_.requests.isEditorFocused = flag;
  notify(EditorChange::requests);
}

void EditorMachine::setNeedRecord(bool flag) { assign(s_.requests.needRecord, flag); }
void EditorMachine::setNeedOpenAi(bool flag) { assign(s_.requests.needOpenAi, flag); }
void EditorMachine::setNeedShowInfo(bool flag) { assign(s_.requests.needShowInfo, flag); }
void EditorMachine::setNeedExport(bool flag) { assign(s_.exported.needExport, flag); }
void EditorMachine::setNeedExportType(const QString &type) { assign(s_.exported.needExportType, type); }
void EditorMachine::setNeedExportFile(bool flag) { assign(s_.exported.needExportFile, flag); }
void EditorMachine::setCtrlPress(bool flag) { assign(s_.requests.isCtrlPress, flag); }
void EditorMachine::setShiftPress(bool flag) { assign(s_.requests.isShiftPress, flag); }
void EditorMachine::setFlowMenuVisible(bool flag) { assign(s_.layers.isFlowMenuVisible, flag); }

void EditorMachine::show(const QRectF &rect) {
  s_.requests.isShowToolPanel = true;
  s_.requests.toolPanelRect = rect;
  s_.requests.toolPanelType = QStringLiteral("image");
  notify(EditorChange::requests);
}

void EditorMachine::hide() {
  s_.requests.isShowToolPanel = false;
  s_.requests.toolPanelRect.reset();
  notify(EditorChange::requests);
}

void EditorMachine::switchItem(int delta) {
  if (s_.requests.toolList.isEmpty()) return;
  int current = 0;
  for (int i = 0; i < s_.requests.toolList.size(); ++i)
    if (s_.requests.toolList[i].type == s_.requests.toolPanelType) current = i;
  const int next = std::clamp(current + delta, 0, int(s_.requests.toolList.size()) - 1);
  s_.requests.toolPanelType = s_.requests.toolList[next].type;
  notify(EditorChange::requests);
}

QString EditorMachine::getCurrentKey(const QString &type) const {
  for (const tools::ToolEntry &e : s_.requests.toolList)
    if (e.type == type) return e.key;
  return QString();
}

void EditorMachine::showSelect(const QRectF &rect) {
  s_.requests.isShowSelect = true;
  s_.requests.selectRect = rect;
  notify(EditorChange::requests);
}

void EditorMachine::hideSelect() {
  s_.requests.isShowSelect = false;
  s_.requests.selectRect.reset();
  notify(EditorChange::requests);
}

void EditorMachine::showEmoji(const QRectF &rect) {
  s_.requests.isShowEmoji = true;
  s_.requests.emojiRect = rect;
  notify(EditorChange::requests);
}

void EditorMachine::hideEmoji() {
  s_.requests.isShowEmoji = false;
  s_.requests.emojiRect.reset();
  notify(EditorChange::requests);
}

void EditorMachine::showLink(const QRectF &rect, const QString &text, std::optional<int> start,
                             std::optional<int> end) {
  s_.requests.isShowLink = true;
  s_.requests.linkRect = rect;
  s_.requests.linkText = text;
  // Offsets of an earlier link never stay behind for this one.
  s_.requests.linkStart = start;
  s_.requests.linkEnd = start ? end : std::nullopt;
  notify(EditorChange::requests);
}

void EditorMachine::hideLink() {
  s_.requests.isShowLink = false;
  s_.requests.linkRect.reset();
  s_.requests.linkText.clear();
  s_.requests.linkStart.reset();
  s_.requests.linkEnd.reset();
  notify(EditorChange::requests);
}

void EditorMachine::switchSecreting() {
  if (!s_.requests.isSecreting) return;
  s_.requests.isSecreting = false;
  notify(EditorChange::requests);
}

void EditorMachine::setToolPanelOffset(double offset) { s_.requests.toolPanelOffset = offset; }
