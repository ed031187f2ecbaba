// Key dispatch of the note page, innermost first: the title field's handler
// (titleHandleKey), the text layer's keyboard action (keyHandler: the key
// table's rows for the key's name, each with the case it applies in, for the
// page's panels, blocks, the first node and "#tag# " input; then the text
// command bound to the key's name) and the page-level listener
// (allHandleKeyWrapper: the temporary eraser, stroke and diagram undo,
// Ctrl+F/Q/Tab). Modifier keys are read from each event, never stored. Keys
// are named by document_keyboard_handler::getHandleKey.
//
// What only the page can do it asks of the page attached to the controller
// (EditorMachine::page(), a NotePageInterface); without one that step does
// nothing.
// While a locked note is covered no key reaches its title or text.
#pragma once
#include "rich_editor/core/document_selection.h"
#include "rich_editor/core/execution_instruction.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class EditContext;
class EditorMachine;
class NoteMachine;
class NotePageInterface;
class QKeyEvent;
class QRectF;
class TextAutosave;
class TextPanelState;

// The answer of a text command and of the page's and title's key handlers.
enum class KeyResult { handled, skipRemainingHandlers, ignored };

// What a text command of the shortcut table receives.
struct EditorKeyEventTarget {
  EditContext &editContext;
  EditorMachine &editorMachine;
  const QKeyEvent &keyEvent;
};
using TextCommand = std::function<KeyResult(EditorKeyEventTarget &)>;

class KeyDispatch {
public:
  // Delay before the insert panel's remembered selection comes back and the
  // panel's list is reset, in ms.
  static inline int panelDelay = 100;

  KeyDispatch(EditorMachine *editor, NoteMachine *store, TextAutosave *autosave);

  // The text layer's keyboard action, for key-down events.
  ExecutionInstruction keyHandler(EditContext &editContext, const QKeyEvent &keyEvent);
  // The page-level listener for key-down, repeat and key-up events; always
  // ignored (repeats are not acted on).
  KeyResult allHandleKeyWrapper(const QKeyEvent &keyEvent);
  // The title field's handler; `composing` while the field holds an
  // input-method composition.
  KeyResult titleHandleKey(const QKeyEvent &keyEvent, bool composing = false);
  // A locked note is shown under its cover.
  bool isCovered() const;

  // The emoji panel at the caret: opened for the text, or closed when shown;
  // the selection is remembered. Nothing without a page, a selection or a layout.
  static void showEmojiPanel(EditorMachine &editor, EditContext &context);

  // The shortcut table: key name → text command (the program's own table).
  QHash<QString, TextCommand> keyCommandTable;
  // The page's search-field focus as the outline bar takes it (none without a page).
  std::function<void()> focusSearch() const;

private:
  // One key press as the key table's rows see it.
  struct Press;
  // A row's answer: the action's instruction, or none for the next row.
  using Step = std::optional<ExecutionInstruction>;
  // Rows for any state of the caret, then rows that need a selection.
  enum class Stage { always, onSelection };
  struct Row {
    Stage stage;
    std::function<bool(const Press &)> when;  // none: in every case
    std::function<Step(KeyDispatch &, Press &)> run;
  };
  // The key table: key name → its rows, in the order they are tried.
  static const QHash<QString, QList<Row>> &keyTable();
  Step runRows(Stage stage, Press &press);
  // The shortcut table's command for the key (continueExecution without one);
  // for a paste, one undo step of its own and the page's paste handling.
  ExecutionInstruction runCommand(Press &press, bool paste = false);

  // The controller's page, looked up on each use.
  NotePageInterface *page() const;
  // The page's panels over the text; none without a page.
  TextPanelState *panels() const;
  // The change handling; `textChanged` false when the document stayed as it was.
  void onChange(bool textChanged = true);
  void closeToolPanel(TextPanelState &panels);
  void moveInToolPanel(TextPanelState &panels, bool down);
  void openToolPanel(EditContext &context, TextPanelState &panels);
  bool tagInput(EditContext &context, const DocumentSelection &selection);

  EditorMachine *editor_;
  NoteMachine *store_;
  TextAutosave *autosave_;
};
