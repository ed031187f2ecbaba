/*
 * Puts a question and its generated answer into a note as text blocks. submit() cleans the field's
 * text, places it at the end of the open document and passes it to askAiHandle(), whose callback
 * gives a good answer to answered(). That inserts the lines into the shown document, or into the
 * stored content when the note is no longer shown. busy_ blocks a second submit, and noteId_ tells
 * a late reply whether the box still belongs to its note. Service callbacks hold the object by
 * QPointer because a reply can come after it is gone.
 */
#include "editor/ai_assistant.h"
#include "dataMachine/note_services.h"

#include "base/focus_node.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "editor/text_autosave.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/serialization/markdown_serialization.h"

#include <QPointer>
#include <QTimer>

namespace {
const QString kOk = QStringLiteral("OK");
const QString kQuestionMark = QStringLiteral("你:");
const QString kAnswerMark = QStringLiteral("Ai:");

// mark + " " + text with the mark in bold: stored as "**mark:** text".
AttributedTextPtr marked(const QString &mark, const QString &text) {
  AttributedTextPtr t = AttributedText::create(mark + u' ' + text);
  // The span's end is inclusive: for the two-character 你: it runs from 0 to 1, so the space and
  // the text after it stay plain.
  t->addAttribution(boldAttribution, {0, int(mark.size()) - 1});
  return t;
}

// The text of a text block without line feeds; none for other blocks.
std::optional<QString> plainText(const DocumentNodePtr &node) {
  // nullopt means "not a text block" and an empty string means "an empty text block";
  // placeQuestion depends on the difference.
  const auto *text = dynamic_cast<const TextNode *>(node.get());
  if (!text) return std::nullopt;
  QString t = text->text()->text();
  t.remove(u'\n');
  return t;
}
}  // namespace

// One object shared by all assistants and returned by mutable reference: a changed delay applies
// to timers started afterwards.
AiAssistant::Delays &AiAssistant::delays() {
  static Delays d;
  return d;
}

AiAssistant::AiAssistant(NoteMachine *store, EditorMachine *editor, TextAutosave *autosave, QObject *parent)
    : QObject(parent), store_(store), editor_(editor), autosave_(autosave), focusNode_(new FocusNode(this)) {
  if (editor_) {
    connect(editor_, &EditorMachine::noteLoaded, this, [this] { guarded(lcEditor, "ai note loaded", [this] { onNoteLoaded(); }); });
    // Takes the id of a note that is already open, so that a later noteLoaded for it counts as a
    // re-read and not as a switch.
    noteId_ = editor_->note().entity ? editor_->note().entity->id : QString();
  }
}

AiAssistant::~AiAssistant() = default;

void AiAssistant::onNoteLoaded() {
  // Another note: its page starts with the box closed (a re-read of the same
  // note keeps it).
  const QString id = editor_->note().entity ? editor_->note().entity->id : QString();
  if (id == noteId_) return;
  noteId_ = id;
  // noteId_ is already updated here; only a needless stateChanged is skipped.
  if (!isOpen_ && !busy_ && field_.text().isEmpty()) return;
  isOpen_ = false;
  busy_ = false;
  field_.clear();
  emit stateChanged();
}

// ---- pure steps ---------------------------------------------------------------

QString AiAssistant::cleanQuestion(const QString &text, const QStringList &blocked) {
  // Line feeds go first, so a phrase broken over two lines is still matched. Phrases are replaced
  // in list order, each by four asterisks whatever its length: "abc" in "xabcy" gives "x****y". An
  // empty phrase is skipped because QString::replace would match it at every position.
  QString q = text;
  q.remove(u'\n');
  for (const QString &phrase : blocked)
    if (!phrase.isEmpty()) q.replace(phrase, QStringLiteral("****"));
  return q;
}

