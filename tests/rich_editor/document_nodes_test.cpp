/*
 * Pins down how document nodes behave as values: what makes two of them equal, which setters
 * notify listeners, and how positions and selections inside a node are ordered and copied. Text
 * nodes work with text positions and blocks with binary ones; handing over the wrong kind throws,
 * and the message is checked word for word.
 */
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/table_node.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

TEST(DocumentNodes, TextSetterNotifiesOnlyForNewValues) {
  auto node = paragraph("p", "abc");
  int notified = 0;
  node->addListener([&] { ++notified; });
  const auto original = node->text();
  // The setter drops an equal text and keeps the old object, so the node goes on listening to
  // original.
  node->setText(AttributedText::create("abc"));  // equal by value
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(node->text(), original);
  original->addAttribution(boldAttribution, {0, 1});  // still listened to
  EXPECT_EQ(notified, 1);

  // A new text moves the node's own listener from the old object to the new one, so later changes
  // to original stay unheard.
  node->setText(AttributedText::create("xyz"));
  EXPECT_EQ(notified, 2);
  original->addAttribution(italicsAttribution, {0, 1});  // no longer listened to
  EXPECT_EQ(notified, 2);
}

TEST(DocumentNodes, Equality) {
  // Builds a new text for every call, so equality cannot come from sharing one object.
  const auto text = [] { return AttributedText::create("abc"); };
  EXPECT_EQ(*paragraph("a", "abc"), *paragraph("a", "abc"));
  EXPECT_NE(*paragraph("a", "abc"), *paragraph("b", "abc"));
  EXPECT_NE(*paragraph("a", "abc", blockType(header1Attribution)), *paragraph("a", "abc"));
  EXPECT_EQ(*paragraph("a", "abc", blockType(header1Attribution)), *paragraph("a", "abc", blockType(header1Attribution)));
  EXPECT_NE(*paragraph("a", "abc"), *ListItemNode::unordered("a", 0, text()));
  // The last two constructor arguments differ, 3 and 7, false and true, and do not count. Type and
  // indent do, as the checks below show.
  EXPECT_EQ(ListItemNode("a", ListItemType::ordered, text(), 1, 3, false),
            ListItemNode("a", ListItemType::ordered, text(), 1, 7, true));
  EXPECT_NE(*ListItemNode::ordered("a", 1, 1, text()), *ListItemNode::ordered("a", 2, 1, text()));
  EXPECT_NE(*ListItemNode::ordered("a", 1, 1, text()), *ListItemNode::unordered("a", 1, text()));
  EXPECT_EQ(HorizontalRuleNode("r"), HorizontalRuleNode("r"));
  EXPECT_NE(ImageNode("i", "u.png"), ImageNode("i", "v.png"));
  EXPECT_EQ(FileNode("f", "s", "n"), FileNode("f", "s", "n"));
  // The cells are left out of the comparison, so tables with the same id are equal whatever they
  // contain here.
  EXPECT_EQ(TableNode("t", {{"a"}}), TableNode("t", {{"b"}}));
  // The same id is not enough when the node types differ.
  EXPECT_NE(HorizontalRuleNode("r"), ImageNode("r", ""));
}

TEST(DocumentNodes, BlockSettersNotifyOnChange) {
  ImageNode image("i", "u.png");
  int notified = 0;
  image.addListener([&] { ++notified; });
  // Both values match what a new image already holds, so neither call is a change.
  image.setProgress(0.0);
  image.setIsRight(true);
  EXPECT_EQ(notified, 0);
  image.setProgress(0.5);
  image.setIsLoading(true);
  image.setAltText("alt");
  EXPECT_EQ(notified, 3);

  TableNode table("t", {{"", ""}});
  int tableNotified = 0;
  table.addListener([&] { ++tableNotified; });
  // Unlike the image setters, this one does not compare first: the same alignment set twice
  // notifies twice.
  table.setColAlign({"left", "left"});
  table.setColAlign({"left", "left"});
  EXPECT_EQ(tableNotified, 2);

  auto item = ListItemNode::checkbox("c", 0, AttributedText::create("x"));
  int itemNotified = 0;
  item->addListener([&] { ++itemNotified; });
  // Two checks bring the item back to unchecked, each with a notification. Setting the indent it
  // already has adds none, so the count stays at 2.
  item->triggerCheck();
  item->triggerCheck();
  EXPECT_FALSE(item->isCheck());
  item->setIndent(0);
  EXPECT_EQ(itemNotified, 2);
}

