// The AI question box on the page of a 10,000-paragraph note: the box opened
// to its first paint, and a 200-line answer inserted into the text in view to
// the painted page.
#include "base/deployment.h"
#include "../widgets_bench_main.h"
#include "editor/ai_assistant.h"
#include "note_page/ai_panel.h"
#include "page_window.h"
#include "rich_editor/core/document_editor.h"

#include <QCoreApplication>

namespace {

// The constructor builds the note and opens it, so a benchmark that declares an AiPage before its
// loop keeps that cost out of the timing and reuses one page for all iterations.
struct AiPage : PageWindow {
  AiPage()
      : PageWindow([](const QString &) {
          QString content;
          for (int i = 0; i < 10000; ++i)
            content += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text.\n\n").arg(i);
          auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                            Entity::NewArgs{.id = QStringLiteral("ai"), .title = QStringLiteral("AI")});
          e->update({.content = content});
          return e;
        }) {
    // No service: the word counts fail at once, nothing leaves the machine.
    NoteServices::of(*machine).setDeployment(Deployment());
    store_testing::setAccount(*machine, {{QStringLiteral("phone"), QStringLiteral("13800000000")}});
    open();
  }
  AiAssistant &ai() { return *window->ai(); }
  void settleAndPaint() {
    // Two passes, because handling the first batch of events can post more, such as a deferred
    // layout.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // repaint() paints before it returns, where update() would only queue it, so the painting
    // falls inside the caller's timed span.
    window->page()->view()->viewport()->repaint();
    if (AiPanel *panel = window->page()->aiPanel(); panel && panel->isVisible()) panel->repaint();
  }
};

void BM_AiBoxOpensToPaint(benchmark::State &state) {
  AiPage p;
  for (auto _ : state) {
    p.ai().openAi(true);
    p.settleAndPaint();
    // Checking, closing and repainting the closed state run off the clock, so each iteration times
    // an opening from a closed box.
    state.PauseTiming();
    if (!p.window->page()->aiPanel()->isVisible()) state.SkipWithError("the box did not open");
    p.ai().openAi(false);
    p.settleAndPaint();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AiBoxOpensToPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AiAnswerInsertToPaint(benchmark::State &state) {
  AiPage p;
  QStringList lines;
  for (int i = 0; i < 200; ++i) lines << QStringLiteral("回答的第 %1 行，带一些文字。").arg(i);
  for (auto _ : state) {
    DocumentEditor &editor = *p.em->note().documentEditor;
    // Looked up anew each time; the answer goes in after index 2, so its 200 lines start at index
    // 3.
    const QString after = editor.document().getNodeAt(2)->id();
    AiAssistant::insertAnswer(editor, after, lines);
    p.settleAndPaint();
    state.PauseTiming();
    // Removes indexes 3 to 202, relying on one node per line, so that the note doesn't grow
    // between iterations. The 200 must match the size of lines.
    editor.document().replaceNodesAt(3, 200, {});
    p.settleAndPaint();
    state.ResumeTiming();
  }
  state.counters["paragraphs"] = 10000;
}
BENCHMARK(BM_AiAnswerInsertToPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
