// Opening a large note in the controller, text undos in it, ticks of the
// change loop, an undo and a merge of a large flowchart, and a scroll step
// that moves the render window.
#include "../diagram/generated_flowchart.h"
#include "dataMachine/note_services.h"
#include "../sync/loop_watch.h"
#include "../temp_home.h"
#include "base/allocator.h"
#include "base/file.h"
#include "base/job.h"
#include "dataMachine/machine_testing.h"
#include "drawing_board/drawing_controller.h"
#include "dataMachine/machine.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "editor/change_loop.h"
#include "editor/diagram_layers.h"
#include "editor/editor_machine.h"
#include "editor/editor_machine_testing.h"
#include "editor/note_read.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/serialization/markdown_serialization.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

// A paragraph typed at the end of the open note and saved: the text history
// gets the new entry, so one undo takes it away again.
void typeAndSave(EditorMachine &em, const QString &original) {
  MutableDocument &doc = em.note().documentEditor->document();
  doc.insertNodeAt(doc.nodeCount(), ParagraphNode::create(DocumentEditor::createNodeId(),
                                                          AttributedText::create(QStringLiteral("one more"))));
  em.historyAdd(original + QStringLiteral("one more\n\n"), QStringLiteral("10000-3"));
}

// A note of 10,000 paragraphs and 5,000 strokes spread over the canvas.
EntityPtr bigNote() {
  static EntityPtr note = [] {
    QString content;
    for (int i = 0; i < 10000; ++i)
      content += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
    DrawingController drawing;
    drawing.setRenderHistory(QPointF(0, 0), 3600, 3858, QStringList());
    for (int i = 0; i < 5000; ++i) {
      const double x = (i % 40) * 85.0 + 10, y = (i / 40 % 40) * 90.0 + 10;
      drawing.startDraw(QPointF(x, y));
      for (int k = 1; k < 12; ++k) drawing.drawing(QPointF(x + k * 5, y + (k % 3) * 4));
      drawing.endDraw(QPointF(x + 60, y + 8));
    }
    auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.id = QStringLiteral("big"),
                                                                                .title = QStringLiteral("big")});
    e->update({.content = content, .paint = drawing.getHistoryData(), .height = 3958});
    return e;
  }();
  return note;
}

void BM_OpenNote(benchmark::State &state) {
  EditorMachine em;
  const EntityPtr note = bigNote();
  for (auto _ : state) {
    em.setIsInit(true);
    em.reInit(note);
    benchmark::DoNotOptimize(em.note().documentEditor.get());
  }
  state.counters["strokes"] = double(note->paint.size());
}
BENCHMARK(BM_OpenNote)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with the text read ahead on a worker, as the note list opens a
// note: what is left for the window's thread.
void BM_OpenNoteReadAhead(benchmark::State &state) {
  EditorMachine em;
  const EntityPtr note = bigNote();
  for (auto _ : state) {
    state.PauseTiming();
    ReadLayers ready;
    ready.text = {*note->content, markdown::deserializeMarkdownToDocument(note_read::textToOpen(*note->content))};
    state.ResumeTiming();
    em.setIsInit(true);
    em.reInit(note, std::move(ready));
    benchmark::DoNotOptimize(em.note().documentEditor.get());
  }
}
BENCHMARK(BM_OpenNoteReadAhead)->Unit(benchmark::kMillisecond)->Iterations(5);

// Undo of a paragraph typed and saved more than the merge window after the
// last entry; the note file is written each time (its size in MB as a counter),
// through a store of no other note.
void BM_TextUndo(benchmark::State &state) {
  NoteServices::Owned storeOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &store = *storeOwned;
  EditorMachine em;
  em.setStore(&store);
  qint64 clock = 0;
  em.setClock([&clock] { return clock; });
  const EntityPtr source = bigNote();
  auto note = std::make_shared<Entity>(*source);
  const QString original = *note->content;
  em.reInit(note);
  for (auto _ : state) {
    state.PauseTiming();
    clock += 10000;
    typeAndSave(em, original);
    state.ResumeTiming();
    em.historyUndo(EditorLayer::text);
  }
  state.counters["fileMB"] = double(note->fileText().size()) / 1e6;
}
BENCHMARK(BM_TextUndo)->Unit(benchmark::kMillisecond)->Iterations(30);

