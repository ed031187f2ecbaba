/*
 * Runs the editing operations behind typing: inserting characters and text, splitting blocks at
 * Enter, placing rules, tables and images, converting blocks and indenting. A test builds a
 * document in the fixture, places a caret or selection, calls an operation on it and compares the
 * return value, the blocks and the new selection. The steps of one test share the document, so
 * later indexes and offsets count on the earlier edits. An operation that does not fit the
 * selection returns false, or an empty id where it would return the new node's id.
 */
#include "fake_layout.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/table_node.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

TEST(Typing, InsertCharacter) {
  OperationsFixture f({paragraph("A", "abcd"), paragraph("B", "wxyz"), std::make_shared<ImageNode>("I", "u.png")});
  // Nothing is selected yet, so there is no place to insert at.
  EXPECT_FALSE(f.ops.insertCharacter("x"));
  f.select(textPos("A", 2), textPos("B", 1));
  EXPECT_TRUE(f.ops.insertCharacter("Q"));
  // The typed character replaces a selection over two blocks and joins what is left of them: "ab",
  // "Q" and "xyz". The second paragraph is gone, which moves the image to index 1.
  EXPECT_EQ(f.texts(), QStringList({"abQxyz", "<ImageNode>"}));
  EXPECT_EQ(f.selection(), caret(textPos("A", 3)));

  // The composer's styles apply to text typed next. "B" lands at index 3 and is bold, while "p",
  // inserted with true, carries no bold although it follows a bold letter.
  f.composer.composerPreferences().addStyles({boldAttribution});
  EXPECT_TRUE(f.ops.insertCharacter("B"));
  EXPECT_TRUE(f.ops.insertCharacter("p", true));
  EXPECT_EQ(spansOf(*f.text(0)->text()), (QList<std::tuple<QString, int, int>>{{"bold", 3, 3}}));
  EXPECT_EQ(f.selection(), caret(textPos("A", 5)));

  f.place(blockPos("I"));
  EXPECT_FALSE(f.ops.insertCharacter("x"));
}

TEST(Typing, InsertPlainText) {
  OperationsFixture f({paragraph("A", "abcd"), paragraph("B", "wxyz")});
  f.select(textPos("A", 2), textPos("B", 1));
  EXPECT_FALSE(f.ops.insertPlainText("x"));  // spans two nodes: refused
  EXPECT_EQ(f.texts(), QStringList({"abcd", "wxyz"}));

  f.place(textPos("A", 3));
  // The second argument is the offset to insert at, independent of the caret. Four characters go
  // in before the caret at 3, so it moves to 7 and stays before the same letter.
  EXPECT_TRUE(f.ops.insertPlainText("    ", 0));
  EXPECT_EQ(f.texts()[0], "    abcd");
  EXPECT_EQ(f.selection(), caret(textPos("A", 7)));
  f.select(textPos("B", 1), textPos("B", 3));
  // The newline replaces the selected "xy" and stays inside the node's text; no block is split.
  EXPECT_TRUE(f.ops.insertPlainText("\n"));
  EXPECT_EQ(f.texts()[1], "w\nz");
  EXPECT_EQ(f.selection(), caret(textPos("B", 2)));
}

