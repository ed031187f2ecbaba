// A paragraph of the open 10,000-paragraph note changed by the web service:
// the store's record takes the merged text and announces the merge
// (openNoteMerged), then the page shows it: from the announcement to the page
// brought up to date and painted. One text step the user made before is
// counted after each run (undoSteps: the history kept).
#include "editor/editor_machine.h"
#include "dataMachine/note_services.h"
#include "note_page/note_area.h"
#include "note_page/note_page.h"
#include "note_page/page_view.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/paragraph.h"
#include "page_window.h"
#include "../widgets_bench_main.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

QString paragraphs(int changed, int round) {
  QString content;
  for (int i = 0; i < 10000; ++i) {
    if (i == changed) content += QStringLiteral("第 %1 段：云端改过的文字，第 %2 次。\n\n").arg(i).arg(round);
    else content += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
  }
  return content;
}

// Whether the open document shows `text` in node `index`.
bool shows(const EditorMachine &em, int index, const QString &text) {
  if (!em.note().documentEditor || em.note().isInit) return false;
  const auto node = std::dynamic_pointer_cast<const TextNode>(em.note().documentEditor->document().getNodeAt(index));
  return node && node->text()->text().contains(text);
}

void BM_ParagraphMergedIntoOpenNoteToPaint(benchmark::State &state) {
  PageWindow p([](const QString &) {
    auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                      Entity::NewArgs{.id = QStringLiteral("big"), .title = QStringLiteral("大笔记")});
    e->update({.content = paragraphs(-1, 0)});
    return e;
  });
  NoteMachine &store = *p.machine;
  store.switchEntityOnly(p.note->id);
  p.open();
  // One step of the user's: a text entry pushed as the autosave does.
  p.em->historyAdd(*p.note->content, QStringLiteral("0-0"));
  const int stepsBefore = int(p.em->histories().historyList.size());
  int round = 0;
  NotePage *page = p.window->page();
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    const int index = 5000 + round % 100;
    const QString marker = QStringLiteral("第 %1 次").arg(round);
    NoteMachineTesting::inMemory(p.note).update({.content = paragraphs(index, round)});
    state.ResumeTiming();
    emit NoteServices::of(store).sync().openNoteMerged(p.note->id);
    if (!waitFor([&] { return shows(*p.em, index, marker) && p.window->page() && p.window->page()->isVisible(); })) {
      state.SkipWithError("the merged paragraph was not shown");
      break;
    }
    QCoreApplication::processEvents();
    p.window->page()->view()->viewport()->repaint();
  }
  state.counters["samePage"] = p.window->page() == page ? 1 : 0;
  state.counters["undoSteps"] = double(p.em->histories().historyList.size());
  state.counters["stepsBefore"] = double(stepsBefore);
}
BENCHMARK(BM_ParagraphMergedIntoOpenNoteToPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
