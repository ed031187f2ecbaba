/*
 * Runs the insert and formatting tools on the open note. handleTool settles which selection a tool
 * works on, then opens a dialog, inserts a block or runs a command from the key table. Images,
 * tables and files reach the document through place(), while a recording goes straight to the top
 * of the note. File copies finish later, so their callbacks compare the page they were asked for
 * with the page now open before they touch anything.
 */
#include "note_page/insert_commands.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "editor/text_panel_state.h"
#include "editor/key_dispatch.h"
#include "editor/node_watch.h"
#include "editor/shortcut_table.h"
#include "note_page/link_dialog.h"
#include "note_page/tag_dialog.h"
#include "rich_editor/core/block_traits.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/file_open_dialog.h"
#include "ui_kit/toast.h"

#include <QDate>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcInsert, "note_page.insert", QtWarningMsg)

namespace {
// A text node whose text has nothing but spaces and line feeds.
bool isBlankText(const DocumentNode *node) {
  // A node that is not text is not blank, and neither is a null one. Empty text is blank; a tab
  // counts as content.
  const auto *text = dynamic_cast<const TextNode *>(node);
  if (!text) return false;
  for (const QChar c : text->text()->text())
    if (c != u' ' && c != u'\n') return false;
  return true;
}

// A block with content (not a rule): the tools do nothing on it.
bool isBlock(const DocumentNode *node) {
  // A null node, such as one whose id is no longer in the document, counts as no block.
  const BlockTraits *kind = node ? blockTraitsOf(*node) : nullptr;
  return kind && kind->countsAsContent;
}

// The new block of a kind, as its insert command makes it.
DocumentNodePtr newBlock(QStringView kind, const QString &source = {}, const QString &name = {}) {
  // kind must be a name that blockTraitsNamed knows, since its result is used at once.
  return blockTraitsNamed(kind)->make(source, name);
}

// Tool-list types that stand for a key name of the tool list.
bool isFormattingType(const QString &type) {
  // handleTool has getCurrentKey turn these types into a command name; a type that is neither here
  // nor a tool of its own is taken as the command name itself.
  static const QStringList kTypes{"todo",   "orderList", "unOrderList", "blockquote", "code",          "horizontalRule",
                                  "H1",     "H2",        "H3",          "H4",         "H5",            "H6",
                                  "block",  "italics",   "underline",   "strikeThrough", "codeTxt",    "label",
                                  "clearTxt", "tt",      "tab",         "shiftTab",   "copy",          "clear"};
  return kTypes.contains(type);
}

// "a.tar.gz" gives "gz"; a name without a "." comes back whole.
QString extensionOf(const QString &fileName) { return fileName.section(u'.', -1); }
}  // namespace

// One set of delays shared by all instances. A change counts for timers started after it.
InsertCommands::Delays &InsertCommands::delays() {
  static Delays d;
  return d;
}

// Videos are not in this list, so a video chosen in insertFile becomes a file block.
bool InsertCommands::isImageExtension(const QString &extension) {
  static const QStringList kImages{"jpg", "jpeg", "png", "webp", "bmp", "gif", "tif", "tiff", "apng"};
  return kImages.contains(extension.toLower());
}

InsertCommands::InsertCommands(NoteMachine *store, EditorMachine *editor, TextPanelState *panels, QObject *parent)
    : QObject(parent), store_(store), em_(editor), panels_(panels) {}

// Null without an editor or an open page. The pointer is borrowed from the note, so callbacks ask
// for it again instead of keeping it.
EditContext *InsertCommands::pageContext() const { return em_ ? em_->note().editContext.get() : nullptr; }

// Edits here call this after the new selection is set, so document and caret already agree when
// the change is reported.
void InsertCommands::reportChange(EditContext &context) { context.editor().document().reportChange(); }

// Walks back from the end: for the texts "a", "", "" it gives the node of "a". When all nodes are
// blank it gives the last one, and null only for a document without nodes.
DocumentNodePtr InsertCommands::getLastUnEmptyNode() const {
  const EditContext *context = pageContext();
  if (!context) return nullptr;
  const QList<DocumentNodePtr> &nodes = context->editor().document().nodes();
  for (auto it = nodes.crbegin(); it != nodes.crend(); ++it)
    if (!isBlankText(it->get())) return *it;
  return nodes.isEmpty() ? nullptr : nodes.last();
}

