/*
 * Maps a key press to one editing action and reduces the outcome to two answers, blocked or
 * continueExecution. The key handler needs a selection in the composer before it dispatches. Keys
 * that no case takes, such as a plain A, pass through, so that RichEditor can still insert them as
 * text.
 */
#include "rich_editor/view/editor_key_handler.h"

#include "rich_editor/default_editor/common_editor_operations.h"

namespace {
using namespace document_keyboard_actions;

// An operation that changed nothing lets the key go on: a Tab that indents no list item can still
// move the focus.
ExecutionInstruction halted(bool acted) {
  return acted ? ExecutionInstruction::haltExecution : ExecutionInstruction::continueExecution;
}

ExecutionInstruction run(EditContext &context, const QKeyEvent &event) {
  const bool ctrl = event.modifiers() & Qt::ControlModifier;
  switch (event.key()) {
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down: return moveUpDownLeftAndRightWithArrowKeys(context, event);
  case Qt::Key_Backspace: return backspaceToRemoveUpstreamContent(context, event);
  case Qt::Key_Delete: return backspaceToRemoveDownstreamContent(context, event);
  case Qt::Key_Return:
  case Qt::Key_Enter: return halted(context.operations().insertBlockLevelNewline());
  case Qt::Key_Tab: return halted(!ctrl && context.operations().indentListItem());
  // Qt reports Shift+Tab as a key of its own, Key_Backtab.
  case Qt::Key_Backtab: return halted(!ctrl && context.operations().unindentListItem());
  case Qt::Key_A: return ctrl ? selectAllWhenCmdAIsPressed(context) : ExecutionInstruction::continueExecution;
  case Qt::Key_C: return ctrl ? copyWhenCmdCIsPressed(context) : ExecutionInstruction::continueExecution;
  case Qt::Key_X: return ctrl ? cutWhenCmdXIsPressed(context) : ExecutionInstruction::continueExecution;
  case Qt::Key_V: return ctrl ? pasteWhenCmdVIsPressed(context) : ExecutionInstruction::continueExecution;
  default: return ExecutionInstruction::continueExecution;
  }
}
}  // namespace

ExecutionInstruction editorKeyHandler(EditContext &context, const QKeyEvent &event) {
  if (!context.composer().selection()) return ExecutionInstruction::blocked;
  // RichEditor::handleKey() counts only blocked as consumed; a haltExecution handed on as it is
  // would end the loop there, yet leave the key treated as unhandled.
  return run(context, event) == ExecutionInstruction::continueExecution ? ExecutionInstruction::continueExecution
                                                                         : ExecutionInstruction::blocked;
}
