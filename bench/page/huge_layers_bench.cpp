// Huge layers opened on the note page (a 1200 x 800 window offscreen): a note
// of one 1,000,000-point stroke (about 50 MB) and a note whose flowchart has
// 200,000 shapes (about 100 MB), each opened from the note list on its own
// layer, and a note of one paragraph of 3,500,000 characters on its text
// layer (that one also read at its end and typed in). Timed from the open
// request to the page shown and to the layer settled (its records in,
// painted, nothing of it still being built); a 5 ms ticker on the event
// loop gives the window thread's longest stretch over the whole open (the
// last open's, the worst of all opens, and the worst in the thread's own
// processor time, which a loaded machine does not stretch), and the peak of
// resident memory is reported as a multiple of the note file's size.
#include "../diagram/generated_flowchart.h"
#include "../drawing_board/long_stroke.h"
#include "../large_note.h"
#include "../sync/loop_watch.h"
#include "../widgets_bench_main.h"
#include "diagram_editor/widget/diagram_editor_canvas.h"
#include "base/job.h"
#include "base/release_in_slices.h"
#include "drawing_board/drawing_controller.h"
#include "editor/diagram_layers.h"
#include "note_page/painter.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/view/rich_editor.h"
#include "page_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace {

// Whether a paint reached the view once its layer was in: an application
// filter, as the view is made while the page opens.
class PaintAfterLoad : public QObject {
public:
  explicit PaintAfterLoad(std::function<bool(QObject *)> isLoadedView) : isLoadedView_(std::move(isLoadedView)) {
    qApp->installEventFilter(this);
  }
  ~PaintAfterLoad() override { qApp->removeEventFilter(this); }
  bool painted() const { return painted_; }

protected:
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() == QEvent::Paint && !painted_ && isLoadedView_(o)) painted_ = true;
    return false;
  }

private:
  std::function<bool(QObject *)> isLoadedView_;
  bool painted_ = false;
};

// The canvas on top: the flowchart's when the page shows that layer.
DiagramEditorCanvas *shownCanvas(PageWindow &pw) {
  NotePage *page = pw.window->page();
  if (!page || !page->view()->scene()) return nullptr;
  for (QGraphicsItem *item : page->view()->scene()->items())
    if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(item); proxy && proxy->widget())
      for (DiagramEditorCanvas *c : proxy->widget()->findChildren<DiagramEditorCanvas *>())
        if (c->isVisible()) return c;
  return nullptr;
}

// Switches the store to a new note and waits until the window shows it and
// the start's page (the huge note's) is gone.
void leaveStartNote(PageWindow &pw) {
  const ConstEntityPtr other = pw.machine->addEntity(-1);
  pw.machine->switchEntityOnly(other->id);
  QPointer<NotePage> start = pw.window->page();
  waitFor([&] { return pw.window->page() && pw.window->page() != start && pw.em->note().entity == other; });
  waitFor([&] { return !start; });
}