// The first undo after the note was opened: nothing of the note file is
// written yet.
void BM_FirstTextUndo(benchmark::State &state) {
  NoteServices::Owned storeOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &store = *storeOwned;
  EditorMachine em;
  em.setStore(&store);
  qint64 clock = 0;
  em.setClock([&clock] { return clock; });
  const EntityPtr source = bigNote();
  const QString original = *source->content;
  for (auto _ : state) {
    state.PauseTiming();
    auto note = std::make_shared<Entity>(*source);
    em.setIsInit(true);
    em.reInit(note);
    clock += 10000;
    typeAndSave(em, original);
    state.ResumeTiming();
    em.historyUndo(EditorLayer::text);
  }
}
BENCHMARK(BM_FirstTextUndo)->Unit(benchmark::kMillisecond)->Iterations(5);

// An always-possible sync client that answers at once and sends nothing.
class NullSync : public SyncClient {
public:
  bool canSync() const override { return true; }
  bool isSyncing() const override { return false; }
  void updateExtra(const QString &, const QString &, const QVariant &, Done done) override { done({}); }
  void updateDockLines(const QString &, const QString &, const QList<QVariantMap> &, Done done) override {
    done({});
  }
};

// The big note open in a store of its own, the loop's snapshot taken.
struct LoopBench {
  LoopBench() {
    store_testing::writeStore({std::make_shared<Entity>(*bigNote())});
    machine = NoteServices::make(NoteMachine::Options{.startInit = false});
    machine->init();
    const ConstEntityPtr e = machine->state().currentEntity;
    em.setStore(machine.get());
    em.reInit(e);
    loop = std::make_unique<ChangeLoop>(machine.get(), &em, &sync);
    loop->tick();
  }
  EditorMachine em;
  NullSync sync;
  NoteServices::Owned machine;
  std::unique_ptr<ChangeLoop> loop;
};

void BM_IdleTickPaint(benchmark::State &state) {
  LoopBench b;
  b.em.switchMode(EditorLayer::paint);
  for (auto _ : state) b.loop->tick();
}
BENCHMARK(BM_IdleTickPaint)->Unit(benchmark::kMicrosecond);

void BM_IdleTickTextWithSync(benchmark::State &state) {
  LoopBench b;
  b.em.switchMode(EditorLayer::text);
  b.loop->tick();
  for (auto _ : state) b.loop->tick();
}
BENCHMARK(BM_IdleTickTextWithSync)->Unit(benchmark::kMicrosecond);

// The flowchart on top holding `data`, stored.
CanvasModel &putFlowchart(LoopBench &b, DiagramData data) {
  b.em.switchMode(EditorLayer::flow);
  CanvasModel &model = b.em.diagramContext(EditorLayer::flow)->canvasModel();
  model.removeAllComponents();
  model.putLoaded(std::move(data));
  b.loop->finalCheck();
  b.machine->waitForWrites();
  return model;
}

// A tick with the flowchart on top after it was edited and saved: a layer
// of 20,000 shapes, nothing changed since.
void BM_IdleTickEditedLargeFlowchart(benchmark::State &state) {
  LoopBench b;
  putFlowchart(b, makeFlowchart(20000, 0));
  for (auto _ : state) b.loop->tick();
}
BENCHMARK(BM_IdleTickEditedLargeFlowchart)->Unit(benchmark::kMillisecond);

