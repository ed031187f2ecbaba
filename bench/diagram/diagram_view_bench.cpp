// The flowchart canvas view at 1920 x 1080 over 500 shapes with text and 600
// elbow-routed links: the first frame (display list built, then painted into
// an image) and one drag step of a shape with 4 links (move, re-route, the
// coalesced rebuild, the repaint of what changed).
#include "diagram_editor/widget/diagram_editor.h"
#include "flow_editor/data/custom_component_data.h"
#include "flow_editor/policy/my_policy_set.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kColumns = 25;
const QSize kCanvas(1920, 1080);

struct Flowchart {
  MyPolicySet policy;
  DiagramEditorContext context{policy};
  QString dragged;

  Flowchart() {
    policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChat"));
    CanvasModel &model = context.canvasModel();
    std::vector<QString> ids;
    for (int i = 0; i < 500; ++i) {
      auto style = std::make_unique<MyComponentData>(0xFFFFFFFF, 0xFF212121, 0xFF212121,
                                                     QStringLiteral("步骤 %1 检查").arg(i), Alignment::center);
      style->setTextSize(11);
      auto c = std::make_shared<ComponentData>(std::move(style), QSizeF(20, 20), QSizeF(64, 34),
                                               i % 3 == 0 ? QStringLiteral("round_rect") : QStringLiteral("rect"));
      c->position = QPointF((i % kColumns) * 76.8 + 6, (i / kColumns) * 54.0 + 10);
      c->zOrder = i;
      ids.push_back(model.addComponent(c));
    }
    LinkStyle style;
    style.arrowType = ArrowType::arrow;
    style.arrowSize = 5.0;
    style.backArrowSize = 5.0;
    style.lineWidth = 1.5;
    style.color = 0xFF000000;
    // The dragged shape in the middle has exactly 4 links; the other 596 join random pairs.
    dragged = ids[10 * kColumns + 12];
    for (int k : {-1, 1, -kColumns, kColumns})
      model.connectTwoComponents(dragged, ids[size_t(10 * kColumns + 12 + k)], style, std::nullopt, std::nullopt);
    std::mt19937 rng(11);
    for (int n = 0; n < 596;) {
      const QString &s = ids[rng() % ids.size()], &t = ids[rng() % ids.size()];
      if (s == t || s == dragged || t == dragged) continue;
      model.connectTwoComponents(s, t, style, std::nullopt, std::nullopt);
      ++n;
    }
  }
};

void BM_FirstFrame(benchmark::State &state) {
  Flowchart f;
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    DiagramEditor editor(f.context);
    editor.resize(kCanvas);
    editor.canvas()->resize(kCanvas);
    editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

void BM_DragStep(benchmark::State &state) {
  Flowchart f;
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  DiagramEditor editor(f.context);
  editor.resize(kCanvas);
  DiagramEditorCanvas &canvas = *editor.canvas();
  canvas.resize(kCanvas);
  editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  canvas.takeRepaintRegion();
  CanvasModelWriter &writer = *f.policy.canvasWriter().model;
  double dx = 1;
  qint64 area = 0;
  for (auto _ : state) {
    writer.moveComponent(f.dragged, QPointF(dx, 0.5 * dx));
    dx = -dx;
    const QRegion region = canvas.takeRepaintRegion();  // runs the queued rebuild
    canvas.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    area = 0;
    for (const QRect &r : region) area += qint64(r.width()) * r.height();
  }
  state.counters["repainted_px"] = double(area);
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
