// A shape of a 200,000-shape flowchart dragged and stored, as the change loop
// stores it: the process's resident memory before the drag, its peak until the
// note file is written and what stays once it is; the processor time of every
// thread meanwhile and the time from the release to the file written, and the
// window thread's longest stretch of work meanwhile. Then ten such
// drags, each its own undo entry: what the history adds; and an undo and a
// redo of one: the window thread's longest stretch until the layer shows it.
#include "../diagram/generated_flowchart.h"
#include "dataMachine/note_services.h"
#include "../large_note.h"
#include "base/allocator.h"
#include "dataMachine/machine.h"
#include "dataMachine/machine_testing.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "editor/change_loop.h"
#include "editor/diagram_layers.h"
#include "editor/editor_machine.h"
#include "flow_editor/policy/flow_policy_set.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

class QuietSync : public SyncClient {
public:
  bool canSync() const override { return true; }
  bool isSyncing() const override { return false; }
  void updateExtra(const QString &, const QString &, const QVariant &, Done done) override { done({}); }
  void updateDockLines(const QString &, const QString &, const QList<QVariantMap> &, Done done) override {
    done({});
  }
};

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double rssMb() { return large_note::statusKb("VmRSS:") / 1024.0; }

// The window thread's longest stretch of work, seen as an input event would
// see it: another thread posts a stamped event to it every few milliseconds,
// and the longest any of them waited to be handled is the figure.
class StretchMeter : public QObject {
public:
  StretchMeter() {
    pinger_ = std::thread([this] {
      while (!stop_.load()) {
        QCoreApplication::postEvent(this, new Ping(clock_.nsecsElapsed()));
        std::this_thread::sleep_for(std::chrono::milliseconds(kEveryMs));
      }
    });
  }
  ~StretchMeter() override { stop(); }
  double longestMs() {
    stop();
    QCoreApplication::sendPostedEvents(this);
    return double(longest_) / 1e6;
  }

protected:
  bool event(QEvent *e) override {
    if (e->type() != Ping::kType) return QObject::event(e);
    longest_ = std::max(longest_, clock_.nsecsElapsed() - static_cast<Ping *>(e)->sent);
    return true;
  }

private:
  static constexpr int kEveryMs = 3;
  struct Ping : QEvent {
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 101);
    explicit Ping(qint64 at) : QEvent(kType), sent(at) {}
    qint64 sent;
  };
  void stop() {
    stop_.store(true);
    if (pinger_.joinable()) pinger_.join();
  }
  QElapsedTimer clock_ = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  qint64 longest_ = 0;
  std::atomic<bool> stop_{false};
  std::thread pinger_;
};

// The flowchart note open with its layer on top, stored, with a change loop.
struct DragFixture {
  DragFixture() {
    auto note = std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                         Entity::NewArgs{.id = QStringLiteral("drag"), .title = QStringLiteral("drag")});
    note->update({.mode = QStringLiteral("FLOW"), .content = QStringLiteral("a\n\n"),
                  .flowChartContent = diagram_text::write(makeFlowchart(200000, 0))});
    store_testing::writeStore({note});
    note.reset();
    machine = NoteServices::make(NoteMachine::Options{.startInit = false});
    machine->init();
    em.setStore(machine.get());
    em.setClock([this] { return clock; });
    em.reInit(machine->state().currentEntity);
    em.switchMode(EditorLayer::flow);
    loop = std::make_unique<ChangeLoop>(machine.get(), &em, &sync);
    loop->tick();
    moved = em.diagramContext(EditorLayer::flow)->canvasModel().getDiagram().components[1234]->id;
  }
  bool loaded() { return em.diagramContext(EditorLayer::flow)->canvasModel().components().size() == 200000; }
  QPointF movedAt() {
    return em.diagramContext(EditorLayer::flow)->canvasModel().components().value(moved)->position;
  }
  // One drag released, then the loop until the note file holds it; the
  // window thread's longest stretch until it is stored.
  double dragAndStore() {
    clock += 10000;  // each drag its own undo entry
    StretchMeter meter;
    em.flowPolicySet()->canvasWriter().model->moveComponent(moved, QPointF(3, 0));
    loop->tick();
    while (loop->isSending() || !em.note().flowLayer->watch().isStored())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double stretch = meter.longestMs();
    machine->waitForWrites();
    return stretch;
  }
  // An undo (by -1) or a redo (+1) until the layer shows it: the window
  // thread's longest stretch.
  double step(int by) {
    clock += 10000;
    const QPointF from = movedAt();
    StretchMeter meter;
    if (by < 0) em.historyUndo(EditorLayer::flow);
    else em.historyRedo(EditorLayer::flow);
    while (movedAt() == from) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return meter.longestMs();
  }
  qint64 clock = 1000000;
  EditorMachine em;
  QuietSync sync;
  NoteServices::Owned machine;
  std::unique_ptr<ChangeLoop> loop;
  QString moved;
};

