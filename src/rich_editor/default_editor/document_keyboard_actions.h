// Keyboard actions: what a key does to the document or the selection. Each
// answers how the key's handling goes on: continueExecution (the next action,
// then the input method, may take it), haltExecution (done, the key still goes
// on to other handlers) or blocked (consumed). Only the movement and deletion
// actions look at the key; the others act whenever they are called.
#pragma once
#include "rich_editor/core/edit_context.h"
#include "rich_editor/core/execution_instruction.h"

#include <QKeyEvent>
#include <functional>

using DocumentKeyAction = std::function<ExecutionInstruction(EditContext &editContext, const QKeyEvent &keyEvent)>;

class TextNode;

namespace document_keyboard_actions {
ExecutionInstruction moveUpDownLeftAndRightWithArrowKeys(EditContext &editContext, const QKeyEvent &keyEvent);
ExecutionInstruction backspaceToRemoveUpstreamContent(EditContext &editContext, const QKeyEvent &keyEvent);
ExecutionInstruction backspaceToRemoveDownstreamContent(EditContext &editContext, const QKeyEvent &keyEvent);
ExecutionInstruction selectAllWhenCmdAIsPressed(EditContext &editContext);
ExecutionInstruction copyWhenCmdCIsPressed(EditContext &editContext);
ExecutionInstruction cutWhenCmdXIsPressed(EditContext &editContext);
ExecutionInstruction pasteWhenCmdVIsPressed(EditContext &editContext);
ExecutionInstruction cmdBToToggleBold(EditContext &editContext);
ExecutionInstruction cmdIToToggleItalics(EditContext &editContext);
ExecutionInstruction cmdIToToggleUnderLine(EditContext &editContext);
ExecutionInstruction cmdIToToggleStrikeThrough(EditContext &editContext);
ExecutionInstruction cmdBToToggleLabel(EditContext &editContext);
ExecutionInstruction cmdBToToggleTT(EditContext &editContext);
ExecutionInstruction cmdBToToggleCode(EditContext &editContext);
ExecutionInstruction cmdBToClearAttributions(EditContext &editContext);
// Replaces the node by a paragraph of that level (1…6; other levels give a
// plain paragraph) holding `text` without attributions; the caret goes to its end.
ExecutionInstruction convertToHeader(EditContext &editContext, int level, const TextNode &node, const QString &text);
}  // namespace document_keyboard_actions

namespace paragraph {
// Backspace at offset 0 of a heading, quote or code paragraph makes it plain.
ExecutionInstruction backspaceToClearParagraphBlockType(EditContext &editContext, const QKeyEvent &keyEvent);
}
