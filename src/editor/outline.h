// The outline of the open note: its header paragraphs in document order, and
// the toggle of the bar over the text layer that shows them with the
// find-and-replace field.
#pragma once
#include <QList>
#include <QVariantMap>
#include <functional>

class EditorMachine;
class MutableDocument;

namespace outline {
// One map per header paragraph: "indent" (level 1..6), "text" (plain text),
// "id" (node id). List items and other paragraphs are left out.
QList<QVariantMap> entries(const MutableDocument &document);
// Opens the bar with the document's outline, or closes it (emptying the
// outline); either way the search request is reset. focusSearch runs 600 ms
// after opening (the page gives its search field the focus).
void _openOutlineView(EditorMachine &editor, bool open, std::function<void()> focusSearch = {});
inline int searchFocusDelay = 600;
}  // namespace outline
