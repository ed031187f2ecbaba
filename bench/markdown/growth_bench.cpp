// How the cost grows with the size of inputs of pathological shape: the parser on one line,
// reading and writing a note, and the attributed text's operations, each at a size n and 8n.
// Linear work costs about 8 times as much at the larger size, quadratic work 64 times.
#include <benchmark/benchmark.h>

#include "base/allocator.h"
#include "markdown/document.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "formatted_words.h"
#include "pathological_shapes.h"

namespace {

using markdown::deserializeMarkdownToDocument;
using markdown::serializeDocumentToMarkdown;

struct TextOperation {
  const char *name;
  std::function<void(AttributedText &)> run;
};

const QList<TextOperation> &textOperations() {
  static const QList<TextOperation> list = {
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
      {"to markdown", [](AttributedText &t) { markdown::toMarkdown(t); }},
  };
  return list;
}

void timeParse(benchmark::State &state, const pathological::Shape &shape) {
  const QString line = shape.make(int(state.range(0)));
  for (auto _ : state) {
    markdown::Document document;
    markdown::NodeList nodes = document.parseLines({line});
    markdown::parseInlineContent(nodes);
    benchmark::DoNotOptimize(nodes.data());
  }
}

void timeRead(benchmark::State &state, const pathological::Shape &shape) {
  const QString note = shape.make(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(deserializeMarkdownToDocument(note).get());
}

void timeWrite(benchmark::State &state, const pathological::Shape &shape) {
  const auto doc = deserializeMarkdownToDocument(shape.make(int(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(serializeDocumentToMarkdown(*doc).size());
}

// The text is built, and the one before it dropped, outside the timed part; the operation may
// change it, so each run has its own.
void timeOperation(benchmark::State &state, const TextOperation &op) {
  AttributedTextPtr text;
  for (auto _ : state) {
    state.PauseTiming();
    text = manyFormattedWords(int(state.range(0)));
    state.ResumeTiming();
    op.run(*text);
  }
}

template <typename Item, typename Fn>
void registerFamily(const char *prefix, const QList<Item> &items, Fn fn, int n) {
  for (const Item &item : items) {
    const std::string name = std::string(prefix) + "/" + item.name;
    benchmark::RegisterBenchmark(name.c_str(), [fn, item](benchmark::State &s) { fn(s, item); })
        ->Arg(n)
        ->Arg(8 * n)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char **argv) {
  allocator::keepFreedMemory();
  registerFamily("Parse", pathological::parserShapes(), timeParse, 16000);
  registerFamily("Read", pathological::noteShapes(), timeRead, 16000);
  registerFamily("Write", pathological::noteShapes(), timeWrite, 16000);
  registerFamily("TextOperation", textOperations(), timeOperation, 2000);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
