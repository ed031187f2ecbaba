// The note's picture export on a large note: 10,000 paragraphs, 5,000 pen
// strokes over 3600 x 3858, the 500-shape, 600-link flowchart of the diagram
// benchmarks and a mind map of 1,011 nodes, in a 1200 x 800 window offscreen.
// Arg 0 is the text picture ("TEXT": the board, at most 8000 high), arg 1
// the whole canvas ("ALL": text, drawing and both diagrams). Each run goes as
// the export does, from the capture's start to the PNG bytes, while the
// window's event loop runs. "longestMs" is the longest stretch the window's
// thread spent away from its loop (the start call included) and "over16" how
// many passed 16 ms; "longestCpuMs" and "over16Cpu" count only the thread's
// own CPU time in each stretch (not the time the machine's load kept it
// waiting, which the idle loop shows alone). "areaMs" is the step before,
// the export area set and painted. The same pictures drawn at once are the
// comparison (their stretch is the whole drawing).
#include "../diagram/flow_chart_fixture.h"
#include "../large_note.h"
#include "diagram_editor/canvas_context/diagram_data.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "drawing_board/drawing_controller.h"
#include "mind_editor/data/default_mind_map.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "note_page/editor_board.h"
#include "note_page/page_capture.h"
#include "note_page/page_export.h"
#include "page_window.h"
#include "ui_kit/emoji_table.h"
#include "../widgets_bench_main.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

// The default map grown through the map's own "add a child": ten branches of
// ten topics of nine points, laid out.
QByteArray mindMap() {
  MindPolicySet policy;
  DiagramEditorContext context{policy};
  policy.canvasWriter().state->setEditorType(QStringLiteral("MindMap"));
  CanvasModelWriter &w = *policy.canvasWriter().model;
  w.deserializeDiagram(default_mind_map::build());
  CanvasModel &model = context.canvasModel();
  const QString centre = QStringLiteral("111111");
  model.getComponent(centre).position = QPointF(1800, 1900);
  while (model.getComponent(centre).childrenIds.size() < 10) policy.addChildComponent(model.getComponent(centre));
  for (const QString &branch : QStringList(model.getComponent(centre).childrenIds)) {
    for (int t = 0; t < 10; ++t) {
      const QString topic = policy.addChildComponent(model.getComponent(branch));
      for (int p = 0; p < 9; ++p) policy.addChildComponent(model.getComponent(topic));
    }
  }
  w.layOutMindMap();
  return diagram_text::write(model.getDiagram());
}

EntityPtr exportedNote() {
  QString content;
  for (int i = 0; i < 10000; ++i)
    content += i % 50 == 0 ? QStringLiteral("## 第 %1 节\n\n").arg(i / 50)
                           : QStringLiteral("第 %1 段：a paragraph with **bold** words, `code` and more text.\n\n").arg(i);
  DrawingController drawing;
  drawing.drawConfig()->set({.paintType = PaintType::smoothLine, .active = true});
  drawing.setRenderHistory(QPointF(0, 0), 3600, 3858, QStringList());
  for (int i = 0; i < 5000; ++i) {
    const QPointF at((i % 50) * 70.0 + 10, (i / 50) * 38.0 + 10);
    drawing.startDraw(at);
    for (int k = 1; k < 16; ++k) drawing.drawing(at + QPointF(k * 4, (k % 4) * 5));
    drawing.endDraw(at + QPointF(60, 10));
  }
  const bench_flow::Flowchart flow;
  auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                    Entity::NewArgs{.id = QStringLiteral("big"), .title = QStringLiteral("大笔记")});
  e->update({.content = content, .paint = drawing.getHistoryData(), .height = 3858, .width = 3600});
  e->flowChartContent = diagram_text::write(flow.context.canvasModel().getDiagram());
  e->mindMapContent = mindMap();
  return e;
}

// Runs the window's event loop for `ms`.
void runLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Made once and never destroyed: its widgets must not outlive the application,
// which main destroys before the statics.
PageWindow &page() {
  static PageWindow &p = *new PageWindow([](const QString &) {
    // As for a user who has used the program before: the emoji panel seeds
    // its recent list once, a second after it is first made, which would
    // otherwise land in a measure (a stretch of its own, not the export's).
    emoji::seedRecents();
    return exportedNote();
  });
  if (!p.window->page()) p.open();
  return p;
}

// The page as the export leaves it before the capture: the export area set,
// then the export's 600 ms for the page to settle (its longest stretch is
// "areaMs").
void finish(PageWindow &p) {
  p.em->exports().endPictureExport();
}

