// TextAutosave: what the note page does after each change of the open note's
// text layer or title. onChange runs the empty check, schedules the save and
// moves the canvas to follow the caret; autoSave writes the text (as markdown)
// or the title a tenth of a second after the first unsaved change: one pending
// save per note, writing the newest state when it fires. A save is bound to
// the note and document it was started for, so a save pending when another
// note opens still writes its own note; pending saves are written at once
// before the controller drops a note and when flush() is called (closing the
// window).
//
// The text save: markdown of the document, the note's content and summary,
// one text undo entry (open note only), then the store's note writer (note
// file, search-list row, the note to the list's top, index file); 100 ms
// later the height check lets the canvas grow. The markdown is written on a
// job from a snapshot of the document (its changed paragraphs copied, their
// characters shared), one save at a time: a save that fires meanwhile waits
// for it. What the job wrote is stored when it comes back, unless a merge
// or a new document of the note came first (then the newest state is saved
// again); flush() writes a save under way at once, and its answer is dropped. The title save writes the
// title through the same writer: no markdown, no undo entry. The store
// reports a failed write once per note and keeps the change in memory; the
// next change writes again.
//
// The text layer's changes come from the controller (textChanged, emitted by
// the open document's change callback: a node's edit or a moved block); the
// title's from the page's title field (autoSave with the title). One per
// process, owned by the shell beside the change loop; it outlives note pages.
// Qt Core/Gui only.
#pragma once
#include "dataMachine/entity_map.h"
#include "rich_editor/core/document.h"
#include "rich_editor/serialization/markdown_serialization.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class DocumentComposer;
class DocumentEditor;
class EditorMachine;
class NoteMachine;
struct DocumentSelection;

class TextAutosave : public QObject {
  Q_OBJECT
public:
  struct Delays {
    int save = 100;         // after the first unsaved change
    int heightCheck = 100;  // after a text save started
  };
  static Delays &delays();

  TextAutosave(NoteMachine *store, EditorMachine *editor, QObject *parent = nullptr);
  ~TextAutosave() override;

  // The text layer changed (the controller's textChanged): empty check,
  // autoSave(), caret-following scroll. A key that left the document as it
  // was (`textChanged` false) only checks and scrolls: nothing is written.
  void onChange(bool textChanged = true);
  // Schedules a save of the open note's text (no title) or title.
  void autoSave(const std::optional<QString> &newTitle = std::nullopt);
  // Writes every pending save now.
  void flush();
  // Saves scheduled or being written.
  bool hasPending(const QString &noteId) const { return pending_.contains(noteId) || writing_.contains(noteId); }
  int pendingCount() const { return int(pending_.size() + writing_.size()); }

  // Reports the open document's empty flag to the controller.
  void checkCurEntityEmpty();
  // Hands the board's height (the controller's page: NotePageInterface::
  // boardHeight) to the controller's growth (updatePageY).
  void checkHeightNeedUpdate();

  static bool isDocumentEmpty(const MutableDocument &document);
  // "<node index>-<offset>" of the selection's base: index 0 when the node is
  // gone, offset 0 when the base is not a text position.
  static QString caretText(const MutableDocument &document, const DocumentSelection &selection);
  // The caret-following step: −60, 0 or +60 for the caret's top in canvas
  // coordinates, the canvas offset and the note area's height.
  static int caretScrollStep(double caretTop, double position, double contentHeight);

signals:
  // A save of that note finished (written or not).
  void saved(const QString &noteId, bool ok);

private:
  struct Pending {
    ConstEntityPtr note;
    std::shared_ptr<DocumentEditor> editor;  // keeps the note's document
    std::shared_ptr<DocumentComposer> composer;
    bool text = false;
    std::optional<QString> title;
  };
  // A text save whose markdown a job writes.
  struct Writing {
    Pending pending;
    quint64 ticket = 0;
    quint64 merges = 0;  // merges_ when it started
    quint64 stamp = 0, revision = 0;  // the document's when it started
    std::optional<QString> caret;
    std::shared_ptr<markdown::MarkdownSnapshot> snapshot;
  };
  // `now`: written here, else a text save goes to the job.
  void fire(const QString &noteId, bool now);
  void write(const Pending &pending);
  void start(const Pending &pending);
  void written(const QString &noteId, quint64 ticket, const std::optional<QString> &markdown);
  // The markdown written of the document at that stamp and revision, or the title alone.
  void store(const Pending &pending, const QString *markdown, const std::optional<QString> &caret, quint64 stamp,
             quint64 revision);
  void caretFollow();

  NoteMachine *store_;
  EditorMachine *editor_;
  QHash<QString, Pending> pending_;
  QHash<QString, Writing> writing_;
  quint64 tickets_ = 0;
  quint64 merges_ = 0;  // merges of the open note so far
  // Blocks of the text last written: unchanged paragraphs are not written again.
  markdown::MarkdownBlockCache blocks_;
};
