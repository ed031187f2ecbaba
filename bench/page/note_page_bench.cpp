// The note page of a large note (10,000 paragraphs, 5,000 smooth-pen strokes
// over the 12 pages of the render window) in a 1200 x 800 window offscreen:
// from the open request of the note list to the first painted page, and one
// pointer move of a stroke in the drawing layer, from the event to the
// painted up layer; one text undo to the painted page. The same note with a
// 50-row x 8-column table at its top, opened. The drawing tools with
// 500 finished strokes waiting in the center layer: a pen-bar press (merge
// into the deep layer, page brought up to date and painted), one move of the
// width slider (the picker alone repainted), the colour dialog shown. A
// markdown Space after a 10,000-character run of markers and a Ctrl+2
// heading, from the key to the painted page. One wheel step, one finger-move
// step and one fling step of the text layer to the painted page; a controller
// notification that changes nothing shown, painted and not (the page's
// refresh with its overlays: big note, empty note with its hint, 500 tags).
// Pasting 1 MB of markdown, the paste's follow-up and the insert keys of
// image and table blocks. The same note with 500 flowchart components: the
// export area, the text-only picture (the board at most 8000 high at the
// ratio the size caps allow) drawn and encoded as PNG, the print pages (every
// row laid out first) and the word count.
#include "../large_note.h"
#include "base/device.h"
#include "dataMachine/machine_testing.h"
#include "base/file.h"
#include "dataMachine/machine.h"
#include "diagram_editor/canvas_context/diagram_data.h"
#include "drawing_board/drawing_controller.h"
#include "flow_editor/data/flow_component_data.h"
#include "editor/editor_machine.h"
#include "editor/editor_machine_testing.h"
#include "editor/text_autosave.h"
#include "note_page/note_area.h"
#include "note_page/insert_commands.h"
#include "note_page/note_page.h"
#include "note_page/page_gestures.h"
#include "note_page/editor_board.h"
#include "note_page/page_capture.h"
#include "note_page/page_export.h"
#include "note_page/page_view.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/app_context.h"
#include "note_page/line_picker.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/glyph_button.h"
#include "ui_kit/theme.h"
#include "widgets/draw_tool.h"
#include "widgets/home_actions.h"
#include "page_window.h"
#include "../widgets_bench_main.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QPointingDevice>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A 50-row x 8-column table as the store writes it.
QString tableMarkdown() {
  QString out;
  for (int r = 0; r < 50; ++r) {
    QString row = QStringLiteral("|");
    for (int c = 0; c < 8; ++c) row += QStringLiteral(" 单元 %1-%2 |").arg(r).arg(c);
    out += row + QStringLiteral("\n\n");
    if (r == 0) out += QStringLiteral("| :---- | :---- | :---- | :---- | :---- | :---- | :---- | :---- |\n\n");
  }
  return out;
}

EntityPtr bigNote(const QString &id, bool withTable = false, bool withFlowchart = false) {
  QString content = withTable ? tableMarkdown() : QString();
  for (int i = 0; i < 10000; ++i)
    content += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
  DrawingController drawing;
  drawing.drawConfig()->set({.paintType = PaintType::smoothLine, .active = true});
  drawing.setRenderHistory(QPointF(0, 0), 3600, 3858, QStringList());
  // 50 x 100 strokes over the 4 x 3 pages (3600 x 3858).
  for (int i = 0; i < 5000; ++i) {
    const double x = (i % 50) * 70.0 + 10, y = (i / 50) * 38.0 + 10;
    drawing.startDraw(QPointF(x, y));
    for (int k = 1; k < 16; ++k) drawing.drawing(QPointF(x + k * 4, y + (k % 4) * 5));
    drawing.endDraw(QPointF(x + 60, y + 10));
  }
  auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.id = id, .title = QStringLiteral("大笔记")});
  e->update({.content = content, .paint = drawing.getHistoryData(), .height = 3858, .width = 3600});
  if (withFlowchart) {
    // 500 components in rows of 25.
    DiagramData flow;
    for (int i = 0; i < 500; ++i) {
      auto style = std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF212121, 0xFF212121,
                                                     QStringLiteral("步骤 %1").arg(i), Alignment::center);
      auto c = std::make_shared<ComponentData>(std::move(style), QSizeF(60, 30), QSizeF(120, 60), QStringLiteral("rect"));
      c->position = QPointF((i % 25) * 140.0, (i / 25) * 95.0);
      flow.components.push_back(c);
    }
    e->flowChartContent = diagram_text::write(flow);
  }
  return e;
}