QStringList AiAssistant::answerLines(const QString &answer) {
  QString a = answer;
  // The search text is four characters, backslash n backslash n, not two line feeds. Real line
  // feeds split as well, and a real blank line gives an empty entry. An empty answer gives a list
  // of one empty string, not an empty list.
  a.replace(QStringLiteral("\\n\\n"), QStringLiteral("\n"));
  return a.split(u'\n');
}

QString AiAssistant::quotaText(const QString &wordBytes, const QString &totalWordBytes) {
  // Keeps the total up to its first dot: "50.0" shows as "50", and a text without a dot stays
  // whole.
  return QStringLiteral("已用") + wordBytes + u'/' + totalWordBytes.section(u'.', 0, 0) + QStringLiteral("万字每月");
}

// Returns the id of the paragraph that now holds the question, which the answer is later placed
// after. An empty result means the document has no blocks or ends in a block that is not text;
// submit() then stops with the field untouched.
QString AiAssistant::placeQuestion(EditContext &context, const QString &question) {
  const MutableDocument &doc = context.editor().document();
  const int count = doc.nodeCount();
  if (count == 0) return {};
  const DocumentNodePtr last = doc.getNodeAt(count - 1);
  const std::optional<QString> lastText = plainText(last);
  if (!lastText) return {};
  DocumentNodePtr taken = last;
  std::optional<QString> takenText = lastText;
  const DocumentNodePtr before = count >= 2 ? doc.getNodeAt(count - 2) : nullptr;
  const std::optional<QString> beforeText = before ? plainText(before) : std::nullopt;
  // Of two empty paragraphs at the end the upper one is taken, so the other stays as an empty line
  // below the question.
  if (before && lastText->isEmpty() && beforeText && beforeText->isEmpty()) {
    taken = before;
    takenText = beforeText;
  }
  // After a block that is not text, the question always gets a paragraph of its own.
  const bool beforeIsBlock = before && !beforeText;
  // With blocks "a" and "" the empty paragraph itself takes the question; with an image and "" it
  // is left alone and a new paragraph follows it. The cast below holds because takenText comes
  // from plainText(), which gives a value only for a TextNode.
  if (takenText->isEmpty() && !beforeIsBlock) {
    auto *node = static_cast<TextNode *>(taken.get());
    context.editor().executeFunction(
        [&](MutableDocument &, DocumentEditorTransaction &) { node->setText(marked(kQuestionMark, question)); });
    return taken->id();
  }
  // taken is still the last block here: the upper of two empty paragraphs always goes through the
  // branch above.
  const QString id = context.operations().insertNewline(*taken, QString());
  if (const auto node = std::dynamic_pointer_cast<TextNode>(doc.getNodeById(id)))
    context.editor().executeFunction(
        [&](MutableDocument &, DocumentEditorTransaction &) { node->setText(marked(kQuestionMark, question)); });
  return id;
}

QString AiAssistant::insertAnswer(DocumentEditor &editor, const QString &afterId, const QStringList &lines) {
  if (lines.isEmpty()) return {};
  const MutableDocument &doc = editor.document();
  const int at = doc.getNodeIndexById(afterId);
  // An unknown paragraph, such as one deleted while the answer was awaited, puts the lines at the
  // end of the document.
  const int index = at < 0 ? doc.nodeCount() : at + 1;
  QList<DocumentNodePtr> nodes;
  nodes.reserve(lines.size());
  // Each line becomes its own paragraph, and only the first carries the answer mark.
  for (qsizetype i = 0; i < lines.size(); ++i)
    nodes.push_back(ParagraphNode::create(DocumentEditor::createNodeId(),
                                          i == 0 ? marked(kAnswerMark, lines[i]) : AttributedText::create(lines[i])));
  editor.executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) { tx.insertNodesAt(index, nodes); });
  return nodes.back()->id();
}

