// The text editor's own keys, for hosts without a shortcut table (the editor
// tool, tests of the view): caret movement, deletion, Enter, list indenting
// with Tab and Shift+Tab, and the clipboard. The note page replaces them with
// its key dispatch.
#pragma once
#include "rich_editor/default_editor/document_keyboard_actions.h"

// Answers blocked while the composer has no selection and for the keys above
// when they acted; continueExecution otherwise.
ExecutionInstruction editorKeyHandler(EditContext &editContext, const QKeyEvent &keyEvent);
