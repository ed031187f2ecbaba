// The second step of a paste: the paste key has already put the clipboard's
// text in as plain paragraphs; 600 ms later the paragraphs the paste wrote
// are read again as markdown blocks when the clipboard's text is markdown
// (in one change, the caret back in the node the paste began in), or, when
// the clipboard holds no text, its picture becomes an image block. The paste
// and its follow-up are one undo step.
#include "base/file.h"
#include "dataMachine/note_services.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "note_page/insert_commands.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "utils/is_markdown.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QMimeData>
#include <QTimer>

Q_LOGGING_CATEGORY(lcPaste, "note_page.paste", QtWarningMsg)

namespace {
// The clipboard's picture as PNG bytes: its own PNG data, else its image
// encoded; empty when there is none, it cannot be decoded or it is too large.
QByteArray clipboardPng(const QClipboard &clipboard) {
  const QMimeData *mime = clipboard.mimeData();
  if (!mime) return {};
  if (mime->hasFormat(QStringLiteral("image/png"))) {
    QByteArray png = mime->data(QStringLiteral("image/png"));
    return png.size() > InsertCommands::kMaxPastedImageBytes ? QByteArray() : png;
  }
  if (!mime->hasImage()) return {};
  // Decoding honours the image allocation limit: a larger picture gives none.
  const QImage image = clipboard.image();
  if (image.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
  return png.size() > InsertCommands::kMaxPastedImageBytes ? QByteArray() : png;
}

// Where a paste over `selection` began: its upstream end, in the node that
// stays when the selection is deleted, whichever way it was made.
std::optional<DocumentSelection> pasteStart(const MutableDocument &document,
                                            const std::optional<DocumentSelection> &selection) {
  if (!selection) return selection;
  const DocumentPosition &base = selection->base, &extent = selection->extent;
  const int b = document.getNodeIndexById(base.nodeId), e = document.getNodeIndexById(extent.nodeId);
  const bool extentFirst =
      e >= 0 && (b < 0 || e < b ||
                 (e == b && base.nodePosition.isText() && extent.nodePosition.isText() &&
                  extent.nodePosition.offset() < base.nodePosition.offset()));
  return DocumentSelection::collapsed(extentFirst ? extent : base);
}
}  // namespace

void InsertCommands::handlePaste(const std::optional<DocumentSelection> &selection) {
  EditContext *context = pageContext();
  // Where the pasted text ends: the caret the paste key left.
  const std::optional<DocumentSelection> end = context ? context->composer().selection() : std::nullopt;
  const std::optional<DocumentSelection> begin = context ? pasteStart(context->editor().document(), selection) : selection;
  if (context) reportChange(*context);
  QTimer::singleShot(delays().paste, this, [this, begin, end] {
    guarded(lcPaste, "paste follow-up", [&] { pasteFollowUp(begin, end); });
    // The follow-up joins the paste's undo step, which ends here.
    if (em_) em_->endTextStep();
    emit pasteDone();
  });
}

void InsertCommands::pasteFollowUp(const std::optional<DocumentSelection> &begin,
                                   const std::optional<DocumentSelection> &end) {
  const QClipboard *clipboard = QGuiApplication::clipboard();
  if (!em_ || !clipboard) return;
  const QString text = clipboard->text();
  if (text.isEmpty()) return pastePicture();
  EditContext *context = pageContext();
  if (!context || !isMarkdown::isLinesMarkdown(text)) return;
  MutableDocument &document = context->editor().document();
  // The nodes the paste wrote, from the one it began in to the one holding
  // the caret it left; a node that has gone counts as the first.
  const int first = begin ? std::max(0, document.getNodeIndexById(begin->base.nodeId)) : 0;
  int last = end ? document.getNodeIndexById(end->extent.nodeId) : -1;
  if (last < first) last = first;
  if (first >= document.nodeCount()) return;
  // Their text read as markdown, with the block form each already had. The
  // store's writer escapes block markers at the start of a paragraph, so the
  // saved content would read back as written: the pasted lines are read here.
  QString raw;
  for (int i = first; i <= last; ++i) {
    const auto *p = dynamic_cast<const ParagraphNode *>(document.getNodeAt(i).get());
    if (!p) return;  // list items, code and blocks stay as pasted
    const QString type = p->blockType() ? p->blockType()->id() : QString();
    QString prefix;
    if (type.startsWith(QLatin1String("header"))) prefix = QString(type.mid(6).toInt(), u'#') + u' ';
    else if (type == QLatin1String("blockquote")) prefix = QStringLiteral("> ");
    else if (!type.isEmpty()) return;
    raw += prefix + markdown::toMarkdown(*p->text()) + QStringLiteral("\n\n");
  }
  QList<DocumentNodePtr> nodes;
  {
    const MutableDocumentPtr read = markdown::deserializeMarkdownToDocument(raw);
    nodes = read->nodes();
  }
  // The reader ends a document on a list with an empty paragraph; inside
  // the note the nodes after the paste follow instead.
  const auto *lastRead = nodes.size() > 1 ? dynamic_cast<const ParagraphNode *>(nodes.last().get()) : nullptr;
  if (lastRead && lastRead->text()->text().isEmpty() && !raw.endsWith(QLatin1String("\n\n\n\n"))) nodes.removeLast();
  context->editor().executeFunction([&](MutableDocument &doc, DocumentEditorTransaction &) {
    doc.replaceNodesAt(first, last - first + 1, nodes);
  });
  // The caret goes back into the node the paste began in, within its text.
  if (const auto *node = dynamic_cast<const TextNode *>(document.getNodeAt(first).get())) {
    const int offset = begin && begin->base.nodePosition.isText() ? begin->base.nodePosition.offset() : 0;
    const int at = std::clamp(offset, 0, int(node->text()->text().size()));
    context->composer().setSelection(DocumentSelection::collapsed({node->id(), TextNodePosition(at)}));
  } else {
    context->composer().clearSelection();
  }
  reportChange(*context);
}

void InsertCommands::pastePicture() {
  // Any failure here leaves the note as it is, without a message.
  const QByteArray png = clipboardPng(*QGuiApplication::clipboard());
  if (png.isEmpty() || !store_) return;
  const QString link = NoteServices::of(*store_).storedFiles().newPictureLink();
  const QString name = link.section(QStringLiteral("||"), 0, 0);
  if (!file::isSafeName(name)) return;
  // Written by the store's writer; the picture block waits for it, and the
  // upload follows the write.
  const bool upload = link.contains(QStringLiteral("||"));
  if (!store_->files().writeDataFile(QStringLiteral("file/") + name, png, store_, [store = store_, link, upload](bool ok) {
        if (!ok) qCWarning(lcPaste) << "pasted picture not stored";
        else if (upload) NoteServices::of(*store).sync().uploadFile(link, QStringLiteral("png"));
      }))
    return;
  insertImg(QStringLiteral("{FILE}/") + link);
}
