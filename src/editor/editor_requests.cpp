// Requests that key handlers and the controller leave for the note page's
// next build (title focus, caret), the outline column and the lock. Setters
// store only a different value; those that say so notify (requestsChanged).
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

void EditorMachine::setTableInputFocus(bool flag) { assign(s_.requests.isTableInputFocus, flag); }

void EditorMachine::setIsEditorFocused(bool flag) {
  s_.requests.isEditorFocused = flag;
  notify(EditorChange::requests);
}

void EditorMachine::setFlowMenuVisible(bool flag) { assign(s_.layers.isFlowMenuVisible, flag); }

void EditorMachine::switchSecreting() {
  if (!s_.requests.isSecreting) return;
  s_.requests.isSecreting = false;
  notify(EditorChange::requests);
}