// Puts the block after the anchor or in its place. An end insert goes after the last non-blank
// node; otherwise the anchor is the node at the selection's base, which is kept if it is text with
// content and replaced if not, so a blank line gives way to the block. Returns false, with nothing
// changed, when there is no anchor.
bool InsertCommands::place(EditContext &context, const DocumentNodePtr &block, bool isEndInsert) {
  MutableDocument &document = context.editor().document();
  DocumentNodePtr anchor;
  bool after = true;
  if (isEndInsert) {
    anchor = getLastUnEmptyNode();
  } else if (const auto selection = context.composer().selection()) {
    anchor = document.getNodeById(selection->base.nodeId);
    after = dynamic_cast<const TextNode *>(anchor.get()) && !isBlankText(anchor.get());
  }
  if (!anchor) return false;
  context.editor().executeFunction([&](MutableDocument &doc, DocumentEditorTransaction &) {
    if (after) doc.insertNodeAfter(*anchor, block);
    else doc.replaceNode(*anchor, block);
  });
  // A block added at the end leaves the caret where the user had it.
  const std::optional<DocumentSelection> kept = isEndInsert ? context.composer().selection() : std::nullopt;
  context.composer().clearSelection();
  // kept was read before the clearing. If it is empty, as for an insert at the caret or an end
  // insert without a selection, the new block is selected.
  context.composer().setSelection(kept ? *kept : DocumentSelection::collapsed({block->id(), BinaryNodePosition()}));
  reportChange(context);
  return true;
}

void InsertCommands::insertImg(const QString &url, bool isEndInsert) {
  EditContext *context = pageContext();
  if (!view_ || !context) return;
  // An end insert finds its own anchor, so only an insert at the caret needs a selection.
  if (!isEndInsert && !context->composer().selection()) return;
  place(*context, newBlock(u"ImageNode", url, QStringLiteral("placeholder::::l")), isEndInsert);
}

void InsertCommands::insertTable() {
  EditContext *context = pageContext();
  if (!view_ || !context || !context->composer().selection()) return;
  place(*context, newBlock(u"TableNode"), false);
}

void InsertCommands::insertFile() {
  EditContext *context = pageContext();
  if (!context || !context->composer().selection()) return;
  // The selection may be lost while the dialog is open and the file is copied; insertCopiedFile
  // sets it again from lastSelection before it places the block.
  em_->rememberCaret(context->composer().selection());
  file::askOpenFileName(QStringLiteral("选择文件"), {}, this, [this](std::optional<QString> path) {
    guarded(lcInsert, "file chosen", [&] {
      // No path means that the dialog was cancelled.
      if (!path || path->isEmpty()) return;
      const QFileInfo info(*path);
      const QString extension = extensionOf(info.fileName());
      if (isImageExtension(extension)) {
        if (toasts_) toasts_->warning(QStringLiteral("请使用插入图片的功能"));
        return;
      }
      saveInsertFile(*path, info.size(), info.fileName(), extension);
    });
  });
}

void InsertCommands::saveInsertFile(const QString &path, qint64 size, const QString &name, const QString &extension,
                                    bool isEndInsert) {
  // Without an open page or a store nothing is copied, so no stored file is left without a block.
  if (!pageContext() || !store_) return;
  // The block goes into the page the file was given to, once its copy is whole.
  const std::weak_ptr<EditContext> asked = em_->note().editContext;
  NoteServices::of(*store_).storedFiles().saveFileAsync(
      path, size, this,
      [this, asked, size, name, extension, isEndInsert](const QString &stored, const QString &error) {
        guarded(lcInsert, "file copied", [&] { insertCopiedFile(asked, stored, error, size, name, extension, isEndInsert); });
      },
      copyProgressToast(toasts_, name));
}

