// InsertCommands: the note page's commands that put new blocks into the text
// layer and its two-step paste. handleTool runs one tool-list entry or key
// command (the insert panel, the toolbar's requests, Enter in the panel);
// insertImg, insertTable, insertFile with saveInsertFile, insertRecord and
// saveNewImage make image, table, file and recording blocks; handlePaste
// reads pasted markdown as blocks and stores a pasted picture 600 ms after
// the paste key. The link and tag dialogs and the emoji panel open from
// here too.
//
// A new image, table or file block goes right after the node of the caret
// when that node holds text other than spaces and line feeds; otherwise it
// takes that node's place. An end insertion (a drop) goes after the last
// node that is not blank. The caret then sits on the new block and the
// document reports the change (the autosave writes it).
//
// Timers (the paste follow-up, uploads) belong to this object, a child of
// the page: they die with it. Insertion and paste work in insert_commands.cpp
// and insert_paste.cpp.
#pragma once
#include "rich_editor/core/document_node.h"
#include "rich_editor/core/document_selection.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class DialogService;
class EditContext;
class EditorMachine;
class TextPanelState;
class NoteMachine;
class ToastService;

class InsertCommands : public QObject {
  Q_OBJECT
public:
  struct Delays {
    int paste = 600;    // paste key → the clipboard is read again
    int upload = 1000;  // a stored file → its upload
    int panel = 100;    // a command → the panels over the text hide
  };
  static Delays &delays();
  // The largest pasted picture that is stored, in bytes.
  static constexpr qsizetype kMaxPastedImageBytes = 50 * 1024 * 1024;
  // Extensions the file command refuses (pictures go through the image block).
  static bool isImageExtension(const QString &extension);

  // Over the page's panels over the text (they close after a tool).
  InsertCommands(NoteMachine *store, EditorMachine *editor, TextPanelState *panels, QObject *parent);

  // The page's text view (none: the image and table commands do nothing).
  void setEditorView(QObject *view) { view_ = view; }
  void setToasts(ToastService *toasts) { toasts_ = toasts; }
  void setDialogs(DialogService *dialogs) { dialogs_ = dialogs; }

  // One entry of the tool list ("image", "table", "H1", ...) or a key name
  // ("Ctrl + B"), on `context` or the controller's edit context.
  void handleTool(const QString &type, EditContext *context = nullptr);
  // An image block with `url` ("" for the empty block that asks for a picture).
  void insertImg(const QString &url = QString(), bool isEndInsert = false);
  // A 3 x 3 table block without a header row.
  void insertTable();
  // Asks for a file (not a picture), then saveInsertFile.
  void insertFile();
  // Copies the file into the data folder (off the window's thread, a toast
  // tells the progress of a large one) and, when the copy is whole, inserts
  // its file block at the remembered selection, or after the last non-blank
  // node with isEndInsert. A file that cannot be copied: a red toast with
  // the reason, no block.
  void saveInsertFile(const QString &path, qint64 size, const QString &name, const QString &extension,
                      bool isEndInsert = false);
  // The last node that is not a blank text node; the last node when all are
  // blank; none without nodes.
  DocumentNodePtr getLastUnEmptyNode() const;
  // A recording block at the top of the note, over a new empty recording file.
  void insertRecord(EditContext &context);
  // Copies a dropped picture or video into the data folder (off the window's
  // thread); done hears its link text when the copy is whole, "" when it
  // could not be copied (a red toast says why).
  void saveNewImage(const QString &path, std::function<void(const QString &stored)> done);
  // The paste key ran with `selection`: 600 ms later the pasted lines become
  // blocks when they are markdown, or a pasted picture an image block.
  void handlePaste(const std::optional<DocumentSelection> &selection);
  // The paste's second step, run by its timer: the clipboard read again;
  // `begin` is the selection before the paste, `end` the caret after it.
  void pasteFollowUp(const std::optional<DocumentSelection> &begin, const std::optional<DocumentSelection> &end);

  // The dialogs and the emoji panel of the text layer.
  void showLinkDialog(EditContext &context, const QString &type = QString(), const QString &url = QString(),
                      std::optional<int> start = std::nullopt, std::optional<int> end = std::nullopt);
  void showTagDialog();
  void showEmojiPanel(EditContext &context);

signals:
  // The paste follow-up ran (markdown re-read, picture inserted, or nothing to do).
  void pasteDone();

private:
  EditContext *pageContext() const;
  // Puts `block` where the caret's node is (see above), or after the last
  // non-blank node; false when there was no place for it.
  bool place(EditContext &context, const DocumentNodePtr &block, bool isEndInsert);
  // saveInsertFile's second half, when the copy answered (`asked`: the page then).
  void insertCopiedFile(const std::weak_ptr<EditContext> &asked, const QString &stored, const QString &error,
                        qint64 size, const QString &name, const QString &extension, bool isEndInsert);
  void reportChange(EditContext &context);
  void pastePicture();

  NoteMachine *store_;
  QPointer<EditorMachine> em_;
  QPointer<TextPanelState> panels_;
  QPointer<QObject> view_;  // the text view
  ToastService *toasts_ = nullptr;
  DialogService *dialogs_ = nullptr;
};
