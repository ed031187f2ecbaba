// Deleting: selections, Backspace, Delete and whole nodes.
#include "rich_editor/default_editor/common_editor_operations.h"

#include "rich_editor/default_editor/multi_node_editing.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/text_commands.h"
#include "rich_editor/infrastructure/text_layout.h"

#include <stdexcept>

namespace {
std::runtime_error error(const QString &m) { return std::runtime_error(m.toStdString()); }
}  // namespace

// Must be called before the deletion, because it needs both end nodes and their order in the
// document. It throws when either is missing.
DocumentPosition CommonEditorOperations::getDocumentPositionAfterDeletion(const MutableDocument &document,
                                                                          const DocumentSelection &selection) {
  const auto baseNode = document.getNode(selection.base);
  if (!baseNode) throw error(QStringLiteral("Failed to _getDocumentPositionAfterDeletion because the base node no longer exists."));
  const auto extentNode = document.getNode(selection.extent);
  if (!extentNode)
    throw error(QStringLiteral("Failed to _getDocumentPositionAfterDeletion because the extent node no longer exists."));

  if (baseNode == extentNode) {
    const NodePosition &b = selection.base.nodePosition;
    const NodePosition &e = selection.extent.nodePosition;
    // Only the base is tested, since both ends lie on the same block. The answer is a text
    // position because a text node is expected in the block's place, under the same id.
    if (b.isBinary()) return {baseNode->id(), TextNodePosition(0)};
    // The smaller offset is where the remaining text closes up: deleting between 7 and 3 leaves
    // the caret at 3, whichever end is the base.
    if (b.isText() && e.isText()) return {baseNode->id(), TextNodePosition(std::min(b.offset(), e.offset()))};
    throw error(QStringLiteral("Unknown selection position type: ") + selection.base.toString() +
                QStringLiteral(", for node: ") + baseNode->describe() + QStringLiteral(", within document selection: ") +
                selection.toString());
  }
  // Between different nodes the order of the nodes decides and the offsets play no part: offset 9
  // in node 1 comes before offset 2 in node 4.
  const bool baseFirst = document.getNodeIndex(*baseNode) <= document.getNodeIndex(*extentNode);
  const DocumentPosition &first = baseFirst ? selection.base : selection.extent;
  if (first.nodePosition.isBinary()) return {first.nodeId, TextNodePosition(0)};
  return first;
}

// Handles expanded selections and blocks under the caret. A caret in text selects nothing and
// gives false; which character to delete is for deleteUpstream and deleteDownstream to decide.
bool CommonEditorOperations::deleteSelection() {
  const auto selection = composer_->selection();
  if (!selection) return false;
  if (selection->isCollapsed()) {
    if (selection->extent.nodePosition.isBinary()) return deleteSelectedBlock();
    return false;
  }
  // Both ends on one block: the block goes, as for a caret on it.
  if (selection->base.nodeId == selection->extent.nodeId && selection->base.nodePosition.isBinary())
    return deleteSelectedBlock();
  // The order matters: the caret's place is worked out while both end nodes still exist, and set
  // only once the document has its new shape.
  const DocumentPosition caret = getDocumentPositionAfterDeletion(document(), *selection);
  editor_->executeCommand(DeleteSelectionCommand(*selection));
  setCaret(caret);
  return true;
}