TEST(Typing, EnterSplitsBlocks) {
  OperationsFixture f({paragraph("H", "Title", blockType(header1Attribution)), paragraph("P", "text"),
                       ListItemNode::ordered("L", 0, 2, AttributedText::create("onetwo")),
                       std::make_shared<ImageNode>("I", "u.png")});
  f.place(textPos("P", 0));
  EXPECT_TRUE(f.ops.insertBlockLevelNewline());
  // Enter at offset 0 leaves an empty paragraph above and moves the whole text, with the caret, to
  // the block below.
  EXPECT_EQ(f.texts().mid(1, 2), QStringList({"", "text"}));
  EXPECT_EQ(f.selection().extent.nodeId, f.doc->nodes()[2]->id());
  EXPECT_EQ(f.selection().extent.nodePosition, TextNodePosition(0));

  f.place(textPos("H", 5));  // at the end of a heading: a plain paragraph below
  EXPECT_TRUE(f.ops.insertBlockLevelNewline());
  EXPECT_TRUE(f.text(1)->metadata().isEmpty());
  f.place(textPos("H", 2));  // in the middle: two headings
  EXPECT_TRUE(f.ops.insertBlockLevelNewline());
  // Both halves follow the heading at index 0, so index 1 is now the second half, no longer the
  // plain paragraph from the step before.
  EXPECT_EQ(f.text(1)->metadata(), blockType(header1Attribution));

  f.place(textPos("L", 3));
  EXPECT_TRUE(f.ops.insertBlockLevelNewline());
  // The earlier splits have moved the indexes, so the new item is found as the one after "L",
  // which stays with the first half. It counts on from the item it was cut from: 2 becomes 3.
  const auto item = std::dynamic_pointer_cast<ListItemNode>(f.doc->nodes()[f.doc->getNodeIndexById("L") + 1]);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->index(), 3);
  EXPECT_EQ(item->text()->text(), "two");

  f.place(blockPos("I"));
  // An image cannot be split; Enter adds an empty block after it and puts the caret there.
  EXPECT_TRUE(f.ops.insertBlockLevelNewline());
  EXPECT_EQ(f.texts().last(), "");
  EXPECT_EQ(f.selection().extent.nodeId, f.doc->nodes().last()->id());

  // A selection over several blocks is refused with false, but a caret in a node that the document
  // does not hold throws.
  f.select(textPos("P", 0), textPos("L", 0));
  EXPECT_FALSE(f.ops.insertBlockLevelNewline());
  f.place(textPos("gone", 0));
  EXPECT_THROW(f.ops.insertBlockLevelNewline(), std::runtime_error);
}

TEST(Typing, NewlinesByIndex) {
  OperationsFixture f({paragraph("A", "a")});
  // The new block goes after the given node, takes the caret at its start, and is known to the
  // caller by the returned id.
  const QString id = f.ops.insertNewline(*f.doc->nodes()[0], "text");
  EXPECT_EQ(f.texts(), QStringList({"a", "text"}));
  EXPECT_EQ(f.selection(), caret(textPos(id, 0)));
  // This paragraph was never put into the document, so there is nothing to insert after and the id
  // is empty.
  EXPECT_TRUE(f.ops.insertNewline(*paragraph("X", ""), "t").isEmpty());
  const QString first = f.ops.insertNewlineAtFirst();
  EXPECT_EQ(f.doc->nodes()[0]->id(), first);
  // The document has three nodes here. A refused call also leaves the caret where the call before
  // had put it.
  EXPECT_TRUE(f.ops.insertNewlineAtFirst(9).isEmpty());
  EXPECT_EQ(f.selection(), caret(textPos(first, 0)));
}

TEST(Typing, HorizontalRuleTableAndImage) {
  OperationsFixture f({paragraph("D", "---"), paragraph("T", "abc"), paragraph("E", ""), paragraph("M", "")});
  f.place(textPos("D", 3));
  // A paragraph of just "---" is turned into the rule and gives it its id. An empty paragraph
  // follows so that the caret has a text to stand in.
  EXPECT_TRUE(f.ops.insertHorizontalRule());
  EXPECT_TRUE(std::dynamic_pointer_cast<HorizontalRuleNode>(f.doc->nodes()[0]));
  EXPECT_EQ(f.doc->nodes()[0]->id(), "D");
  EXPECT_EQ(f.texts()[1], "");
  EXPECT_EQ(f.selection(), caret(textPos(f.doc->nodes()[1]->id(), 0)));

  f.place(textPos("T", 1));
  // A paragraph with other text is kept whole, even with the caret inside it; the rule and the
  // empty paragraph go below it.
  EXPECT_TRUE(f.ops.insertHorizontalRule());
  const int t = f.doc->getNodeIndexById("T");
  EXPECT_EQ(f.texts().mid(t, 3), QStringList({"abc", "<HorizontalRuleNode>", ""}));

  f.place(textPos("E", 0));
  // An empty paragraph is replaced by the table under the same id. The caret moves to the node
  // after it.
  EXPECT_TRUE(f.ops.insertTable({{"", ""}, {"", ""}}, QStringList{"left", "left"}));
  const auto table = std::dynamic_pointer_cast<TableNode>(f.doc->getNodeById("E"));
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->hasHeader());
  const int e = f.doc->getNodeIndexById("E");
  EXPECT_EQ(f.selection(), caret(textPos(f.doc->nodes()[e + 1]->id(), 0)));

  f.place(textPos("M", 0));
  EXPECT_TRUE(f.ops.insertImage("{FILE}/a.png", "alt"));
  EXPECT_EQ(*f.doc->getNodeById("M"), ImageNode("M", "{FILE}/a.png", "alt"));

  // "D" has been a rule since the first step, so the caret is on a node without text and both
  // insertions are refused.
  f.place(blockPos("D"));
  EXPECT_FALSE(f.ops.insertHorizontalRule());
  EXPECT_FALSE(f.ops.insertTable({}, std::nullopt));
}

