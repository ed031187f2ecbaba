// Pathological input must cost time roughly linear in its length and keep its text.
#include "markdown/block_parser.h"
#include "markdown/document.h"
#include "markdown/tree_dump.h"

#include <QtCore/QElapsedTimer>

#include <cstdio>

#include "md_test_util.h"

#include <gtest/gtest.h>

using namespace markdown;

namespace {

QString repeat(const QString &unit, int times) { return unit.repeated(times); }

// Block parse of one chunk, then inline parse of its content, as a reading does.
NodeList parseChunk(const QString &chunk) {
  Document document;
  NodeList blocks = document.parseLines({chunk});
  parseInlineContent(blocks);
  return blocks;
}

qint64 elapsedMs(const std::function<void()> &work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return timer.elapsed();
}

QString allText(const NodeList &nodes) {
  QString out;
  for (const auto &n : nodes) out += n->textContent();
  return out;
}

struct Shape {
  const char *name;
  std::function<QString(int)> make;  // input of roughly n code units
  bool keepsLetters = true;          // false where the text is a definition, not content
};

const QList<Shape> &shapes() {
  static const QList<Shape> list = {
      {"nested stars", [](int n) { return repeat("*", n / 2) + "a" + repeat("*", n / 2); }},
      {"nested brackets", [](int n) { return repeat("[", n / 2) + "a" + repeat("]", n / 2); }},
      {"open brackets", [](int n) { return repeat("[", n) + "a"; }},
      {"open images", [](int n) { return repeat("![", n / 2) + "a"; }},
      {"brackets over runs",
       [](int n) { return repeat("[", n / 6) + repeat("*a", n / 3) + repeat("]", n / 6); }},
      {"star words", [](int n) { return repeat("*a ", n / 3); }},
      {"intra-word runs", [](int n) { return repeat("a*b_c~", n / 6); }},
      {"pairs", [](int n) { return repeat("*a* ", n / 4); }},
      {"one long word", [](int n) { return repeat("a", n); }},
      {"spaces", [](int n) { return repeat(" ", n) + "x"; }},
      {"words", [](int n) { return repeat("ab ", n / 3); }},
      {"open tags", [](int n) { return repeat("<a ", n / 3); }},
      {"open autolinks", [](int n) { return repeat("<ab:", n / 4) + " x>"; }},
      {"open links", [](int n) { return repeat("[a](b", n / 5); }},
      {"open bracketed links", [](int n) { return repeat("[a](<b", n / 6); }},
      {"open titles", [](int n) { return repeat("[a](b \"c", n / 8); }},
      {"backticks", [](int n) { return repeat("`", n); }},
      {"entities", [](int n) { return repeat("&a", n / 2); }},
      {"backslashes", [](int n) { return repeat("\\", n); }},
      {"quotes", [](int n) { return repeat("> ", n / 2) + "x"; }},
      {"bullets", [](int n) { return repeat("- ", n / 2) + "x"; }},
      {"checkboxes", [](int n) { return repeat("- [] ", n / 5) + "x"; }},
      {"ordered", [](int n) { return repeat("1. ", n / 3) + "x"; }},
      {"hashes", [](int n) { return repeat("#", n); }},
      {"heading of hashes", [](int n) { return "# " + repeat("#", n); }},
      {"rule", [](int n) { return repeat("- ", n / 2); }},
      {"reference label", [](int n) { return "[" + repeat("a", n) + "]: /u"; }, false},
      {"reference brackets", [](int n) { return "[" + repeat("\\]", n / 2) + "]: /u 'x'"; }, false},
      {"html block", [](int n) { return "<div " + repeat(" ", n); }},
      {"other tag", [](int n) { return "<a" + repeat(" ", n) + ">x"; }},
  };
  return list;
}

}  // namespace

// Best of three runs, so a busy machine disturbs the comparison less.
qint64 bestMs(const QString &chunk) {
  qint64 best = elapsedMs([&] { parseChunk(chunk); });
  for (int i = 0; i < 2; ++i) best = std::min(best, elapsedMs([&] { parseChunk(chunk); }));
  return best;
}

TEST(MarkdownPathological, TimeGrowsLinearly) {
  const int n = 16000;
  for (const Shape &shape : shapes()) {
    const qint64 t1 = bestMs(shape.make(n));
    const qint64 t2 = bestMs(shape.make(n * 8));
    // Linear work gives about 8x; quadratic work would give 64x. The constant absorbs a
    // loaded machine or a debug build; a quadratic shape costs seconds at the larger size.
    if (qEnvironmentVariableIsSet("KORVANE_MD_TIMES"))
      std::printf("%-22s %5lld ms %5lld ms\n", shape.name, t1, t2);
    EXPECT_LT(t2, 16 * t1 + 1000) << shape.name << ": " << t1 << " ms then " << t2 << " ms";
  }
}

TEST(MarkdownPathological, MegabyteLinesFinishAndKeepTheirText) {
  for (const Shape &shape : shapes()) {
    const QString line = shape.make(1 << 19);  // a megabyte of UTF-16
    NodeList nodes;
    const qint64 ms = elapsedMs([&] { nodes = parseChunk(line); });
    // Linear work takes about a second even in a debug build; quadratic work takes minutes.
    EXPECT_LT(ms, 15000) << shape.name;
    // Markers may be consumed, but every letter survives.
    if (!shape.keepsLetters) continue;
    const QString text = allText(nodes);
    EXPECT_EQ(text.count(u'a'), line.count(u'a')) << shape.name;
    EXPECT_EQ(text.count(u'x'), line.count(u'x')) << shape.name;
  }
}

TEST(MarkdownPathological, DeepNestingIsCappedNotLost) {
  const QString quotes = repeat("> ", 1000) + "x";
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
