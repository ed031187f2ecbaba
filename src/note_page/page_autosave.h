// The page's change handling in its least form: a change of the text layer or
// of the title is written 100 ms later (the note's content or title, its
// note file, the search list and the index file). The full change handling
// (empty check, undo entries, caret-following scroll, height check) replaces
// this class behind the same two calls.
//
// Each call starts its own timer. The timer belongs to the store, not the
// page, and works on the note and document it was started for, so a change
// made just before the note closes is still written.
#pragma once
#include "dataMachine/entity_map.h"

#include <QObject>
#include <QPointer>
#include <optional>

class EditorMachine;
class MutableDocument;
class NoteMachine;

class PageAutosave {
public:
  static int &delayMs();  // 100; tests shorten it

  PageAutosave(NoteMachine *noteMachine, EditorMachine *editorMachine);
  // The text layer changed (the document's change callback).
  void onChange();
  // Without a title the text layer is saved, with one the title.
  void autoSave(const std::optional<QString> &newTitle = std::nullopt);

private:
  QPointer<NoteMachine> noteMachine_;
  QPointer<EditorMachine> editorMachine_;
};
