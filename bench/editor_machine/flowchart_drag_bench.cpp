// A shape of a 200,000-shape flowchart dragged and stored, as the change loop
// stores it: the process's resident memory before the drag, its peak until the
// note file is written and what stays once it is; the processor time of every
// thread meanwhile and the time from the release to the file written. Then ten
// such drags, each its own undo entry: what the history adds.
#include "../diagram/generated_flowchart.h"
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
#include <ctime>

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

// The flowchart note open with its layer on top, stored, with a change loop.
struct DragFixture {
  DragFixture() {
    auto note = std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                         Entity::NewArgs{.id = QStringLiteral("drag"), .title = QStringLiteral("drag")});
    note->update({.mode = QStringLiteral("FLOW"), .content = QStringLiteral("a\n\n"),
                  .flowChartContent = diagram_text::write(makeFlowchart(200000, 0))});
    store_testing::writeStore({note});
    note.reset();
    machine = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
    machine->init();
    em.setStore(machine.get());
    em.setClock([this] { return clock; });
    em.reInit(machine->currentEntity());
    em.switchMode(EditorLayer::flow);
    loop = std::make_unique<ChangeLoop>(machine.get(), &em, &sync);
    loop->tick();
    moved = em.diagramContext(EditorLayer::flow)->canvasModel().getDiagram().components[1234]->id;
  }
  bool loaded() { return em.diagramContext(EditorLayer::flow)->canvasModel().components().size() == 200000; }
  // One drag released, then the loop until the note file holds it.
  void dragAndStore() {
    clock += 10000;  // each drag its own undo entry
    em.flowPolicySet()->canvasWriter().model->moveComponent(moved, QPointF(3, 0));
    loop->tick();
    while (loop->isSending() || !em.note().flowLayer->watch().isStored())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    machine->waitForWrites();
  }
  qint64 clock = 1000000;
  EditorMachine em;
  QuietSync sync;
  std::unique_ptr<NoteMachine> machine;
  std::unique_ptr<ChangeLoop> loop;
  QString moved;
};

void BM_DragLargeFlowchartStored(benchmark::State &state) {
  DragFixture f;
  if (!f.loaded()) return state.SkipWithError("the flowchart did not load");
  f.dragAndStore();  // the first store of the session
  double peakRatio = 0, afterRatio = 0, cpu = 0, windowCpu = 0, written = 0, before = 0;
  for (auto _ : state) {
    allocator::returnFreedMemory();
    before = rssMb();
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly)) reset.write("5");
    reset.close();
    const double cpuFrom = processCpuSeconds(), windowFrom = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    f.dragAndStore();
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
  state.counters["layerMB"] = double(f.em.note().entity->flowChartContent.size()) * 2 / 1e6;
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

}  // namespace
