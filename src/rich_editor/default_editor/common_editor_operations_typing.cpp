// Typing, newlines and block changes.
#include "rich_editor/default_editor/common_editor_operations.h"

#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/list_item_commands.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/default_editor/text_commands.h"
#include "rich_editor/infrastructure/logging.h"

#include <QRegularExpression>
#include <stdexcept>

// A null node fails both casts and gives false, so callers can pass a `getNode` result straight in
// without a null check of their own.
bool CommonEditorOperations::isParagraphOrListItem(const DocumentNodePtr &node) {
  return std::dynamic_pointer_cast<ParagraphNode>(node) || std::dynamic_pointer_cast<ListItemNode>(node);
}

namespace {
// Throws instead of returning null, so callers can use the result unchecked. `which` ("base" or
// "extent") goes into the message to tell which end of the selection is stale.
DocumentNodePtr requireNode(const MutableDocument &document, const DocumentPosition &position, const char *which) {
  auto node = document.getNode(position);
  if (!node)
    throw std::runtime_error(QStringLiteral("The selection %1 names a node that is not in the document: %2")
                                 .arg(QString::fromLatin1(which), position.nodeId)
                                 .toStdString());
  return node;
}
}  // namespace

// Types over the selection: an expanded selection is deleted first, then the character goes in at
// the caret that is left. The checks after the deletion guard the state it leaves behind, so they
// are not repeats of the first one.
bool CommonEditorOperations::insertCharacter(const QString &character, bool ignoreComposerAttributions) {
  auto selection = composer_->selection();
  // Only the extent's node is checked, so the base may lie in another node; the deletion has to
  // bring the two together.
  if (!selection || !isParagraphOrListItem(document().getNode(selection->extent))) return false;
  if (!selection->isCollapsed()) deleteSelection();
  // `selection` is a copy, so it must be read again after the deletion or the offset below would
  // refer to text that is gone.
  selection = composer_->selection();
  if (!selection || !selection->isCollapsed()) return false;
  const auto node = std::dynamic_pointer_cast<TextNode>(document().getNode(selection->extent));
  if (!node || !selection->extent.nodePosition.isText()) return false;
  int offset = selection->extent.nodePosition.offset();
  // A caret between the halves of a surrogate pair types before the pair.
  const QString &text = node->text()->text();
  // In "a" followed by an emoji the text has size 3 and the pair fills units 1 and 2. A caret at 2
  // finds a high surrogate at 1 and a low one at 2, and moves to 1. The two range tests come first
  // because `at` needs a valid index.
  if (offset > 0 && offset < text.size() && text.at(offset - 1).isHighSurrogate() && text.at(offset).isLowSurrogate())
    --offset;
  // The composer's styles are what the user has switched on for typing; ignoring them inserts the
  // character with no attributions at all.
  const AttributionSet attributions =
      ignoreComposerAttributions ? AttributionSet() : composer_->composerPreferences().styles();
  editor_->executeCommand(InsertTextCommand({node->id(), TextNodePosition(offset)}, character, attributions));
  // The size counts UTF-16 units, so an emoji typed at offset 3 puts the caret at 5. `offset` is
  // the corrected one from above, which keeps the caret right behind the inserted character.
  setCaret({node->id(), TextNodePosition(offset + int(character.size()))});
  return true;
}

// Inserts a whole string with the composer's styles, and only when both ends of the selection are
// in one paragraph or list item. `position` is handed on to the command; the caret is worked out
// from the selection's offset and the text's length alone.
bool CommonEditorOperations::insertPlainText(const QString &text, std::optional<int> position) {
  auto selection = composer_->selection();
  if (!selection) return false;
  const auto node = document().getNode(selection->extent);
  if (!node || !document().getNode(selection->base) || selection->base.nodeId != selection->extent.nodeId ||
      !isParagraphOrListItem(node))
    return false;
  // Both ends are in the same node, so this deletes within its text, and `node` still supplies the
  // id for the caret below.
  if (!selection->isCollapsed()) deleteSelection();
  selection = composer_->selection();
  if (!selection || !selection->extent.nodePosition.isText()) return false;
  const int offset = selection->extent.nodePosition.offset();
  editor_->executeCommand(
      InsertTextCommand(selection->extent, text, composer_->composerPreferences().styles(), position));
  setCaret({node->id(), TextNodePosition(offset + int(text.size()))});
  qCDebug(lcEditorDocument).noquote() << "Text offset was" << offset << "but now it's"
                                      << composer_->selection()->toString();
  return true;
}

