/*
 * Collects unsaved changes per note, then turns them into one store write each. A change enters
 * pending_ and starts a timer; fire() takes the entry out and either writes it at once or moves it
 * to writing_ while a job produces the markdown. written() takes the job's answer back, checks
 * that it still fits the note and passes it to store(), where both routes end. flush() pulls saves
 * under way back into pending_ and writes everything synchronously.
 */
#include "editor/text_autosave.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "base/job.h"
#include "dataMachine/machine.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "editor/note_page_interface.h"
#include "rich_editor/core/block_traits.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/default_editor/list_items.h"

#include <QTimer>

// Shared by the whole program and changeable through the reference; a new value counts for timers
// started afterwards.
TextAutosave::Delays &TextAutosave::delays() {
  static Delays d;
  return d;
}

TextAutosave::TextAutosave(NoteMachine *store, EditorMachine *editor, QObject *parent)
    : QObject(parent), store_(store), editor_(editor) {
  if (!editor_) return;
  // The note's pending saves are written before the controller lets it go.
  connect(editor_, &EditorMachine::aboutToDropNote, this, &TextAutosave::flush);
  connect(editor_, &EditorMachine::textStepEnding, this, &TextAutosave::flush);
  connect(editor_, &EditorMachine::layerLeaving, this, [this](EditorLayer layer) {
    if (layer == EditorLayer::text) flush();
  });
  connectGuarded(editor_, &EditorMachine::textChanged, this, lcEditor, "text change", [this] { onChange(); });
  // A markdown written before a merge is older than what the note holds now.
  connect(editor_, &EditorMachine::noteMerged, this, [this] { ++merges_; });
}

// Nothing is written here, and timers bound to this object end with it, so flush() must run before
// destruction.
TextAutosave::~TextAutosave() = default;

void TextAutosave::onChange(bool textChanged) {
  checkCurEntityEmpty();
  if (textChanged) autoSave();
  caretFollow();
}

// The delay runs from the first change and is not restarted: with 100 ms, changes at 0, 40 and 90
// ms give one save at 100 ms. A title and a text change in that time share one entry and one store
// write.
void TextAutosave::autoSave(const std::optional<QString> &newTitle) {
  if (!editor_ || !editor_->note().entity) return;
  const ConstEntityPtr note = editor_->note().entity;
  const QString id = note->id;
  auto it = pending_.find(id);
  const bool scheduled = it != pending_.end();
  if (!scheduled) it = pending_.insert(id, Pending{note, {}, {}, false, std::nullopt});
  Pending &p = *it;
  if (newTitle) {
    p.title = newTitle;
  } else {
    // The newest document of the note wins.
    p.text = true;
    // The document is held, not copied, so edits made until the save fires are included.
    p.editor = editor_->note().documentEditor;
    p.composer = editor_->note().composer;
  }
  if (scheduled) return;
  QTimer::singleShot(delays().save, this, [this, id] { guarded(lcEditor, "autosave", [&] { fire(id, false); }); });
}

void TextAutosave::flush() {
  // A save under way is written here; its answer finds no entry and is dropped.
  for (auto w = writing_.begin(); w != writing_.end(); ++w) {
    auto it = pending_.find(w.key());
    if (it == pending_.end()) {
      pending_.insert(w.key(), w->pending);
      continue;
    }
    // The newer document wins; a title is kept.
    if (!it->text) {
      it->text = w->pending.text;
      it->editor = w->pending.editor;
      it->composer = w->pending.composer;
    }
    if (!it->title) it->title = w->pending.title;
  }
  writing_.clear();
  // keys() is a copy, needed because fire() removes entries from the hash during the loop.
  for (const QString &id : pending_.keys()) guarded(lcEditor, "autosave", [&] { fire(id, true); });
}

// A timer can find no entry, because flush() took it, or find one entered since, which is then
// saved before its own delay is over.
void TextAutosave::fire(const QString &noteId, bool now) {
  auto it = pending_.find(noteId);
  if (it == pending_.end()) return;
  // One save of a note at a time: this one follows when the job comes back.
  if (!now && writing_.contains(noteId)) return;
  const Pending p = std::move(*it);
  // Removed before writing, so a change arriving during the save makes a new entry with its own
  // timer.
  pending_.erase(it);
  if (now || !p.text || !p.editor) write(p);
  else start(p);
}

