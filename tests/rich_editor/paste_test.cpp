/*
 * Runs the paste command on small documents and checks the resulting nodes, their styles and the
 * caret. The pasted content is first split into lines: the first joins the text before the paste
 * point, and each later one becomes a node of its own. Text after the point moves to a final node
 * when several lines are pasted, while the caret stays at the end of the pasted text.
 */
#include "fake_layout.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/paste_command.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

namespace {
// The position is passed explicitly, so no selection has to be set first; the composer is where
// the tests then read the new caret.
void paste(OperationsFixture &f, const QString &content, const DocumentPosition &at) {
  f.editor.executeCommand(PasteEditorCommand(content, at, &f.composer));
}
}  // namespace

TEST(Paste, SplitsOnlyAtRealParagraphBreaks) {
  struct Case {
    QString content;
    QStringList lines;
  };
  // A break is either "\r\n" or a pair of line feeds; a single line feed stays in its line. Pairs
  // are taken from the left, so three feeds leave the third at the start of the next line. Empty
  // content still gives one empty line.
  const QList<Case> cases = {
      {"a\r\nb", {"a", "b"}},
      {"a\nb", {"a\nb"}},
      {"a\n\nb", {"a", "b"}},
      {"a\\nb", {"a\\nb"}},
      {"C:\\new\\n\\n", {"C:\\new\\n\\n"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\n\nb", {"a", "\nb"}},
      {"", {""}},
  };
  for (const auto &c : cases) EXPECT_EQ(PasteEditorCommand::splitLines(c.content), c.lines) << c.content.toStdString();
}

TEST(Paste, OneLineIntoAParagraph) {
  OperationsFixture f({ParagraphNode::create("A", styled("abcd", {{boldAttribution, 1, 3}}))});
  paste(f, "XY", textPos("A", 2));
  EXPECT_EQ(f.texts(), QStringList({"abXYcd"}));
  // Span ends are inclusive: two characters inserted inside bold 1 to 3 stretch it to 1 to 5.
  EXPECT_EQ(spansOf(*f.text(0)->text()), (QList<std::tuple<QString, int, int>>{{"bold", 1, 5}}));
  EXPECT_EQ(f.selection(), caret(textPos("A", 4)));
  paste(f, "", textPos("A", 1));
  EXPECT_EQ(f.texts(), QStringList({"abXYcd"}));
  // Pasting nothing leaves the text alone but still moves the caret, here from 4 to 1.
  EXPECT_EQ(f.selection(), caret(textPos("A", 1)));
}

TEST(Paste, SeveralLinesIntoAHeading) {
  OperationsFixture f({paragraph("H", "Heading", blockType(header1Attribution))});
  paste(f, "one\r\ntwo\r\nthree", textPos("H", 4));
  EXPECT_EQ(f.texts(), QStringList({"Headone", "two", "three", "ing"}));
  EXPECT_EQ(f.text(0)->metadata(), blockType(header1Attribution));
  // Only the first part stays a heading; the split-off "ing" becomes plain too.
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(f.text(i)->metadata().isEmpty());
  EXPECT_EQ(f.selection(), caret(textPos(f.doc->nodes()[2]->id(), 5)));
}

TEST(Paste, ListItemsAndCode) {
  OperationsFixture code({ListItemNode::code("K", 0, AttributedText::create("x = 1"))});
  paste(code, "y\n\nz", textPos("K", 5));
  // Offset 5 is the end of the item, so no tail node appears.
  EXPECT_EQ(code.texts(), QStringList({"x = 1y", "z"}));
  const auto added = std::dynamic_pointer_cast<ListItemNode>(code.doc->nodes()[1]);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->type(), ListItemType::code);
  EXPECT_EQ(added->indent(), 0);

  // In the middle of an item: the item splits like a paragraph and keeps its type.
  OperationsFixture list({ListItemNode::ordered("L", 1, 2, AttributedText::create("abcd"))});
  paste(list, "one\r\ntwo", textPos("L", 2));
  EXPECT_EQ(list.texts(), QStringList({"abone", "two", "cd"}));
  const auto tail = std::dynamic_pointer_cast<ListItemNode>(list.doc->nodes()[2]);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->type(), ListItemType::ordered);
  // The tail continues the numbering after the item it was cut from, while the pasted line between
  // them is a plain paragraph.
  EXPECT_EQ(tail->index(), 3);
  EXPECT_TRUE(std::dynamic_pointer_cast<ParagraphNode>(list.doc->nodes()[1]));
  EXPECT_EQ(list.selection(), caret(textPos(list.doc->nodes()[1]->id(), 3)));
}

TEST(Paste, OntoABlock) {
  OperationsFixture f({ImageNode::create("I", "u.png"), paragraph("P", "after")});
  paste(f, "a\n\nb", blockPos("I"));
  EXPECT_EQ(f.texts(), QStringList({"<ImageNode>", "a", "b", "after"}));
  EXPECT_EQ(f.selection(), caret(textPos(f.doc->nodes()[2]->id(), 1)));
  paste(f, "", blockPos("I"));
  // The single empty line becomes an empty paragraph directly after the image.
  EXPECT_EQ(f.texts(), QStringList({"<ImageNode>", "", "a", "b", "after"}));
}