// The gaps between the ticks of a 1 ms timer on the window's event loop, in
// wall time and in the window thread's CPU time (what the thread itself did
// in the gap, without the time the machine's load kept it waiting).
class Stretches {
public:
  Stretches() {
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(1);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(1); });
  }
  void start() {
    since_.start();
    cpuSince_ = cpuMs();
    ticker_.start();
  }
  void stop() {
    ticker_.stop();
    tick(0);
  }
  // A stretch measured outside the loop.
  void add(double ms, double cpu) {
    longest = std::max(longest, ms);
    longestCpu = std::max(longestCpu, cpu);
    if (ms > 16) ++over16;
    if (cpu > 16) ++over16Cpu;
    since_.restart();
    cpuSince_ = cpuMs();
  }
  void report(benchmark::State &state) const {
    state.counters["longestMs"] = longest;
    state.counters["over16"] = over16;
    state.counters["longestCpuMs"] = longestCpu;
    state.counters["over16Cpu"] = over16Cpu;
  }
  double longest = 0, longestCpu = 0;
  int over16 = 0, over16Cpu = 0;

private:
  static double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }
  void tick(double interval) { add(since_.nsecsElapsed() / 1e6 - interval, cpuMs() - cpuSince_); }
  QTimer ticker_;
  QElapsedTimer since_;
  double cpuSince_ = 0;
};

bool prepare(PageWindow &p, bool text, benchmark::State &state) {
  if (!p.window->page()) return false;
  Stretches settle;
  settle.start();
  p.em->exports().beginPictureExport(text);
  p.em->exports().beginPictureCapture(QColor(Qt::white));
  runLoop(PageExport::captureDelayMs());
  settle.stop();
  state.counters["areaMs"] = settle.longest;
  return p.em->geometry().maxWidth && p.em->geometry().maxHeight;
}

void BM_PictureExportInSlices(benchmark::State &state) {
  PageWindow &p = page();
  const bool text = state.range(0) == 0;
  if (!prepare(p, text, state)) return state.SkipWithError("the note did not open");
  NotePage *notePage = p.window->page();
  Stretches stretches;
  double pixels = 0, bytes = 0;
  for (auto _ : state) {
    QEventLoop loop;
    QObject asker;
    auto encoded = [&](QByteArray b) {
      bytes = double(b.size());
      loop.quit();
    };
    auto drawn = [&](QImage image) {
      pixels = double(image.width()) * image.height();
      page_capture::encodePng(std::move(image), &asker, encoded);
    };
    // The start call counts in the first stretch.
    stretches.start();
    if (text) {
      page_capture::captureWidgetInSlices(notePage->board(), QColor(Qt::white), 1.0, &asker, drawn);
    } else {
      page_capture::captureCanvasInSlices(notePage->view()->root(), QSizeF(*p.em->geometry().maxWidth, *p.em->geometry().maxHeight),
                                          QColor(Qt::white), 1.0, &asker, drawn);
    }
    loop.exec();
    stretches.stop();
  }
  stretches.report(state);
  state.counters["pixels"] = pixels;
  state.counters["pngBytes"] = bytes;
  state.counters["peakRssMb"] = large_note::statusKb("VmHWM:") / 1024.0;
  finish(p);
}
BENCHMARK(BM_PictureExportInSlices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The event loop of the same window with nothing to do for as long as an
// export takes: the stretches the machine alone makes (its load).
void BM_IdleLoopStretches(benchmark::State &state) {
  PageWindow &p = page();
  if (!p.window->page()) return state.SkipWithError("the note did not open");
  runLoop(PageExport::captureDelayMs());
  Stretches stretches;
  for (auto _ : state) {
    stretches.start();
    runLoop(3000);
    stretches.stop();
  }
  stretches.report(state);
}
BENCHMARK(BM_IdleLoopStretches)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same pictures drawn at once on the window's thread.
void BM_PictureDrawnAtOnce(benchmark::State &state) {
  PageWindow &p = page();
  const bool text = state.range(0) == 0;
  if (!prepare(p, text, state)) return state.SkipWithError("the note did not open");
  NotePage *notePage = p.window->page();
  double pixels = 0;
  for (auto _ : state) {
    const QImage image = text ? page_capture::captureWidget(notePage->board(), QColor(Qt::white), 1.0)
                              : page_capture::captureCanvas(notePage->view()->root(),
                                                            QSizeF(*p.em->geometry().maxWidth, *p.em->geometry().maxHeight),
                                                            QColor(Qt::white), 1.0);
    pixels = double(image.width()) * image.height();
  }
  state.counters["pixels"] = pixels;
  finish(p);
}
BENCHMARK(BM_PictureDrawnAtOnce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