// Starts a new block at the caret: list items and paragraphs are split, and any other node gets an
// empty paragraph after it. Whichever way is taken, the new node has `newId` and the caret goes to
// its start. A selection end whose node is missing throws, while a selection across nodes returns
// false.
bool CommonEditorOperations::insertBlockLevelNewline() {
  auto selection = composer_->selection();
  if (!selection) return false;
  requireNode(document(), selection->base, "base");
  requireNode(document(), selection->extent, "extent");
  if (selection->base.nodeId != selection->extent.nodeId) return false;
  if (!selection->isCollapsed()) deleteSelection();
  selection = composer_->selection();
  if (!selection) return false;
  // Looked up again because the deletion may have changed the document; the type of this node
  // decides how the newline is made.
  const auto node = requireNode(document(), selection->extent, "extent");
  // The id is made before the change, so the caret can be set afterwards without searching for the
  // new node.
  const QString newId = DocumentEditor::createNodeId();
  const NodePosition caret = selection->extent.nodePosition;

  if (std::dynamic_pointer_cast<ListItemNode>(node)) {
    editor_->executeCommand(SplitListItemCommand(node->id(), caret, newId));
  } else if (const auto paragraph = std::dynamic_pointer_cast<ParagraphNode>(node)) {
    // In "abc" a caret at 3 is at the end and passes false as the last argument, while a caret at
    // 1 passes true. An empty paragraph counts as at the end, since 0 equals its size.
    const bool atEnd = caret.offset() == paragraph->text()->text().size();
    editor_->executeCommand(SplitParagraphCommand(node->id(), caret, newId, !atEnd));
  } else {
    // There is no text to split here, as with the rule left by `insertHorizontalRule`, so the
    // caret's position within the node is not used.
    editor_->executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) {
      tx.insertNodeAfter(*node, ParagraphNode::create(newId));
    });
  }
  setCaret({newId, TextNodePosition(0)});
  return true;
}

// Works from the given node instead of the selection, so the caret may be anywhere beforehand. The
// new paragraph's id is returned, or an empty string if it did not get into the document.
QString CommonEditorOperations::insertNewline(const DocumentNode &existingNode, const QString &text) {
  const QString newId = DocumentEditor::createNodeId();
  editor_->executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) {
    tx.insertNodeAfter(existingNode, ParagraphNode::create(newId, AttributedText::create(text)));
  });
  // Tested before `setCaret`, which would otherwise put the caret in a paragraph that does not
  // exist.
  if (!document().getNodeById(newId)) return {};  // the given node is not in the document
  setCaret({newId, TextNodePosition(0)});
  return newId;
}

// Takes any index from 0 up to and including the node count. With 3 nodes, 0 puts the paragraph in
// front, 3 appends it, and -1 or 4 returns an empty string and leaves document and caret alone.
QString CommonEditorOperations::insertNewlineAtFirst(int index) {
  if (index < 0 || index > document().nodeCount()) return {};  // nothing to insert at
  const QString newId = DocumentEditor::createNodeId();
  editor_->executeFunction(
      [&](MutableDocument &, DocumentEditorTransaction &tx) { tx.insertNodeAt(index, ParagraphNode::create(newId)); });
  setCaret({newId, TextNodePosition(0)});
  return newId;
}

