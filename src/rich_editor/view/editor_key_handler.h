// The stand-in key handler of the text editor, until the note page's shortcut
// table exists: runs the keyboard action bound to the key's name ("Ctrl + B",
// "Shift + LEFT", "KEY + BACK", "Tab"…). Keys without a binding continue to
// the platform text input.
#pragma once
#include "rich_editor/core/key_names.h"
#include "rich_editor/view/document_keyboard_actions.h"

#include <QHash>
#include <QString>

namespace document_keyboard_handler {
// The stand-in's bindings, keyed by key name.
const QHash<QString, DocumentKeyAction> &standInKeyMap();
}  // namespace document_keyboard_handler

// Answers blocked while the composer has no selection; bound keys answer
// blocked when their action acted or blocked, continueExecution otherwise.
ExecutionInstruction editorKeyHandler(EditContext &editContext, const QKeyEvent &keyEvent);
