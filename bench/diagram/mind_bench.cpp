// The mind map at 1920 x 1080 over 1,011 nodes (the root laid out both ways,
// 10 branches, 100 sub-topics, 900 leaves, one leaf holding a 100,000-
// character text): the layout from the root with its links; a node's width
// changing as when typing (layout, the coalesced rebuild and the repaint of
// what changed); and the first frame of the laid-out map.
#include "diagram_editor/widget/diagram_editor.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

const QSize kCanvas(1920, 1080);

// Builds the map depth first, each parent before its children: 1 root + 10 branches + 10 × 10
// sub-topics + 100 × 9 leaves = 1,011 nodes. `policy` is declared before `context` because the
// context is constructed from it.
struct MindMapFixture {
  MindPolicySet policy;
  DiagramEditorContext context{policy};
  QString typed;  // a sub-topic whose width changes

  MindMapFixture() {
    policy.canvasWriter().state->setEditorType(QStringLiteral("MindMap"));
    CanvasModelWriter &w = *policy.canvasWriter().model;
    LinkStyle style;
    style.lineWidth = 2;
    style.arrowSize = 5;
    style.backArrowSize = 5;
    style.color = 0xFFFC312A;
    // Adds one node and hangs it under `parent`, which must already be in the model. An empty
    // `parent` marks the root, which gets no parentId and no link.
    auto add = [&](const QString &id, const QString &parent, qint64 level, QSizeF size, QString text) {
      auto record = std::make_unique<MindComponentData>(0xFFFC312A, 0xFFFC312A, 0xFFFFFFFF);
      record->setText(std::move(text));
      record->setTextSize(level == 1 ? 18 : 14);
      auto c = std::make_shared<ComponentData>(std::move(record), size, size, QStringLiteral("round_rect"), level);
      c->id = id;
      if (!parent.isEmpty()) c->parentId = parent;
      w.addComponent(c);
      if (parent.isEmpty()) return;
      // Runs after addComponent, so both ends are in the model when the link is made.
      w.connectMindComponents(style, parent, id);
      context.canvasModel().getComponent(parent).childrenIds << id;
    };
    add(QStringLiteral("111111"), {}, 1, {165, 70}, QStringLiteral("中心主题"));
    auto &root = context.canvasModel().getComponent(QStringLiteral("111111"));
    root.direction = QStringLiteral("leftRight");
    root.position = QPointF(521.5, 363);
    for (int b = 0; b < 10; ++b) {
      const QString branch = QStringLiteral("b%1").arg(b);
      add(branch, QStringLiteral("111111"), 2, {110, 45}, QStringLiteral("分支主题 %1").arg(b));
      for (int s = 0; s < 10; ++s) {
        const QString sub = QStringLiteral("%1s%2").arg(branch).arg(s);
        add(sub, branch, 3, {96, 30}, QStringLiteral("子主题 %1").arg(s));
        for (int l = 0; l < 9; ++l) {
          // True for one leaf of the 900, `b0s0l0`.
          const bool huge = b == 0 && s == 0 && l == 0;
          add(QStringLiteral("%1l%2").arg(sub).arg(l), sub, 4, {80, 26},
              huge ? QString(100000, u'长') : QStringLiteral("要点 %1").arg(l));
        }
      }
    }
    // The id follows the loops' pattern: branch 3, sub-topic 4, a level-3 node 96 wide with nine
    // leaves under it.
    typed = QStringLiteral("b3s4");
    // Laid out once the whole tree stands, so the benchmarks start from a finished layout.
    w.layOutMindMap();
  }
  CanvasModelWriter &writer() { return *policy.canvasWriter().model; }
};

// Times the layout alone: no editor exists here and nothing is painted.
void BM_MindLayoutFromRoot(benchmark::State &state) {
  MindMapFixture f;
  ComponentData &node = f.context.canvasModel().getComponent(f.typed);
  double dw = 8;
  for (auto _ : state) {
    node.size.rwidth() += dw;
    // Flipping the sign makes the width go 96, 104, 96 and so on: each pass has a real change to
    // lay out, and the node doesn't grow with the iteration count.
    dw = -dw;
    f.writer().layOutMindMap();
  }
  state.counters["nodes"] = double(f.context.canvasModel().components().size());
}
BENCHMARK(BM_MindLayoutFromRoot)->Unit(benchmark::kMillisecond);

void BM_MindWidthChangeFrame(benchmark::State &state) {
  MindMapFixture f;
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  // DrawChildren alone leaves out the window background, so the white comes from this fill.
  image.fill(Qt::white);
  DiagramEditor editor(f.context);
  editor.resize(kCanvas);
  DiagramEditorCanvas &canvas = *editor.canvas();
  canvas.resize(kCanvas);
  editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // Drops what the full first paint left pending, so the first timed pass repaints its own change.
  canvas.takeRepaintRegion();
  ComponentData &node = f.context.canvasModel().getComponent(f.typed);
  double dw = 8;
  for (auto _ : state) {
    node.size.rwidth() += dw;
    dw = -dw;
    // The width was written straight into the field, so the listeners are told by hand.
    node.notifyListeners();
    f.writer().layOutMindMap();
    const QRegion region = canvas.takeRepaintRegion();  // runs the queued rebuild
    // The region's top left is the target offset, which puts the repainted part at its own place
    // in the image.
    canvas.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
  }
}
BENCHMARK(BM_MindWidthChangeFrame)->Unit(benchmark::kMillisecond);

// The editor is made and destroyed inside the loop, so both are timed along with the paint; the
// map itself is laid out beforehand.
void BM_MindFirstFrame(benchmark::State &state) {
  MindMapFixture f;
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
BENCHMARK(BM_MindFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // Set before QApplication is constructed, which is when Qt picks its platform plugin; a value
  // already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
