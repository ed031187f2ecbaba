// The outline of a note of 2,000 headings (levels 1 to 6 in turn, each
// followed by a paragraph) in a 1200 x 800 note area:
// - Ctrl+F from the key to the side column painted with the find bar and the
//   outline's first rows (the page 235 narrower, its text laid out again);
// - the outline's own share: the heading list taken from the document, the
//   rows replaced and the outline painted;
// - a tap on a heading far down, from the click to the page painted there.
#include "editor/editor_machine.h"
#include "editor/outline.h"
#include "editor/outline_model.h"
#include "note_page/note_page.h"
#include "note_page/outline_view_note.h"
#include "note_page/page_view.h"
#include "rich_editor/core/document_editor.h"
#include "page_window.h"
#include "../widgets_bench_main.h"

#include <QDeadlineTimer>
#include <QListView>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {
constexpr int kHeadings = 2000;

EntityPtr headingsNote() {
  QString content;
  for (int i = 0; i < kHeadings; ++i)
    content += QString(i % 6 + 1, u'#') + QStringLiteral(" 第 %1 节 标题文字\n\n这一节的正文，一行字。\n\n").arg(i);
  auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.id = QStringLiteral("outline"),
                                                                             .title = QStringLiteral("大纲")});
  e->update({.content = content});
  e->height = 200000;  // the canvas as tall as the text, as the page grows it
  return e;
}

struct Page : PageWindow {
  Page() : PageWindow([](const QString &) { return headingsNote(); }) {
    open();
    page()->editorFocus();
  }
  NotePage *page() const { return window->page(); }
  OutlineViewNote *outline() const { return page()->outlineView(); }
  void runUntil(const std::function<bool()> &done) const {
    QDeadlineTimer t(10000);
    while (!done() && !t.hasExpired()) QCoreApplication::processEvents();
  }
  bool outlineShown() const { return outline()->isVisible() && outline()->model()->rowCount() == kHeadings; }
  void toggle() const { QTest::keyClick(page()->view(), Qt::Key_F, Qt::ControlModifier); }
  // Opens the side column; the outline with its rows.
  OutlineViewNote *openOutline() const {
    toggle();
    runUntil([&] { return outlineShown(); });
    return outline();
  }
};

void BM_OutlineOpenToPaint(benchmark::State &state) {
  Page p;
  for (auto _ : state) {
    state.PauseTiming();
    if (p.em->requests().isSearchBarShow) p.toggle();
    p.runUntil([&] { return !p.page()->sideColumn()->isVisible(); });
    p.window->repaint();
    state.ResumeTiming();
    p.toggle();
    p.runUntil([&] { return p.outlineShown(); });
    p.window->repaint();
  }
  if (!p.outlineShown()) state.SkipWithError("the outline did not open");
}
BENCHMARK(BM_OutlineOpenToPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OutlineRowsToPaint(benchmark::State &state) {
  Page p;
  OutlineViewNote *outline = p.openOutline();
  for (auto _ : state) {
    // A list that is not the shown one: every row is replaced.
    p.em->setIsSearchBarShow(true, outline::entries(p.em->note().documentEditor->document()));
    outline->refresh();
    outline->repaint();
    outline->list()->viewport()->repaint();
  }
  if (outline->model()->rowCount() != kHeadings) state.SkipWithError("unexpected row count");
}
BENCHMARK(BM_OutlineRowsToPaint)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_OutlineTapToPaint(benchmark::State &state) {
  Page p;
  OutlineViewNote *outline = p.openOutline();
  QListView *list = outline->list();
  const int row = kHeadings - 10;
  p.runUntil([&] {
    list->scrollTo(outline->model()->index(row));
    return !outline->rowRect(row).isEmpty();
  });
  const QPoint at = list->viewport()->mapFrom(outline, outline->rowRect(row).center());
  for (auto _ : state) {
    state.PauseTiming();
    p.em->setPositionY(0, true);
    QCoreApplication::processEvents();
    p.window->repaint();
    state.ResumeTiming();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    p.window->repaint();
  }
  if (p.em->geometry().position <= 0) state.SkipWithError("the tap did not scroll");
}
BENCHMARK(BM_OutlineTapToPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
