// The full sync of 10,000 notes (KORVANE_SYNC_NOTES) as the user runs it: the
// program's window (offscreen, 1160 x 720) over the generated store, its note
// list and tree built and shown, signed in at the in-process loopback fake
// service (on a thread of its own). One run that exchanges every note (1,000 batches of ten), with the
// wall time, the window thread's processor time over the run, its longest
// stretch between two ticks of a 5 ms ticker (in wall time and in processor
// time), the stretches over 50 ms, how often the list took the changes (list
// updates: model signals) and the paint events the widgets took. The
// tickers wake the thread 400 times a second: their own cost, measured for a
// second and a half before the run (window_idle_cpu_ms_per_s), is taken off the run's
// processor time in window_cpu_net_ms.
// Runs in a temporary HOME and data folder.
#include "../store/generated_store.h"
#include "dataMachine/note_services.h"
#include "../temp_home.h"
#include "app/app_root.h"
#include "dataMachine/machine.h"
#include "dataMachine/sync_run.h"
#include "loop_watch.h"
#include "pages/home_page.h"
#include "widgets/home_actions.h"
#include "support/fake_service.h"
#include "widgets/home_layout.h"
#include "widgets/note_list.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {
int notes() {
  const int n = qEnvironmentVariableIntValue("KORVANE_SYNC_NOTES");
  return n > 0 ? n : 10000;
}

AppRoot *app = nullptr;
HomePage *home = nullptr;

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The loop waits for events (it never spins); a ticker wakes it for the deadline.
template <class Cond> bool waitUntil(Cond cond, int ms = 60000) {
  QDeadlineTimer deadline(ms);
  QTimer wake;
  wake.start(100);
  while (!cond() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return cond();
}

// Counts the list model's signals of changed, moved, added or removed rows
// and of a reset: each is an update the view takes and paints.
struct ListUpdates {
  int count = 0;
  QList<QMetaObject::Connection> links;
  explicit ListUpdates(NoteListModel *m) {
    auto up = [this] { ++count; };
    links << QObject::connect(m, &QAbstractItemModel::dataChanged, up)
          << QObject::connect(m, &QAbstractItemModel::rowsMoved, up)
          << QObject::connect(m, &QAbstractItemModel::rowsInserted, up)
          << QObject::connect(m, &QAbstractItemModel::rowsRemoved, up)
          << QObject::connect(m, &QAbstractItemModel::modelReset, up)
          << QObject::connect(m, &QAbstractItemModel::layoutChanged, up);
  }
  ~ListUpdates() {
    for (const auto &c : links) QObject::disconnect(c);
  }
};

// Counts the paint events widgets take: a repaint of the list reaches its
// viewport, one of a see-through widget its parents as well.
struct Paints : QObject {
  int count = 0;
  Paints() { qApp->installEventFilter(this); }
  ~Paints() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

void BM_FullSyncWithTheListShown(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  ListDrawer *list = home->view()->centre()->list();
  if (!list || !list->isVisible()) {
    state.SkipWithError("the note list is not shown");
    return;
  }
  for (auto _ : state) {
    double idleMsPerS = 0;
    {
      LoopWatch watch(file::localFile(store.indexName()));
      CpuStretch cpu;
      // What the set-up left (a write's answer, a paint) ends first.
      QElapsedTimer idle;
      idle.start();
      waitUntil([&] { return idle.elapsed() >= 500; });
      const double before = CpuStretch::threadMs();
      idle.start();
      waitUntil([&] { return idle.elapsed() >= 1500; });
      idleMsPerS = (CpuStretch::threadMs() - before) * 1000.0 / double(idle.elapsed());
    }
    std::optional<SyncRunResult> result;
    SyncRuns &runs = SyncRuns::of(store);
    auto done = QObject::connect(&runs, &SyncRuns::runFinished, [&](const SyncRunResult &r) { result = r; });
    ListUpdates updates(list->listModel());
    Paints paints;
    LoopWatch watch(file::localFile(store.indexName()));
    CpuStretch cpu;
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = CpuStretch::threadMs();
    runs.start(SyncCopy::home);
    waitUntil([&] { return result.has_value(); }, 600000);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpuMs = CpuStretch::threadMs() - cpuBefore;
    watch.stop();
    QObject::disconnect(done);
    state.SetIterationTime(seconds);
    if (!result || !result->ok) {
      state.SkipWithError("the run did not end well");
      break;
    }
    state.counters["batches"] = result->batches;
    state.counters["merged"] = result->merged;
    state.counters["window_cpu_ms"] = cpuMs;
    state.counters["window_idle_cpu_ms_per_s"] = idleMsPerS;
    state.counters["window_cpu_net_ms"] = cpuMs - idleMsPerS * seconds;
    state.counters["longest_stretch_ms"] = double(watch.longestMs());
    state.counters["longest_cpu_stretch_ms"] = cpu.longestMs();
    state.counters["stretches_over_50ms"] = watch.over50();
    state.counters["list_updates"] = updates.count;
    state.counters["widget_paints"] = paints.count;
    state.counters["rows"] = list->listModel()->rowCount();
  }
}
BENCHMARK(BM_FullSyncWithTheListShown)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const auto homeDir = useTemporaryHome();
  QApplication qapp(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  file::useDataFolder(dir.path());
  bench_store::generate(notes());
  // The service answers on a thread of its own, as a server would: the
  // window thread's figures are the program's alone.
  QThread serviceThread;
  serviceThread.start();
  auto *fake = new FakeService;
  fake->setAccount({.openSync = true});
  fake->moveToThread(&serviceThread);
  bool listening = false;
  QMetaObject::invokeMethod(fake, [&] { listening = fake->listen(); }, Qt::BlockingQueuedConnection);
  if (!listening) return 1;
  AppRoot shellApp(AppRoot::Options{false});
  app = &shellApp;
  shellApp.resize(1160, 720);
  shellApp.show();
  NoteMachine &store = *shellApp.noteMachine();
  store.init();
  settle();
  home = shellApp.findChild<HomePage *>();
  if (!home) return 1;
  home->rebuild();
  settle();
  Deployment d;
  d.setSiteUrl(fake->url());
  NoteServices::of(store).setDeployment(d);
  bool answered = false;
  NoteServices::of(store).account().loginApi(QStringLiteral("13800000000"), FakeService::code(), [&](const QVariantMap &) { answered = true; });
  if (!waitUntil([&] { return answered; })) return 1;
  // The account data say sync is on, as after a sign-in.
  answered = false;
  NoteServices::of(store).account().getUserInfoApi([&](const QVariantMap &) { answered = true; });
  if (!waitUntil([&] { return answered; })) return 1;
  store.setSyncDigest(QStringLiteral("0123456789abcdef0123456789abcdef"));
  // Whatever the sign-in started ends first.
  waitUntil([&] { return !SyncRuns::of(store).current(); });
  settle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app = nullptr;
  home = nullptr;
  QMetaObject::invokeMethod(fake, [fake] { delete fake; }, Qt::BlockingQueuedConnection);
  serviceThread.quit();
  serviceThread.wait();
  return 0;
}