void BM_DragLargeFlowchartStored(benchmark::State &state) {
  DragFixture f;
  if (!f.loaded()) return state.SkipWithError("the flowchart did not load");
  f.dragAndStore();  // the first store of the session
  double peakRatio = 0, afterRatio = 0, cpu = 0, windowCpu = 0, written = 0, before = 0, stretch = 0;
  for (auto _ : state) {
    allocator::returnFreedMemory();
    before = rssMb();
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly)) reset.write("5");
    reset.close();
    const double cpuFrom = processCpuSeconds(), windowFrom = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    stretch = std::max(stretch, f.dragAndStore());
    written = std::max(written, wall.elapsed() / 1000.0);
    cpu = std::max(cpu, processCpuSeconds() - cpuFrom);
    windowCpu = std::max(windowCpu, threadCpuSeconds() - windowFrom);
    peakRatio = std::max(peakRatio, large_note::statusKb("VmHWM:") / 1024.0 / before);
    afterRatio = std::max(afterRatio, rssMb() / before);
  }
  state.counters["rssBeforeMB"] = before;
  state.counters["peak/before"] = peakRatio;
  state.counters["after/before"] = afterRatio;
  state.counters["cpuSeconds"] = cpu;
  state.counters["windowCpuSeconds"] = windowCpu;
  state.counters["writtenSeconds"] = written;
  state.counters["windowStretchMs"] = stretch;
  state.counters["layerMB"] = double(f.em.note().entity->flowChartContent.size()) / 1e6;
}
BENCHMARK(BM_DragLargeFlowchartStored)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten drags, each stored and its own undo entry: the resident memory they
// add (free pages handed back before and after).
void BM_TenUndoStepsOfLargeDrags(benchmark::State &state) {
  DragFixture f;
  if (!f.loaded()) return state.SkipWithError("the flowchart did not load");
  f.dragAndStore();
  double added = 0;
  for (auto _ : state) {
    allocator::returnFreedMemory();
    const double before = rssMb();
    const qsizetype entries = f.em.histories().flowHistoryList.size();
    for (int i = 0; i < 10; ++i) f.dragAndStore();
    allocator::returnFreedMemory();
    added = rssMb() - before;
    if (f.em.histories().flowHistoryList.size() < std::min<qsizetype>(entries + 10, 20))
      state.SkipWithError("the drags were not undo entries");
  }
  state.counters["addedMB"] = added;
  state.counters["entries"] = double(f.em.histories().flowHistoryList.size());
}
BENCHMARK(BM_TenUndoStepsOfLargeDrags)->Unit(benchmark::kMillisecond)->Iterations(1);

// A drag stored, then undone and redone: the window thread's longest
// stretch while each step is shown (the step's text made, read and entered).
void BM_UndoRedoLargeDrag(benchmark::State &state) {
  DragFixture f;
  if (!f.loaded()) return state.SkipWithError("the flowchart did not load");
  f.dragAndStore();
  double undo = 0, redo = 0;
  for (auto _ : state) {
    f.dragAndStore();
    undo = std::max(undo, f.step(-1));
    redo = std::max(redo, f.step(1));
  }
  state.counters["undoStretchMs"] = undo;
  state.counters["redoStretchMs"] = redo;
}
BENCHMARK(BM_UndoRedoLargeDrag)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