TEST(Typing, CopyNodeAndConversions) {
  auto item = ListItemNode::unordered("L", 1, styled("bold", {{boldAttribution, 0, 3}}));
  OperationsFixture f({item, paragraph("H", "Head", {{ParagraphNode::blockTypeKey, QVariant::fromValue(Attribution(header2Attribution))},
                                                   {"textAlign", "center"}}),
                       paragraph("P", "plain")});
  f.place(textPos("L", 2));
  EXPECT_TRUE(f.ops.copyNode());
  // The copy is a plain paragraph with an id of its own: the list type and the bold span are left
  // behind. The caret goes to the end of the copied text.
  EXPECT_EQ(*f.doc->nodes()[1], *ParagraphNode::create(f.doc->nodes()[1]->id(), AttributedText::create("bold")));
  EXPECT_EQ(f.selection(), caret(textPos(f.doc->nodes()[1]->id(), 4)));

  f.place(textPos("P", 0));
  EXPECT_FALSE(f.ops.convertToParagraph());
  f.place(textPos("H", 0));
  EXPECT_TRUE(f.ops.convertToParagraph());
  // The copy made above has moved the heading to index 2. Conversion drops the block type and
  // keeps the other metadata, here the alignment.
  EXPECT_EQ(f.text(2)->metadata(), QVariantMap({{"textAlign", "center"}}));
  EXPECT_EQ(f.selection(), caret(textPos("H", 0)));
  f.place(textPos("L", 1));
  EXPECT_TRUE(f.ops.convertToParagraph());
  EXPECT_TRUE(std::dynamic_pointer_cast<ParagraphNode>(f.doc->nodes()[0]));

  f.place(textPos("P", 2));
  // The given text replaces the node's own, as after removing a typed prefix, and the caret moves
  // from 2 to 4, the end of "lain".
  EXPECT_TRUE(f.ops.convertToListItem(ListItemType::checkbox, AttributedText::create("lain"), 0, 0, true));
  const auto converted = std::dynamic_pointer_cast<ListItemNode>(f.doc->getNodeById("P"));
  ASSERT_TRUE(converted);
  EXPECT_TRUE(converted->isCheck());
  EXPECT_EQ(f.selection(), caret(textPos("P", 4)));
}

TEST(Typing, ListIndentKeysAndPlainTextAtStart) {
  OperationsFixture f({ListItemNode::unordered("L", 6, AttributedText::create("x")), paragraph("P", "    text"),
                       paragraph("Q", "  two")});
  f.place(textPos("L", 0));
  EXPECT_TRUE(f.ops.indentListItem());  // already at the deepest level: still true
  f.place(textPos("P", 0));
  EXPECT_FALSE(f.ops.indentListItem());
  f.place(textPos("L", 0));
  // The item starts at 6, the deepest level, so one step out gives 5.
  EXPECT_TRUE(f.ops.unindentListItem());
  EXPECT_EQ(std::dynamic_pointer_cast<ListItemNode>(f.doc->nodes()[0])->indent(), 5);

  f.place(textPos("Q", 2));
  // Two leading spaces are too few for the removal of an indent, which takes four.
  EXPECT_FALSE(f.ops.deletePlainTextAt());
  f.place(textPos("P", 2));
  EXPECT_TRUE(f.ops.deletePlainTextAt());
  EXPECT_EQ(f.texts()[1], "text");
  // The caret stood at 2, within the removed spaces, and ends at 0 rather than before the text's
  // start.
  EXPECT_EQ(f.selection(), caret(textPos("P", 0)));
  f.place(textPos("P", 0));
  f.ops.insertPlainText("    ");
  f.select(textPos("P", 5), textPos("P", 7));
  EXPECT_TRUE(f.ops.deletePlainTextAt());
  // Both ends of a selection behind the removed spaces move back by four: 5 and 7 become 1 and 3.
  EXPECT_EQ(f.selection(), (DocumentSelection{textPos("P", 1), textPos("P", 3)}));
}