void InsertCommands::insertCopiedFile(const std::weak_ptr<EditContext> &asked, const QString &stored,
                                      const QString &error, qint64 size, const QString &name,
                                      const QString &extension, bool isEndInsert) {
  // This comes before the caret is restored, so a selection remembered for one note is not set in
  // another. If the asked page is gone, lock() gives null and never equals the open context.
  EditContext *context = pageContext();
  // Another note was opened meanwhile: its page gets no block.
  if (!context || context != asked.lock().get()) return;
  // Done before the copy's result is looked at, so the user gets the caret back after a failed
  // copy too. forgetCaret then keeps a later insert from using the old position.
  if (!isEndInsert) {
    if (em_->requests().lastSelection) context->composer().setSelection(em_->requests().lastSelection);
    em_->forgetCaret();
  }
  // No block without its file: "{FILE}/" alone would name nothing.
  if (stored.isEmpty()) {
    if (toasts_) toasts_->error(error.isEmpty() ? QStringLiteral("文件保存失败") : error);
    return;
  }
  const auto block = FileNode::create(DocumentEditor::createNodeId(), QStringLiteral("{FILE}/") + stored, name);
  // Whole megabytes, rounded down: 1,074,790,399 bytes give 1024 and are uploaded, one byte more
  // gives 1025 and brings the warning.
  const qint64 megabytes = size / 1024 / 1024;
  bool upload = false;
  // With any other status the block is still inserted, but nothing is uploaded.
  if (NoteServices::of(*store_).sync().verifyCloud().value(QStringLiteral("status")) == QLatin1String("OK")) {
    if (megabytes < 1025) {
      // Set before place(), so the block is already marked as loading when it enters the document.
      block->setIsLoading(true);
      upload = true;
    } else if (toasts_) {
      toasts_->warning(QStringLiteral("大于1GB的文件暂不支持云同步哦"));
    }
  }
  // No upload for a block that found no place in the document.
  if (!place(*context, block, isEndInsert)) return;
  if (upload)
    QTimer::singleShot(delays().upload, this, [this, stored, extension, watch = NodeWatch<FileNode>::of(block)] {
      guarded(lcInsert, "upload", [&] { NoteServices::of(*store_).sync().uploadFile(stored, extension, {}, watch); });
    });
}

// done hears "" when there is no store, when another page is open by the time the copy ends, or
// when the copy failed. Only the last of these shows a toast. The caller inserts the block itself.
void InsertCommands::saveNewImage(const QString &path, std::function<void(const QString &stored)> done) {
  if (!store_) return done({});
  const QString fileName = path.section(u'/', -1);
  const QString extension = extensionOf(fileName);
  // Held weakly, so a waiting copy does not keep a closed page alive.
  const std::weak_ptr<EditContext> asked = em_ ? em_->note().editContext : nullptr;
  auto copied = [this, asked, extension, done = std::move(done)](const QString &stored, const QString &error) {
    // Another note was opened meanwhile: its page gets no block.
    if (!pageContext() || pageContext() != asked.lock().get()) return done({});
    if (stored.isEmpty()) {
      if (toasts_) toasts_->error(error.isEmpty() ? QStringLiteral("文件保存失败") : error);
      return done({});
    }
    // The upload waits on a timer and done runs first, so the block can be inserted before the
    // upload starts. The timer belongs to this object and does not fire once it is gone.
    QTimer::singleShot(delays().upload, this, [this, stored, extension] {
      guarded(lcInsert, "upload", [&] { NoteServices::of(*store_).sync().uploadFile(stored, extension); });
    });
    done(stored);
  };
  NoteServices::of(*store_).storedFiles().saveFileAsync(path, std::nullopt, this, std::move(copied), copyProgressToast(toasts_, fileName));
}

void InsertCommands::insertRecord(EditContext &context) {
  if (!store_) return;
  QString error;
  // The file is made before the block, so a failure here leaves the note as it was.
  const QString link = NoteServices::of(*store_).storedFiles().newRecordingFile(&error);
  if (link.isEmpty()) {
    if (toasts_) toasts_->error(error);
    return;
  }
  const QString name = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("录音");
  const auto block = FileNode::create(DocumentEditor::createNodeId(), QStringLiteral("{FILE}/") + link, name, true);
  // Index 0 puts the recording above everything else, wherever the caret is; no selection is
  // needed beforehand.
  context.editor().executeFunction(
      [&](MutableDocument &doc, DocumentEditorTransaction &) { doc.insertNodeAt(0, block); });
  context.composer().setSelection(DocumentSelection::collapsed({block->id(), BinaryNodePosition()}));
  reportChange(context);
}

