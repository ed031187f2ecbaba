// The navigation panel's list with 10,000 notes (2,000 top-level, 3,000 rows
// showing): a refresh after a store notification that changes one row, one
// that changes nothing, painting the visible rows, and a hover moving between
// two rows (the row repaint included).
#include "../bench_main.h"
#include "dataMachine/note_services.h"
#include "dataMachine/machine.h"
#include "dataMachine/machine_testing.h"
#include "widgets/menu_drawer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
struct Fixture {
  QTemporaryDir dir;
  NoteServices::Owned storeOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &store = *storeOwned;
  FoldMachine fold;
  std::unique_ptr<FoldList> list;
  QString changing;

  Fixture() {
    // 2,000 top-level notes with 4 children each; 250 of them expanded. The
    // store loads them from a data folder written first: the index and the
    // open note's file.
    QList<EntityPtr> notes;
    for (int i = 0; i < 2000; ++i) {
      const QString id = QStringLiteral("top-%1").arg(i);
      auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.id = id, .title = QStringLiteral("笔记 %1").arg(i)});
      for (int k = 0; k < 4; ++k) {
        const QString cid = QStringLiteral("child-%1-%2").arg(i).arg(k);
        notes << std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                          Entity::NewArgs{.id = cid, .parent = id, .title = QStringLiteral("子笔记 %1").arg(k)});
        e->children << cid;
      }
      notes << e;
    }
    file::useDataFolder(dir.path());
    store_testing::writeIndex(notes, {{"curEntity", "top-0"}});
    store_testing::writeNoteFile(*notes[4]);
    store.init();
    for (int i = 0; i < 2000; i += 8) store.onToggleFold(QStringLiteral("top-%1").arg(i));
    changing = QStringLiteral("child-8-1");
    list = std::make_unique<FoldList>(AppContext{.noteMachine = &store}, nullptr, &fold);
    list->resize(200, 560);
    list->show();
    QCoreApplication::processEvents();
  }
  static Fixture &get() {
    static Fixture f;
    return f;
  }
};

// A notification that reshapes the list (lists changed): every row rebuilt and compared.
void BM_RefreshAllRows(benchmark::State &state) {
  Fixture &f = Fixture::get();
  Entity &e = NoteMachineTesting::inMemory(f.store.state().entityMap.value(f.changing));
  int n = 0;
  for (auto _ : state) {
    e.title = QStringLiteral("改名 %1").arg(++n);
    f.list->markAll();
    benchmark::DoNotOptimize(f.list->refresh());
  }
  state.counters["rows"] = double(f.list->rows().size());
}
BENCHMARK(BM_RefreshAllRows)->Unit(benchmark::kMillisecond);

// One note's record changed (a rename): its row alone.
void BM_RefreshOneNoteRenamed(benchmark::State &state) {
  Fixture &f = Fixture::get();
  Entity &e = NoteMachineTesting::inMemory(f.store.state().entityMap.value(f.changing));
  int n = 0;
  for (auto _ : state) {
    e.title = QStringLiteral("又改名 %1").arg(++n);
    f.list->markEntity(f.changing);
    benchmark::DoNotOptimize(f.list->refresh());
  }
}
BENCHMARK(BM_RefreshOneNoteRenamed)->Unit(benchmark::kMicrosecond);

// A notification that changes no row (an autosave of the open note's text).
void BM_RefreshNothingChanged(benchmark::State &state) {
  Fixture &f = Fixture::get();
  f.list->markAll();
  f.list->refresh();
  for (auto _ : state) {
    f.list->markEntity(f.changing);
    benchmark::DoNotOptimize(f.list->refresh());
  }
}
BENCHMARK(BM_RefreshNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_PaintVisibleRows(benchmark::State &state) {
  Fixture &f = Fixture::get();
  QPixmap pm(f.list->viewport()->size());
  for (auto _ : state) f.list->viewport()->render(&pm);
}
BENCHMARK(BM_PaintVisibleRows)->Unit(benchmark::kMillisecond);

void BM_HoverBetweenRows(benchmark::State &state) {
  Fixture &f = Fixture::get();
  QWidget *vp = f.list->viewport();
  QPixmap pm(vp->size());
  const QPoint a(100, 200), b(100, 240);
  int i = 0;
  for (auto _ : state) {
    const QPoint at = (i++ % 2) ? a : b;
    QMouseEvent move(QEvent::MouseMove, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(vp, &move);
    // Repaint what the hover asked for: the row left and the row entered.
    const QRect dirty = f.list->lastUpdateRect();
    vp->render(&pm, dirty.topLeft(), QRegion(dirty));
  }
  state.counters["repaintHeight"] = double(f.list->lastUpdateRect().height());
}
BENCHMARK(BM_HoverBetweenRows)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return runBenchmarks<QApplication>(argc, argv);
}