// Serializes the live document on the calling thread; used for flush(), for titles and when a job
// failed.
void TextAutosave::write(const Pending &p) {
  if (!store_ || !p.note) return;
  if (!p.text || !p.editor) return store(p, nullptr, std::nullopt, 0, 0);
  const quint64 stamp = MutableDocument::latestStamp(), revision = p.editor->document().revision();
  // The writer keeps a style open across runs that share it, so two adjacent
  // runs of one style are written as one.
  const QString markdown = markdown::serializeDocumentToMarkdown(p.editor->document(), &blocks_);
  std::optional<QString> caret;
  if (p.composer && p.composer->selection()) caret = caretText(p.editor->document(), *p.composer->selection());
  store(p, &markdown, caret, stamp, revision);
}

// Everything the job needs is taken here, so the user can go on typing. Caret, stamp and revision
// are read together with the snapshot and so describe the same text as the markdown.
void TextAutosave::start(const Pending &p) {
  const MutableDocument &document = p.editor->document();
  Writing w{.pending = p,
            .ticket = ++tickets_,
            .merges = merges_,
            .stamp = MutableDocument::latestStamp(),
            .revision = document.revision(),
            .caret = std::nullopt,
            .snapshot = std::make_shared<markdown::MarkdownSnapshot>(document, &blocks_)};
  if (p.composer && p.composer->selection()) w.caret = caretText(document, *p.composer->selection());
  const QString id = p.note->id;
  const quint64 ticket = w.ticket;
  // The job owns a share of the snapshot, which therefore survives flush() clearing writing_. An
  // exception becomes nullopt, and written() then serializes on its own thread.
  std::function<std::optional<QString>(jobs::Job &)> work = [snapshot = w.snapshot](jobs::Job &) {
    try {
      return std::optional<QString>(snapshot->write());
    } catch (const std::exception &e) {
      qCWarning(lcEditor) << "the note's markdown was not written on a job:" << e.what();
      return std::optional<QString>();
    }
  };
  writing_.insert(id, std::move(w));
  jobs::start<std::optional<QString>>({.pool = jobs::Pool::noteText, .context = this}, std::move(work),
                                      [this, id, ticket](std::optional<QString> markdown) {
                                        guarded(lcEditor, "autosave", [&] { written(id, ticket, markdown); });
                                      });
}

// The ticket tells apart two saves of one note: if flush() ends save 1 and save 2 starts, the late
// answer of 1 must not take the entry of 2.
void TextAutosave::written(const QString &noteId, quint64 ticket, const std::optional<QString> &markdown) {
  auto it = writing_.find(noteId);
  if (it == writing_.end() || it->ticket != ticket) return;  // written at once since
  const Writing w = std::move(*it);
  writing_.erase(it);
  if (markdown) blocks_.keep(*w.snapshot);
  // Compares the entity itself, not its id: another entity with the same id does not count as
  // open.
  const bool open = editor_ && editor_->note().entity == w.pending.note;
  const bool stale = w.merges != merges_ || (open && editor_->note().documentEditor != w.pending.editor);
  if (!markdown) {
    write(w.pending);
  } else if (stale) {
    // The newest state goes instead (a title waiting keeps its place).
    if (w.pending.title && !(pending_.contains(noteId) && pending_[noteId].title)) autoSave(w.pending.title);
    if (open) autoSave();
  } else {
    store(w.pending, &*markdown, w.caret, w.stamp, w.revision);
  }
  // Starts what waited for this job. A state queued again just above goes out here too, without
  // its delay; its timer then finds nothing.
  if (pending_.contains(noteId)) fire(noteId, false);
}

