/*
 * Checks how a text position grows into the word or paragraph around it, and how a text's first
 * characters decide its reading direction. Paragraph bounds and direction are worked out from a
 * plain string and run through tables of cases. The word and paragraph selections start from a
 * document position and go through the fixture's layout, which leads to the node's text, so a node
 * without text yields no selection.
 */
#include "fake_layout.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/text_tools.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

TEST(TextTools, ExpandPositionToParagraph) {
  struct Case {
    QString text;
    int offset;
    int base, extent;
  };
  // The newline at index 2 bounds both paragraphs: the first is 0 to 2, the second 2 to 5,
  // starting on the newline and not after it. A position on the newline itself gives the empty
  // range 2 to 2, an offset past the end counts for the last paragraph, and an empty text gives -1
  // for both ends.
  for (const auto &c : QList<Case>{{"ab\ncd", 4, 2, 5}, {"ab\ncd", 1, 0, 2}, {"ab\ncd", 2, 2, 2}, {"ab\ncd", 99, 2, 5}, {"", 0, -1, -1}}) {
    const auto s = expandPositionToParagraph(c.text, TextNodePosition(c.offset));
    EXPECT_EQ(s.baseOffset(), c.base) << c.offset;
    EXPECT_EQ(s.extentOffset(), c.extent) << c.offset;
  }
}

// Leading spaces are passed over and the first other character decides. Digits, emoji and texts of
// spaces alone fall back to left-to-right.
TEST(TextTools, ParagraphDirection) {
  EXPECT_EQ(getParagraphDirection(QString::fromUtf8("  \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D")), Qt::RightToLeft);  // Hebrew
  EXPECT_EQ(getParagraphDirection(QString::fromUtf8("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85")), Qt::RightToLeft);   // Arabic
  EXPECT_EQ(getParagraphDirection("1 abc"), Qt::LeftToRight);
  EXPECT_EQ(getParagraphDirection("abc"), Qt::LeftToRight);
  EXPECT_EQ(getParagraphDirection("   "), Qt::LeftToRight);
  EXPECT_EQ(getParagraphDirection(QString::fromUtf8("\xF0\x9F\x98\x80")), Qt::LeftToRight);
  // The edges of the right-to-left blocks, after leading spaces of every kind.
  const struct {
    // Each range is tested at its first and last character and at the neighbours outside: 0x0591
    // to 0x07FF, 0xFB1D to 0xFDFD and 0xFE70 to 0xFEFC.
    char16_t first;
    Qt::LayoutDirection direction;
  } edges[] = {{0x0590, Qt::LeftToRight}, {0x0591, Qt::RightToLeft}, {0x07FF, Qt::RightToLeft},
               {0x0800, Qt::LeftToRight}, {0xFB1C, Qt::LeftToRight}, {0xFB1D, Qt::RightToLeft},
               {0xFDFD, Qt::RightToLeft}, {0xFDFE, Qt::LeftToRight}, {0xFE6F, Qt::LeftToRight},
               {0xFE70, Qt::RightToLeft}, {0xFEFC, Qt::RightToLeft}, {0xFEFD, Qt::LeftToRight}};
  for (const auto &e : edges) {
    EXPECT_EQ(getParagraphDirection(QChar(e.first) + QStringLiteral("abc")), e.direction) << int(e.first);
    EXPECT_EQ(getParagraphDirection(QStringLiteral("\t\n\u00A0\u3000") + QChar(e.first)), e.direction) << int(e.first);
  }
}

TEST(TextTools, WordAndParagraphSelections) {
  OperationsFixture f({paragraph("A", "one two\nthree"), ImageNode::create("I", "u.png")});
  EXPECT_EQ(getWordSelection(f.layout, textPos("A", 5)), (DocumentSelection{textPos("A", 4), textPos("A", 7)}));
  // The paragraph starts at 7, on the newline, by the same rule as in expandPositionToParagraph,
  // and ends at 13, the length of the text.
  EXPECT_EQ(getParagraphSelection(f.layout, textPos("A", 10)), (DocumentSelection{textPos("A", 7), textPos("A", 13)}));
  EXPECT_FALSE(getWordSelection(f.layout, blockPos("I")));
  EXPECT_FALSE(getParagraphSelection(f.layout, blockPos("I")));
}
