// The flowchart's overlays on the 500-shape, 600-link chart at 1920 x 1080
// (part of diagram_view_bench):
// a click on a shape until its overlay and text field are painted (the
// deferred focus request aside); one keystroke in that field (the record,
// the notification, the body and overlay rebuilt with the field kept, the
// repaint); one resize-corner drag step of a shape with 4 links.
#include "flow_chart_fixture.h"

#include "diagram_editor/widget/diagram_editor.h"
#include "flow_editor/widget/overlay/component_text.h"
#include "flow_editor/widget/overlay/flow_editors.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

using namespace bench_flow;

// A painted canvas over the chart with the flowchart's editors.
struct View {
  Flowchart chart;
  QImage image{kCanvas, QImage::Format_ARGB32_Premultiplied};
  DiagramEditor editor{chart.context};

  View() {
    flow::installEditors(*editor.canvas(), chart.policy);
    editor.resize(kCanvas);
    editor.canvas()->resize(kCanvas);
    editor.show();
    image.fill(Qt::white);
    editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    canvas().takeRepaintRegion();
  }
  DiagramEditorCanvas &canvas() { return *editor.canvas(); }
  // Runs the queued rebuild and repaints what changed, field included.
  void repaint() {
    const QRegion region = canvas().takeRepaintRegion();
    canvas().render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
  }
  // A point of the shape that no link over it takes.
  QPoint pointOn(const QString &id) {
    const ComponentData &c = chart.context.canvasModel().getComponent(id);
    const QRect box = QRectF(c.position, c.size).toAlignedRect();
    for (int y = box.top() + 2; y < box.bottom(); y += 2)
      for (int x = box.left() + 2; x < box.right(); x += 2)
        if (canvas().hitTest(QPointF(x, y)).id == id) return QPoint(x, y);
    return box.center();
  }
};

void BM_ClickShapeUntilOverlayPainted(benchmark::State &state) {
  View v;
  const QPoint at = v.pointOn(v.chart.dragged);
  bool shown = true;
  for (auto _ : state) {
    QTest::mouseClick(&v.canvas(), Qt::LeftButton, {}, at);
    v.repaint();
    state.PauseTiming();
    shown = shown && v.canvas().findChild<flow::ComponentText *>();
    v.chart.policy.onCanvasTap();  // deselects
    v.repaint();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  if (!shown) state.SkipWithError("no text field");
}
BENCHMARK(BM_ClickShapeUntilOverlayPainted)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInShapeField(benchmark::State &state) {
  View v;
  QTest::mouseClick(&v.canvas(), Qt::LeftButton, {}, v.pointOn(v.chart.dragged));
  v.repaint();
  auto *text = v.canvas().findChild<flow::ComponentText *>();
  if (!text) {
    state.SkipWithError("no text field");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    // Type and erase in turn: the text stays short.
    if (++n % 2) QTest::keyClick(text->field(), Qt::Key_A);
    else QTest::keyClick(text->field(), Qt::Key_Backspace);
    v.repaint();
  }
  if (v.canvas().findChild<flow::ComponentText *>() != text) state.SkipWithError("the field was made again");
}
BENCHMARK(BM_KeystrokeInShapeField)->Unit(benchmark::kMicrosecond);

void BM_ResizeCornerDragStep(benchmark::State &state) {
  View v;
  FlowPolicySet &policy = v.chart.policy;
  const QString id = v.chart.dragged;
  policy.setSelectedComponentId(id);
  policy.highlightComponent(id);
  v.repaint();
  const DisplayItem corner = policy.componentWidgets().resizeCorner(v.chart.context.canvasModel().getComponent(id));
  ScaleStartDetails start;
  start.localFocalPoint = QPointF(12, 12);
  corner.onScaleStart(start);
  int n = 0;
  for (auto _ : state) {
    ScaleUpdateDetails update;
    update.localFocalPoint = QPointF(12, 12) + ((++n % 2) ? QPointF(1, 1) : QPointF());
    corner.onScaleUpdate(update);
    v.repaint();
  }
  corner.onScaleEnd({});
}
BENCHMARK(BM_ResizeCornerDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
