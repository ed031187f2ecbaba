/*
 * Carries out editing keys and shortcuts by calling the operations, editor and composer of an
 * `EditContext`, and answers whether the key should travel on. Most of the work is delegated: the
 * boolean an operation returns is turned into an instruction by `halted`, and the style shortcuts
 * share `toggle`. The clipboard actions take the composer's selection as their input and read the
 * text before anything is deleted. `backspaceToClearParagraphBlockType` has to be tried ahead of
 * `backspaceToRemoveUpstreamContent`, which takes Backspace at any caret position.
 */
#include "rich_editor/default_editor/document_keyboard_actions.h"

#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/multi_node_editing.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/paste_command.h"
#include "rich_editor/infrastructure/logging.h"

#include <QClipboard>
#include <QGuiApplication>

namespace document_keyboard_actions {
namespace {
const Logger kLog(QStringLiteral("document_keyboard_actions"));

// An operation that did nothing gives the key back, so a later action can still use it.
ExecutionInstruction halted(bool acted) {
  return acted ? ExecutionInstruction::haltExecution : ExecutionInstruction::continueExecution;
}

// An empty text is written as well and replaces what the clipboard held, for instance after
// copying a node that has no text to offer.
void saveToClipboard(const QString &text) {
  if (auto *clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

// A bare caret has no text to restyle, so the composer's attributions are toggled for it; an
// expanded selection has its own text changed. Without a selection the key is consumed and nothing
// happens.
ExecutionInstruction toggle(EditContext &context, const Attribution &attribution) {
  const auto &selection = context.composer().selection();
  if (!selection) return ExecutionInstruction::blocked;
  if (selection->isCollapsed()) context.operations().toggleComposerAttributions({attribution});
  else context.operations().toggleAttributionsOnSelection({attribution});
  return ExecutionInstruction::haltExecution;
}

// The caret's node's whole content for copy and cut with a collapsed caret.
QString wholeNodeText(const DocumentNode &node) {
  // Text nodes are read directly, since `copyContent` is called below with a `BinarySelection`,
  // which suits nodes that are selected as a whole.
  if (auto *text = dynamic_cast<const TextNode *>(&node)) return text->text()->text();
  try {
    // A node may throw if it expects another kind of selection, or return no value, as `FileNode`
    // does. Both end as an empty string, so copy and cut carry on.
    return node.copyContent(BinarySelection()).value_or(QString());
  } catch (const std::exception &) {
    return QString();
  }
}
}  // namespace

// Left and Right can move by larger steps with a modifier, while Up and Down take only Shift. If
// the caret cannot move, the operation returns false and the key is passed on.
ExecutionInstruction moveUpDownLeftAndRightWithArrowKeys(EditContext &context, const QKeyEvent &event) {
  const int key = event.key();
  if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
    return ExecutionInstruction::continueExecution;
  // Combines the keyboard's state at this moment with the state stored in the event, so a modifier
  // known to either one counts.
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers() | event.modifiers();
  const bool expand = mods & Qt::ShiftModifier;
  auto &ops = context.operations();
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    MovementModifiers modifiers;
    // Control is tested first, so Control+Alt+Left moves by line, not by word. On macOS Qt reports
    // the Command key as `ControlModifier` by default.
    if (mods & Qt::ControlModifier) modifiers.append(MovementModifier::line);
    else if (mods & Qt::AltModifier) modifiers.append(MovementModifier::word);
    kLog.log(QStringLiteral("moveUpDownLeftAndRightWithArrowKeys"), QStringLiteral(" - handling left arrow key"));
    return halted(key == Qt::Key_Left ? ops.moveCaretUpstream(expand, modifiers)
                                      : ops.moveCaretDownstream(expand, modifiers));
  }
  if (key == Qt::Key_Up) {
    kLog.log(QStringLiteral("moveUpDownLeftAndRightWithArrowKeys"), QStringLiteral(" - handling up arrow key"));
    return halted(ops.moveCaretUp(expand));
  }
  kLog.log(QStringLiteral("moveUpDownLeftAndRightWithArrowKeys"), QStringLiteral(" - handling down arrow key"));
  return halted(ops.moveCaretDown(expand));
}

ExecutionInstruction backspaceToRemoveUpstreamContent(EditContext &context, const QKeyEvent &event) {
  if (event.key() != Qt::Key_Backspace) return ExecutionInstruction::continueExecution;
  return halted(context.operations().deleteUpstream());
}

ExecutionInstruction backspaceToRemoveDownstreamContent(EditContext &context, const QKeyEvent &event) {
  if (event.key() != Qt::Key_Delete) return ExecutionInstruction::continueExecution;
  return halted(context.operations().deleteDownstream());
}

ExecutionInstruction selectAllWhenCmdAIsPressed(EditContext &context) { return halted(context.operations().selectAll()); }

// With an expanded selection its text is copied. With a bare caret the caret's whole node is
// copied and also becomes the selection, so a second copy goes through the expanded branch.
ExecutionInstruction copyWhenCmdCIsPressed(EditContext &context) {
  const auto selection = context.composer().selection();
  if (!selection) return ExecutionInstruction::continueExecution;
  const MutableDocument &document = context.editor().document();
  if (!selection->isCollapsed()) {
    saveToClipboard(CommonEditorOperations::textInSelection(document, *selection));
    return ExecutionInstruction::haltExecution;
  }
  const DocumentNodePtr node = document.getNodeById(selection->extent.nodeId);
  if (!node) return ExecutionInstruction::haltExecution;
  // Shows the user what was copied. The node was looked up before this, so changing the selection
  // does not affect the text saved next.
  context.composer().setSelection(DocumentSelection{{node->id(), node->beginningPosition()}, {node->id(), node->endPosition()}});
  saveToClipboard(wholeNodeText(*node));
  return ExecutionInstruction::haltExecution;
}

// With a bare caret the whole node is cut, not just its text. In both branches the text is saved
// first, because it can no longer be read from the document after the deletion.
ExecutionInstruction cutWhenCmdXIsPressed(EditContext &context) {
  const auto selection = context.composer().selection();
  if (!selection) return ExecutionInstruction::continueExecution;
  const MutableDocument &document = context.editor().document();
  if (selection->isCollapsed()) {
    const DocumentNodePtr node = document.getNodeById(selection->extent.nodeId);
    if (!node) return ExecutionInstruction::haltExecution;
    saveToClipboard(wholeNodeText(*node));
    context.operations().deleteNode(node->id());
  } else {
    saveToClipboard(CommonEditorOperations::textInSelection(document, *selection));
    context.operations().deleteSelection();
  }
  return ExecutionInstruction::haltExecution;
}

// Replaces an expanded selection with the clipboard's text, or inserts at the caret. Without a
// selection there is no place to paste, so the key is passed on.
ExecutionInstruction pasteWhenCmdVIsPressed(EditContext &context) {
  const auto selection = context.composer().selection();
  if (!selection) return ExecutionInstruction::continueExecution;
  kLog.log(QStringLiteral("pasteWhenCmdVIsPressed"), QStringLiteral("Pasting clipboard content..."));
  const QString content = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
  DocumentPosition pastePosition = selection->extent;
  if (!selection->isCollapsed()) {
    // Must be computed before the deletion, while the selected nodes are still there to work out
    // where the caret will end up.
    pastePosition = CommonEditorOperations::getDocumentPositionAfterDeletion(context.editor().document(), *selection);
    context.editor().executeCommand(DeleteSelectionCommand(*selection));
    // The old selection may name nodes or offsets that were just removed, so it is replaced before
    // the paste runs.
    context.composer().setSelection(DocumentSelection::collapsed(pastePosition));
  }
  context.editor().executeCommand(PasteEditorCommand(content, pastePosition, &context.composer()));
  return ExecutionInstruction::haltExecution;
}

ExecutionInstruction cmdBToToggleBold(EditContext &c) { return toggle(c, boldAttribution); }
ExecutionInstruction cmdIToToggleItalics(EditContext &c) { return toggle(c, italicsAttribution); }
ExecutionInstruction cmdIToToggleUnderLine(EditContext &c) { return toggle(c, underlineAttribution); }
ExecutionInstruction cmdIToToggleStrikeThrough(EditContext &c) { return toggle(c, strikethroughAttribution); }
ExecutionInstruction cmdBToToggleLabel(EditContext &c) { return toggle(c, labelAttribution); }
ExecutionInstruction cmdBToToggleTT(EditContext &c) { return toggle(c, ttAttribution); }
ExecutionInstruction cmdBToToggleCode(EditContext &c) { return toggle(c, codeAttribution); }

// With a bare caret nothing is cleared, and the composer's own attributions stay as they are, yet
// the key still counts as handled.
ExecutionInstruction cmdBToClearAttributions(EditContext &context) {
  const auto &selection = context.composer().selection();
  if (!selection) return ExecutionInstruction::blocked;
  if (!selection->isCollapsed()) context.operations().clearAttributionsFromSelection();
  return ExecutionInstruction::haltExecution;
}

// `text` is separate from the node's own text, so a caller can leave out a typed prefix. Unlike
// `convertToParagraph`, this makes a node with a new id, so a selection on the old node cannot be
// kept.
ExecutionInstruction convertToHeader(EditContext &context, int level, const TextNode &node, const QString &text) {
  QVariantMap metadata;
  // Level 2 stores "header2". Level 0 or 7 stores an empty variant, so the key is present either
  // way.
  if (level >= 1 && level <= 6)
    metadata.insert(ParagraphNode::blockTypeKey,
                    QVariant::fromValue<Attribution>(NamedAttribution(QStringLiteral("header%1").arg(level))));
  else metadata.insert(ParagraphNode::blockTypeKey, QVariant());
  auto replacement = ParagraphNode::create(DocumentEditor::createNodeId(), AttributedText::create(text), metadata);
  // Cleared before the replacement so that the composer does not point at a removed node in
  // between; the new caret is set once the replacement is in the document.
  context.composer().clearSelection();
  context.editor().executeFunction(
      [&](MutableDocument &, DocumentEditorTransaction &tx) { tx.replaceNode(node, replacement); });
  context.composer().setSelection(
      DocumentSelection::collapsed({replacement->id(), TextNodePosition(int(text.size()))}));
  return ExecutionInstruction::blocked;
}
}  // namespace document_keyboard_actions

namespace paragraph {
// Each failed check passes Backspace on, so ordinary deletion still works in the middle of text,
// in other nodes and with an expanded selection.
ExecutionInstruction backspaceToClearParagraphBlockType(EditContext &context, const QKeyEvent &event) {
  if (event.key() != Qt::Key_Backspace) return ExecutionInstruction::continueExecution;
  const auto &selection = context.composer().selection();
  if (!selection || !selection->isCollapsed()) return ExecutionInstruction::continueExecution;
  auto node = context.editor().document().getNodeById(selection->extent.nodeId);
  if (!dynamic_cast<ParagraphNode *>(node.get())) return ExecutionInstruction::continueExecution;
  const NodePosition &p = selection->extent.nodePosition;
  // The kind of position is tested first, so the offset is read only from a text position.
  if (!p.isText() || p.offset() != 0) return ExecutionInstruction::continueExecution;
  // A paragraph that is already plain gives false here, and Backspace goes on to the actions that
  // delete.
  return context.operations().convertToParagraph() ? ExecutionInstruction::haltExecution
                                                   : ExecutionInstruction::continueExecution;
}
}  // namespace paragraph