// Opens the note `fill` makes once per iteration; `loaded(pw)` says when the
// layer's data is in, `idle(pw)` whether nothing of it is still being built;
// `view(pw)` is the widget that shows it. `pointer(pw, tick)`, when given,
// runs every 10 ms from the open request on (a user's pointer over the page);
// `settled(pw)`, when given, once the layer settled, after the open's figures
// were taken.
template <typename Loaded, typename Idle, typename View>
void openHugeNote(benchmark::State &state, const std::function<void(Entity &)> &fill, Loaded loaded, Idle idle,
                  View view, const std::function<void(PageWindow &, int)> &pointer = {},
                  const std::function<void(PageWindow &)> &settled = {}) {
  double shownMs = 0, settledMs = 0, longest = 0, worst = 0, worstCpu = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qint64 fileBytes = 0;
    PageWindow pw([&](const QString &) {
      auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.title = QStringLiteral("large")});
      fill(*e);
      fileBytes = qint64(e->fileSize());
      return e;
    });
    // The store opens its current note at start; the huge one is opened
    // from the list as another note, once the start's page is gone.
    leaveStartNote(pw);
    large_note::PeakMemory memory;
    memory.start();
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    LoopWatch watch(file::resolveInside(Entity::filePathFor(pw.note->id)));
    CpuStretch cpu;
    PaintAfterLoad paint([&](QObject *o) { return pw.window->page() && loaded(pw) && o == view(pw); });
    QTimer hand;
    int ticks = 0;
    if (pointer) {
      hand.setInterval(10);
      QObject::connect(&hand, &QTimer::timeout, [&] { pointer(pw, ticks++); });
      hand.start();
    }
    pw.actions->openFromList(pw.note->id);
    waitFor([&] { return pw.window->page() && pw.window->page()->isVisible() && pw.em->note().entity == pw.note; });
    shownMs = double(clock.elapsed());
    waitFor([&] { return paint.painted() && idle(pw); });
    settledMs = double(clock.elapsed());
    hand.stop();
    watch.stop();
    longest = double(watch.longestMs());
    worst = std::max(worst, longest);
    worstCpu = std::max(worstCpu, cpu.longestMs());
    peak = memory.ratio(fileBytes);
    if (settled) settled(pw);
    state.PauseTiming();
    pw.actions.reset();
    pw.window.reset();
    pw.em.reset();
    state.ResumeTiming();
  }
  state.counters["shownMs"] = shownMs;
  state.counters["settledMs"] = settledMs;
  state.counters["longestStretchMs"] = longest;
  state.counters["worstStretchMs"] = worst;
  state.counters["worstCpuStretchMs"] = worstCpu;
  state.counters["peakRSS/file"] = peak;
}

void BM_OpenLongStrokeNote(benchmark::State &state) {
  openHugeNote(
      state,
      [](Entity &e) {
        e.paint = QStringList{longStroke(1000000)};
        e.mode = QStringLiteral("PAINT");
      },
      [](PageWindow &pw) {
        const auto &c = pw.em->note().drawingController;
        return c && !c->isLoading() && !c->historyRender().empty();
      },
      [](PageWindow &) { return true; },
      [](PageWindow &pw) { return static_cast<QWidget *>(pw.window->page()->painter()); });
}
BENCHMARK(BM_OpenLongStrokeNote)->Unit(benchmark::kMillisecond)->Iterations(2);

// A 1,000,000-point stroke inside the first screen: settled once the surface
// has painted all of it (settledMs - shownMs: drawn after the page shows).
void BM_OpenDenseStrokeNote(benchmark::State &state) {
  openHugeNote(
      state,
      [](Entity &e) {
        e.paint = QStringList{denseStroke(1000000)};
        e.mode = QStringLiteral("PAINT");
      },
      [](PageWindow &pw) {
        const auto &c = pw.em->note().drawingController;
        return c && !c->isLoading() && !c->historyRender().empty();
      },
      [](PageWindow &pw) { return !pw.window->page()->painter()->layers().pending(); },
      [](PageWindow &pw) { return static_cast<QWidget *>(pw.window->page()->painter()); });
}
BENCHMARK(BM_OpenDenseStrokeNote)->Unit(benchmark::kMillisecond)->Iterations(2);

// A note whose text is one paragraph of 3,500,000 characters (about 8 MB),
// opened from the list on its text layer: settled once the paragraph is laid
// out to its end.
void longParagraph(Entity &e) {
  QString paragraph;
  paragraph.reserve(3500000 + 64);
  while (paragraph.size() < 3500000) paragraph += QStringLiteral("一段很长的同步文字，with a few words 和标点。");
  e.update({.content = paragraph});
}
RichEditor *shownText(PageWindow &pw) { return pw.window->page() ? pw.window->page()->textEditor() : nullptr; }

