// The text commands of the shortcut table: small functions of one key event
// target that change the open document through the editing operations and
// answer with a key result (handled: the page runs its change handling;
// skipRemainingHandlers: the paste follow-up, or the change handling and the
// hiding of the selection and link panels; ignored: the key goes on).
// Commands that read the caret's node as text answer ignored and change
// nothing while the caret is on an image, file or table block.
#pragma once
#include "editor/key_dispatch.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/infrastructure/attributed_spans.h"

class TextNode;

namespace document_keyboard_handler {
KeyResult handleShiftEnter(EditorKeyEventTarget &target);
KeyResult handleMove(EditorKeyEventTarget &target);
KeyResult handleCode(EditorKeyEventTarget &target);
KeyResult handleBlockquote(EditorKeyEventTarget &target);
KeyResult handleOrderList(EditorKeyEventTarget &target);
KeyResult handleUnOrderList(EditorKeyEventTarget &target);
KeyResult handleCtrlShiftZ(EditorKeyEventTarget &target);
KeyResult handleTab(EditorKeyEventTarget &target);
KeyResult handleShiftTab(EditorKeyEventTarget &target);
KeyResult handleCopy(EditorKeyEventTarget &target);
KeyResult handleCut(EditorKeyEventTarget &target);
KeyResult handlePaste(EditorKeyEventTarget &target);
KeyResult handleSelectAll(EditorKeyEventTarget &target);
KeyResult handleKeyBack(EditorKeyEventTarget &target);
KeyResult handleKeyDel(EditorKeyEventTarget &target);
KeyResult handleCtrlZ(EditorKeyEventTarget &target);
KeyResult handleCtrlT(EditorKeyEventTarget &target);
KeyResult handleCtrlW(EditorKeyEventTarget &target);
KeyResult handleCtrlE(EditorKeyEventTarget &target);
KeyResult handleCtrlB(EditorKeyEventTarget &target);
KeyResult handleCtrlU(EditorKeyEventTarget &target);
KeyResult handleCtrlI(EditorKeyEventTarget &target);
KeyResult handleCtrlO(EditorKeyEventTarget &target);
KeyResult handleCtrlD(EditorKeyEventTarget &target);
KeyResult handleCtrlR(EditorKeyEventTarget &target);
KeyResult handleCtrlH(EditorKeyEventTarget &target);
// Ctrl + 1 … Ctrl + 6: the caret's node becomes a heading of that level.
KeyResult handleCtrlHeader(EditorKeyEventTarget &target, int level);

// The caret's text node (the selection's base); null without a selection or
// on a block.
std::shared_ptr<TextNode> caretTextNode(const EditContext &editContext);

// Replaces the caret's text node by a new heading paragraph of that level
// holding its plain text, the caret at its end; nothing on a block.
void convertToHeading(EditorKeyEventTarget &target, int level);
// Removes every attribution (styles and links) from an expanded selection.
void removeAttr(EditorKeyEventTarget &target);
// Turns the caret's node into a list item of `type` holding its text from
// `start` on with the styles found there, the caret at the item's start.
// A code run becomes three items (opening, the text, closing) with the caret
// at the end of the text. Nothing happens on a
// block or for a selection over two nodes; a failure changes nothing more.
// Answers whether the node was converted.
bool convertListItem(EditorKeyEventTarget &target, ListItemType type, int index = 0, bool isCheck = false,
                      int start = 0);
// The whole spans of the node's attributions found at any offset from `start`
// on, each cut so that it begins at `start` at the earliest.
QList<AttributionSpan> getAllAttribute(const TextNode &node, int start);
// Puts the spans back onto the node's text shifted left by `start`, then a
// collapsed caret at its offset 0.
void revertAllAttribute(EditContext &editContext, const QString &nodeId, const QList<AttributionSpan> &spans,
                         int start);
}  // namespace document_keyboard_handler
