// Pathological input keeps its text and its nesting stays bounded.
#include "markdown/block_parser.h"
#include "markdown/document.h"
#include "markdown/tree_dump.h"

#include "md_test_util.h"
#include "pathological_shapes.h"

#include <gtest/gtest.h>

using namespace markdown;

namespace {

// Block parse of one chunk, then inline parse of its content, as a reading does.
NodeList parseChunk(const QString &chunk) {
  Document document;
  NodeList blocks = document.parseLines({chunk});
  parseInlineContent(blocks);
  return blocks;
}

QString allText(const NodeList &nodes) {
  QString out;
  for (const auto &n : nodes) out += n->textContent();
  return out;
}

}  // namespace

// How the time grows with the length is markdown_growth_bench's to measure; here a megabyte
// line of every shape must finish and keep its letters (markers may be consumed). One test per
// shape, so a slow machine runs them side by side.
class MegabyteLine : public testing::TestWithParam<int> {};

TEST_P(MegabyteLine, FinishesAndKeepsItsText) {
  const pathological::Shape &shape = pathological::parserShapes().at(GetParam());
  const QString line = shape.make(1 << 19);  // a megabyte of UTF-16
  const NodeList nodes = parseChunk(line);
  if (!shape.keepsLetters) return;
  const QString text = allText(nodes);
  EXPECT_EQ(text.count(u'a'), line.count(u'a')) << shape.name;
  EXPECT_EQ(text.count(u'x'), line.count(u'x')) << shape.name;
}

INSTANTIATE_TEST_SUITE_P(MarkdownPathological, MegabyteLine,
                         testing::Range(0, int(pathological::parserShapes().size())),
                         [](const testing::TestParamInfo<int> &info) {
                           QString name = QString::fromLatin1(pathological::parserShapes().at(info.param).name);
                           name.replace(u' ', u'_').replace(u'-', u'_');
                           return name.toStdString();
                         });

TEST(MarkdownPathological, DeepNestingIsCappedNotLost) {
  const QString quotes = QString("> ").repeated(1000) + "x";
  Document document;
  const NodeList nodes = document.parseLines({quotes});
  int depth = 0;
  const Node *node = nodes.at(0).get();
  while (auto *e = dynamic_cast<const Element *>(node)) {
    if (e->tag == "blockquote") ++depth;
    if (!e->children || e->children->empty()) break;
    node = e->children->front().get();
  }
  EXPECT_EQ(depth, BlockParser::kMaxNesting);
  EXPECT_TRUE(node->textContent().endsWith("> > x"));
}
