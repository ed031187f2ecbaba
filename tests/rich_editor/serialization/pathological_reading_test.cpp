// Reading a note of many linked lines keeps every span; how reading, writing and the
// attributed text's operations grow with the size is markdown_growth_bench's to measure.
#include "serialization_test_util.h"

#include <gtest/gtest.h>

using namespace markdown;

TEST(MarkdownReadingPathological, LinkedLinesKeepTheirFormatting) {
  QString note;
  for (int i = 0; i < 300; ++i)
    note += QStringLiteral("* [item %1](http://example.com/%1) is **important**\n").arg(i);
  const auto doc = deserializeMarkdownToDocument(note);
  const auto *node = dynamic_cast<const TextNode *>(doc->nodes().front().get());
  ASSERT_NE(node, nullptr);
  const auto spans = node->text()->getAttributionSpansInRange(
      [](const Attribution &) { return true; }, {0, int(node->text()->text().size()) - 1});
  EXPECT_EQ(spans.size(), 600);
}
