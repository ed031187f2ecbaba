/*
 * Collects a link's type, text and address in a dialog and writes the result into the document.
 * The static open saves the selection, shows the form and returns; the type choices drive setType
 * while the dialog is up, and its answer arrives later in a callback that reads the form and calls
 * submit. There the address is checked first, then old text is removed, the new text inserted and
 * the link attribution put on exactly that range.
 */
#include "note_page/link_dialog.h"

#include "base/guarded.h"
#include "editor/editor_machine.h"
#include "editor/text_panel_state.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/text.h"
#include "ui_kit/dialog_service.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLinkDialog, "note_page.link_dialog", QtWarningMsg)

namespace {
// Null both for an unknown id and for a node that is not text, so callers need one check for the
// two cases.
const TextNode *textNodeOf(EditContext &context, const QString &id) {
  return dynamic_cast<const TextNode *>(context.editor().document().getNodeById(id).get());
}
}  // namespace

LinkDialog::LinkDialog(int type, const QString &text, const QString &address, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("linkDialog"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  text_ = new QLineEdit(text, this);
  text_->setObjectName(QStringLiteral("linkText"));
  text_->setPlaceholderText(QStringLiteral("请输入链接显示的文本(可为空)"));
  noteHint_ = new QLabel(QStringLiteral("请在笔记更多选项菜单中复制笔记链接"), this);
  address_ = new QLineEdit(address, this);
  address_->setObjectName(QStringLiteral("linkAddress"));
  column->addWidget(text_);
  column->addWidget(noteHint_);
  column->addWidget(address_);
  // No real type equals -1, so the setType call below cannot return early. With the default web it
  // would, and a web dialog would start with the note hint still visible.
  type_ = -1;
  setType(type);
}

void LinkDialog::setType(int type) {
  // Any number other than note counts as web, so type_ holds one of the two after the first call.
  type = type == note ? note : web;
  if (type == type_) return;
  type_ = type;
  text_->setVisible(type == web);
  noteHint_->setVisible(type == note);
  address_->setPlaceholderText(type == web ? QStringLiteral("请输入以https/http/ftp/file开头的url")
                                           : QStringLiteral("请输入复制的笔记链接"));
  QWidget *first = type == web ? static_cast<QWidget *>(text_) : address_;
  // A hidden form cannot take the focus yet. The proxy passes it to the right field once the form
  // is given focus.
  if (isVisible()) first->setFocus(Qt::OtherFocusReason);
  else setFocusProxy(first);
}

QString LinkDialog::text() const { return text_->text(); }
QString LinkDialog::address() const { return address_->text(); }

QString LinkDialog::initialText(EditContext &context, const DocumentSelection &selection, const Request &request) {
  if (request.start && request.end) {
    const TextNode *node = textNodeOf(context, selection.base.nodeId);
    if (!node) return {};
    const QString all = node->text()->text();
    const int from = std::clamp(*request.start, 0, int(all.size()));
    // The end offset is inclusive, hence the + 1: start 2 and end 4 in "abcdefg" give 2 to 5,
    // "cde". Offsets past the text are cut to its length, and an end before the start yields an
    // empty string.
    const int to = std::clamp(*request.end + 1, from, int(all.size()));
    return all.mid(from, to - from);
  }
  if (!selection.isCollapsed())
    return CommonEditorOperations::textInSelection(context.editor().document(), selection);
  return {};
}

void LinkDialog::open(DialogService &dialogs, EditorMachine &editor, TextPanelState &panels, EditContext &context,
                      const Request &request, const QObject *owner) {
  const std::optional<DocumentSelection> selection = context.composer().selection();
  if (!selection) return;
  const int type = request.type == QLatin1String("note") ? note : web;
  auto *content = new LinkDialog(type, initialText(context, *selection, request), request.url);
  // The answer can come after any of these objects is gone, so the callback holds guarded pointers
  // and checks them before use. The raw context pointer is just compared until that check has
  // passed.
  QPointer<LinkDialog> form(content);
  QPointer<EditorMachine> em(&editor);
  QPointer<TextPanelState> bars(&panels);
  // The answer is dropped when the controller holds another text layer by then.
  EditContext *opened = &context;
  Answer saved{.type = type, .selection = *selection, .start = request.start, .end = request.end};
  dialogs.choose(
      QStringLiteral("请选择链接类型"), {QStringLiteral("超链接(URL)"), QStringLiteral("笔记链接(Korvane)")}, type, owner,
      [form, em, bars, opened, saved](std::optional<int> marked) {
        // None: the dialog was closed without "提交".
        if (!marked || !form || !em || !bars || em->note().editContext.get() != opened) return;
        // The type comes from the form, which onMark has kept in step with the marked choice, so
        // type and fields match.
        Answer answer = saved;
        answer.type = form->type();
        answer.text = form->text();
        answer.address = form->address();
        guarded(lcLinkDialog, "link submit", [&] { submit(*bars, *opened, answer); });
      },
      {.confirmCaption = QStringLiteral("提交"), .content = content, .onMark = [form](int marked) {
         if (form) form->setType(marked);
       }});
}

bool LinkDialog::submit(TextPanelState &panels, EditContext &context, const Answer &answer) {
  QString text, address;
  if (answer.type == note) {
    // "[title](korvane://id)": the title is the text, the rest the address.
    if (answer.address.size() < 2) return false;
    const QStringList parts = answer.address.mid(1, answer.address.size() - 2).split(QStringLiteral("]("));
    text = parts.first();
    address = parts.last();
  } else {
    address = answer.address;
    // A web link left without display text shows its address.
    text = answer.text.isEmpty() ? address : answer.text;
  }
  // StrictMode refuses malformed input that the default tolerant parsing would try to repair. The
  // check stands before the first edit, so a refused address leaves the document as it was.
  const QUrl url(address, QUrl::StrictMode);
  if (address.isEmpty() || !url.isValid()) return false;

  const QString id = answer.selection.extent.nodeId;
  const TextNode *node = textNodeOf(context, id);
  if (!node) return false;
  CommonEditorOperations &ops = context.operations();
  // The node is looked up anew at each call, so the length is that of the text after the edits
  // made so far.
  auto length = [&] { return int(textNodeOf(context, id)->text()->text().size()); };
  auto clamp = [&](int offset) { return std::clamp(offset, 0, length()); };
  const DocumentSelection &s = answer.selection;
  const bool oneNode = s.base.nodeId == s.extent.nodeId && s.base.nodePosition.isText() && s.extent.nodePosition.isText();
  int at = 0;
  if (answer.start && answer.end) {
    at = clamp(*answer.start);
    // The inclusive end becomes an exclusive one: a link at 2 to 4 is removed as the range 2 to 5,
    // and the new text goes in at 2.
    ops.addSelection(id, at, clamp(*answer.end + 1));
    ops.deleteSelection();
  } else if (oneNode) {
    // A selection made backwards has its extent before its base; base 7 and extent 3 must insert
    // at 3.
    at = std::min(s.base.nodePosition.offset(), s.extent.nodePosition.offset());
  }
  if (panels.isShowLink()) panels.hideLink();
  if (oneNode && !s.isCollapsed()) {
    ops.addSelection(id, clamp(s.base.nodePosition.offset()), clamp(s.extent.nodePosition.offset()));
    ops.deleteSelection();
  } else if (!oneNode && !(answer.start && answer.end)) {
    // Across nodes: the whole selection goes, the link takes its place.
    context.composer().setSelection(s);
    ops.deleteSelection();
    const auto caret = context.composer().selection();
    if (!caret || caret->extent.nodeId != id || !caret->extent.nodePosition.isText()) return false;
    at = caret->extent.nodePosition.offset();
  }
  // The saved offsets may lie beyond a text that has since become shorter, so the insertion point
  // is clamped once more.
  at = clamp(at);
  ops.addSelection(id, at, at);
  ops.insertPlainText(text);
  // The link covers just the inserted characters: "Docs" put in at 2 is selected as 2 to 6, and
  // the caret then goes to 6.
  ops.addSelection(id, at, at + int(text.size()));
  ops.toggleAttributionsOnSelection({LinkAttribution(url)});
  ops.addSelection(id, at + int(text.size()), at + int(text.size()));
  // Text typed right after the link must not carry its attributions on.
  ops.clearComposerAttributions();
  return true;
}
