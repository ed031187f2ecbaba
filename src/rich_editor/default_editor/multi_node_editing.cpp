/*
 * Deletes the selected content in one of two ways. Within one node, a block is removed and a text
 * loses the selected range. Across nodes, the order of steps matters: the nodes in between go
 * first, then both ends are trimmed, and only then are two text ends joined, so that the join sees
 * just what is left of them. The joined text stays under the start node's id, and the end node is
 * deleted.
 */
#include "rich_editor/default_editor/multi_node_editing.h"

#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/infrastructure/logging.h"

#include <stdexcept>

namespace {
const Logger editingLog(QStringLiteral("multi_node_editing"));

// Trims one end of a multi-node selection: a block becomes an empty paragraph
// with its id; a text node loses the selected part of its text.
void deletePartOfNode(DocumentEditorTransaction &transaction, const DocumentNodePtr &node,
                      const NodePosition &position, bool keepBefore) {
  // The paragraph takes over the block's id, so a position naming that id still finds a node. The
  // caller's pointer keeps referring to the old block.
  if (position.isBinary()) {
    editingLog.log(QStringLiteral("_deleteBinaryNode"), QStringLiteral(" - replacing BinaryNode with a ParagraphNode: ") + node->id());
    transaction.replaceNode(*node, ParagraphNode::create(node->id()));
    return;
  }
  const auto textNode = std::dynamic_pointer_cast<TextNode>(node);
  if (position.isText() && textNode) {
    const auto &text = textNode->text();
    // With "abcdef" and offset 2, the start of a selection keeps "ab" and the end of one keeps
    // "cdef".
    textNode->setText(keepBefore ? text->removeRegion(position.offset(), int(text->text().size()))
                                 : text->removeRegion(0, position.offset()));
    return;
  }
  throw std::runtime_error(("Unknown node position type: " + position.toString() + ", for node: " + node->describe())
                               .toStdString());
}
bool isFenceLine(const DocumentNode &node) {
  // The negative indent alone tells a fence from the code lines between the fences, which have
  // indent 0 or more.
  const auto *item = dynamic_cast<const ListItemNode *>(&node);
  return item && item->type() == ListItemType::code && item->indent() < 0;
}

// What is left of the end node, under the id of a fence line cut from its start: a fence line
// keeps no text of its own, so the end's kind takes its place (a paragraph for a fence line).
DocumentNodePtr inPlaceOfFence(const QString &id, const TextNode &end) {
  // The end node has been trimmed by now, so its text is just the remainder. A regular list item
  // keeps its type, indent, number and check mark; any other text becomes a paragraph with its
  // metadata, which is dropped for a fence line.
  if (const auto *item = dynamic_cast<const ListItemNode *>(&end); item && !isFenceLine(*item))
    return std::make_shared<ListItemNode>(id, item->type(), end.text(), item->indent(), item->index(), item->isCheck());
  return ParagraphNode::create(id, end.text(), isFenceLine(end) ? QVariantMap() : end.metadata());
}
}  // namespace

