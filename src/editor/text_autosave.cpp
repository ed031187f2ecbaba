#include "editor/text_autosave.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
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
}

TextAutosave::~TextAutosave() = default;

void TextAutosave::onChange(bool textChanged) {
  checkCurEntityEmpty();
  if (textChanged) autoSave();
  caretFollow();
}

void TextAutosave::autoSave(const std::optional<QString> &newTitle) {
  if (!editor_ || !editor_->note().entity) return;
  const EntityPtr note = editor_->note().entity;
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
    p.editor = editor_->note().documentEditor;
    p.composer = editor_->note().composer;
  }
  if (scheduled) return;
  QTimer::singleShot(delays().save, this, [this, id] { guarded(lcEditor, "autosave", [&] { fire(id); }); });
}

void TextAutosave::flush() {
  for (const QString &id : pending_.keys()) guarded(lcEditor, "autosave", [&] { fire(id); });
}

void TextAutosave::fire(const QString &noteId) {
  auto it = pending_.find(noteId);
  if (it == pending_.end()) return;
  const Pending p = std::move(*it);
  pending_.erase(it);
  write(p);
}

void TextAutosave::write(const Pending &p) {
  if (!store_ || !p.note) return;
  Entity::Update update;
  bool open = editor_ && editor_->note().entity == p.note;
  QString markdown;
  if (p.text && p.editor) {
    // The writer keeps a style open across runs that share it, so two adjacent
    // runs of one style are written as one.
    markdown = markdown::serializeDocumentToMarkdown(p.editor->document(), &blocks_);
    update.content = markdown;
    open = open && editor_->note().documentEditor == p.editor;
  }
  if (p.title) update.title = *p.title;
  const bool ok = store_->saveEditedEntity(p.note, update);
  // What the open page shows is stored now (kept in memory when the write failed).
  if (open && (p.text || p.title)) editor_->textSaved();
  if (p.text && p.editor && open) {
    if (p.composer && p.composer->selection())
      editor_->historyAdd(markdown, caretText(p.editor->document(), *p.composer->selection()));
    QTimer::singleShot(delays().heightCheck, this, [this, note = std::weak_ptr<Entity>(p.note)] {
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
    const std::optional<QRectF> rect = layout->getRectForPosition(editor_->note().composer->selection()->base);
    if (!rect) return;
    const int step = caretScrollStep(rect->top(), editor_->geometry().position, editor_->geometry().contentHeight);
    if (step != 0) editor_->setPositionY(editor_->geometry().position + step, true);
  } catch (...) {
  }
}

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

QString TextAutosave::caretText(const MutableDocument &document, const DocumentSelection &selection) {
  const int index = std::max(0, document.getNodeIndexById(selection.base.nodeId));
  const int offset = selection.base.nodePosition.isText() ? selection.base.nodePosition.offset() : 0;
  return QStringLiteral("%1-%2").arg(index).arg(offset);
}

int TextAutosave::caretScrollStep(double caretTop, double position, double contentHeight) {
  const double y = caretTop - position;
  const bool up = y + 100 < 60;
  const bool down = contentHeight - y - 120 < 60;
  if (up == down) return 0;
  return up ? -60 : 60;
}