// The 200,000-shape flowchart on top and stored, and the shape the edits move.
struct LargeFlowchartBench : LoopBench {
  LargeFlowchartBench()
      : model(putFlowchart(*this, makeFlowchart(200000, 0))), moved(model.getDiagram().components[1234]->id) {}
  void moveShape() { em.flowPolicySet()->canvasWriter().model->moveComponent(moved, QPointF(3, 0)); }
  // Whether the note holds the layer as it stands.
  bool isStored() const { return em.note().flowLayer->watch().isStored(); }
  CanvasModel &model;
  QString moved;
};

// The window thread's side of one change: its longest stretch of processor
// time (a 5 ms ticker) and its whole processor time, from `change` until the
// event loop has nothing left to do for it (`pending`).
struct WindowCpu {
  template <typename Change, typename Pending>
  void measure(Change change, Pending pending) {
    CpuStretch stretch;
    const double before = CpuStretch::threadMs();
    change();
    while (pending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The ticker's next turn counts the stretch the change may have ended in.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 10) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worst = std::max(worst, stretch.longestMs());
    cpu += CpuStretch::threadMs() - before;
  }
  void report(benchmark::State &state) const {
    state.counters["worstCpuStretchMs"] = worst;
    state.counters["windowCpuMsPerChange"] = cpu / double(state.iterations());
  }
  double worst = 0, cpu = 0;
};

// One shape of a 200,000-shape flowchart moved, then the tick that stores
// the change, timed until the note file is written and the change sent: the
// longest stretch of the window thread's processor time meanwhile (a 5 ms
// ticker), and the window thread's whole processor time per change.
void BM_EditLargeFlowchart(benchmark::State &state) {
  LargeFlowchartBench b;
  WindowCpu window;
  for (auto _ : state) {
    window.measure(
        [&] {
          b.moveShape();
          b.loop->tick();
        },
        [&] { return b.loop->isSending(); });
    state.PauseTiming();
    b.machine->waitForWrites();
    state.ResumeTiming();
  }
  window.report(state);
}
BENCHMARK(BM_EditLargeFlowchart)->Unit(benchmark::kMillisecond)->Iterations(3);

// One shape of the 200,000-shape flowchart moved and the text layer put on
// top at once, timed until the note holds the change (its sends done): the
// same counters. Going back to the flowchart is not timed.
void BM_LeaveLargeFlowchartAfterEdit(benchmark::State &state) {
  LargeFlowchartBench b;
  WindowCpu window;
  QPointF expected = b.model.getComponent(b.moved).position;
  for (auto _ : state) {
    window.measure(
        [&] {
          b.moveShape();
          b.em.switchMode(EditorLayer::text, {.entity = b.em.note().entity});
        },
        [&] { return !b.isStored() || b.loop->isSending(); });
    state.PauseTiming();
    b.machine->waitForWrites();
    b.em.switchMode(EditorLayer::flow);
    expected += QPointF(3, 0);
    state.ResumeTiming();
  }
  window.report(state);
  const QString place = QStringLiteral(R"("id":"%1","position":[%2,)").arg(b.moved, QString::number(expected.x(), 'f', 1));
  if (!b.em.note().entity->flowChartContent.contains(place.toUtf8())) state.SkipWithError("the note does not hold the change");
}
BENCHMARK(BM_LeaveLargeFlowchartAfterEdit)->Unit(benchmark::kMillisecond)->Iterations(3);

// A note holding a 200,000-shape flowchart as stored (A) and the same chart
// with one shape moved (B), open in the controller with the flowchart on top.
struct LargeFlowBench {
  LargeFlowBench() {
    DiagramData data = makeFlowchart(200000, 0);
    a = diagram_text::write(data);
    data.components[1234]->position += QPointF(3, 0);
    moved = data.components[1234]->id;
    b = diagram_text::write(data);
    auto note = std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                         Entity::NewArgs{.id = QStringLiteral("flow"), .title = QStringLiteral("flow")});
    note->update({.mode = QStringLiteral("FLOW"), .content = QStringLiteral("a\n\n"), .flowChartContent = a});
    store_testing::writeStore({note});
    machine = NoteServices::make(NoteMachine::Options{.startInit = false});
    machine->init();
    em.setStore(machine.get());
    em.reInit(machine->state().currentEntity);
    // The reading pool's threads, which the program makes as it reads its first notes.
    for (int i = 0; i < 2; ++i) jobs::start({.pool = jobs::Pool::noteRead}, [](jobs::Job &) { QThread::msleep(50); });
    while (jobs::activeCount() > 0) QThread::msleep(10);
  }
  // Where the moved shape lies now.
  double movedX() {
    return em.diagramContext(EditorLayer::flow)->canvasModel().getComponent(moved).position.x();
  }
  // Runs step, then the event loop until the moved shape lies at x.
  template <typename Step>
  void timed(Step step, double x) {
    window.measure(step, [&] { return movedX() != x; });
  }
  WindowCpu window;
  EditorMachine em;
  NoteServices::Owned machine;
  QByteArray a, b;
  QString moved;
};