struct Page : PageWindow {
  explicit Page(bool withTable = false, bool withFlowchart = false)
      : PageWindow([withTable, withFlowchart](const QString &) {
          return bigNote(QStringLiteral("big"), withTable, withFlowchart);
        }),
        original(*note->content) {}
  // The note's text as made, in memory and in its file (after a run that saved edits).
  void restore() {
    if (*note->content == original) return;
    NoteMachineTesting::inMemory(note).update({.content = original});
    store_testing::writeNoteFile(*note);
  }
  QString original;
};

void BM_OpenToFirstPaint(benchmark::State &state) {
  Page p;
  for (auto _ : state) p.open();
  state.counters["paragraphs"] = 10000;
  state.counters["strokes"] = double(p.note->paint.size());
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenWithTableToFirstPaint(benchmark::State &state) {
  Page p(true);
  for (auto _ : state) p.open();
  state.counters["paragraphs"] = 10000;
  state.counters["tableCells"] = 50 * 8;
}
BENCHMARK(BM_OpenWithTableToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// A paragraph typed at the end and saved, then one text undo: from the call
// to the page brought up to date and painted.
void BM_TextUndoToPaint(benchmark::State &state) {
  Page p;
  qint64 clock = 0;
  p.em->setClock([&clock] { return clock; });
  p.open();
  const QString original = *p.note->content;
  for (auto _ : state) {
    state.PauseTiming();
    clock += 10000;
    MutableDocument &doc = p.em->note().documentEditor->document();
    doc.insertNodeAt(doc.nodeCount(), ParagraphNode::create(DocumentEditor::createNodeId(),
                                                            AttributedText::create(QStringLiteral("one more"))));
    p.em->historyAdd(original + QStringLiteral("one more\n\n"), QStringLiteral("10000-3"));
    QCoreApplication::processEvents();
    p.window->page()->view()->viewport()->repaint();
    state.ResumeTiming();
    p.em->historyUndo(EditorLayer::text);
    QCoreApplication::processEvents();  // the page's queued refresh
    QCoreApplication::processEvents();
    p.window->page()->view()->viewport()->repaint();
  }
}
BENCHMARK(BM_TextUndoToPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PaintPointerMove(benchmark::State &state) {
  Page p;
  p.open();
  p.em->switchMode(EditorLayer::paint, {.entity = p.em->note().entity});
  QCoreApplication::processEvents();
  QWidget *vp = p.window->page()->view()->viewport();
  vp->repaint();
  auto send = [vp](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, pos, vp->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  QPointF at(200, 200);
  int moves = 0;
  send(QEvent::MouseButtonPress, at, Qt::LeftButton);
  for (auto _ : state) {
    if (++moves % 400 == 0) {  // a new stroke now and then
      state.PauseTiming();
      send(QEvent::MouseButtonRelease, at, Qt::NoButton);
      at = QPointF(200, 200 + (moves / 400) % 10 * 40);
      send(QEvent::MouseButtonPress, at, Qt::LeftButton);
      QCoreApplication::processEvents();
      state.ResumeTiming();
    }
    at += QPointF(2, (moves % 7) - 3);
    send(QEvent::MouseMove, at, Qt::LeftButton);
    QCoreApplication::processEvents();  // the posted repaint of the moved rectangle
  }
  send(QEvent::MouseButtonRelease, at, Qt::NoButton);
  state.counters["strokes"] = double(p.em->note().drawingController->getHistoryData().size());
}
BENCHMARK(BM_PaintPointerMove)->Unit(benchmark::kMillisecond);

// The page of the large note in the drawing layer, a pen bar over the same
// controller and the window's dialog layer.
struct PenPage {
  PenPage() : dialogs(p.window.get()) {
    p.context.dialogs = &dialogs;
    p.context.theme = &theme;
    p.open();
    p.em->switchMode(EditorLayer::paint, {.entity = p.em->note().entity});
    QCoreApplication::processEvents();
    tool = std::make_unique<DrawTool>(p.context);
    tool->show();
    p.window->page()->view()->viewport()->repaint();
  }
  // 500 finished strokes wait in the center layer.
  void fillCenter() {
    DrawingController &d = *p.em->note().drawingController;
    for (int i = 0; i < 500; ++i) {
      const double x = 40 + (i % 25) * 40, y = 40 + (i / 25) * 30;
      d.startDraw(QPointF(x, y));
      for (int k = 1; k < 8; ++k) d.drawing(QPointF(x + k * 4, y + (k % 3) * 4));
      d.endDraw(QPointF(x + 30, y + 8));
    }
  }
  static void click(QWidget *w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  Page p;
  ThemeHolder theme;
  DialogOverlay dialogs;
  std::unique_ptr<DrawTool> tool;
};

// A pen button pressed with 500 strokes waiting: the merge, the page's
// refresh and the painted page.
void BM_PenButtonPress(benchmark::State &state) {
  PenPage pp;
  int press = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pp.fillCenter();
    QCoreApplication::processEvents();
    pp.p.window->page()->view()->viewport()->repaint();
    state.ResumeTiming();
    PenPage::click(pp.tool->buttons()[press++ % 2]);
    QCoreApplication::processEvents();  // the page's queued refresh
    pp.p.window->page()->view()->viewport()->repaint();
  }
  state.counters["waitingAfter"] = double(pp.p.em->note().drawingController->historyCenter().size());
}
BENCHMARK(BM_PenButtonPress)->Unit(benchmark::kMillisecond)->Iterations(10);

// One move of the width slider's drag: penWidth, the text and the picker
// repainted; the page is not brought up to date.
void BM_WidthSliderMove(benchmark::State &state) {
  PenPage pp;
  pp.fillCenter();
  pp.p.em->pickWeight();
  QCoreApplication::processEvents();
  LinePicker *picker = pp.p.window->page()->linePicker();
  QSlider *slider = picker->slider();
  auto send = [slider](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, slider->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(slider, &e);
  };
  send(QEvent::MouseButtonPress, picker->handleCentre(picker->slider()->value() / 100.0), Qt::LeftButton);
  QCoreApplication::processEvents();
  // Counted from here: the drag alone.
  int refreshed = 0;
  QObject::connect(pp.p.window->page(), &NotePage::refreshed, [&refreshed] { ++refreshed; });
  EditorNotifications notifications(pp.p.em.get());
  int i = 0;
  for (auto _ : state) {
    const double v = 5 + (i++ % 400) * 0.1;
    send(QEvent::MouseMove, picker->handleCentre(v), Qt::LeftButton);
    picker->repaint();
    QCoreApplication::processEvents();
  }
  state.counters["pageRefreshes"] = double(refreshed);
  state.counters["notifies"] = double(notifications.count());
  send(QEvent::MouseButtonRelease, picker->handleCentre(5), Qt::NoButton);
}
BENCHMARK(BM_WidthSliderMove)->Unit(benchmark::kMillisecond);

// From the colour button's press to the dialog painted in the window.
void BM_ColorDialogShown(benchmark::State &state) {
  PenPage pp;
  pp.fillCenter();
  GlyphButton *colour = pp.tool->buttons()[5];
  for (auto _ : state) {
    PenPage::click(colour);
    QWidget *layer = pp.dialogs.topLayer();
    if (!layer) {
      state.SkipWithError("no colour dialog");
      break;
    }
    pp.p.window->repaint();
    state.PauseTiming();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(layer, &escape);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ColorDialogShown)->Unit(benchmark::kMillisecond)->Iterations(10);
// The queued page refresh, then the page painted.
void paintPage(Page &p) {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  p.window->page()->view()->viewport()->repaint();
}

void BM_WheelStepToPaint(benchmark::State &state) {
  Page p;
  p.open();
  QWidget *vp = p.window->page()->view()->viewport();
  int steps = 0;
  for (auto _ : state) {
    // Down the canvas and back up.
    const int notch = (steps++ / 20) % 2 == 0 ? -120 : 120;
    QWheelEvent e(QPointF(600, 400), vp->mapToGlobal(QPointF(600, 400)), QPoint(), QPoint(0, notch), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
    paintPage(p);
  }
  state.counters["position"] = p.em->geometry().position;
}
BENCHMARK(BM_WheelStepToPaint)->Unit(benchmark::kMillisecond);

void BM_FingerMoveToPaint(benchmark::State &state) {
  Page p;
  p.open();
  p.em->setPositionY(3000, true);
  paintPage(p);
  QWidget *vp = p.window->page()->view()->viewport();
  QPointingDevice *device = QTest::createTouchDevice();
  auto touch = QTest::touchEvent(vp, device, false);
  touch.press(0, QPoint(600, 400), vp).commit(false);
  int steps = 0;
  for (auto _ : state) {
    // Ten pixels a step, up and down the window.
    const int y = 400 + ((steps / 20) % 2 == 0 ? (steps % 20) : 20 - (steps % 20)) * 10;
    ++steps;
    touch.move(0, QPoint(600, y), vp).commit(false);
    paintPage(p);
  }
  touch.release(0, QPoint(600, 400), vp).commit();
}
BENCHMARK(BM_FingerMoveToPaint)->Unit(benchmark::kMillisecond);

void BM_FlingStepToPaint(benchmark::State &state) {
  Page p;
  p.open();
  QWidget *vp = p.window->page()->view()->viewport();
  auto *timer = p.window->page()->gestures()->findChild<QTimer *>(QStringLiteral("flingTimer"));
  auto pan = [&](QPoint pixels, Qt::ScrollPhase phase, ulong time) {
    QWheelEvent e(QPointF(600, 400), vp->mapToGlobal(QPointF(600, 400)), pixels, pixels, Qt::NoButton,
                  Qt::NoModifier, phase, false);
    e.setTimestamp(time);
    QApplication::sendEvent(vp, &e);
  };
  ulong time = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    // A fast pan from the middle of the canvas starts a fling.
    p.em->setPositionY(4000, true);
    pan(QPoint(0, -10), Qt::ScrollUpdate, time);
    pan(QPoint(0, -200), Qt::ScrollUpdate, time + 10);
    pan(QPoint(), Qt::ScrollEnd, time + 20);
    time += 1000;
    paintPage(p);
    state.ResumeTiming();
    QMetaObject::invokeMethod(timer, "timeout");
    paintPage(p);
  }
}
BENCHMARK(BM_FlingStepToPaint)->Unit(benchmark::kMillisecond);

// A notification of the requests group that changes nothing the page shows:
// the page's whole refresh, overlays included, to the painted page.
void BM_QuietNotificationToPaint(benchmark::State &state) {
  Page p;
  p.open();
  paintPage(p);
  for (auto _ : state) {
    p.em->refresh({.what = EditorChange::requests});
    paintPage(p);
  }
}
BENCHMARK(BM_QuietNotificationToPaint)->Unit(benchmark::kMillisecond);

// The same notification without the paint: the page's refresh, overlays and
// panels included, when nothing they show changed; an empty note shows the
// placeholder and the hint, a note with 500 tags the tags row.
void BM_QuietNotificationRefresh(benchmark::State &state) {
  Page p;
  if (state.range(0) == 1) NoteMachineTesting::inMemory(p.note).update({.content = QStringLiteral("\n\n")});
  if (state.range(0) == 2) {
    QStringList tags;
    for (int i = 0; i < 500; ++i) tags << QStringLiteral("标签%1").arg(i);
    NoteMachineTesting::inMemory(p.note).update({.tags = tags});
  }
  p.open();
  paintPage(p);
  for (auto _ : state) {
    p.em->refresh({.what = EditorChange::requests});
    QCoreApplication::processEvents();
  }
  state.counters["overlays"] = double(p.window->page()->shownOverlays().size());
}
BENCHMARK(BM_QuietNotificationRefresh)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A key sent to the text layer of the open page, from the event to the page
// brought up to date and painted (command, change handling, layout of the
// node). Before each run the second paragraph is replaced by one holding
// `text`, the caret is put at `caretAt`, and the page is painted.
struct Key {
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
};

void keyToPaint(benchmark::State &state, const Key &key, const std::function<QString(int run)> &text,
                const std::function<int(const QString &)> &caretAt) {
  Page p;
  p.open();
  RichEditor *editor = p.window->page()->textEditor();
  QWidget *vp = p.window->page()->view()->viewport();
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MutableDocument &doc = p.em->note().documentEditor->document();
    const QString content = text(run++);
    const auto node = ParagraphNode::create(DocumentEditor::createNodeId(), AttributedText::create(content));
    doc.replaceNode(*doc.getNodeAt(1), node);
    p.em->note().composer->setSelection(DocumentSelection::collapsed({node->id(), TextNodePosition(caretAt(content))}));
    QCoreApplication::processEvents();
    vp->repaint();
    state.ResumeTiming();
    QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers, key.text);
    QApplication::sendEvent(editor, &event);
    QCoreApplication::processEvents();
    vp->repaint();
  }
}

// A space at the end of a 10,000-character paragraph of marker characters.
void BM_SpaceAfterMarkersToPaint(benchmark::State &state) {
  const QString markers = QStringLiteral("*_~`");
  auto text = [&](int run) {
    QString t;
    t.reserve(10000);
    for (int i = 0; i < 9997; ++i) t += markers[(i * 7 + i / 3 + run) % 4];
    return t + QStringLiteral("x**");
  };
  keyToPaint(state, {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")}, text,
             [](const QString &t) { return int(t.size()); });
}
BENCHMARK(BM_SpaceAfterMarkersToPaint)->Unit(benchmark::kMillisecond)->Iterations(30);

// Ctrl+2 in a paragraph of the note: it becomes a heading.
void BM_HeadingKeyToPaint(benchmark::State &state) {
  keyToPaint(
      state, {Qt::Key_2, Qt::ControlModifier, QString()},
      [](int run) { return QStringLiteral("第 %1 段：some words of a paragraph with text and more words.").arg(run); },
      [](const QString &) { return 3; });
}
BENCHMARK(BM_HeadingKeyToPaint)->Unit(benchmark::kMillisecond)->Iterations(30);

// The generated note with its flowchart, opened once for the export steps.
Page &exportPage() {
  static Page p(false, true);
  if (!p.window->page()) p.open();
  return p;
}

void BM_TrueSquare(benchmark::State &state) {
  Page &p = exportPage();
  if (!p.window->page()) return state.SkipWithError("the note did not open");
  for (auto _ : state) benchmark::DoNotOptimize(p.em->exports().getTrueSquare());
}
BENCHMARK(BM_TrueSquare)->Unit(benchmark::kMillisecond);

// From the capture to the PNG bytes; "uiMs" is the part on the UI thread.
void BM_TextPictureCaptureAndEncode(benchmark::State &state) {
  Page &p = exportPage();
  if (!p.window->page()) return state.SkipWithError("the note did not open");
  p.em->exports().beginPictureExport(true);
  p.em->exports().beginPictureCapture(QColor(Qt::white));
  QCoreApplication::processEvents();
  double uiMs = 0, bytes = 0, peakMb = 0;
  for (auto _ : state) {
    QElapsedTimer ui;
    ui.start();
    QImage image = page_capture::captureWidget(p.window->page()->board(), QColor(Qt::white), 1.0);
    uiMs = double(ui.nsecsElapsed()) / 1e6;
    state.counters["pixels"] = double(image.width()) * image.height();
    bool done = false;
    page_capture::encodePng(std::move(image), p.window->page(), [&](QByteArray b) {
      bytes = double(b.size());
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    peakMb = std::max(peakMb, large_note::statusKb("VmHWM:") / 1024.0);
  }
  state.counters["uiMs"] = uiMs;
  state.counters["pngBytes"] = bytes;
  state.counters["peakRssMb"] = peakMb;
  state.counters["boardHeight"] = p.window->page()->board()->height();
  p.em->exports().endPictureExport();
}
BENCHMARK(BM_TextPictureCaptureAndEncode)->Unit(benchmark::kMillisecond)->Iterations(3);

// The text board's picture drawn in bands as the export does: the whole
// drawing, and the longest stretch the window's thread spent without coming
// back to its event loop.
void BM_PictureDrawnInSlices(benchmark::State &state) {
  Page &p = exportPage();
  if (!p.window->page()) return state.SkipWithError("the note did not open");
  p.em->exports().beginPictureExport(true);
  p.em->exports().beginPictureCapture(QColor(Qt::white));
  QCoreApplication::processEvents();
  double longestMs = 0, pixels = 0;
  for (auto _ : state) {
    std::optional<QImage> image;
    QObject asker;
    page_capture::captureWidgetInSlices(p.window->page()->board(), QColor(Qt::white), 1.0, &asker,
                                        [&](QImage i) { image = std::move(i); });
    QElapsedTimer gap;
    gap.start();
    while (!image) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      longestMs = std::max(longestMs, double(gap.nsecsElapsed()) / 1e6);
      gap.restart();
    }
    pixels = double(image->width()) * image->height();
  }
  state.counters["longestSliceMs"] = longestMs;
  state.counters["pixels"] = pixels;
  p.em->exports().endPictureExport();
}
BENCHMARK(BM_PictureDrawnInSlices)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrintPagination(benchmark::State &state) {
  Page &p = exportPage();
  if (!p.window->page()) return state.SkipWithError("the note did not open");
  for (auto _ : state) {
    p.window->page()->exporter()->showPrintDialog();
  }
  state.counters["pages"] = double(p.em->exported().pdfExport.size());
}
BENCHMARK(BM_PrintPagination)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WordCount(benchmark::State &state) {
  Page &p = exportPage();
  if (!p.window->page()) return state.SkipWithError("the note did not open");
  qint64 words = 0;
  for (auto _ : state) words = page_export::documentWordCount(p.em->note().documentEditor->document());
  state.counters["words"] = double(words);
}
BENCHMARK(BM_WordCount)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }

// ---- insert commands and paste ----------------------------------------------
// 1 MB of markdown (20,000 lines) pasted with Ctrl+V at the end of the first
// paragraph of the large note, to the painted page; the paste's follow-up
// (the pasted lines read again as blocks) to the painted page;
// an empty image block (Ctrl+M) and a 3 x 3 table (Ctrl+Shift+T) through
// their keys: the key alone, and to the painted page.

namespace {
// 20,000 lines of headings, list items, quotes and prose, each a block of
// its own (an empty line between them), 1 MB of UTF-8.
QString megabyteOfMarkdown() {
  QString out;
  constexpr int kLines = 20000, kLineBytes = 1024 * 1024 / kLines - 1;
  for (int i = 0; i < kLines; ++i) {
    static const char *const kStarts[] = {"# 标题 ", "- 列表项 **粗** ", "> 引用 ", "正文 "};
    QString line = QString::fromUtf8(kStarts[i % 4]) + QString::number(i) + u' ';
    line += QString(std::max(1, kLineBytes - 1 - int(line.toUtf8().size())), u'w');
    out += line + QStringLiteral("\n\n");
  }
  return out;
}

void caretAtEndOfFirst(EditorMachine &em) {
  const DocumentNodePtr first = em.note().documentEditor->document().getNodeAt(0);
  em.note().composer->setSelection(DocumentSelection::collapsed({first->id(), first->endPosition()}));
}

// The posted work of the change (layout, updates), then the paint; the
// autosave's timer that may have come due meanwhile is not part of it.
void paintPage(NoteArea &window) {
  QCoreApplication::sendPostedEvents();
  window.page()->view()->viewport()->repaint();
}
}  // namespace

void BM_PasteMarkdownToPaint(benchmark::State &state) {
  Page p;
  TextAutosave autosave(p.machine.get(), p.em.get());
  const QString text = megabyteOfMarkdown();
  QApplication::clipboard()->setText(text);
  for (auto _ : state) {
    state.PauseTiming();
    autosave.flush();
    p.restore();
    p.open();
    caretAtEndOfFirst(*p.em);
    state.ResumeTiming();
    QTest::keyClick(p.window->page()->textEditor(), Qt::Key_V, Qt::ControlModifier);
    paintPage(*p.window);
  }
  state.counters["lines"] = double(text.count(u'\n'));
  state.counters["bytes"] = double(text.toUtf8().size());
}
BENCHMARK(BM_PasteMarkdownToPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PasteFollowUpToPaint(benchmark::State &state) {
  Page p;
  TextAutosave autosave(p.machine.get(), p.em.get());
  QApplication::clipboard()->setText(megabyteOfMarkdown());
  for (auto _ : state) {
    state.PauseTiming();
    p.restore();
    p.open();
    caretAtEndOfFirst(*p.em);
    const auto begin = p.em->note().composer->selection();
    QTest::keyClick(p.window->page()->textEditor(), Qt::Key_V, Qt::ControlModifier);
    const auto end = p.em->note().composer->selection();
    paintPage(*p.window);
    autosave.flush();
    state.ResumeTiming();
    p.window->page()->inserts()->pasteFollowUp(begin, end);
    paintPage(*p.window);
    state.PauseTiming();
    autosave.flush();  // the save of the follow-up, outside the figure
    state.ResumeTiming();
  }
  state.counters["nodes"] = double(p.em->note().documentEditor->document().nodeCount());
}
BENCHMARK(BM_PasteFollowUpToPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

// The key alone (the command and its change handling), or to the painted page.
void insertBlockKey(benchmark::State &state, bool toPaint) {
  Page p;
  p.open();
  const bool table = state.range(0) == 1;
  RichEditor *text = p.window->page()->textEditor();
  for (auto _ : state) {
    state.PauseTiming();
    caretAtEndOfFirst(*p.em);
    paintPage(*p.window);
    state.ResumeTiming();
    if (table) QTest::keyClick(text, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    else QTest::keyClick(text, Qt::Key_M, Qt::ControlModifier);
    if (!toPaint) state.PauseTiming();
    paintPage(*p.window);
    if (!toPaint) state.ResumeTiming();
  }
  state.SetLabel(table ? "table (Ctrl+Shift+T)" : "image (Ctrl+M)");
}
void BM_InsertBlockKey(benchmark::State &state) { insertBlockKey(state, false); }
void BM_InsertBlockKeyToPaint(benchmark::State &state) { insertBlockKey(state, true); }
BENCHMARK(BM_InsertBlockKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_InsertBlockKeyToPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