// Runs one tool on the given context, or on the open page when none is given. Tools with their own
// function leave name empty and end at the table lookup; the others set name and run the command
// found under it.
void InsertCommands::handleTool(const QString &type, EditContext *given) {
  EditContext *context = given ? given : pageContext();
  if (!context || !em_) return;
  DocumentComposer &composer = context->composer();
  // The selection may have been cleared on the way to the tool; the remembered one then stands in
  // for it.
  if (!composer.selection() && em_->requests().lastSelection) composer.setSelection(em_->requests().lastSelection);
  // A copy taken before the command runs, as the command may move the selection and handlePaste
  // needs the one from before the paste.
  const std::optional<DocumentSelection> selection = composer.selection();
  if (!selection) {
    if (toasts_) toasts_->warning(QStringLiteral("请先选中您要编辑的位置"));
    return;
  }
  if (isBlock(context->editor().document().getNodeById(selection->base.nodeId).get())) return;

  // "H1" becomes whatever getCurrentKey gives for it, while "Ctrl + V" is no listed type and is
  // used as it is. Without panels a formatting type leaves name empty and does nothing.
  QString name;
  if (type == QLatin1String("image")) insertImg();
  else if (type == QLatin1String("emoji")) showEmojiPanel(*context);
  else if (type == QLatin1String("file")) insertFile();
  else if (type == QLatin1String("table")) insertTable();
  else if (type == QLatin1String("link")) showLinkDialog(*context);
  else if (type == QLatin1String("tag")) showTagDialog();
  else if (isFormattingType(type)) name = panels_ ? panels_->getCurrentKey(type) : QString();
  else name = type;

  // The panels over the text close a moment later, each on its own timer.
  auto later = [this](bool shown, void (TextPanelState::*hide)()) {
    // Whether a panel is shown is read now, but panels_ is tested again when the timer fires, as
    // the panels may be gone by then.
    if (!shown) return;
    QTimer::singleShot(delays().panel, this, [this, hide] {
      if (panels_) guarded(lcInsert, "hide panel", [&] { (panels_.data()->*hide)(); });
    });
  };
  if (panels_) {
    later(panels_->isShowToolPanel(), &TextPanelState::hide);
    later(panels_->isShowSelect(), &TextPanelState::hideSelect);
    later(panels_->isShowLink(), &TextPanelState::hideLink);
  }

  const auto &hooks = document_keyboard_handler::keyCommandTable();
  const auto it = hooks.constFind(name);
  // An unknown name ends here as well, with no change reported.
  if (name.isEmpty() || it == hooks.constEnd()) return;
  // The table's commands expect a key event. The command was already chosen by name, so a made-up
  // press of "a" fills the place.
  const QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  EditorKeyEventTarget target{*context, *em_, key};
  // A paste is one undo step of its own.
  if (name == QLatin1String("Ctrl + V")) em_->endTextStep();
  (*it)(target);
  // Runs after the table's own command, with the selection from before it.
  if (name == QLatin1String("Ctrl + V")) handlePaste(selection);
  reportChange(*context);
}

void InsertCommands::showLinkDialog(EditContext &context, const QString &type, const QString &url,
                                    std::optional<int> start, std::optional<int> end) {
  // The link dialog needs all three; if one is missing, the call does nothing.
  if (!dialogs_ || !em_ || !panels_) return;
  LinkDialog::open(*dialogs_, *em_, *panels_, context, {.type = type, .url = url, .start = start, .end = end}, this);
}

void InsertCommands::showTagDialog() {
  if (!dialogs_ || !em_) return;
  // Works on the note's entity and not on the caret, so no context is passed.
  TagDialog::open(*dialogs_, toasts_, store_, em_->note().entity, this);
}

void InsertCommands::showEmojiPanel(EditContext &context) {
  if (em_) KeyDispatch::showEmojiPanel(*em_, context);
}
