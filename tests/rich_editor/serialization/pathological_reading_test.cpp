// Reading and writing the store format, and the attributed text under it, cost time roughly
// linear in the size of the input, whatever its shape.
#include <QtCore/QElapsedTimer>

#include <cstdio>
#include <functional>

#include "serialization_test_util.h"

#include <gtest/gtest.h>

using namespace markdown;

namespace {

qint64 elapsedMs(const std::function<void()> &work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return timer.elapsed();
}

// Best of three runs, so a busy machine disturbs the comparison less.
qint64 bestMs(const std::function<void()> &work) {
  return std::min({elapsedMs(work), elapsedMs(work), elapsedMs(work)});
}

QString numbered(const QString &pattern, int times) {
  QString out;
  for (int i = 0; i < times; ++i) out += QString(pattern).replace(QLatin1String("#"), QString::number(i));
  return out;
}

struct Shape {
  const char *name;
  std::function<QString(int)> make;  // a note of roughly n code units
};

const QList<Shape> &noteShapes() {
  static const QList<Shape> list = {
      {"linked lines in one chunk",
       [](int n) { return numbered("* [item #](http://example.com/#) is **important**\n", n / 50); }},
      {"letter and star", [](int n) { return QString("a*").repeated(n / 2); }},
      {"autolinks", [](int n) { return numbered("<http://example.com/#> ", n / 26); }},
      {"bold words", [](int n) { return QString("**a** ").repeated(n / 6); }},
      {"nested emphasis", [](int n) { return QString("*a ").repeated(n / 6) + QString(" a*").repeated(n / 6); }},
      {"links to one address", [](int n) { return QString("[a](u) ").repeated(n / 7); }},
      {"styles side by side", [](int n) { return QString("**a***b*~c~`d`__e___f_").repeated(n / 22); }},
      {"paragraphs", [](int n) { return QString("word **b** _t_ [l](x)\n\n").repeated(n / 24); }},
      {"list items", [](int n) { return numbered("  * item # **x**\n\n", n / 20); }},
      {"table rows", [](int n) { return QString("| a | b |\n\n").repeated(n / 11); }},
      {"code run", [](int n) { return "```\n\n" + QString("x < y\n\n").repeated(n / 7) + "```\n\n"; }},
      {"fences", [](int n) { return QString("```\n\n").repeated(n / 5); }},
      {"backslashes", [](int n) { return QString("\\*\\\\").repeated(n / 4); }},
      {"angle brackets", [](int n) { return QString("<a ").repeated(n / 3) + QString("<a").repeated(n / 4) + ">"; }},
      {"white space references", [](int n) { return QString("&#32;**&#10;a&#9;** &#x20;").repeated(n / 24); }},
      {"indented code lines", [](int n) { return "```\n\n" + QString("   &#32;x \n\n").repeated(n / 12) + "```\n\n"; }},
  };
  return list;
}

}  // namespace

TEST(MarkdownReadingPathological, ReadAndWriteTimeGrowsLinearly) {
  const int n = 16000;
  for (const Shape &shape : noteShapes()) {
    const QString small = shape.make(n), large = shape.make(n * 8);
    const qint64 r1 = bestMs([&] { deserializeMarkdownToDocument(small); });
    const qint64 r2 = bestMs([&] { deserializeMarkdownToDocument(large); });
    const auto smallDoc = deserializeMarkdownToDocument(small);
    const auto largeDoc = deserializeMarkdownToDocument(large);
    const qint64 w1 = bestMs([&] { serializeDocumentToMarkdown(*smallDoc); });
    const qint64 w2 = bestMs([&] { serializeDocumentToMarkdown(*largeDoc); });
    if (qEnvironmentVariableIsSet("KORVANE_MD_TIMES"))
      std::printf("%-28s read %5lld ms %5lld ms  write %5lld ms %5lld ms\n", shape.name, r1, r2, w1, w2);
    // Linear work gives about 8x; quadratic work would give 64x. The constant absorbs a loaded
    // machine or a debug build; a quadratic shape costs seconds at the larger size.
    EXPECT_LT(r2, 16 * r1 + 1000) << shape.name << ": read " << r1 << " ms then " << r2 << " ms";
    EXPECT_LT(w2, 16 * w1 + 1000) << shape.name << ": write " << w1 << " ms then " << w2 << " ms";
  }
}

namespace {

// A text of `spans` formatted words, each word in bold and with a link of its own.
AttributedTextPtr manyFormattedWords(int spans) {
  QString text;
  QList<AttributionSpan> added;
  for (int i = 0; i < spans; ++i) {
    const int start = int(text.size());
    text += QStringLiteral("word%1 ").arg(i);
    added.append({boldAttribution, start, start + 3});
    added.append({LinkAttribution(QUrl(QStringLiteral("https://example.com/%1").arg(i))), start, start + 4});
  }
  return AttributedText::create(text, AttributedSpans::fromAddedSpans(added));
}

struct TextOperation {
  const char *name;
  std::function<void(AttributedText &)> run;
};

}  // namespace

TEST(AttributedTextPathological, OperationTimeGrowsLinearly) {
  const QList<TextOperation> operations = {
      {"add over all", [](AttributedText &t) { t.addAttribution(italicsAttribution, {0, int(t.text().size()) - 1}); }},
      {"copy middle", [](AttributedText &t) { t.copyText(3, int(t.text().size()) - 3); }},
      {"insert", [](AttributedText &t) { t.insertString("xy", int(t.text().size()) / 2, {boldAttribution}); }},
      {"remove region", [](AttributedText &t) { t.removeRegion(2, int(t.text().size()) / 2); }},
      {"append", [](AttributedText &t) { t.copyAndAppend(t); }},
      {"visit", [](AttributedText &t) { t.visitAttributions([](auto &&...) {}); }},
      {"spans in range",
       [](AttributedText &t) {
         t.getAttributionSpansInRange([](const Attribution &) { return true; }, {0, int(t.text().size()) - 1});
       }},
      {"within", [](AttributedText &t) { t.hasAttributionsWithin({underlineAttribution}, {0, int(t.text().size()) - 1}); }},
      {"clear", [](AttributedText &t) { t.clearAttributions({0, int(t.text().size()) - 1}); }},
      {"to markdown", [](AttributedText &t) { toMarkdown(t); }},
  };
  const int n = 2000;
  for (const TextOperation &op : operations) {
    const qint64 t1 = bestMs([&] { op.run(*manyFormattedWords(n)); });
    const qint64 t2 = bestMs([&] { op.run(*manyFormattedWords(n * 8)); });
    if (qEnvironmentVariableIsSet("KORVANE_MD_TIMES")) std::printf("%-16s %5lld ms %5lld ms\n", op.name, t1, t2);
    EXPECT_LT(t2, 16 * t1 + 1000) << op.name << ": " << t1 << " ms then " << t2 << " ms";
  }
}

TEST(MarkdownReadingPathological, LinkedLinesKeepTheirFormatting) {
  const QString note = numbered("* [item #](http://example.com/#) is **important**\n", 300);
  const auto doc = deserializeMarkdownToDocument(note);
  const auto *node = dynamic_cast<const TextNode *>(doc->nodes().front().get());
  ASSERT_NE(node, nullptr);
  const auto spans = node->text()->getAttributionSpansInRange(
      [](const Attribution &) { return true; }, {0, int(node->text()->text().size()) - 1});
  EXPECT_EQ(spans.size(), 600);
}