QString AiAssistant::appendToContent(const QString &content, const QStringList &lines) {
  const MutableDocumentPtr doc = markdown::deserializeMarkdownToDocument(content);
  DocumentEditor editor(doc);
  insertAnswer(editor, QString(), lines);
  return markdown::serializeDocumentToMarkdown(*doc);
}

// ---- opening, submit, answer ----------------------------------------------------

void AiAssistant::openAi(bool open) {
  // Closing needs no account: only opening asks for one.
  if (open && (!store_ || NoteServices::of(*store_).account().userInfo().value(QStringLiteral("phone")).toString().isEmpty())) {
    emit warning(noAccountText());
    return;
  }
  isOpen_ = open;
  // busy_ is set directly and not through setBusy(), so that one stateChanged covers all the
  // fields changed here.
  busy_ = false;
  field_.clear();
  // A report of 0 still brings back the current totals, which the reply handler stores.
  reportWords(0);
  emit stateChanged();
  if (editor_) editor_->refresh({.what = EditorChange::requests});
  if (open) requestFocusLater();
}

void AiAssistant::submit() {
  // While an answer is awaited the field holds the busy text: nothing is sent.
  if (busy_ || !editor_ || !editor_->note().editContext || !editor_->note().entity) return;
  const QString question =
      cleanQuestion(field_.text(), store_ ? NoteServices::of(*store_).deployment().blockedPhrases() : QStringList());
  if (question.isEmpty()) return;
  const QString paragraphId = placeQuestion(*editor_->note().editContext, question);
  if (paragraphId.isEmpty()) return;
  // The question was copied out and placed before this overwrites the field; the earlier returns
  // leave the user's text as typed.
  field_.setText(busyText());
  busy_ = true;
  emit stateChanged();
  editor_->refresh({.what = EditorChange::requests});
  if (autosave_) autosave_->autoSave();
  askAiHandle(editor_->note().entity, question, paragraphId);
}

void AiAssistant::askAiHandle(const ConstEntityPtr &note, const QString &question, const QString &paragraphId) {
  if (!store_) return;
  QPointer<AiAssistant> self(this);
  // The callback keeps the note and the paragraph id of the time of asking, so the answer reaches
  // its own note even when another one is open by then.
  NoteServices::of(*store_).assistant().askTextGeneration(note, question, [self, note, paragraphId](const QVariantMap &r) {
    if (!self) return;
    guarded(lcEditor, "ai answer", [&] {
      if (r.value(QStringLiteral("status")) != kOk) {
        emit self->error(r.value(QStringLiteral("msg")).toString());
        // The box of another note is not touched.
        if (self->noteId_ == note->id) {
          // The field is emptied before setBusy() emits, so listeners see both changes at once.
          // The question stays in the note.
          self->field_.clear();
          self->setBusy(false);
          if (self->editor_) self->editor_->refresh({.what = EditorChange::requests});
        }
        return;
      }
      self->answered(note, paragraphId, r.value(QStringLiteral("ans")).toString());
      self->reportWords(r.value(QStringLiteral("newUse")).toLongLong());
    });
  });
}

