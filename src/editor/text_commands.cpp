/*
 * Turns key events into edits of the open document. The handlers check the selection as far as
 * their edit needs it, call the editing operations and answer with a key result. Inline style keys
 * run through style(), list keys through listItem() into convertListItem(). A list conversion
 * swaps a node's text for a plain copy, so the attributions are read first and put back afterwards
 * by selecting each range. The selection thus serves as working state during an edit and has to be
 * set again at its end.
 */
#include "editor/text_commands.h"

#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/document_keyboard_actions.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/text_commands.h"

#include <QKeyEvent>

namespace document_keyboard_handler {
namespace {
using namespace document_keyboard_actions;

// The indent unit of Tab and Shift+Tab. Both take their offsets from its size, 4, so the caret
// moves by exactly what was inserted or removed.
const QString kFourSpaces = QStringLiteral("    ");

std::optional<DocumentSelection> selectionOf(const EditorKeyEventTarget &t) { return t.editContext.composer().selection(); }

// First removeAttr, then the style's toggle on the selection or, for a caret,
// in the typing styles; the selection ends with exactly this one style.
KeyResult style(EditorKeyEventTarget &t, ExecutionInstruction (*toggle)(EditContext &)) {
  if (!selectionOf(t)) return KeyResult::ignored;
  // Clearing comes first so that the toggle meets unstyled text and switches the style on: Ctrl+B
  // over bold italic text leaves it bold only, not plain. For a caret this call does nothing.
  removeAttr(t);
  toggle(t.editContext);
  return KeyResult::skipRemainingHandlers;
}

KeyResult listItem(EditorKeyEventTarget &t, ListItemType type) {
  // Past this check the answer is handled, whatever convertListItem returns.
  if (!selectionOf(t) || !caretTextNode(t.editContext)) return KeyResult::ignored;
  convertListItem(t, type);
  return KeyResult::handled;
}

// Moves the ends of `selection` that lie in the node by `delta`, not below 0.
DocumentSelection shifted(const DocumentSelection &selection, const QString &nodeId, int delta) {
  auto move = [&](const DocumentPosition &p) {
    // Ends in another node or on a block keep their place, so in a selection over several nodes
    // just the end inside this node moves.
    if (p.nodeId != nodeId || !p.nodePosition.isText()) return p;
    // With delta -4 an offset of 9 becomes 5, and an offset of 2, inside the removed spaces,
    // becomes 0 instead of -2.
    return DocumentPosition{nodeId, TextNodePosition(std::max(0, p.nodePosition.offset() + delta))};
  };
  return {move(selection.base), move(selection.extent)};
}

}  // namespace

std::shared_ptr<TextNode> caretTextNode(const EditContext &context) {
  const auto selection = context.composer().selection();
  if (!selection) return nullptr;
  // The base alone decides, even when the selection ends in another node. A node of another kind
  // comes out of the cast as null, which the callers read as "not on text".
  return std::dynamic_pointer_cast<TextNode>(context.editor().document().getNode(selection->base));
}

// ---- shared steps -------------------------------------------------------------

void convertToHeading(EditorKeyEventTarget &t, int level) {
  // The shared pointer keeps the old node alive while convertToHeader replaces it, so the
  // reference passed below stays valid.
  const auto node = caretTextNode(t.editContext);
  if (!node) return;
  guarded(lcEditor, "heading", [&] { convertToHeader(t.editContext, level, *node, node->text()->text()); });
}

void removeAttr(EditorKeyEventTarget &t) {
  const auto selection = selectionOf(t);
  if (selection && !selection->isCollapsed()) cmdBToClearAttributions(t.editContext);
}

QList<AttributionSpan> getAllAttribute(const TextNode &node, int start) {
  const int length = int(node.text()->text().size());
  // Empty text ends here as well; otherwise the range below would end at length - 1 = -1, before
  // its own start.
  if (start < 0 || start >= length) return {};
  QList<AttributionSpan> spans =
      node.text()->getAttributionSpansInRange([](const Attribution &) { return true; }, {start, length - 1});
  // The query gives whole spans, including any part before `start`: with start 2, a span 0..5
  // becomes 2..5.
  for (AttributionSpan &span : spans) span.start = std::max(span.start, start);
  return spans;
}

void revertAllAttribute(EditContext &context, const QString &nodeId, const QList<AttributionSpan> &spans, int start) {
  CommonEditorOperations &ops = context.operations();
  // Looked up again by id, because after a conversion the caller's node may no longer be the
  // object in the document.
  const auto node = std::dynamic_pointer_cast<TextNode>(context.editor().document().getNodeById(nodeId));
  if (!node) return;
  const int length = int(node->text()->text().size());
  for (const AttributionSpan &span : spans) {
    // For "- buy milk" with start 2, a span 6..9 gives from 4 and to 8, which is "milk" in "buy
    // milk". Span ends are inclusive and selection ends exclusive, hence the + 1.
    const int from = std::max(0, span.start - start), to = std::min(length, span.end - start + 1);
    if (from >= to) continue;
    ops.addSelection(nodeId, from, to);
    // The toggle adds the attribution because the text was just created plain; on text that
    // already carries it, the same call would take it off.
    ops.toggleAttributionsOnSelection({span.attribution});
  }
  ops.addSelection(nodeId, 0, 0);
}

bool convertListItem(EditorKeyEventTarget &t, ListItemType type, int index, bool isCheck, int start) {
  EditContext &context = t.editContext;
  const auto node = caretTextNode(context);
  if (!node) return false;
  bool converted = false;
  guarded(lcEditor, "list conversion", [&] {
    CommonEditorOperations &ops = context.operations();
    // Spans and text are read before the conversion replaces them. A negative start gives no spans
    // and the full text, a start past the end gives empty text.
    const QList<AttributionSpan> spans = getAllAttribute(*node, start);
    const QString text = node->text()->text().mid(std::max(0, start));
    // Only these single items use `index` and `isCheck`. The code run below sets its own index
    // values: -1 for the opening, 0 for the text, -2 for the closing.
    if (type != ListItemType::code) {
      converted = ops.convertToListItem(type, AttributedText::create(text), 0, index, isCheck);
      if (converted) revertAllAttribute(context, node->id(), spans, start);
      return;
    }
    // The opening fence, the text, the closing fence.
    converted = ops.convertToListItem(ListItemType::code, AttributedText::create(), -1);
    // A refused first conversion ends the run before any newline is inserted, so no stray nodes
    // appear.
    if (!converted) return;
    ops.insertBlockLevelNewline();
    // The newline has moved the caret into the node after the opening fence. Its id is taken now,
    // since the next newline moves the caret on to the closing item.
    const QString middle = context.composer().selection()->base.nodeId;
    ops.convertToListItem(ListItemType::code, AttributedText::create(text), 0);
    ops.insertBlockLevelNewline();
    ops.convertToListItem(ListItemType::code, AttributedText::create(), -2);
    // Waits until the closing item exists: this call puts the caret at offset 0 of the middle
    // item, and a newline from there would come before the text instead of after it.
    revertAllAttribute(context, middle, spans, start);
    // The caret goes to the end of the text at once: keys typed right after
    // the fence follow it there, in order.
    ops.addSelection(middle, int(text.size()), int(text.size()));
  });
  return converted;
}

// ---- commands -------------------------------------------------------------------

KeyResult handleShiftEnter(EditorKeyEventTarget &t) {
  t.editContext.operations().insertPlainText(QStringLiteral("\n"));
  return KeyResult::skipRemainingHandlers;
}

KeyResult handleMove(EditorKeyEventTarget &t) {
  moveUpDownLeftAndRightWithArrowKeys(t.editContext, t.keyEvent);
  return KeyResult::handled;
}

KeyResult handleCode(EditorKeyEventTarget &t) {
  const auto selection = selectionOf(t);
  // An expanded selection gets the inline code style; a caret turns its whole node into a code
  // run.
  if (selection && !selection->isCollapsed()) return style(t, &cmdBToToggleCode);
  return listItem(t, ListItemType::code);
}

// These four convert with the defaults of convertListItem: the node's whole text is kept, and a
// checkbox starts unticked.
KeyResult handleBlockquote(EditorKeyEventTarget &t) { return listItem(t, ListItemType::blockquote); }
KeyResult handleOrderList(EditorKeyEventTarget &t) { return listItem(t, ListItemType::ordered); }
KeyResult handleUnOrderList(EditorKeyEventTarget &t) { return listItem(t, ListItemType::unordered); }
KeyResult handleCtrlT(EditorKeyEventTarget &t) { return listItem(t, ListItemType::checkbox); }

KeyResult handleCtrlZ(EditorKeyEventTarget &t) {
  t.editorMachine.historyUndo(EditorLayer::text);
  return KeyResult::skipRemainingHandlers;
}

KeyResult handleCtrlShiftZ(EditorKeyEventTarget &t) {
  t.editorMachine.historyRedo(EditorLayer::text);
  return KeyResult::skipRemainingHandlers;
}

KeyResult handleTab(EditorKeyEventTarget &t) {
  if (t.keyEvent.modifiers() & Qt::ControlModifier) return KeyResult::ignored;
  const auto selection = selectionOf(t);
  const auto node = caretTextNode(t.editContext);
  if (!selection || !node) return KeyResult::ignored;
  CommonEditorOperations &ops = t.editContext.operations();
  if (std::dynamic_pointer_cast<ListItemNode>(node)) {
    ops.indentListItem();
    return KeyResult::handled;
  }
  DocumentComposer &composer = t.editContext.composer();
  // The spaces go to offset 0 of the node wherever the caret stands, and they take the current
  // typing styles.
  t.editContext.editor().executeCommand(
      InsertTextCommand({node->id(), TextNodePosition(0)}, kFourSpaces, composer.composerPreferences().styles()));
  // Computed from the selection saved before the insertion: a caret at offset 3 ends at 7, still
  // before the same character.
  composer.setSelection(shifted(*selection, node->id(), int(kFourSpaces.size())));
  return KeyResult::handled;
}

KeyResult handleShiftTab(EditorKeyEventTarget &t) {
  const auto selection = selectionOf(t);
  const auto node = caretTextNode(t.editContext);
  if (!selection || !node) return KeyResult::ignored;
  CommonEditorOperations &ops = t.editContext.operations();
  if (std::dynamic_pointer_cast<ListItemNode>(node)) {
    ops.unindentListItem();
  } else if (node->text()->text().startsWith(kFourSpaces)) {
    // The removal works by selecting the four spaces, which overwrites the user's selection; the
    // saved copy is shifted and set again below.
    ops.addSelection(node->id(), 0, int(kFourSpaces.size()));
    ops.deleteSelection();
    t.editContext.composer().setSelection(shifted(*selection, node->id(), -int(kFourSpaces.size())));
  }
  // The key is used up even when the text starts with fewer than four spaces and nothing changed.
  return KeyResult::skipRemainingHandlers;
}

KeyResult handleCopy(EditorKeyEventTarget &t) {
  copyWhenCmdCIsPressed(t.editContext);
  return KeyResult::skipRemainingHandlers;
}

KeyResult handleCut(EditorKeyEventTarget &t) {
  cutWhenCmdXIsPressed(t.editContext);
  return KeyResult::skipRemainingHandlers;
}

KeyResult handlePaste(EditorKeyEventTarget &t) {
  if (!selectionOf(t)) return KeyResult::ignored;
  pasteWhenCmdVIsPressed(t.editContext);
  return KeyResult::skipRemainingHandlers;
}

KeyResult handleSelectAll(EditorKeyEventTarget &t) {
  selectAllWhenCmdAIsPressed(t.editContext);
  return KeyResult::skipRemainingHandlers;
}

KeyResult handleKeyBack(EditorKeyEventTarget &t) {
  CommonEditorOperations &ops = t.editContext.operations();
  const auto selection = selectionOf(t);
  // At the very start of a paragraph node its block type is dropped first. The upstream deletion
  // then runs in every case, also for an expanded selection.
  if (selection && selection->isCollapsed() && selection->base.nodePosition.isText() &&
      selection->base.nodePosition.offset() == 0 &&
      dynamic_cast<ParagraphNode *>(t.editContext.editor().document().getNode(selection->base).get()))
    ops.convertToParagraph();
  ops.deleteUpstream();
  return KeyResult::handled;
}

KeyResult handleKeyDel(EditorKeyEventTarget &t) {
  t.editContext.operations().deleteDownstream();
  return KeyResult::handled;
}

// These six share style(), so the styles replace one another on a selection instead of adding up.
KeyResult handleCtrlW(EditorKeyEventTarget &t) { return style(t, &cmdBToToggleTT); }
KeyResult handleCtrlE(EditorKeyEventTarget &t) { return style(t, &cmdBToToggleLabel); }
KeyResult handleCtrlB(EditorKeyEventTarget &t) { return style(t, &cmdBToToggleBold); }
KeyResult handleCtrlU(EditorKeyEventTarget &t) { return style(t, &cmdIToToggleUnderLine); }
KeyResult handleCtrlI(EditorKeyEventTarget &t) { return style(t, &cmdIToToggleItalics); }
KeyResult handleCtrlO(EditorKeyEventTarget &t) { return style(t, &cmdIToToggleStrikeThrough); }

KeyResult handleCtrlD(EditorKeyEventTarget &t) {
  const auto selection = selectionOf(t);
  const MutableDocument &document = t.editContext.editor().document();
  // Both ends have to lie in text nodes, not just the base that caretTextNode looks at.
  if (!selection || !caretTextNode(t.editContext) ||
      !std::dynamic_pointer_cast<TextNode>(document.getNode(selection->extent)))
    return KeyResult::ignored;
  t.editContext.operations().copyNode();
  return KeyResult::handled;
}

KeyResult handleCtrlR(EditorKeyEventTarget &t) {
  const auto selection = selectionOf(t);
  if (!selection) return KeyResult::ignored;
  // A selection loses its attributions but keeps its block type; a caret resets the block type and
  // the typing styles instead.
  if (!selection->isCollapsed()) {
    cmdBToClearAttributions(t.editContext);
    return KeyResult::skipRemainingHandlers;
  }
  CommonEditorOperations &ops = t.editContext.operations();
  ops.convertToParagraph();
  ops.clearComposerAttributions();
  return KeyResult::handled;
}

KeyResult handleCtrlH(EditorKeyEventTarget &t) {
  t.editContext.operations().insertHorizontalRule();
  return KeyResult::handled;
}

KeyResult handleCtrlHeader(EditorKeyEventTarget &t, int level) {
  // Without a selection, or on a block, nothing is converted, yet the answer is still handled.
  if (selectionOf(t)) convertToHeading(t, level);
  return KeyResult::handled;
}
}  // namespace document_keyboard_handler
