// The outline of the open note: its header paragraphs in document order, the
// toggle of the bar over the text layer that shows them with the
// find-and-replace field, and a tap on one of them. The list is taken when the
// bar opens and kept while it stays open, so a tap looks its heading up again.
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
// outline). focusSearch runs 600 ms after opening (the page gives its
// search field the focus).
void openOutlineView(EditorMachine &editor, bool open, std::function<void()> focusSearch = {});
inline int searchFocusDelay = 600;
// How far above a tapped heading the page scrolls to.
inline constexpr double kScrollAbove = 300;
// A tap on the heading `id`: a collapsed caret at its start, and the page
// scrolled to 300 above the heading's top (0 when that is above the top). A
// heading that is no longer a text node of the document (deleted since the
// list was taken) is neither selected nor scrolled to: false.
bool selectTitle(EditorMachine &editor, const QString &id);
}  // namespace outline
