/*
 * Carries out edits on a document's text nodes. Each command looks up its nodes by id when it
 * executes and, if one is absent or of the wrong kind, logs that and returns with the document
 * untouched. New text goes in through the node's setText, while adding or removing a whole node
 * goes through the transaction.
 */
#include "rich_editor/default_editor/text_commands.h"

#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/infrastructure/logging.h"

void InsertTextCommand::execute(MutableDocument &document, DocumentEditorTransaction &) const {
  const auto node = document.getNodeById(insertAt.nodeId);
  // Casting a null pointer gives null, so an unknown id and a node of another kind share the
  // branch below; only the log tells them apart.
  const auto textNode = std::dynamic_pointer_cast<TextNode>(node);
  if (!textNode) {
    qCWarning(lcEditorDocument).noquote() << "ERROR: can't insert text in a node that isn't a TextNode:"
                                          << (node ? node->describe() : QStringLiteral("null"));
    return;
  }
  const int offset = position ? *position : insertAt.nodePosition.offset();
  textNode->setText(textNode->text()->insertString(newText, offset, attributions));
}

void SplitParagraphCommand::execute(MutableDocument &document, DocumentEditorTransaction &transaction) const {
  qCInfo(lcEditorDocument) << "Executing SplitParagraphCommand";
  const auto node = document.getNodeById(nodeId);
  const auto paragraph = std::dynamic_pointer_cast<ParagraphNode>(node);
  if (!paragraph) {
    qCInfo(lcEditorDocument).noquote() << "WARNING: Cannot split paragraph for node of type:"
                                       << (node ? node->describe() : QStringLiteral("null"));
    return;
  }
  const auto text = paragraph->text();
  const int offset = splitAt.offset();
  // Both halves are copied from the text pointer taken above, before setText shortens the
  // paragraph. Reading the node's text again after that call would lose the second half.
  const auto startText = text->copyText(0, offset);
  const auto endText = text->copyText(offset);
  qCInfo(lcEditorDocument) << "Splitting paragraph:" << startText->text().size() << "+" << endText->text().size()
                           << "characters";
  paragraph->setText(startText);

  // The conditional yields a map by value, so the new node gets its own copy and later metadata
  // changes to one paragraph don't show in the other.
  const auto created = ParagraphNode::create(createdNodeId, endText, keepMetadata ? paragraph->metadata() : QVariantMap());
  transaction.insertNodeAfter(*paragraph, created);
  qCInfo(lcEditorDocument).noquote() << " - inserted new node:" << createdNodeId << "after old one:" << nodeId;
}

void CombineParagraphsCommand::execute(MutableDocument &document, DocumentEditorTransaction &transaction) const {
  qCInfo(lcEditorDocument).noquote() << "Executing CombineParagraphsCommand - merging" << firstNodeId << "<-"
                                     << secondNodeId;
  const auto secondNode = document.getNodeById(secondNodeId);
  const auto second = std::dynamic_pointer_cast<TextNode>(secondNode);
  if (!second) {
    qCInfo(lcEditorDocument).noquote() << "WARNING: Cannot merge node of type:"
                                       << (secondNode ? secondNode->describe() : QStringLiteral("null"))
                                       << "into node above.";
    return;
  }
  // The upper node is found by its place in the document and then checked against firstNodeId. Two
  // nodes that aren't neighbours are thus never merged, which would move text past whatever stands
  // between them.
  const auto firstNode = document.getNodeBefore(*second);
  if (!firstNode) {
    qCInfo(lcEditorDocument) << "At top of document. Cannot merge with node above.";
    return;
  }
  if (firstNode->id() != firstNodeId) {
    qCInfo(lcEditorDocument) << "The specified `firstNodeId` is not the node before `secondNodeId`.";
    return;
  }
  const auto first = std::dynamic_pointer_cast<TextNode>(firstNode);
  if (!first) {
    qCInfo(lcEditorDocument).noquote() << "Cannot merge ParagraphNode into node of type:" << firstNode->describe();
    return;
  }
  first->setText(first->text()->copyAndAppend(*second->text()));
  // The local shared pointers keep the second node alive while it is being deleted by reference.
  if (!transaction.deleteNode(*second))
    qCWarning(lcEditorDocument) << "ERROR: Failed to delete the currently selected node from the document.";
}
