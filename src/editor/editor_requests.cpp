// What key handlers and views ask of the note page (the keyboard for the
// title or the caret, told by focusAsked), the caret to put back, the focus
// the page reports, the outline column and the lock. Those that say so
// notify (requestsChanged).
#include "editor/editor_machine.h"

#include <utility>

namespace {
template <typename T> bool assign(T &field, const T &value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

void EditorMachine::askFocus(FocusAsk ask) { emit focusAsked(ask); }

void EditorMachine::rememberCaret(const std::optional<DocumentSelection> &selection, std::optional<int> index) {
  s_.requests.lastSelection = selection;
  if (index) s_.requests.lastSelectionIndex = index;
}

void EditorMachine::forgetCaret() {
  s_.requests.lastSelection.reset();
  s_.requests.lastSelectionIndex.reset();
}

std::optional<DocumentSelection> EditorMachine::takeHistoryCaret() {
  return std::exchange(s_.requests.historySelection, std::nullopt);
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

void EditorMachine::reportTableFocus(bool focused) { s_.requests.isTableInputFocus = focused; }

void EditorMachine::reportTextFocus(bool focused) {
  s_.requests.isEditorFocused = focused;
  notify(EditorChange::requests);
}

void EditorMachine::showFlowMenu(bool shown) { s_.layers.isFlowMenuVisible = shown; }

void EditorMachine::switchSecreting() {
  if (!s_.requests.isSecreting) return;
  s_.requests.isSecreting = false;
  notify(EditorChange::requests);
}

