/*
 * Writes a note a short delay after a change. The note and editor are captured when the timer
 * starts, but the text is serialized when it fires, so several quick changes each save the text as
 * it then stands. A given title is copied at the call instead.
 */
#include "note_page/page_autosave.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/serialization/markdown_serialization.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcAutosave, "note_page.autosave", QtWarningMsg)

int &PageAutosave::delayMs() {
  static int ms = 100;
  return ms;
}

PageAutosave::PageAutosave(NoteMachine *noteMachine, EditorMachine *editorMachine)
    : noteMachine_(noteMachine), editorMachine_(editorMachine) {}

void PageAutosave::onChange() { autoSave(); }

void PageAutosave::autoSave(const std::optional<QString> &newTitle) {
  if (!noteMachine_ || !editorMachine_ || !editorMachine_->entity) return;
  EntityPtr note = editorMachine_->entity;
  std::shared_ptr<DocumentEditor> editor = editorMachine_->documentEditor;
  QPointer<NoteMachine> store = noteMachine_;
  // With the store as context, the timer is dropped if the store is destroyed first.
  QTimer::singleShot(delayMs(), noteMachine_.data(), [store, note, editor, newTitle] {
    guarded(lcAutosave, "autosave", [&] {
      if (!store) return;
      if (newTitle) {
        note->update({.title = *newTitle});
      } else {
        if (!editor) return;
        note->update({.content = markdown::serializeDocumentToMarkdown(editor->document())});
        store->updateSearchListWithoutChange();
      }
      try {
        note->save();
      } catch (const std::exception &e) {
        // The next change saves again; the text stays in memory.
        qCWarning(lcAutosave) << "cannot write note" << note->id << ":" << e.what();
        return;
      }
      // Reached only after the note was written, so a failed write leaves this search list update
      // and the store's save undone.
      store->updateSearchListAfterChange(note->id);
      store->save();
    });
  });
}