// Requires a selection, which is dereferenced unchecked; deleteSelection has made sure of it.
// Afterwards the caret goes to a neighbouring node.
bool CommonEditorOperations::deleteSelectedBlock() {
  const DocumentSelection selection = *composer_->selection();
  const auto node = document().getNode(selection.extent);
  if (!node)
    throw error(QStringLiteral("Tried to delete a node but the selection extent doesn't exist in the document. Extent node: ") +
                selection.extent.toString());
  // Read before the command, since a removed node no longer has an index.
  const int index = document().getNodeIndex(*node);
  editor_->executeCommand(DeleteSelectionCommand(DocumentSelection::collapsed(selection.extent)));

  // No node is left to hold a caret, so the selection is cleared instead.
  if (document().nodeCount() == 0) {
    composer_->clearSelection();
    return true;
  }
  // Deleting the block at index 2 puts the caret at the end of node 1. For index 0 nothing comes
  // before, so the node that has moved up to index 0 is used, with the caret at its beginning.
  const auto neighbour = document().getNodeAt(index == 0 ? 0 : index - 1);
  if (!neighbour)
    throw error(QStringLiteral("Tried to access document node at index %1 but the document returned null.").arg(index - 1));
  const DocumentComponent *component = layout().getComponentByNodeId(neighbour->id());
  if (!component) throw error(QStringLiteral("Couldn't find editor component for node: ") + neighbour->id());
  setCaret({neighbour->id(), index == 0 ? component->getBeginningPosition() : component->getEndPosition()});
  return true;
}

// Backspace, as a chain of cases whose order matters. A selection or block goes first, then the
// indent of a list item, then a character, and only at offset 0 does the node before come into
// play.
bool CommonEditorOperations::deleteUpstream() {
  const auto selection = composer_->selection();
  if (!selection) return false;
  if (!selection->isCollapsed() || selection->extent.nodePosition.isBinary()) return deleteSelection();
  const auto node = document().getNode(selection->extent);
  if (!node) throw error(QStringLiteral("The caret names a node that is not in the document: ") + selection->extent.nodeId);
  // Must come before the merge below, or Backspace at the start of a list item would join it to
  // the previous paragraph instead of unindenting it.
  if (std::dynamic_pointer_cast<ListItemNode>(node) && selection->extent.nodePosition.offset() == 0)
    return unindentListItem();
  if (!selection->extent.nodePosition.isText()) return false;
  if (selection->extent.nodePosition.offset() > 0) return deleteCharacterBeforeCaret(*selection);

  const auto before = document().getNodeBefore(*node);
  if (isParagraphOrListItem(before)) return mergeWithNodeBefore(node);

  const auto text = std::dynamic_pointer_cast<TextNode>(node);
  const bool empty = !text || text->text()->text().isEmpty();
  // Text cannot be merged into what comes before, so the caret only moves there and nothing is
  // deleted. If that is a block, the next Backspace finds the caret on it and removes it.
  if (!empty) {
    if (!before) return false;
    setCaret({before->id(), before->endPosition()});
    return true;
  }
  // The caret leaves the empty node before the node is deleted, so that the selection does not
  // name a node that is gone. With nothing before it, the empty node stays, and the answer is
  // still true.
  if (before) {
    setCaret({before->id(), before->endPosition()});
    editor_->executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) { tx.deleteNode(*node); });
  }
  return true;
}

// The Delete key, with the cases of deleteUpstream mirrored but without a step for list items. At
// the end of the text it pulls in a following paragraph or list item.
bool CommonEditorOperations::deleteDownstream() {
  const auto selection = composer_->selection();
  if (!selection) return false;
  if (!selection->isCollapsed() || selection->extent.nodePosition.isBinary()) return deleteSelection();
  if (!selection->extent.nodePosition.isText()) return false;
  const auto node = std::dynamic_pointer_cast<TextNode>(document().getNode(selection->extent));
  if (!node) return false;
  if (selection->extent.nodePosition.offset() < node->text()->text().size()) return deleteCharacterAfterCaret(*selection);

  const auto after = document().getNodeAfter(*node);
  if (isParagraphOrListItem(after)) return mergeNodeAfter(node);
  if (!after) return false;
  // A following block is not deleted at once: the caret moves onto it, and the next Delete removes
  // it.
  setCaret({after->id(), after->beginningPosition()});
  return true;
}