// Has two outcomes. A paragraph with real text stays and gets a rule and an empty paragraph after
// it; an empty one, or one holding just three or more hyphens, is itself turned into the rule.
bool CommonEditorOperations::insertHorizontalRule() {
  const auto selection = composer_->selection();
  if (!selection || selection->base.nodeId != selection->extent.nodeId) return false;
  const auto paragraph = std::dynamic_pointer_cast<ParagraphNode>(document().getNode(selection->extent));
  if (!paragraph) return false;
  // `\z` matches only at the very end, whereas `$` would also accept a newline after the hyphens.
  // "---" matches; "--" and "--- a" do not. Being static, the pattern is built once.
  static const QRegularExpression onlyHyphens(QStringLiteral("^\\-{3,}\\z"));  // ^\-{3,}$
  const QString &text = paragraph->text()->text();
  if (!text.isEmpty() && !onlyHyphens.match(text).hasMatch()) {
    const auto rule = HorizontalRuleNode::create(DocumentEditor::createNodeId());
    const auto after = ParagraphNode::create(DocumentEditor::createNodeId());
    // The order matters: `after` is placed relative to `rule`, which must already be in the
    // document.
    editor_->executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) {
      tx.insertNodeAfter(*paragraph, rule);
      tx.insertNodeAfter(*rule, after);
    });
    setCaret({after->id(), TextNodePosition(0)});
    return true;
  }
  // The rule takes over the paragraph's id, so the selection still names an existing node.
  // `insertBlockLevelNewline` depends on that: it looks up both ends, finds a node that is neither
  // paragraph nor list item, and adds the paragraph after it.
  editor_->executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) {
    tx.replaceNode(*paragraph, HorizontalRuleNode::create(paragraph->id()));
  });
  insertBlockLevelNewline();
  return true;
}

// Shared by `insertTable` and `insertImage`. The paragraph's text is dropped, and `makeBlock` must
// give its node the id it receives, because the selection still points there when the newline is
// inserted.
bool CommonEditorOperations::replaceParagraphWithBlock(const std::function<DocumentNodePtr(const QString &)> &makeBlock) {
  const auto selection = composer_->selection();
  if (!selection || selection->base.nodeId != selection->extent.nodeId) return false;
  const auto paragraph = std::dynamic_pointer_cast<ParagraphNode>(document().getNode(selection->extent));
  if (!paragraph) return false;
  editor_->executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) {
    tx.replaceNode(*paragraph, makeBlock(paragraph->id()));
    // Must follow the replacement. Run earlier, it would still find the paragraph and split it
    // instead of adding an empty one after the block.
    insertBlockLevelNewline();
  });
  return true;
}

bool CommonEditorOperations::insertTable(const QList<QStringList> &rows, const std::optional<QStringList> &colAlign) {
  return replaceParagraphWithBlock([&](const QString &id) { return TableNode::create(id, rows, colAlign); });
}

bool CommonEditorOperations::insertImage(const QString &imageUrl, const QString &altText) {
  return replaceParagraphWithBlock([&](const QString &id) { return ImageNode::create(id, imageUrl, altText); });
}

// Duplicates the text of the extent's node into a new paragraph right after it. Only the plain
// string is taken, so attributions, heading type and list type are left behind. The selection is
// then requested at the copy's end: for "abc" both offsets are 3.
bool CommonEditorOperations::copyNode() {
  const auto selection = composer_->selection();
  if (!selection) return false;
  const auto node = std::dynamic_pointer_cast<TextNode>(requireNode(document(), selection->extent, "extent"));
  if (!node) throw std::runtime_error("copyNode expects the caret in a text node");
  const QString plain = node->text()->text();
  const QString newId = DocumentEditor::createNodeId();
  editor_->executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) {
    tx.insertNodeAfter(*node, ParagraphNode::create(newId, AttributedText::create(plain)));
  });
  return addSelection(newId, int(plain.size()), int(plain.size()));
}

// The item's text comes from the caller and replaces what the node held, so a typed list marker
// can be left out of it. The node keeps its id, and an existing list item can be converted again
// to another type or indent.
bool CommonEditorOperations::convertToListItem(ListItemType type, AttributedTextPtr text, int indent, int index,
                                               bool isCheck) {
  const auto selection = composer_->selection();
  if (!selection || selection->base.nodeId != selection->extent.nodeId) return false;
  const auto node = document().getNode(selection->extent);
  if (!isParagraphOrListItem(node)) return false;
  const auto item = std::make_shared<ListItemNode>(node->id(), type, std::move(text), indent, index, isCheck);
  editor_->executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) {
    tx.replaceNode(*node, item);
    // The end is taken from the new item because its text may be shorter than the old one, which
    // could leave the former offset out of range.
    setCaret({item->id(), item->endPosition()});
  });
  return true;
}