void DeleteSelectionCommand::execute(MutableDocument &document, DocumentEditorTransaction &transaction) const {
  const QString tag = QStringLiteral("DeleteSelectionCommand");
  editingLog.log(tag, QStringLiteral("DocumentEditor: deleting selection: ") + selection.toString());
  const auto nodes = document.getNodesInside(selection.base, selection.extent);
  if (nodes.size() == 1) {
    deleteSelectionWithinSingleNode(document, transaction, nodes.first());
    return;
  }

  const DocumentRange range = document.getRangeBetween(selection.base, selection.extent);
  const DocumentNodePtr startNode = document.getNode(range.start);
  const DocumentNodePtr endNode = document.getNode(range.end);
  // The user may have selected backwards, with the base below the extent. Both ends lie in
  // different nodes here, so comparing one id is enough to pair each node with its own position.
  const bool startIsBase = startNode->id() == selection.base.nodeId;
  const NodePosition startPosition = startIsBase ? selection.base.nodePosition : selection.extent.nodePosition;
  const NodePosition endPosition = startIsBase ? selection.extent.nodePosition : selection.base.nodePosition;

  const QString betweenTag = QStringLiteral("_deleteNodesBetweenFirstAndLast");
  const int startIndex = document.getNodeIndex(*startNode);
  const int endIndex = document.getNodeIndex(*endNode);
  editingLog.log(betweenTag, QStringLiteral(" - start node index: %1, end node index: %2, initially %3 nodes")
                           .arg(startIndex)
                           .arg(endIndex)
                           .arg(document.nodeCount()));
  // Going from the back keeps the remaining indexes valid: with start 2 and end 5 it deletes 4,
  // then 3. Going forwards, deleting 3 would move the old node 4 into its place.
  for (int i = endIndex - 1; i > startIndex; --i) {
    editingLog.log(betweenTag, QStringLiteral(" - deleting node %1: %2").arg(i).arg(document.getNodeAt(i)->id()));
    document.deleteNodeAt(i);
  }

  editingLog.log(tag, QStringLiteral(" - deleting partial selection within the starting node."));
  deletePartOfNode(transaction, startNode, startPosition, true);
  editingLog.log(tag, QStringLiteral(" - deleting partial selection within ending node."));
  deletePartOfNode(transaction, endNode, endPosition, false);

  // For a block end the pointer still holds the replaced block, so the cast gives null and the
  // join is skipped. The empty paragraph then stays next to the other end.
  const auto startText = std::dynamic_pointer_cast<TextNode>(startNode);
  const auto endText = std::dynamic_pointer_cast<TextNode>(endNode);
  // Applies when the whole fence line is cut from its first character. Joining would put the end's
  // text into a fence item; instead, a fence selected up to offset 2 of the paragraph "abcd"
  // leaves a paragraph "cd" under the fence's id.
  if (startText && endText && isFenceLine(*startText) && startPosition.isText() && startPosition.offset() == 0) {
    transaction.replaceNode(*startText, inPlaceOfFence(startText->id(), *endText));
    transaction.deleteNode(*endText);
    return;
  }
  if (startText && endText) {
    editingLog.log(tag, QStringLiteral(" - combining last node text with first node text"));
    // The start node keeps its own kind and metadata: a header "ab" joined with a list item "cd"
    // stays a header, now "abcd".
    startText->setText(startText->text()->copyAndAppend(*endText->text()));
    editingLog.log(tag, QStringLiteral(" - deleting last node"));
    transaction.deleteNode(*endText);
    editingLog.log(tag, QStringLiteral(" - done with selection deletion"));
  }
}

void DeleteSelectionCommand::deleteSelectionWithinSingleNode(MutableDocument &, DocumentEditorTransaction &transaction,
                                                             const DocumentNodePtr &node) const {
  const QString tag = QStringLiteral("_deleteSelectionWithinSingleNode");
  editingLog.log(tag, QStringLiteral(" - deleting selection withing single node"));
  // A block selected on its own disappears without leaving an empty paragraph, unlike a block at
  // the end of a longer selection.
  if (selection.base.nodePosition.isBinary()) {
    transaction.deleteNode(*node);
    return;
  }
  const auto textNode = std::dynamic_pointer_cast<TextNode>(node);
  if (!textNode) return;
  const int a = selection.base.nodePosition.offset();
  const int b = selection.extent.nodePosition.offset();
  // A backward selection has its base behind its extent: base 7 and extent 3 remove the range from
  // 3 to 7.
  const int from = std::min(a, b), to = std::max(a, b);
  editingLog.log(tag, QStringLiteral(" - its a TextNode, deleting from %1 to %2").arg(from).arg(to));
  textNode->setText(textNode->text()->removeRegion(from, to));
}
