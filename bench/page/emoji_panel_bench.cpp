// The note page's emoji panel in a 1200 x 800 note area, with 100 emoji in
// the recent list (in a temporary HOME):
// - the first opening, from Ctrl+J to the panel painted, in a process where
//   the emoji font is not loaded yet (one iteration; it runs first);
// - later openings, from Ctrl+J to the panel painted;
// - the first visit of each group tab, from the click on its icon to the
//   panel painted (one pass over the eight; the emoji of the recent list are
//   known already);
// - a revisited tab, from the click on its icon to the panel painted, every
//   tab having been shown once.
#include "editor/editor_machine.h"
#include "note_page/emoji_tool_panel.h"
#include "note_page/note_page.h"
#include "note_page/text_panels.h"
#include "base/preferences.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/emoji_picker.h"
#include "ui_kit/emoji_table.h"
#include "page_window.h"
#include "../widgets_bench_main.h"

#include <QJsonArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

EntityPtr shortNote() {
  auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.id = QStringLiteral("short"),
                                                                             .title = QStringLiteral("表情")});
  e->update({.content = QStringLiteral("一段正文。\n\n")});
  return e;
}

// 100 emoji of the table, taken from every group, as the recent list.
void storeRecents() {
  const QList<emoji::Entry> &t = emoji::table();
  QStringList list;
  for (qsizetype i = 0; i < t.size() && list.size() < emoji::kMaxRecents; i += std::max<qsizetype>(1, t.size() / 100))
    list << t[i].text;
  preferences::setString(QString::fromLatin1(emoji::kRecentsKey),
                         QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson()));
}

struct Page : PageWindow {
  Page() : PageWindow([](const QString &) { return shortNote(); }) {
    storeRecents();
    open();
    page()->editorFocus();
    MutableDocument &doc = em->note().documentEditor->document();
    const QString id = doc.getNodeAt(0)->id();
    em->note().composer->setSelection(DocumentSelection{{id, TextNodePosition(1)}, {id, TextNodePosition(1)}});
  }
  NotePage *page() const { return window->page(); }
  EmojiToolPanel *panel() const { return page()->textPanels()->emojiPanel(); }
  void toggle() const {
    const bool want = !panel()->isVisible();
    QTest::keyClick(page()->textEditor(), Qt::Key_J, Qt::ControlModifier);
    QDeadlineTimer t(10000);
    while (panel()->isVisible() != want && !t.hasExpired()) QCoreApplication::processEvents();
  }
};

bool check(benchmark::State &state, const Page &p) {
  if (p.panel()->picker()->cells().size() != emoji::kMaxRecents) {
    state.SkipWithError("the recent tab does not show 100 emoji (no emoji font?)");
    return false;
  }
  return true;
}

void BM_EmojiPanelFirstOpening(benchmark::State &state) {
  Page p;
  for (auto _ : state) {
    p.toggle();
    p.panel()->repaint();
  }
  check(state, p);
}
BENCHMARK(BM_EmojiPanelFirstOpening)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EmojiPanelFirstVisitOfTab(benchmark::State &state) {
  Page p;
  p.toggle();
  EmojiPicker *picker = p.panel()->picker();
  double slowest = 0;
  for (auto _ : state) {
    for (int tab = 1; tab < EmojiPicker::kTabs; ++tab) {
      QElapsedTimer t;
      t.start();
      QTest::mouseClick(picker, Qt::LeftButton, {}, picker->tabRect(tab).center().toPoint());
      p.panel()->repaint();
      slowest = std::max(slowest, t.nsecsElapsed() / 1e6);
    }
  }
  state.counters["slowestMs"] = slowest;
}
BENCHMARK(BM_EmojiPanelFirstVisitOfTab)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EmojiPanelLaterOpening(benchmark::State &state) {
  Page p;
  p.toggle();
  p.panel()->repaint();
  if (!check(state, p)) return;
  for (auto _ : state) {
    state.PauseTiming();
    p.toggle();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    p.toggle();
    p.panel()->repaint();
  }
}
BENCHMARK(BM_EmojiPanelLaterOpening)->Unit(benchmark::kMillisecond);

void BM_EmojiPanelRevisitedTab(benchmark::State &state) {
  Page p;
  p.toggle();
  EmojiPicker *picker = p.panel()->picker();
  auto show = [&](int tab) {
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->tabRect(tab).center().toPoint());
    p.panel()->repaint();
  };
  for (int tab = 0; tab < EmojiPicker::kTabs; ++tab) show(tab);
  int tab = 0;
  for (auto _ : state) {
    tab = tab % (EmojiPicker::kTabs - 1) + 1;
    show(tab);
  }
  state.counters["cells"] = double(picker->cells().size());
}
BENCHMARK(BM_EmojiPanelRevisitedTab)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
