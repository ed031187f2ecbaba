/*
 * Changes list items in response to editor commands, each of which first looks its item up by id
 * and throws if that fails. Text and indent are changed on the node itself, which notifies its
 * listeners, while added or replaced nodes go through the transaction. Unindenting an item that
 * has no level left to give up ends in the conversion to a paragraph.
 */
#include "rich_editor/default_editor/list_item_commands.h"

#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/infrastructure/logging.h"

#include <stdexcept>

namespace {
const Logger listItemsLog(QStringLiteral("list_items"));

ListItemNodePtr requireListItem(MutableDocument &document, const QString &id) {
  auto item = std::dynamic_pointer_cast<ListItemNode>(document.getNodeById(id));
  // The cast gives null both for an unknown id and for a node of another kind, so both end here.
  if (!item) throw std::runtime_error(("Expected a ListItemNode with id: " + id).toStdString());
  return item;
}
}  // namespace

void SplitListItemCommand::execute(MutableDocument &document, DocumentEditorTransaction &transaction) const {
  const auto item = requireListItem(document, nodeId);
  const auto text = item->text();
  const int offset = splitAt.offset();
  const auto startText = text->copyText(0, offset);
  // A split at the very end gives the new item an empty text: "abc" at 3 becomes "abc" and "", at
  // 1 it becomes "a" and "bc".
  const auto endText = offset < text->text().size() ? text->copyText(offset) : AttributedText::create();
  listItemsLog.log(QStringLiteral("SplitListItemCommand"),
                   QStringLiteral("Splitting list item: %1 + %2 characters").arg(startText->text().size()).arg(endText->text().size()));
  item->setText(startText);

  ListItemNodePtr created;
  switch (item->type()) {
    case ListItemType::ordered:
      // The new item takes the next number: splitting item 3 creates item 4.
      created = ListItemNode::ordered(createdNodeId, item->indent(), item->index() + 1, endText);
      break;
    case ListItemType::code:
      // A fence line has a negative indent; raising it to 0 makes the split-off part ordinary code
      // and not a second fence.
      created = ListItemNode::code(createdNodeId, std::max(0, item->indent()), endText);
      break;
    default:
      // The check state is not passed on, so the second half of a ticked checkbox starts unticked.
      created = std::make_shared<ListItemNode>(createdNodeId, item->type(), endText, item->indent());
      break;
  }
  transaction.insertNodeAfter(*item, created);
  listItemsLog.log(QStringLiteral("SplitListItemCommand"),
                   QStringLiteral(" - inserted new node: %1 after old one: %2").arg(createdNodeId, nodeId));
}

void IndentListItemCommand::execute(MutableDocument &document, DocumentEditorTransaction &) const {
  const auto item = requireListItem(document, nodeId);
  if (item->indent() >= 6) {
    listItemsLog.log(QStringLiteral("IndentListItemCommand"),
                     QStringLiteral("WARNING: Editor does not support an indent level beyond 6."));
    return;
  }
  // Negative indents mark fence lines, so adding one would turn a closing fence (-2) into an
  // opening one (-1).
  if (item->indent() < 0) return;
  item->setIndent(item->indent() + 1);
}

void UnIndentListItemCommand::execute(MutableDocument &document, DocumentEditorTransaction &transaction) const {
  const auto item = requireListItem(document, nodeId);
  if (item->indent() > 0) {
    item->setIndent(item->indent() - 1);
    return;
  }
  ConvertListItemToParagraphCommand(nodeId).execute(document, transaction);
}

void ConvertListItemToParagraphCommand::execute(MutableDocument &document,
                                                DocumentEditorTransaction &transaction) const {
  const auto item = requireListItem(document, nodeId);
  // Keeping the id means that positions naming this node still find it after the replacement.
  transaction.replaceNode(*item, ParagraphNode::create(item->id(), item->text()));
}
