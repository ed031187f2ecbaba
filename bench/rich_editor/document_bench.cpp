// Editing costs in a large document: typing must not walk the document, and
// lookups by id must not be linear.
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/multi_node_editing.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/text_commands.h"

#include <benchmark/benchmark.h>

namespace {
// Ids run from node-0 to node-(paragraphs - 1), so the benchmarks can build the id of a node from
// its index. Each text is well over six characters long, which keeps the fixed offsets used below
// inside it.
MutableDocumentPtr makeDocument(int paragraphs) {
  QList<DocumentNodePtr> nodes;
  nodes.reserve(paragraphs);
  for (int i = 0; i < paragraphs; ++i)
    nodes.append(ParagraphNode::create(QStringLiteral("node-%1").arg(i),
                                       AttributedText::create(QStringLiteral("A paragraph of ordinary length, number %1.").arg(i))));
  return std::make_shared<MutableDocument>(nodes);
}

// One typed character and its Backspace, each notifying the document.
void BM_TypeAndDeleteCharacter(benchmark::State &state) {
  auto doc = makeDocument(int(state.range(0)));
  DocumentEditor editor(doc);
  int notified = 0;
  doc->addListener([&] { ++notified; });
  doc->setChangeCallback([&] { ++notified; });
  const QString id = QStringLiteral("node-%1").arg(state.range(0) / 2);
  for (auto _ : state) {
    editor.executeCommand(InsertTextCommand({id, TextNodePosition(5)}, QStringLiteral("x"), {}));
    // The x inserted at offset 5 ends at 6, so deleting from 6 back to 5 removes just that
    // character. The text is the same length at the start of each pass, however many passes run.
    editor.executeCommand(DeleteSelectionCommand({{id, TextNodePosition(6)}, {id, TextNodePosition(5)}}));
  }
  benchmark::DoNotOptimize(notified);
}
BENCHMARK(BM_TypeAndDeleteCharacter)->Arg(100)->Arg(10000);

void BM_FindNodeById(benchmark::State &state) {
  auto doc = makeDocument(int(state.range(0)));
  // The last node, node-99 for 100 paragraphs, is the worst case for a search from the front.
  const QString id = QStringLiteral("node-%1").arg(state.range(0) - 1);
  for (auto _ : state) benchmark::DoNotOptimize(doc->getNodeById(id));
}
BENCHMARK(BM_FindNodeById)->Arg(100)->Arg(10000);

void BM_NodeIndexAndNeighbour(benchmark::State &state) {
  auto doc = makeDocument(int(state.range(0)));
  // Second from last, index 98 of 100, so a following node exists.
  const auto node = doc->nodes()[int(state.range(0)) - 2];
  for (auto _ : state) benchmark::DoNotOptimize(doc->getNodeAfter(*node));
}
BENCHMARK(BM_NodeIndexAndNeighbour)->Arg(100)->Arg(10000);

// Enter in the middle: a structural insert re-indexes the nodes behind it.
void BM_SplitParagraphInTheMiddle(benchmark::State &state) {
  auto doc = makeDocument(int(state.range(0)));
  DocumentEditor editor(doc);
  const QString id = QStringLiteral("node-%1").arg(state.range(0) / 2);
  int n = 0;
  for (auto _ : state) {
    // The counter gives each split's new node an id not used before in this document.
    editor.executeCommand(SplitParagraphCommand(id, TextNodePosition(3), QStringLiteral("new-%1").arg(n++), false));
    state.PauseTiming();
    // Removes the node behind the split one, untimed, so the document doesn't grow from pass to
    // pass.
    doc->deleteNodeAt(doc->getNodeIndexById(id) + 1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SplitParagraphInTheMiddle)->Arg(100)->Arg(10000);
}  // namespace

BENCHMARK_MAIN();
