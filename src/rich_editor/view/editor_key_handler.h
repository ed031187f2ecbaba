// The note page's key handler as the editor needs it to run: names the key
// ("Ctrl + B", "Shift + LEFT", "KEY + BACK"…) and runs the keyboard action
// bound to that name. Keys without a binding continue to the input method.
#pragma once
#include "rich_editor/view/document_keyboard_actions.h"

#include <QString>

namespace document_keyboard_handler {
// The key's name: modifiers "Ctrl + ", "Shift + ", "Ctrl + Shift + " (also
// "Alt + ") and the key ("A", "1", "LEFT", "ENTER", "TAB"); Backspace and
// Delete without modifiers are "KEY + BACK" and "KEY + DEL".
QString getHandleKey(const QKeyEvent &event);
}  // namespace document_keyboard_handler

// Answers blocked while the composer has no selection; bound keys answer
// blocked when their action acted or blocked, continueExecution otherwise.
ExecutionInstruction editorKeyHandler(EditContext &editContext, const QKeyEvent &keyEvent);