void TextAutosave::store(const Pending &p, const QString *markdown, const std::optional<QString> &caret, quint64 stamp,
                         quint64 revision) {
  Entity::Update update;
  const bool open = editor_ && editor_->note().entity == p.note;
  const bool openText = open && markdown && editor_->note().documentEditor == p.editor;
  if (markdown) update.content = *markdown;
  if (p.title) update.title = *p.title;
  const bool ok = store_->saveEditedEntity(p.note, update);
  // What the open page shows is stored now (kept in memory when the write failed).
  if (openText) editor_->textSavedAt(stamp, revision);
  else if (open && !markdown) editor_->textSaved();
  if (openText) {
    // Added even when the store write failed; without a selection there is no caret and no undo
    // entry.
    if (caret) editor_->historyAdd(*markdown, *caret);
    // The weak pointer does not keep a closed note alive, and the check is skipped when another
    // note is open by then.
    QTimer::singleShot(delays().heightCheck, this, [this, note = std::weak_ptr<const Entity>(p.note)] {
      guarded(lcEditor, "height check", [&] {
        if (editor_ && editor_->note().entity && editor_->note().entity == note.lock()) checkHeightNeedUpdate();
      });
    });
  }
  emit saved(p.note->id, ok);
}

void TextAutosave::checkCurEntityEmpty() {
  if (!editor_ || !editor_->note().documentEditor) return;
  editor_->setIsCurEntityEmpty(isDocumentEmpty(editor_->note().documentEditor->document()));
}

void TextAutosave::checkHeightNeedUpdate() {
  if (!editor_ || !editor_->note().entity) return;
  const NotePageInterface *page = editor_->page();
  const std::optional<int> height = page ? page->boardHeight() : std::nullopt;
  if (!height) return;
  // The controller writes the grown note; the new height is sent.
  editor_->updatePageY(*height, [this, note = editor_->note().entity](int h) {
    guarded(lcEditor, "height send", [&] {
      if (store_) NoteServices::of(*store_).sync().updateExtraApi(note->id, QStringLiteral("height"), h);
    });
  });
}

void TextAutosave::caretFollow() {
  // Nothing here may stop the change from being saved.
  try {
    if (!editor_ || !editor_->note().composer || !editor_->note().composer->selection()) return;
    DocumentLayout *layout = editor_->documentLayout();
    if (!layout) return;
    // Follows the selection's base, by at most one step per change.
    const std::optional<QRectF> rect = layout->getRectForPosition(editor_->note().composer->selection()->base);
    if (!rect) return;
    const int step = caretScrollStep(rect->top(), editor_->geometry().position, editor_->geometry().contentHeight);
    if (step != 0) editor_->setPositionY(editor_->geometry().position + step, true);
  } catch (...) {
  }
}

// A first node that is binary or a list item makes the document non-empty, even an item without
// text. Otherwise any text counts, a single space included, and so do blocks whose traits say so;
// several empty paragraphs are still empty.
bool TextAutosave::isDocumentEmpty(const MutableDocument &document) {
  const QList<DocumentNodePtr> &nodes = document.nodes();
  if (nodes.isEmpty()) return true;
  const DocumentNode &first = *nodes.first();
  if (first.beginningPosition().isBinary()) return false;
  if (dynamic_cast<const ListItemNode *>(&first)) return false;
  // Stops at the first node with content: a typed note answers at its first node.
  for (const DocumentNodePtr &n : nodes) {
    const NodePosition begin = n->beginningPosition(), end = n->endPosition();
    if (begin.isText() && end.isText()) {
      if (begin.offset() != 0 || end.offset() != 0) return false;
    } else if (const BlockTraits *kind = blockTraitsOf(*n); kind && kind->countsAsContent) {
      return false;
    }
  }
  return true;
}

// A base in the third node at offset 5 gives "2-5".
QString TextAutosave::caretText(const MutableDocument &document, const DocumentSelection &selection) {
  const int index = std::max(0, document.getNodeIndexById(selection.base.nodeId));
  const int offset = selection.base.nodePosition.isText() ? selection.base.nodePosition.offset() : 0;
  return QStringLiteral("%1-%2").arg(index).arg(offset);
}

// With position 0 and height 800, a caret at 650 leaves 800 - 650 - 120 = 30, below 60, so the
// step is 60; at 620 exactly 60 remain and nothing moves. A caret more than 40 above the visible
// top gives -60. In a very low area both can hold, as with height 100 and y = -50, and they cancel
// out.
int TextAutosave::caretScrollStep(double caretTop, double position, double contentHeight) {
  const double y = caretTop - position;
  const bool up = y + 100 < 60;
  const bool down = contentHeight - y - 120 < 60;
  if (up == down) return 0;
  return up ? -60 : 60;
}