// Returns false for a paragraph that is already plain, which lets the Backspace action tell
// "nothing to clear" from "done". It is the key's presence that counts, not its value.
bool CommonEditorOperations::convertToParagraph() {
  const auto selection = composer_->selection();
  if (!selection) return false;
  requireNode(document(), selection->base, "base");
  const auto node = requireNode(document(), selection->extent, "extent");
  if (selection->base.nodeId != selection->extent.nodeId) return false;
  const auto textNode = std::dynamic_pointer_cast<TextNode>(node);
  if (!textNode) return false;
  const auto paragraph = std::dynamic_pointer_cast<ParagraphNode>(node);
  if (paragraph && !paragraph->metadata().contains(ParagraphNode::blockTypeKey)) return false;
  editor_->executeFunction([&](MutableDocument &, DocumentEditorTransaction &tx) {
    if (paragraph) {
      // The paragraph is changed in place, with no replacement to announce it, so its listeners
      // have to be told by hand.
      paragraph->metadata().remove(ParagraphNode::blockTypeKey);
      paragraph->notifyListeners();
    } else {
      // Id and text are carried over, so the selection's offsets still fit and the attributions
      // stay.
      tx.replaceNode(*textNode, ParagraphNode::create(textNode->id(), textNode->text()));
    }
  });
  return true;
}

// Both ends must be in list items, though not necessarily the same one; the item at the extent is
// the one indented.
bool CommonEditorOperations::indentListItem() {
  const auto selection = composer_->selection();
  if (!selection) return false;
  if (!std::dynamic_pointer_cast<ListItemNode>(document().getNode(selection->base)) ||
      !std::dynamic_pointer_cast<ListItemNode>(document().getNode(selection->extent)))
    return false;
  editor_->executeCommand(IndentListItemCommand(selection->extent.nodeId));
  return true;
}

// Stricter than `indentListItem` about the selection: a missing node throws, and both ends must be
// in the same node.
bool CommonEditorOperations::unindentListItem() {
  const auto selection = composer_->selection();
  if (!selection) return false;
  requireNode(document(), selection->base, "base");
  requireNode(document(), selection->extent, "extent");
  if (selection->base.nodeId != selection->extent.nodeId) return false;
  editor_->executeCommand(UnIndentListItemCommand(selection->extent.nodeId));
  return true;
}

// Removes one level of indentation, four leading spaces, from the extent's node. Text that starts
// with fewer spaces, or with a tab, is left alone and gives false.
bool CommonEditorOperations::deletePlainTextAt() {
  const auto selection = composer_->selection();
  if (!selection) return false;
  const auto node = std::dynamic_pointer_cast<TextNode>(requireNode(document(), selection->extent, "extent"));
  if (!node || !selection->base.nodePosition.isText() || !selection->extent.nodePosition.isText())
    throw std::runtime_error("deletePlainTextAt expects text positions in a text node");
  if (!node->text()->text().startsWith(QStringLiteral("    "))) return false;
  const int base = selection->base.nodePosition.offset();
  const int extent = selection->extent.nodePosition.offset();
  // `deleteSelection` works on the composer's selection, so the four spaces are selected for it;
  // the user's offsets were saved above for that reason.
  composer_->setSelection(DocumentSelection{{node->id(), TextNodePosition(0)}, {node->id(), TextNodePosition(4)}});
  deleteSelection();
  // Both ends move left by four but not below 0: base 2 and extent 9 become 0 and 5. Shifting them
  // separately keeps the selection's direction.
  composer_->setSelection(DocumentSelection{{node->id(), TextNodePosition(std::max(0, base - 4))},
                                            {node->id(), TextNodePosition(std::max(0, extent - 4))}});
  return true;
}