TEST(DocumentNodes, PositionsAndContent) {
  auto p = paragraph("p", "abcdefg");
  EXPECT_EQ(p->endPosition(), TextNodePosition(7));
  // Both offsets are 3, so only the affinity shows which position came back: the second argument.
  EXPECT_EQ(p->selectUpstreamPosition(TextNodePosition(3), TextNodePosition(3, TextAffinity::upstream)),
            TextNodePosition(3, TextAffinity::upstream));
  EXPECT_EQ(p->selectDownstreamPosition(TextNodePosition(5), TextNodePosition(3)), TextNodePosition(5));
  // The end offset is exclusive: 2 to 5 covers c, d and e. The reversed selection copies the same
  // text.
  EXPECT_EQ(p->copyContent(p->computeSelection(TextNodePosition(2), TextNodePosition(5))), "cde");
  EXPECT_EQ(p->copyContent(p->computeSelection(TextNodePosition(5), TextNodePosition(2))), "cde");
  try {
    p->selectUpstreamPosition(BinaryNodePosition(), TextNodePosition(1));
    // Reached only when nothing was thrown, so a missing exception fails the test.
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Expected a TextNodePosition for position1 but received a BinaryNodePosition");
  }

  ImageNode image("i", "u.png");
  // What a block copies depends on its type: an image gives its URL and a rule three dashes. A
  // table without cells gives an empty string, while a file gives no value at all.
  EXPECT_EQ(image.copyContent(BinarySelection()), "u.png");
  EXPECT_EQ(TableNode("t", {}).copyContent(BinarySelection()), "");
  EXPECT_EQ(HorizontalRuleNode("r").copyContent(BinarySelection()), "---");
  EXPECT_EQ(FileNode("f", "s", "n").copyContent(BinarySelection()), std::nullopt);
  try {
    image.copyContent(TextNodeSelection(0, 1));
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "ImageNode can only copy content from a BinarySelection.");
  }
  try {
    image.selectDownstreamPosition(BinaryNodePosition(), TextNodePosition(1));
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Expected a BinaryNodePosition for position2 but received a TextNodePosition");
  }
}

TEST(Positions, ValueSemantics) {
  EXPECT_NE(TextNodePosition(3), TextNodePosition(3, TextAffinity::upstream));
  // Affinity is part of a position's value, so two positions at one offset can still form a
  // selection that is not collapsed.
  EXPECT_FALSE((DocumentSelection{textPos("a", 3), textPos("a", 3, TextAffinity::upstream)}).isCollapsed());
  EXPECT_EQ(NodePosition(BinaryNodePosition()), BinaryNodePosition());
  EXPECT_EQ(NodeSelection(BinarySelection()), BinarySelection());
  // The final flag is not part of the comparison.
  EXPECT_EQ((DocumentNodeSelection{"a", TextNodeSelection(1, 2), true}),
            (DocumentNodeSelection{"a", TextNodeSelection(1, 2), false}));
  const DocumentSelection s{textPos("a", 1), textPos("b", 2)};
  // A missing argument keeps the old end, here the base.
  EXPECT_EQ(s.copyWith(std::nullopt, textPos("c", 0)).base, textPos("a", 1));
  EXPECT_EQ(textPos("n", 2).toString(),
            "[DocumentPosition] - node: \"n\", position: (TextPosition(offset: 2, affinity: TextAffinity.downstream))");
}