void AiAssistant::answered(const ConstEntityPtr &note, const QString &paragraphId, const QString &answer) {
  const QStringList lines = answerLines(answer);
  // The note's text as shown now (a re-read made a new document: the
  // paragraph is looked for there, else the lines go to the end).
  const std::shared_ptr<DocumentEditor> shown =
      editor_ && editor_->note().entity == note ? editor_->note().documentEditor : nullptr;
  // The match above is by entity pointer, not by id. Without a shown document the lines are added
  // to the stored content, and the box is reset only if it still belongs to this note.
  if (!shown) {
    appendToStored(note, lines);
    if (noteId_ == note->id) {
      field_.clear();
      setBusy(false);
    }
    return;
  }
  const QString lastId = insertAnswer(*shown, paragraphId, lines);
  std::optional<DocumentSelection> caret;
  if (const auto &composer = editor_->note().composer; composer && !lastId.isEmpty()) {
    const DocumentNodePtr last = shown->document().getNodeById(lastId);
    caret = DocumentSelection::collapsed({lastId, last->endPosition()});
    composer->setSelection(caret);
  }
  // The index is kept beside the id because the text read back is a new document, where the
  // position can still find the block.
  const int lastIndex = shown->document().getNodeIndexById(lastId);
  field_.clear();
  // The page grows by a line's height per line; the grown height is written, then sent.
  QPointer<NoteMachine> store(store_);
  // Three lines add 3 * kLineHeight to the note's height. The callback captures the store and the
  // id but not this, so the height is sent even if the assistant is gone by then.
  editor_->updatePageY(int(lines.size()) * kLineHeight + note->height, [store, id = note->id](int h) {
    guarded(lcEditor, "ai height send", [&] {
      if (store) NoteServices::of(*store).sync().updateExtraApi(id, QStringLiteral("height"), h);
    });
  });
  if (autosave_) autosave_->autoSave();
  // Read back from the saved markdown, so the marks become bold text.
  QTimer::singleShot(delays().reInit, this, [this, weak = std::weak_ptr<const Entity>(note), caret, lastIndex] {
    guarded(lcEditor, "ai read back", [&] {
      const ConstEntityPtr n = weak.lock();
      if (!n || !editor_ || editor_->note().entity != n) return;
      // The flush must come before reInitContent(), which reads the saved text: an answer still
      // waiting to be saved would be missing from it.
      if (autosave_) autosave_->flush();
      // The text read back puts its caret at the end of the answer (the page shows it there).
      if (caret && lastIndex >= 0) editor_->rememberCaret(caret, lastIndex);
      editor_->reInitContent(n);
      editor_->refresh();
      // The page read back is a new one: its field asks for the focus.
      requestFocusLater();
    });
  });
  // Runs at once, without waiting for the timer, so the next question can be sent before the read
  // back.
  setBusy(false);
}

void AiAssistant::appendToStored(const ConstEntityPtr &note, const QStringList &lines) {
  if (!store_) return;
  // Content and height are both taken from this fresh read, so the new values build on what is
  // stored now and not on the entity held since the question.
  const ConstEntityPtr full = store_->getEntityDetailById(note->id);
  if (!full || !full->content) {
    qCWarning(lcEditor) << "the answer for note" << note->id << "has no place: the note cannot be read";
    return;
  }
  const int height = full->height + int(lines.size()) * kLineHeight;
  store_->saveEditedEntity(full, {.content = appendToContent(*full->content, lines), .height = height});
  NoteServices::of(*store_).sync().updateExtraApi(full->id, QStringLiteral("height"), height);
}

void AiAssistant::reportWords(qint64 newUse) {
  if (!store_) return;
  QPointer<AiAssistant> self(this);
  NoteServices::of(*store_).assistant().askAi(newUse, [self](const QVariantMap &r) {
    if (!self || !self->store_) return;
    guarded(lcEditor, "ai words", [&] {
      // The totals come from the reply and replace the old ones; newUse is not added up here.
      if (r.value(QStringLiteral("status")) == kOk)
        NoteServices::of(*self->store_).assistant().setWordBytes(r.value(QStringLiteral("wordBytes")).toLongLong(),
                                   r.value(QStringLiteral("totalWordBytes")).toLongLong());
      else emit self->error(r.value(QStringLiteral("msg")).toString());
    });
  });
}

void AiAssistant::requestFocusLater() {
  QTimer::singleShot(delays().focus, this, [this] {
    guarded(lcEditor, "ai focus", [this] {
      // Checked when the timer fires, since the box may have been closed during the delay.
      if (isOpen_ && !focusNode_->hasFocus()) focusNode_->requestFocus();
    });
  });
}

// Emits only on a real change, so repeated calls with the same value are silent.
void AiAssistant::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  emit stateChanged();
}
