/*
 * Turns pasted text into document content in a fixed order: split the text into lines, split the
 * target node if text follows the caret, insert the first line, then add the other lines as nodes.
 * The caret position is worked out along the way and handed to the composer at the end. A target
 * that is neither a list item nor a paragraph stays as it is, and all lines go behind it.
 */
#include "rich_editor/default_editor/paste_command.h"

#include "rich_editor/default_editor/list_item_commands.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/text_commands.h"
#include "rich_editor/infrastructure/logging.h"

#include <stdexcept>

namespace {
const Logger pasteLog(QStringLiteral("document_keyboard_actions"));
const QString tag = QStringLiteral("_PasteEditorCommand");
}  // namespace

QStringList PasteEditorCommand::splitLines(const QString &content) {
  QStringList lines;
  QString current;
  for (int i = 0; i < content.size(); ++i) {
    const QChar c = content[i];
    const QChar next = i + 1 < content.size() ? content[i + 1] : QChar();
    // "a\r\nb\n\nc" gives "a", "b" and "c". At the last character next is a null QChar, so a lone
    // trailing line feed stays in the line.
    if ((c == u'\r' && next == u'\n') || (c == u'\n' && next == u'\n')) {
      lines << current;
      current.clear();
      // Skips the second character of the break, so three line feeds make one break and leave the
      // third in the next line.
      ++i;
      continue;
    }
    current += c;
  }
  // Added even when empty, so the result has at least one line and execute can take the first
  // without a check.
  lines << current;
  return lines;
}

void PasteEditorCommand::execute(MutableDocument &document, DocumentEditorTransaction &transaction) const {
  QStringList lines = splitLines(content);
  pasteLog.log(tag, QStringLiteral("Split content: %1 lines").arg(lines.size()));

  const auto node = document.getNode(pasteAt);
  const auto listItem = std::dynamic_pointer_cast<ListItemNode>(node);
  const bool codeMode = listItem && listItem->type() == ListItemType::code;
  DocumentPosition caret = pasteAt;

  const auto textNode = std::dynamic_pointer_cast<TextNode>(node);
  if (textNode && (listItem || std::dynamic_pointer_cast<ParagraphNode>(node))) {
    const int offset = pasteAt.nodePosition.offset();
    // Read before the split below changes the node's text, so the inserted line takes on the
    // formatting at the paste position.
    const AttributionSet attributions = textNode->text()->getAllAttributionsAt(offset);
    // Pasting "x\n\ny" at offset 2 of "abcd" first splits it into "ab" and "cd", and ends as
    // "abx", "y", "cd". A single line needs no split, nor does a caret at the end of the text.
    if (lines.size() >= 2 && offset < textNode->text()->text().size()) {
      // The rest of the block moves behind the pasted lines.
      if (listItem)
        SplitListItemCommand(node->id(), TextNodePosition(offset), DocumentEditor::createNodeId())
            .execute(document, transaction);
      else
        SplitParagraphCommand(node->id(), TextNodePosition(offset), DocumentEditor::createNodeId(), false)
            .execute(document, transaction);
    }
    InsertTextCommand(pasteAt, lines.first(), attributions).execute(document, transaction);
    caret = {node->id(), TextNodePosition(offset + int(lines.first().size()))};
    lines.removeFirst();
  }

  QList<DocumentNodePtr> newNodes;
  for (const auto &line : lines) {
    // Indent 0 makes these ordinary code lines, even when the target is a fence line. Lines pasted
    // into other list types become paragraphs.
    if (codeMode)
      newNodes << ListItemNode::code(DocumentEditor::createNodeId(), 0, AttributedText::create(line));
    else
      newNodes << ParagraphNode::create(DocumentEditor::createNodeId(), AttributedText::create(line));
  }
  pasteLog.log(tag, QStringLiteral(" - new nodes: %1").arg(newNodes.size()));

  // Looked up again because the commands above have worked on the document since. Its index plus
  // one lies ahead of the split-off rest.
  DocumentNodePtr previous = document.getNode(pasteAt);
  if (!previous)
    throw std::runtime_error(
        "Failed to complete paste process because the node being pasted into disappeared from the document unexpectedly.");
  // All lines in one step: one re-index and one notification, however many.
  if (!newNodes.isEmpty()) transaction.insertNodesAt(document.getNodeIndex(*previous) + 1, newNodes);
  if (!newNodes.isEmpty()) caret = {newNodes.last()->id(), newNodes.last()->endPosition()};

  // The composer may be null; the document is then changed without moving a selection.
  if (composer) composer->setSelection(DocumentSelection::collapsed(caret));
  pasteLog.log(tag, QStringLiteral(" - new selection: ") + caret.toString());
  pasteLog.log(tag, QStringLiteral("Done with paste command."));
}