// An undo (and a redo) on the 200,000-shape flowchart, timed until the
// layer shows the entry, with the longest stretch of the window thread's
// processor time meanwhile.
void BM_UndoLargeFlowchart(benchmark::State &state) {
  LargeFlowBench f;
  auto &h = EditorMachineTesting::state(f.em).histories;
  h.flowHistoryList = {f.a, f.b};
  h.flowHistoryIndex = 0;  // the layer shows A: a redo first
  const double ax = f.movedX(), bx = ax + 3;
  bool undo = false;
  for (auto _ : state) {
    f.timed([&] { undo ? f.em.historyUndo(EditorLayer::flow) : f.em.historyRedo(EditorLayer::flow); }, undo ? ax : bx);
    undo = !undo;
    state.PauseTiming();
    f.machine->waitForWrites();
    state.ResumeTiming();
  }
  f.window.report(state);
  state.counters["textMB"] = double(f.a.size()) / 1e6;
}
BENCHMARK(BM_UndoLargeFlowchart)->Unit(benchmark::kMillisecond)->Iterations(4);

// A merge from the service of the flowchart with one shape moved into the
// open note (the layer not edited: it takes the merged text), timed until
// the layer shows it.
void BM_MergeLargeFlowchart(benchmark::State &state) {
  LargeFlowBench f;
  const ConstEntityPtr note = f.machine->state().currentEntity;
  const double ax = f.movedX(), bx = ax + 3;
  bool toB = true;
  for (auto _ : state) {
    NoteMachineTesting::inMemory(note).update({.flowChartContent = toB ? f.b : f.a});
    f.timed([&] { f.em.mergeOpenNote(note); }, toB ? bx : ax);
    toB = !toB;
  }
  f.window.report(state);
}
BENCHMARK(BM_MergeLargeFlowchart)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_TickSavingOneStroke(benchmark::State &state) {
  LoopBench b;
  b.em.switchMode(EditorLayer::paint);
  auto &d = *b.em.note().drawingController;
  double x = 10;
  for (auto _ : state) {
    state.PauseTiming();
    d.startDraw(QPointF(x, 50));
    d.drawing(QPointF(x + 10, 60));
    d.endDraw(QPointF(x + 20, 70));
    x += 1;
    state.ResumeTiming();
    b.loop->tick();
  }
}
BENCHMARK(BM_TickSavingOneStroke)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollMovingTheWindow(benchmark::State &state) {
  EditorMachine em;
  EditorMachineTesting::state(em).geometry.contentWidth = 1160;
  EditorMachineTesting::state(em).geometry.contentHeight = 676;
  em.reInit(bigNote());
  bool down = true;
  for (auto _ : state) {
    em.setPositionY(down ? 2600 : 0, true);  // row 3 and back: the window moves each time
    down = !down;
  }
}
BENCHMARK(BM_ScrollMovingTheWindow)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char **argv) {
  // The allocator as the program sets it.
  allocator::keepFreedMemory();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const auto home = useTemporaryHome();
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + "/entity");
  file::useDataFolder(dir.path());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