bool CommonEditorOperations::deleteCharacterBeforeCaret(const DocumentSelection &selection) {
  const auto node = std::dynamic_pointer_cast<TextNode>(document().getNode(selection.extent));
  const int offset = selection.extent.nodePosition.offset();
  if (!node || offset < 1) return false;
  // The start is looked up instead of taken as offset - 1, because a character may take several
  // UTF-16 units in a QString. An emoji of two units that ends at 5 starts at 3, and half of it
  // must not be left behind.
  const int start = getCharacterStartBounds(node->text()->text(), offset);
  editor_->executeCommand(
      DeleteSelectionCommand({selection.extent, {node->id(), TextNodePosition(start)}}));
  setCaret({node->id(), TextNodePosition(start)});
  return true;
}

bool CommonEditorOperations::deleteCharacterAfterCaret(const DocumentSelection &selection) {
  const auto node = std::dynamic_pointer_cast<TextNode>(document().getNode(selection.extent));
  const int offset = selection.extent.nodePosition.offset();
  if (!node || offset >= node->text()->text().size()) return false;
  const int end = getCharacterEndBounds(node->text()->text(), offset);
  editor_->executeCommand(DeleteSelectionCommand({selection.extent, {node->id(), TextNodePosition(end)}}));
  // The caret keeps its offset, since only text after it was removed. It is set again because the
  // composer's selection is not changed by the command's arguments.
  setCaret({node->id(), TextNodePosition(offset)});
  return true;
}

bool CommonEditorOperations::mergeWithNodeBefore(const DocumentNodePtr &node) {
  const auto before = std::dynamic_pointer_cast<TextNode>(document().getNodeBefore(*node));
  if (!before) return false;
  // Measured before the nodes are combined, because afterwards the seam can no longer be told from
  // the length. Joining "World" to "Hello" leaves the caret at 5, between the two.
  const int length = int(before->text()->text().size());
  editor_->executeCommand(CombineParagraphsCommand(before->id(), node->id()));
  setCaret({before->id(), TextNodePosition(length)});
  return true;
}

// Here the caret's own node is the one that remains and takes in the next, so the seam is at its
// old length. Both must be text nodes, or nothing happens.
bool CommonEditorOperations::mergeNodeAfter(const DocumentNodePtr &node) {
  const auto self = std::dynamic_pointer_cast<TextNode>(node);
  const auto after = std::dynamic_pointer_cast<TextNode>(document().getNodeAfter(*node));
  if (!self || !after) return false;
  const int length = int(self->text()->text().size());
  editor_->executeCommand(CombineParagraphsCommand(self->id(), after->id()));
  setCaret({self->id(), TextNodePosition(length)});
  return true;
}

// Removes a node only if another follows it, and the caret then goes to the beginning of that one.
// An unknown id throws, so callers must pass one that exists.
bool CommonEditorOperations::deleteNode(const QString &nodeId) {
  const auto node = document().getNodeById(nodeId);
  if (!node) throw error(QStringLiteral("deleteNode: no node with id ") + nodeId);
  // Looked up before the deletion, while the node still has a place in the document.
  const auto after = document().getNodeAfter(*node);
  DocumentNodePtr following = after ? after : node;

  if (!after) {
    // The last node stays, emptied, so the document keeps a place to type.
    if (const auto text = std::dynamic_pointer_cast<TextNode>(node)) {
      // The text is emptied by selecting all of it. If it is empty already, the selection 0 to 0
      // is collapsed and deleteSelection does nothing, which is just what is wanted.
      addSelection(node->id(), 0, int(text->text()->text().size()));
      deleteSelection();
    } else {
      // The new paragraph takes over the block's id, so references to that id still find a node.
      following = ParagraphNode::create(node->id());
      editor_->executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) { tx.replaceNode(*node, following); });
    }
  } else {
    editor_->executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) { tx.deleteNode(*node); });
  }
  composer_->clearSelection();
  setCaret({following->id(), following->beginningPosition()});
  return true;
}
