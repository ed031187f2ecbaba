// The drawing layer with a large note: 5,000 smooth strokes of about 25
// segments over a 3600 x 3858 window (about 10 MB of records), seen through a
// 1200 x 800 view at device pixel ratio 1. Then a note of one stroke of
// 2,000,000 points: its file read and decoded (the worker's part of opening
// it), and the page's part (the records taken, the layers painted).
#include "../bench_main.h"
#include "../large_note.h"
#include "long_stroke.h"
#include "dataMachine/machine.h"
#include "drawing_board/drawing_controller.h"
#include "drawing_board/layer_painters.h"
#include "editor/note_read.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <random>

namespace {

// The calling thread's processor time so far.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The processor time of all the process's threads so far.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

constexpr double kWindowW = 3600, kWindowH = 3858;
const QRectF kView(0, 0, 1200, 800);

// One pointer track of a smooth stroke: a wandering walk of n moves.
std::vector<QPointF> track(std::mt19937 &rng, int moves) {
  std::uniform_real_distribution<double> posX(50, kWindowW - 400), posY(50, kWindowH - 400);
  std::uniform_real_distribution<double> turn(-0.6, 0.6), step(6, 14);
  std::vector<QPointF> pts;
  QPointF p(posX(rng), posY(rng));
  double angle = turn(rng) * 10;
  pts.push_back(p);
  for (int i = 0; i < moves; ++i) {
    angle += turn(rng);
    p += QPointF(std::cos(angle), std::sin(angle)) * step(rng);
    pts.push_back(p);
  }
  return pts;
}

void drawStroke(DrawingController &c, const std::vector<QPointF> &pts) {
  c.startDraw(pts.front());
  for (size_t i = 1; i < pts.size(); ++i) c.drawing(pts[i]);
  c.endDraw(pts.back());
}

const QStringList &records() {
  static const QStringList list = [] {
    DrawingController c;
    c.setRenderHistory(QPointF(0, 0), kWindowW, kWindowH, QStringList());
    std::mt19937 rng(20);
    for (int i = 0; i < 5000; ++i) drawStroke(c, track(rng, 27));  // 2 moves fill the buffer
    return c.getHistoryData();
  }();
  return list;
}

QImage viewImage() {
  QImage img(kView.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

struct Loaded {
  Loaded() {
    c.setRenderHistory(QPointF(0, 0), kWindowW, kWindowH, records());
    QPainter p(&view);
    layers.paint(p, kView, 1.0);
  }
  DrawingController c;
  DrawingLayers layers{&c};
  QImage view = viewImage();
};

void BM_Open(benchmark::State &state) {
  const QStringList &list = records();
  qint64 bytes = 0;
  for (const QString &s : list) bytes += s.size();
  for (auto _ : state) {
    DrawingController c;
    c.setRenderHistory(QPointF(0, 0), kWindowW, kWindowH, list);
    DrawingLayers layers(&c);
    QImage view = viewImage();
    QPainter p(&view);
    layers.paint(p, kView, 1.0);
    benchmark::DoNotOptimize(view.constBits());
  }
  state.counters["records"] = double(list.size());
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// One pointer move of a stroke in progress: drawing() plus painting the up layer.
void BM_PointerMove(benchmark::State &state) {
  Loaded l;
  std::mt19937 rng(3);
  std::vector<QPointF> pts;
  size_t next = 0;
  QImage up = viewImage();
  for (auto _ : state) {
    if (next >= pts.size()) {
      state.PauseTiming();
      if (l.c.isDrawing()) l.c.endDraw(pts.back());
      pts = track(rng, 60);
      l.c.startDraw(pts[0]);
      next = 1;
      state.ResumeTiming();
    }
    l.c.drawing(pts[next++]);
    up.fill(Qt::transparent);
    QPainter p(&up);
    l.layers.up.paint(p);
  }
}
BENCHMARK(BM_PointerMove)->Unit(benchmark::kMicrosecond);

// endDraw and the center layer's repaint.
void BM_EndDraw(benchmark::State &state) {
  Loaded l;
  std::mt19937 rng(4);
  int waiting = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (waiting >= 20) {
      l.c.updateHistoryFromCenter();
      waiting = 0;
    }
    const auto pts = track(rng, 27);
    l.c.startDraw(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) l.c.drawing(pts[i]);
    state.ResumeTiming();
    l.c.endDraw(pts.back());
    QPainter p(&l.view);
    l.layers.center.paint(p, kView, 1.0);
    ++waiting;
  }
}
BENCHMARK(BM_EndDraw)->Unit(benchmark::kMicrosecond);

// Merging five finished strokes into the deep layer and repainting it.
void BM_Merge(benchmark::State &state) {
  Loaded l;
  std::mt19937 rng(5);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 5; ++i) {
      auto pts = track(rng, 27);
      for (QPointF &p : pts) p = QPointF(std::fmod(p.x(), 1100.0), std::fmod(p.y(), 700.0));
      drawStroke(l.c, pts);
    }
    {
      QPainter p(&l.view);
      l.layers.center.paint(p, kView, 1.0);
    }
    state.ResumeTiming();
    l.c.updateHistoryFromCenter();
    QPainter p(&l.view);
    l.layers.deep.paint(p, kView, 1.0);
    l.layers.center.paint(p, kView, 1.0);
  }
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond);

// Undo, then redo, each with the repaint of the view.
void BM_UndoRedo(benchmark::State &state) {
  Loaded l;
  bool undo = true;
  for (auto _ : state) {
    if (undo)
      l.c.undo();
    else
      l.c.redo();
    undo = !undo;
    QPainter p(&l.view);
    l.layers.paint(p, kView, 1.0);
  }
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond);

large_note::Folder &strokeNote() {
  static large_note::Folder folder([](Entity &e) { e.paint = QStringList{longStroke(2000000)}; });
  return folder;
}

// The workers' part: the note file read (before the page shows), then the
// long stroke list decoded (after it).
void BM_ReadLongStrokeNote(benchmark::State &state) {
  large_note::Folder &note = strokeNote();
  const FolderSnapshot files{.folder = file::localPath()};
  large_note::readBenchmark(
      state, note,
      [&] {
        NoteRead read = note_read::read(files, note.id);
        if (read.file.entity) read.layers.strokes = DrawingController::readRecords(read.file.entity->paint, true);
        return read;
      },
      [](const NoteRead &read) {
        return read.layers.strokes.records.size() == 1 && read.layers.strokes.records[0].valid;
      });
}

// The file read alone: what comes before the page shows.
void BM_ReadLongStrokeNoteFile(benchmark::State &state) {
  large_note::Folder &note = strokeNote();
  const FolderSnapshot files{.folder = file::localPath()};
  large_note::readBenchmark(
      state, note, [&] { return note_read::read(files, note.id); },
      [](const NoteRead &read) { return read.file.entity && read.file.entity->paint.size() == 1; });
}
BENCHMARK(BM_ReadLongStrokeNoteFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadLongStrokeNote)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page's part on the UI thread: the decoded records taken and the view
// painted once.
void BM_ShowLongStrokeNote(benchmark::State &state) {
  large_note::Folder &note = strokeNote();
  const FolderSnapshot files{.folder = file::localPath()};
  for (auto _ : state) {
    state.PauseTiming();
    NoteRead read = note_read::read(files, note.id);
    read.layers.strokes = DrawingController::readRecords(read.file.entity->paint, true);
    state.ResumeTiming();
    DrawingController c;
    c.setRenderHistory(QPointF(0, 0), kWindowW, kWindowH, std::move(read.layers.strokes));
    DrawingLayers layers(&c);
    QImage view = viewImage();
    QPainter p(&view);
    layers.paint(p, kView, 1.0);
    benchmark::DoNotOptimize(view.constBits());
  }
}
BENCHMARK(BM_ShowLongStrokeNote)->Unit(benchmark::kMillisecond)->Iterations(3);

// The 1,000,000-point stroke's record decoded with its content, as an
// opening note's strokes are once its page shows.
void BM_DecodeDenseStroke(benchmark::State &state) {
  static const QStringList record{denseStroke(1000000)};
  for (auto _ : state) {
    StrokeRecords read = DrawingController::readRecords(record, true);
    benchmark::DoNotOptimize(read.contents.front()->strokePath().elementCount());
  }
}
BENCHMARK(BM_DecodeDenseStroke)->Unit(benchmark::kMillisecond)->Iterations(5);

// A 1,000,000-point stroke inside the view painted as a view's paints do,
// a few milliseconds a paint, until nothing is left: the time until its
// draft shows whole and until it is all drawn exactly, the paints it takes, the longest one (what the window would
// wait), the painting thread's processor time and that of all threads (the
// stroke pool's included) as counters. Before it (untimed), its record is
// decoded as an opening note's are once its page shows: that time too
// (decodeMs), and the two together (pageToDrawnMs).
void BM_PaintDenseStroke(benchmark::State &state) {
  static const QStringList record{denseStroke(1000000)};
  double paints = 0, longest = 0, drafted = 0, drawn = 0, cpu = 0, allCpu = 0, decode = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DrawingController c;
    QElapsedTimer decoding;
    decoding.start();
    StrokeRecords read = DrawingController::readRecords(record, true);
    decode = decoding.nsecsElapsed() / 1e6;
    c.setRenderHistory(QPointF(0, 0), kWindowW, kWindowH, std::move(read));
    c.historyRender().front()->strokePath();
    DrawingLayers layers(&c);
    QImage view = viewImage();
    state.ResumeTiming();
    paints = 0;
    longest = 0;
    drafted = 0;
    QElapsedTimer all;
    all.start();
    const double cpuStart = threadCpuMs(), allStart = processCpuMs();
    do {
      QElapsedTimer one;
      one.start();
      QPainter p(&view);
      layers.paint(p, kView, 1.0);
      longest = std::max(longest, one.nsecsElapsed() / 1e6);
      ++paints;
      if (drafted == 0 && layers.drafted()) drafted = all.nsecsElapsed() / 1e6;
    } while (layers.pending());
    drawn = all.nsecsElapsed() / 1e6;
    cpu = threadCpuMs() - cpuStart;
    allCpu = processCpuMs() - allStart;
    benchmark::DoNotOptimize(view.constBits());
  }
  state.counters["paints"] = paints;
  state.counters["longestPaintMs"] = longest;
  state.counters["draftedMs"] = drafted;
  state.counters["drawnMs"] = drawn;
  state.counters["paintThreadCpuMs"] = cpu;
  state.counters["allThreadsCpuMs"] = allCpu;
  state.counters["decodeMs"] = decode;
  state.counters["pageToDrawnMs"] = decode + drawn;
}
BENCHMARK(BM_PaintDenseStroke)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return runBenchmarks<QGuiApplication>(argc, argv);
}