void BM_OpenLongParagraphNote(benchmark::State &state) {
  openHugeNote(
      state, longParagraph, [](PageWindow &pw) { return shownText(pw) != nullptr; },
      [](PageWindow &pw) { return !shownText(pw)->documentLayout().isLayingOut(); },
      [](PageWindow &pw) { return static_cast<QWidget *>(shownText(pw)); });
}
BENCHMARK(BM_OpenLongParagraphNote)->Unit(benchmark::kMillisecond)->Iterations(2);

// Whether the text shown on the page, at a third of the view's height,
// is the paragraph's last part (its last 2 %), laid out there.
bool endShown(RichEditor *text, int length) {
  const QRectF visible = text->visibleRect();
  if (visible.isEmpty()) return false;
  const DefaultDocumentLayout &layout = text->documentLayout();
  const auto at = layout.getDocumentPositionAtOffset(
      text->toLayout(QPointF(visible.left() + 200, visible.top() + visible.height() / 3)));
  return at && at->nodePosition.isText() && at->nodePosition.offset() > length * 0.98 && layout.isLaidOutAt(*at);
}

// The long paragraph's note opened from the list and, as soon as its text
// shows, the page moved to its end, as a scroll bar's drag does, and up from
// there a screen at a time: `endDrawnMs` is the time until the view shows
// the paragraph's last part laid out (what a paint draws), `endCpuStretchMs` the longest
// processor time the window's thread spent in one stretch meanwhile. Once the
// paragraph is laid out, keys are typed at its end: `keyCpuMs` is the
// window thread's processor time of one (the median of twenty; `worstKeyCpuMs`
// the worst), with what the key queued for the next turns.
void BM_LongParagraphReadAtItsEnd(benchmark::State &state) {
  double drawnMs = 0, endStretch = 0, keyMs = 0, worstKey = 0;
  bool drawn = false;
  for (auto _ : state) {
    state.PauseTiming();
    PageWindow pw([&](const QString &) {
      auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.title = QStringLiteral("large")});
      longParagraph(*e);
      return e;
    });
    leaveStartNote(pw);
    state.ResumeTiming();
    pw.actions->openFromList(pw.note->id);
    waitFor([&] { return pw.window->page() && pw.window->page()->isVisible() && shownText(pw); });
    {
      CpuStretch cpu;
      QElapsedTimer clock;
      clock.start();
      const auto paragraph = std::static_pointer_cast<TextNode>(
          shownText(pw)->documentEditor().document().nodes().first());
      const DocumentPosition end{paragraph->id(), TextNodePosition(int(paragraph->text()->text().size()))};
      // The page's end may be blank below the text (its last tile): from
      // there a few hundred pixels up at a time, within the last three screens.
      int turn = 0;
      drawn = waitFor(
          [&] {
            const auto &g = pw.em->geometry();
            const double bottom = g.paintHeight - g.contentHeight + 120;
            pw.em->setPositionY(bottom - 400 * ((turn++ / 20) % 6), true);
            pw.em->updatePageY();
            RichEditor *text = shownText(pw);
            return text && g.paintHeight > 100000 && text->documentLayout().isLaidOutAt(end) &&
                   endShown(text, end.nodePosition.offset());
          },
          20000);
      drawnMs = double(clock.elapsed());
      endStretch = cpu.longestMs();
    }
    waitFor([&] { return false; }, 1000);
    const bool settled =
        waitFor([&] { return shownText(pw) && !shownText(pw)->documentLayout().isLayingOut(); }, 120000);
    RichEditor *text = shownText(pw);
    if (!settled || !text) {
      state.SkipWithError("the paragraph was not laid out to its end");
      return;
    }
    const auto node = std::static_pointer_cast<TextNode>(text->documentEditor().document().nodes().first());
    text->setFocus();
    text->composer().setSelection(
        DocumentSelection::collapsed({node->id(), TextNodePosition(int(node->text()->text().size()))}));
    waitFor([&] { return false; }, 200);
    std::vector<double> keys;
    for (int i = 0; i < 20; ++i) {
      text = shownText(pw);
      if (!text) {
        state.SkipWithError("the text went");
        return;
      }
      const double before = CpuStretch::threadMs();
      QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QCoreApplication::sendEvent(text, &key);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QCoreApplication::sendEvent(text, &release);
      // What the key queued: its layout, repaint and caret.
      for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
      pw.window->repaint();
      keys.push_back(CpuStretch::threadMs() - before);
      waitFor([&] { return false; }, 100);
    }
    std::sort(keys.begin(), keys.end());
    keyMs = keys[keys.size() / 2];
    worstKey = keys.back();
    state.PauseTiming();
    pw.actions.reset();
    pw.window.reset();
    pw.em.reset();
    state.ResumeTiming();
  }
  state.counters["endDrawnMs"] = drawnMs;
  state.counters["endDrawn"] = drawn ? 1 : 0;
  state.counters["endCpuStretchMs"] = endStretch;
  state.counters["keyCpuMs"] = keyMs;
  state.counters["worstKeyCpuMs"] = worstKey;
}
BENCHMARK(BM_LongParagraphReadAtItsEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

// The long stroke note opened from the list and, 100 ms after its page
// shows, a stroke drawn through the page's pointer input, then the layer
// settled: `strokeKept` is the share of runs that keep both the stored stroke
// and the new one, `drawnWhileReading` the share where the stored one was
// still being read when the stroke was drawn.
void BM_StrokeSoonAfterLongStrokeNoteShows(benchmark::State &state) {
  int runs = 0, kept = 0, whileReading = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PageWindow pw([&](const QString &) {
      auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.title = QStringLiteral("large")});
      e->paint = QStringList{longStroke(1000000)};
      e->mode = QStringLiteral("PAINT");
      return e;
    });
    leaveStartNote(pw);
    state.ResumeTiming();
    pw.actions->openFromList(pw.note->id);
    waitFor([&] { return pw.window->page() && pw.window->page()->isVisible() && pw.em->note().entity == pw.note; });
    QElapsedTimer shown;
    shown.start();
    waitFor([&] { return shown.elapsed() >= 100; });
    const auto drawing = pw.em->note().drawingController;
    whileReading += drawing->isLoading() ? 1 : 0;
    QWidget *vp = pw.window->page()->view()->viewport();
    auto at = [&](double x, double y) { return pw.em->geometry().matrix.map(QPointF(x, y)).toPoint(); };
    QTest::mousePress(vp, Qt::LeftButton, {}, at(100, 300));
    for (int x = 104; x <= 240; x += 4) QTest::mouseMove(vp, at(x, 300 + x / 8.0));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at(240, 330));
    waitFor([&] { return !drawing->isLoading(); });
    kept += drawing->getHistoryData().size() == 2 ? 1 : 0;
    ++runs;
    state.PauseTiming();
    pw.actions.reset();
    pw.window.reset();
    pw.em.reset();
    state.ResumeTiming();
  }
  state.counters["strokeKept"] = runs ? double(kept) / runs : 0;
  state.counters["drawnWhileReading"] = runs ? double(whileReading) / runs : 0;
}
BENCHMARK(BM_StrokeSoonAfterLongStrokeNoteShows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The 200,000-shape flowchart note: made, read in, settled, its canvas.
void hugeFlowchart(Entity &e) {
  e.flowChartContent = diagram_text::write(makeFlowchart(200000, 0));
  e.mode = QStringLiteral("FLOW");
}
bool flowchartIn(PageWindow &pw) {
  const auto &layer = pw.em->note().flowLayer;
  return layer && layer->context().canvasModel().components().size() == 200000 && shownCanvas(pw);
}
bool flowchartSettled(PageWindow &pw) { return !shownCanvas(pw)->isBuilding(); }
QWidget *flowchartCanvas(PageWindow &pw) { return shownCanvas(pw); }

void BM_OpenLargeFlowchart(benchmark::State &state) {
  openHugeNote(state, hugeFlowchart, flowchartIn, flowchartSettled, flowchartCanvas);
}
BENCHMARK(BM_OpenLargeFlowchart)->Unit(benchmark::kMillisecond)->Iterations(2);

// The 200,000-shape flowchart opened and settled, then another note opened
// from the list and, once its page shows, the flowchart again until it has
// settled and the first one's records are all let go: the window thread's
// longest stretch over the two switches (`switchStretchMs`, and in its
// processor time `switchCpuStretchMs`), the time until the other note shows
// (`awayMs`) and until the flowchart settled again (`backMs`).
void BM_SwitchAwayFromLargeFlowchartAndBack(benchmark::State &state) {
  double wall = 0, worstCpu = 0, away = 0, back = 0;
  openHugeNote(state, hugeFlowchart, flowchartIn, flowchartSettled, flowchartCanvas, {}, [&](PageWindow &pw) {
    const ConstEntityPtr other = pw.machine->addEntity(-1);
    const QString flowId = pw.note->id;
    auto shows = [&](const QString &id) {
      const ConstEntityPtr &e = pw.em->note().entity;
      return e && e->id == id && pw.window->page() && pw.window->page()->isVisible();
    };
    LoopWatch watch(file::resolveInside(Entity::filePathFor(flowId)));
    CpuStretch cpu;
    QElapsedTimer clock;
    clock.start();
    QPointer<NotePage> flowPage = pw.window->page();
    pw.actions->openFromList(other->id);
    waitFor([&] { return shows(other->id) && !flowPage; });
    away = double(clock.elapsed());
    clock.restart();
    pw.actions->openFromList(flowId);
    waitFor([&] { return shows(flowId) && flowchartIn(pw) && flowchartSettled(pw); });
    back = double(clock.elapsed());
    waitFor([&] { return jobs::activeCount() == 0 && !release_in_slices::pending(); });
    watch.stop();
    wall = std::max(wall, double(watch.longestMs()));
    worstCpu = std::max(worstCpu, cpu.longestMs());
  });
  state.counters["awayMs"] = away;
  state.counters["backMs"] = back;
  state.counters["switchStretchMs"] = wall;
  state.counters["switchCpuStretchMs"] = worstCpu;
}
BENCHMARK(BM_SwitchAwayFromLargeFlowchartAndBack)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same open with a pointer over the page from the first frame on: it
// moves across the shapes every 10 ms (hovering them) and every 25th move
// clicks where it is (a shape, or the empty canvas between shapes), while
// the shapes are still being entered.
void BM_PointerOverLargeFlowchart(benchmark::State &state) {
  openHugeNote(
      state, hugeFlowchart, flowchartIn, flowchartSettled, flowchartCanvas,
      [](PageWindow &pw, int tick) {
        QWindow *window = pw.window->windowHandle();
        if (!window || !pw.window->page() || !pw.window->page()->isVisible()) return;
        // Back and forth over the window, a few shapes per move.
        const int x = 100 + (tick * 37) % 1000, y = 120 + (tick * 23) % 600;
        const QPoint at(x, y);
        QTest::mouseMove(window, at);
        if (tick % 25 == 24) QTest::mouseClick(window, Qt::LeftButton, {}, at);
      });
}
BENCHMARK(BM_PointerOverLargeFlowchart)->Unit(benchmark::kMillisecond)->Iterations(2);

// The 200,000-shape flowchart opened and settled, then pressed through the
// window as a user does: a click on a shape, a drag of another, a band drawn
// from the empty canvas over a few shapes and released. The pointer first
// hovers the page to find a shape and the empty canvas. `worstPressCpuMs`,
// `worstMoveCpuMs`, `worstReleaseCpuMs` and `worstHoverCpuMs` are the longest
// processor time the window's thread spent in one such event (with what it
// queued, which the event's own turn of the loop runs),
// `worstGestureCpuMs` the longest stretch of the ticker over the gestures
// (what they queue and the paints included), all the worst of the runs;
// `firstPressCpuMs` is the first press of the last run.
void BM_FirstPressOnLargeFlowchart(benchmark::State &state) {
  double worstPress = 0, worstMove = 0, worstRelease = 0, worstHover = 0, worstGesture = 0, firstPress = 0;
  // The processor time of one call, kept in `worst`.
  auto timed = [](double &worst, const std::function<void()> &call) {
    const double before = CpuStretch::threadMs();
    call();
    const double ms = CpuStretch::threadMs() - before;
    worst = std::max(worst, ms);
    return ms;
  };
  openHugeNote(state, hugeFlowchart, flowchartIn, flowchartSettled, flowchartCanvas, {}, [&](PageWindow &pw) {
    QWindow *window = pw.window->windowHandle();
    DiagramEditorCanvas *canvas = shownCanvas(pw);
    // What the pointer is over, as the canvas's hover tells.
    auto moveTo = [&](QPoint at) {
      timed(worstHover, [&] { QTest::mouseMove(window, at); });
      waitFor([&] { return !canvas->isBuilding(); });
    };
    auto find = [&](QPoint from, const std::function<bool()> &wanted) {
      for (int y = from.y(); y < 700; y += 7)
        for (int x = from.x(); x < 1000; x += 11) {
          moveTo({x, y});
          if (wanted()) return QPoint(x, y);
        }
      return QPoint(-1, -1);
    };
    const QPoint onShape = find({200, 200}, [&] { return !canvas->hoveredComponentId().isEmpty(); });
    const QString first = canvas->hoveredComponentId();
    const QPoint onOther = find({200, 400}, [&] {
      return !canvas->hoveredComponentId().isEmpty() && canvas->hoveredComponentId() != first;
    });
    const QPoint onCanvas = find({200, 200}, [&] {
      return canvas->hoveredComponentId().isEmpty() && canvas->cursor().shape() == Qt::ArrowCursor;
    });
    if (onShape.x() < 0 || onOther.x() < 0 || onCanvas.x() < 0) {
      state.SkipWithError("no shape or no empty canvas under the pointer");
      return;
    }
    // A settled page: the ticker starts now.
    waitFor([&] { return !canvas->isBuilding(); });
    CpuStretch cpu;
    bool none = true;
    auto press = [&](QPoint at) {
      const double ms = timed(worstPress, [&] { QTest::mousePress(window, Qt::LeftButton, {}, at); });
      if (std::exchange(none, false)) firstPress = ms;
    };
    auto release = [&](QPoint at) { timed(worstRelease, [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, at); }); };
    // Each step waits for a few of the ticker's turns.
    auto settle = [&] {
      QElapsedTimer t;
      t.start();
      waitFor([&] { return t.elapsed() >= 30 && !canvas->isBuilding(); });
    };
    auto drag = [&](QPoint from, QPoint by) {
      press(from);
      settle();
      for (int i = 1; i <= 8; ++i) {
        timed(worstMove, [&] { QTest::mouseMove(window, from + by * i / 8); });
        settle();
      }
      release(from + by);
      settle();
    };
    press(onShape);
    settle();
    release(onShape);
    settle();
    drag(onOther, QPoint(60, 40));
    drag(onCanvas, QPoint(300, 200));
    worstGesture = std::max(worstGesture, cpu.longestMs());
  });
  state.counters["worstPressCpuMs"] = worstPress;
  state.counters["worstMoveCpuMs"] = worstMove;
  state.counters["worstReleaseCpuMs"] = worstRelease;
  state.counters["worstHoverCpuMs"] = worstHover;
  state.counters["worstGestureCpuMs"] = worstGesture;
  state.counters["firstPressCpuMs"] = firstPress;
}
BENCHMARK(BM_FirstPressOnLargeFlowchart)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
