// A start of the program's window (offscreen) over a data folder of 100 notes
// whose last open note is small (arg 0) or a 200,000-shape flowchart of about
// 100 MB (arg 1): from the window made and shown, its store loading on the
// event loop as in the program, to the window's first paint (`windowMs`) and
// to the last note shown on its page (`noteMs`) and, for the flowchart, to its
// shapes all entered on the canvas (`settledMs`); a 5 ms ticker gives the
// window thread's longest stretch over the whole (wall and, as the thread's
// own processor time, `longestCpuMs`).
#include "../diagram/generated_flowchart.h"
#include "../store/generated_store.h"
#include "../sync/loop_watch.h"
#include "../temp_home.h"
#include "app/app_root.h"
#include "app/app_shell.h"
#include "editor/diagram_layers.h"
#include "editor/editor_machine.h"
#include "diagram_editor/widget/diagram_editor_canvas.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <benchmark/benchmark.h>

namespace {

// The first paint of any widget of the window.
class FirstPaint : public QObject {
public:
  explicit FirstPaint(QWidget *window) : window_(window) { qApp->installEventFilter(this); }
  ~FirstPaint() override { qApp->removeEventFilter(this); }
  bool painted() const { return painted_; }

protected:
  bool eventFilter(QObject *o, QEvent *e) override {
    if (!painted_ && e->type() == QEvent::Paint && o->isWidgetType() &&
        (o == window_ || window_->isAncestorOf(static_cast<QWidget *>(o))))
      painted_ = true;
    return false;
  }

private:
  QWidget *window_;
  bool painted_ = false;
};

// Writes the data folder: 100 generated notes, the last open one first.
QString prepare(bool huge) {
  bench_store::generate(100);
  auto last = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.title = QStringLiteral("最后的笔记")});
  if (huge) {
    last->flowChartContent = diagram_text::write(makeFlowchart(200000, 0));
    last->mode = QStringLiteral("FLOW");
  }
  store_testing::writeNoteFile(*last);
  OJson index = OJson::parse(file::readInside(QStringLiteral("db.json")).bytes.toStdString());
  index["allNoteList"].insert(index["allNoteList"].begin(), last->id.toStdString());
  index["foldList"].insert(index["foldList"].begin(), last->id.toStdString());
  index["entityVos"][last->id.toStdString()] = last->toSubJson();
  index["curEntity"] = last->id.toStdString();
  file::writeFileBytes(QStringLiteral("db.json"), QByteArray::fromStdString(index.dump()));
  return last->id;
}

void BM_StartWithLastNote(benchmark::State &state) {
  QTemporaryDir dir;
  if (!dir.isValid()) return state.SkipWithError("no data folder");
  file::useDataFolder(dir.path());
  const QString last = prepare(state.range(0) == 1);
  double windowMs = 0, noteMs = 0, settledMs = 0, longest = 0, longestCpu = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    LoopWatch watch{QString()};
    CpuStretch cpu;
    auto root = std::make_unique<AppRoot>(AppRoot::Options{.size = QSize(1200, 800)});
    FirstPaint paint(root.get());
    root->show();
    EditorMachine *em = root->shell()->context().editorMachine;
    const QDeadlineTimer deadline(300000);
    while (!paint.painted() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    windowMs = double(clock.elapsed());
    auto shown = [&] { return em->note().entity && em->note().entity->id == last && !em->note().isInit; };
    while (!shown() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    noteMs = double(clock.elapsed());
    // The flowchart's canvas shown with every shape entered.
    auto settled = [&] {
      if (state.range(0) != 1) return true;
      const auto &layer = em->note().flowLayer;
      if (!layer || layer->context().canvasModel().components().size() != 200000) return false;
      // The page's layers are widgets of its scene.
      for (QGraphicsView *view : root->findChildren<QGraphicsView *>())
        for (QGraphicsItem *item : view->scene() ? view->scene()->items() : QList<QGraphicsItem *>())
          if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(item); proxy && proxy->widget())
            for (DiagramEditorCanvas *c : proxy->widget()->findChildren<DiagramEditorCanvas *>())
              if (c->isVisible() && !c->isBuilding()) return true;
      return false;
    };
    while (!settled() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settledMs = double(clock.elapsed());
    watch.stop();
    longest = double(watch.longestMs());
    longestCpu = cpu.longestMs();
    if (deadline.hasExpired()) state.SkipWithError("the last note did not open");
    state.PauseTiming();
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["windowMs"] = windowMs;
  state.counters["noteMs"] = noteMs;
  state.counters["settledMs"] = settledMs;
  state.counters["longestStretchMs"] = longest;
  state.counters["longestCpuMs"] = longestCpu;
}
}  // namespace

BENCHMARK(BM_StartWithLastNote)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const auto home = useTemporaryHome();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
