// The panels over the text layer and the find bar on the generated
// 10,000-paragraph note in a 1200 x 800 note area:
// - one character typed into the find field, from the key to the page painted
//   (search, count, match 0 selected and scrolled to): a query of no match,
//   of 10,000 matches and of 50,000 matches;
// - Ctrl+/ from the key to the insert popup painted;
// - the panels' share of a controller notification that changes none of
//   their inputs, with the insert popup and the selection bar shown.
#include "editor/editor_machine.h"
#include "editor/search_bar_state.h"
#include "editor/text_panel_state.h"
#include "note_page/note_page.h"
#include "note_page/page_view.h"
#include "note_page/search_bar_note.h"
#include "note_page/text_panels.h"
#include "note_page/insert_panel.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/app_bar_search.h"
#include "page_window.h"
#include "../widgets_bench_main.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

// Each paragraph holds "bold" once and the letter r five times.
EntityPtr paragraphsNote() {
  QString content;
  for (int i = 0; i < 10000; ++i)
    content += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
  auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.id = QStringLiteral("big"),
                                                                             .title = QStringLiteral("大笔记")});
  e->update({.content = content});
  return e;
}

struct Page : PageWindow {
  Page() : PageWindow([](const QString &) { return paragraphsNote(); }) { open(); }
  NotePage *page() const { return window->page(); }
  void paint() const { page()->view()->viewport()->repaint(); }
  void runUntil(const std::function<bool()> &done) const {
    QDeadlineTimer t(10000);
    while (!done() && !t.hasExpired()) QCoreApplication::processEvents();
  }
};

void BM_FindCharacterToPaint(benchmark::State &state) {
  // The field holds `before`; `typed` is typed.
  struct Case {
    const char *before;
    char typed;
    int matches;
  };
  const Case cases[] = {{"zz", 'z', 0}, {"bol", 'd', 10000}, {"", 'r', 50000}};
  const Case &c = cases[state.range(0)];
  Page p;
  p.page()->editorFocus();
  QTest::keyClick(p.page()->view(), Qt::Key_F, Qt::ControlModifier);
  p.runUntil([&] { return p.page()->findBar() != nullptr; });
  SearchBarNote *bar = p.page()->findBar();
  QLineEdit *field = bar->searchField()->lineEdit();
  field->setFocus();
  for (auto _ : state) {
    state.PauseTiming();
    field->setText(QString::fromLatin1(c.before));
    p.em->setPositionY(0, true);
    QCoreApplication::processEvents();
    p.paint();
    state.ResumeTiming();
    QTest::keyClick(field, c.typed);
    QCoreApplication::processEvents();
    p.paint();
  }
  if (int(bar->state().matches().size()) != c.matches) state.SkipWithError("unexpected match count");
  state.counters["matches"] = double(bar->state().matches().size());
}
BENCHMARK(BM_FindCharacterToPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_InsertPopupToPaint(benchmark::State &state) {
  Page p;
  p.page()->editorFocus();
  InsertPanel *popup = p.page()->textPanels()->insertPanel();
  for (auto _ : state) {
    state.PauseTiming();
    p.page()->panelState()->hide();
    QCoreApplication::processEvents();
    p.paint();
    state.ResumeTiming();
    QTest::keyClick(p.page()->textEditor(), Qt::Key_Slash, Qt::ControlModifier);
    p.runUntil([&] { return popup->isVisible(); });
    popup->repaint();
  }
}
BENCHMARK(BM_InsertPopupToPaint)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_QuietNotificationPanels(benchmark::State &state) {
  Page p;
  p.page()->panelState()->show(QRectF(100, 300, 1, 20));
  p.page()->panelState()->showSelect(QRectF(100, 300, 1, 20));
  QCoreApplication::processEvents();
  TextPanels *panels = p.page()->textPanels();
  const int before = panels->panelUpdates();
  for (auto _ : state) panels->refresh();
  if (panels->panelUpdates() != before) state.SkipWithError("a quiet notification changed a panel");
}
BENCHMARK(BM_QuietNotificationPanels)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
