// The flowchart canvas view at 1920 x 1080 over 500 shapes cycling through
// every shape type, with texts (vertical lane titles, fragment tab titles),
// and 600 elbow-routed links: the first frame (display list built, then
// painted into an image), one drag step of a shape with 4 links (move,
// re-route, the coalesced rebuild, the repaint of what changed), what the
// view holds in memory beyond an empty layer's, and the first frame of a
// lifeline 1e9 long beside a shape holding a 100,000-character text.
// The mind map at the same size over 1,011 nodes (the root laid out both ways,
// 10 branches, 100 sub-topics, 900 leaves, one leaf holding a 100,000-
// character text): the layout from the root with its links; a node's width
// changing as when typing (layout, the coalesced rebuild and the repaint of
// what changed); the first frame of the laid-out map; a keystroke that
// widens a node, one drag step of a node and Tab adding a child with its
// text field; a theme switch (every record and link restyled, the one
// coalesced rebuild, the repaint), a layout-mode switch, and a style change
// with the same-level switch on over the 100 sub-topics.
// The flowchart's editing: one drag step of a single shape through its
// policy set, and of a 100-member multiple selection through the canvas's
// pointer (with the pixels the view keeps of shapes and links as a counter),
// one rubber-band update, and Ctrl+A then Ctrl+D over the whole chart.
// The shape palettes: both made with their 30 entries and bodies (and
// painted once); a shape or a lane dropped onto the chart above.
// The style bars: a click on a shape of the chart until its bar is painted;
// one control of the bar (write, notify, the shape repainted).
#include "flow_chart_fixture.h"

#include "diagram_editor/utils/operation_pixels.h"
#include "diagram_editor/widget/diagram_editor.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/policy/palette_drop.h"
#include "flow_editor/widget/draggable_menu.h"
#include "flow_editor/widget/component_menu.h"
#include "flow_editor/widget/draggable_menu_other.h"
#include "flow_editor/widget/flow_component_tool.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_node_style.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/policy/mind_theme.h"
#include "mind_editor/widget/mind_overlay_widgets.h"
#include "../widgets_bench_main.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <functional>
#include <malloc.h>
#include <random>

namespace {

using namespace bench_flow;

void firstFrame(benchmark::State &state, DiagramEditorContext &context) {
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    DiagramEditor editor(context);
    editor.resize(kCanvas);
    editor.canvas()->resize(kCanvas);
    editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_FirstFrame(benchmark::State &state) {
  Flowchart f;
  firstFrame(state, f.context);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// A painted view of the layer; each step changes it, then the queued rebuild
// runs and what changed is repainted.
void editSteps(benchmark::State &state, DiagramEditorContext &context, const std::function<void()> &change) {
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  DiagramEditor editor(context);
  editor.resize(kCanvas);
  DiagramEditorCanvas &canvas = *editor.canvas();
  canvas.resize(kCanvas);
  editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  canvas.takeRepaintRegion();
  qint64 area = 0;
  for (auto _ : state) {
    change();
    const QRegion region = canvas.takeRepaintRegion();  // runs the queued rebuild
    canvas.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    area = 0;
    for (const QRect &r : region) area += qint64(r.width()) * r.height();
  }
  state.counters["repainted_px"] = double(area);
}

void BM_DragStep(benchmark::State &state) {
  Flowchart f;
  CanvasModelWriter &writer = *f.policy.canvasWriter().model;
  double dx = 1;
  editSteps(state, f.context, [&] {
    writer.moveComponent(f.dragged, QPointF(dx, 0.5 * dx));
    dx = -dx;
  });
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

// A painted view of the chart whose repaints the steps below take and paint.
struct PaintedView {
  QImage image{kCanvas, QImage::Format_ARGB32_Premultiplied};
  DiagramEditor editor;
  explicit PaintedView(Flowchart &f) : editor(f.context) {
    image.fill(Qt::white);
    editor.resize(kCanvas);
    editor.canvas()->resize(kCanvas);
    editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    editor.canvas()->takeRepaintRegion();
  }
  // Runs the queued rebuild and paints what it asked; the painted area.
  qint64 paint() {
    DiagramEditorCanvas &canvas = *editor.canvas();
    const QRegion region = canvas.takeRepaintRegion();
    canvas.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    qint64 area = 0;
    for (const QRect &r : region) area += qint64(r.width()) * r.height();
    return area;
  }
};

// A drag step as the canvas hands it to the policy set: the pointer moves by
// one unit to the right and back.
void policyDrag(benchmark::State &state, Flowchart &f, const QString &grabbed) {
  PaintedView view(f);
  ScaleStartDetails start;
  f.policy.onComponentScaleStart(grabbed, start);
  ScaleUpdateDetails update;
  qint64 area = 0;
  for (auto _ : state) {
    update.localFocalPoint.rx() = update.localFocalPoint.x() == 0 ? 1 : 0;
    f.policy.onComponentScaleUpdate(grabbed, update);
    area = view.paint();
  }
  state.counters["repainted_px"] = double(area);
  state.counters["kept_mb"] = double(OperationPixels::keptBytes()) / (1 << 20);
}

void BM_PolicyDragStep(benchmark::State &state) {
  Flowchart f;
  policyDrag(state, f, f.dragged);
}
BENCHMARK(BM_PolicyDragStep)->Unit(benchmark::kMicrosecond);

// One step: the move, then its repaint. Not inlined, so that a profiler can
// take the steps apart from the set-up (--toggle-collect='*dragStep*'); the
// rubber band's steps and the style bar's taps over the chart too.
[[gnu::noinline]] qint64 dragStep(const std::function<void()> &move, PaintedView &view) {
  move();
  return view.paint();
}

// A drag step as the pointer gives it to the canvas: pressed on `grabbed`,
// moved past the slop (the drag starts and is painted once), then one unit
// to the right and back per step; released after the last.
void pointerDrag(benchmark::State &state, Flowchart &f, const QString &grabbed) {
  PaintedView view(f);
  DiagramEditorCanvas &canvas = *view.editor.canvas();
  // A point of the shape that no link over it takes.
  const ComponentData &c = f.context.canvasModel().getComponent(grabbed);
  QPointF at = c.position + QPointF(c.size.width(), c.size.height()) / 2;
  for (double x = 0.1; x < 1 && canvas.hitTest(at).kind != DiagramEditorCanvas::Hit::Kind::component; x += 0.1)
    at = c.position + QPointF(c.size.width() * x, c.size.height() * 0.3);
  auto send = [&](QEvent::Type type, double dx) {
    const QPointF pos = at + QPointF(dx, 0);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, canvas.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
  };
  send(QEvent::MouseButtonPress, 0);
  send(QEvent::MouseMove, 8);
  view.paint();
  double dx = 8;
  qint64 area = 0;
  for (auto _ : state) {
    dx = dx == 8 ? 9 : 8;
    area = dragStep([&] { send(QEvent::MouseMove, dx); }, view);
  }
  send(QEvent::MouseButtonRelease, dx);
  state.counters["repainted_px"] = double(area);
  state.counters["kept_mb"] = double(OperationPixels::keptBytes()) / (1 << 20);
}

void BM_SelectionDragStep(benchmark::State &state) {
  Flowchart f;
  // A 10 x 10 block of shapes around the middle.
  QStringList block;
  for (const auto &c : f.context.canvasModel().components()) {
    const int col = int(c->position.x() / 76.8), row = int(c->position.y() / 54.0);
    if (col >= 7 && col < 17 && row >= 5 && row < 15) block << c->id;
  }
  f.policy.isMultipleSelectionOn = true;
  for (const QString &id : block) {
    f.policy.addComponentToMultipleSelection(id);
    f.policy.highlightComponent(id);
  }
  state.counters["members"] = double(block.size());
  pointerDrag(state, f, f.dragged);
}
BENCHMARK(BM_SelectionDragStep)->Unit(benchmark::kMicrosecond);

void BM_RubberBandUpdate(benchmark::State &state) {
  Flowchart f;
  PaintedView view(f);
  ScaleStartDetails start;
  start.localFocalPoint = QPointF(300, 200);
  f.policy.onCanvasScaleStart(start);
  ScaleUpdateDetails update;
  double x = 700;
  qint64 area = 0;
  for (auto _ : state) {
    x = x == 700 ? 701 : 700;
    update.localFocalPoint = QPointF(x, 500);
    area = dragStep([&] { f.policy.onCanvasScaleUpdate(update); }, view);
  }
  state.counters["repainted_px"] = double(area);
}
BENCHMARK(BM_RubberBandUpdate)->Unit(benchmark::kMicrosecond);

void BM_SelectAllThenDuplicate(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto f = std::make_unique<Flowchart>();
    auto view = std::make_unique<PaintedView>(*f);
    state.ResumeTiming();
    f->policy.handleKeyDown(QStringLiteral("A"), true);
    f->policy.handleKeyDown(QStringLiteral("D"), true);
    view->paint();
    state.PauseTiming();
    state.counters["components"] = double(f->context.canvasModel().components().size());
    state.counters["links"] = double(f->context.canvasModel().links().size());
    view.reset();
    f.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SelectAllThenDuplicate)->Unit(benchmark::kMillisecond);

// Heap in use after a painted view of the layer, less before the view.
double viewHeapMb(Flowchart &f, std::unique_ptr<DiagramEditor> &keep) {
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  malloc_trim(0);
  const size_t before = mallinfo2().uordblks;
  keep = std::make_unique<DiagramEditor>(f.context);
  keep->resize(kCanvas);
  keep->canvas()->resize(kCanvas);
  keep->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return double(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
}

void BM_ViewMemory(benchmark::State &state) {
  double chart = 0, empty = 0;
  for (auto _ : state) {
    Flowchart none(false), full;
    std::unique_ptr<DiagramEditor> a, b;
    empty = viewHeapMb(none, a);
    chart = viewHeapMb(full, b);
  }
  state.counters["empty_view_mb"] = empty;
  state.counters["chart_view_mb"] = chart;
  state.counters["more_mb"] = chart - empty;
}
BENCHMARK(BM_ViewMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HugeShapesFirstFrame(benchmark::State &state) {
  Flowchart f(false);
  CanvasModel &model = f.context.canvasModel();
  auto life = shape(QStringLiteral("lane_life"), QSizeF(160, 1e9), QStringLiteral("对象"));
  life->position = QPointF(100, 10);
  model.addComponent(life);
  auto text = shape(QStringLiteral("rect"), QSizeF(300, 200), QString(100000, u'长'));
  text->position = QPointF(400, 10);
  model.addComponent(text);
  auto title = shape(QStringLiteral("lane_block"), QSizeF(600, 300), QString(100000, u'片'));
  title->position = QPointF(800, 10);
  model.addComponent(title);
  firstFrame(state, f.context);
}
BENCHMARK(BM_HugeShapesFirstFrame)->Unit(benchmark::kMillisecond);

// Both shape palettes made with their 30 entries and bodies, laid out in the
// shape menu's width; and painted once.
void BM_BuildPalettes(benchmark::State &state) {
  FlowPolicySet policy;
  DiagramEditorContext context(policy);
  const bool paint = state.range(0) != 0;
  QImage image(QSize(140, 1000), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QWidget host;
    auto *basic = new DraggableMenu(policy, &host);
    auto *other = new DraggableMenuOther(policy, &host);
    basic->setGeometry(0, 0, 140, 340);
    other->setGeometry(0, 340, 140, 650);
    if (paint) {
      image.fill(Qt::white);
      host.resize(140, 1000);
      host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    benchmark::DoNotOptimize(basic->components().size() + other->components().size());
  }
}
BENCHMARK(BM_BuildPalettes)->Arg(0)->Arg(1)->ArgName("painted")->Unit(benchmark::kMillisecond);

// A shape dropped from the palette onto the painted chart: the drop, the
// coalesced rebuild and the repaint of what changed. The shape goes again
// outside the measured time.
void BM_DropOnChart(benchmark::State &state) {
  Flowchart f;
  PaintedView view(f);
  const auto entry = menu::getComponentData(state.range(0) ? QStringLiteral("lane") : QStringLiteral("rect"),
                                            menu::Theme::light());
  CanvasModelWriter &writer = *f.policy.canvasWriter().model;
  qint64 area = 0;
  for (auto _ : state) {
    const QString id = palette_drop::onAcceptWithDetails(f.policy, *entry, QPointF(900, 500), 0xFF000000);
    area = view.paint();
    state.PauseTiming();
    writer.removeComponent(id);
    view.paint();
    state.ResumeTiming();
  }
  state.counters["repainted_px"] = double(area);
}
BENCHMARK(BM_DropOnChart)->Arg(0)->Arg(1)->ArgName("lane")->Unit(benchmark::kMicrosecond);

// The chart's painted view with the component style bar over a window
// 1600 wide; the selection refreshes the bar at once, as the page does.
struct ChartWithBar {
  Flowchart f;
  PaintedView view{f};
  QWidget window;
  FlowComponentTool *tool = new FlowComponentTool(f.policy, &window);
  QImage barImage{QSize(1600, StyleBar::kBoxHeight), QImage::Format_ARGB32_Premultiplied};
  ChartWithBar() {
    window.resize(1600, 900);
    f.policy.setRefreshCallback([this] { tool->refresh(true, {}, 1600, true); });
  }
  void paintBar() {
    barImage.fill(Qt::white);
    tool->render(&barImage, QPoint(), QRegion(), QWidget::DrawChildren);
  }
};

// A tap on a shape as the canvas hands it over: the selection and highlight,
// the bar made and painted, and (chart:1) the chart's repaint, which the
// selection's notifying of every link makes a repaint of the whole view. The
// selection is cleared outside the measured time.
void BM_ClickShowsStyleBar(benchmark::State &state) {
  ChartWithBar c;
  TapUpDetails tap;
  auto show = [&] {
    c.f.policy.onComponentTapUp(c.f.dragged, tap, 0xFF000000);
    c.paintBar();
  };
  for (auto _ : state) {
    if (state.range(0)) state.counters["repainted_px"] = double(dragStep(show, c.view));
    else show();
    benchmark::DoNotOptimize(c.tool->menu());
    state.PauseTiming();
    c.f.policy.onCanvasTap();
    c.view.paint();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ClickShowsStyleBar)->Arg(0)->Arg(1)->ArgName("chart")->Unit(benchmark::kMillisecond);

// "加粗" on the bar of the shown shape: the write of every field, the
// notification, the rebuild and repaint of the shape (and the bar's button).
void BM_StyleBarControl(benchmark::State &state) {
  ChartWithBar c;
  TapUpDetails tap;
  c.f.policy.onComponentTapUp(c.f.dragged, tap, 0xFF000000);
  c.paintBar();
  c.view.paint();
  QToolButton *bold = c.tool->menu()->button(QStringLiteral("加粗"));
  qint64 area = 0;
  for (auto _ : state) {
    bold->click();
    area = c.view.paint();
    c.paintBar();
  }
  state.counters["repainted_px"] = double(area);
}
BENCHMARK(BM_StyleBarControl)->Unit(benchmark::kMicrosecond);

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
    auto add = [&](const QString &id, const QString &parent, qint64 level, QSizeF size, QString text) {
      auto record = std::make_unique<MindComponentData>(0xFFFC312A, 0xFFFC312A, 0xFFFFFFFF);
      record->setText(std::move(text));
      record->setTextSize(level == 1 ? 18 : 14);
      auto c = std::make_shared<ComponentData>(std::move(record), size, size, QStringLiteral("round_rect"), level);
      c->id = id;
      if (!parent.isEmpty()) c->parentId = parent;
      w.addComponent(c);
      if (parent.isEmpty()) return;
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
          const bool huge = b == 0 && s == 0 && l == 0;
          add(QStringLiteral("%1l%2").arg(sub).arg(l), sub, 4, {80, 26},
              huge ? QString(100000, u'长') : QStringLiteral("要点 %1").arg(l));
        }
      }
    }
    typed = QStringLiteral("b5s0");  // top left: its column and, moved back, the whole map shift
    w.layOutMindMap();
  }
  CanvasModelWriter &writer() { return *policy.canvasWriter().model; }
};

void BM_MindLayoutFromRoot(benchmark::State &state) {
  MindMapFixture f;
  ComponentData &node = f.context.canvasModel().getComponent(f.typed);
  double dw = 8;
  for (auto _ : state) {
    node.size.rwidth() += dw;
    dw = -dw;
    f.writer().layOutMindMap();
  }
  state.counters["nodes"] = double(f.context.canvasModel().components().size());
}
BENCHMARK(BM_MindLayoutFromRoot)->Unit(benchmark::kMillisecond);

void BM_MindWidthChangeFrame(benchmark::State &state) {
  MindMapFixture f;
  ComponentData &node = f.context.canvasModel().getComponent(f.typed);
  double dw = 8;
  editSteps(state, f.context, [&] {
    node.size.rwidth() += dw;
    dw = -dw;
    node.notifyListeners();
    f.writer().layOutMindMap();
  });
}
BENCHMARK(BM_MindWidthChangeFrame)->Unit(benchmark::kMillisecond);

void BM_MindFirstFrame(benchmark::State &state) {
  MindMapFixture f;
  firstFrame(state, f.context);
}
BENCHMARK(BM_MindFirstFrame)->Unit(benchmark::kMillisecond);

// A keystroke in a node's field that widens the node: the record takes the
// text, the node is resized and the map laid out from the root, then the
// coalesced rebuild and the repaint of what changed.
void BM_MindKeystrokeWidens(benchmark::State &state) {
  MindMapFixture f;
  const QString base = QStringLiteral("子主题 0");
  bool longer = false;
  editSteps(state, f.context, [&] {
    longer = !longer;
    f.policy.setNodeText(f.typed, longer ? base + QStringLiteral("和") : base);
  });
}
BENCHMARK(BM_MindKeystrokeWidens)->Unit(benchmark::kMillisecond);

// One drag step of a sub-topic: the nearest node over all 1,011, the move and
// the repaint.
void BM_MindDragStep(benchmark::State &state) {
  MindMapFixture f;
  // A sub-topic in view, so that the step repaints.
  QString id;
  for (const auto &c : f.context.canvasModel().components())
    if (c->leve == 3 && QRectF(0, 0, 1800, 1000).contains(c->position) && (id.isEmpty() || c->id < id)) id = c->id;
  const ComponentData &dragged = f.context.canvasModel().getComponent(id);
  QPointF at(10, 10);
  f.policy.onComponentScaleStart(id, {at, at, 1});
  double dx = 3;
  editSteps(state, f.context, [&] {
    at += QPointF(dx, dx / 3);  // back and forth: the node stays in view
    dx = -dx;
    ScaleUpdateDetails d;
    d.localFocalPoint = at;
    d.focalPoint = at;
    f.policy.onComponentScaleUpdate(id, d);
  });
  benchmark::DoNotOptimize(dragged.position);
}
BENCHMARK(BM_MindDragStep)->Unit(benchmark::kMillisecond);

// Tab in a node's field, the deferred step run at once: the new child added,
// selected and highlighted, the map laid out, the rebuild that makes the new
// child's text field, and the repaint. The child is removed again outside
// the timing.
void BM_MindTabAddsChild(benchmark::State &state) {
  MindMapFixture f;
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  DiagramEditor editor(f.context);
  editor.resize(kCanvas);
  DiagramEditorCanvas &canvas = *editor.canvas();
  canvas.resize(kCanvas);
  canvas.setWidgetFactory(mind_overlays::widgetFactory(f.policy));
  f.policy.setRefreshCallback([] {});
  f.policy.highlightComponent(f.typed);
  editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  canvas.takeRepaintRegion();
  for (auto _ : state) {
    f.policy.modifyNow(f.typed, QStringLiteral("Add"));
    const QRegion region = canvas.takeRepaintRegion();
    canvas.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    state.PauseTiming();
    const QString child = f.context.canvasModel().getComponent(f.typed).childrenIds.last();
    f.policy.modifyNow(child, QStringLiteral("Delete"));
    f.policy.highlightComponent(f.typed);
    canvas.takeRepaintRegion();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MindTabAddsChild)->Unit(benchmark::kMillisecond);

// A theme switch between blue and the rainbow: the root's and every other
// record rebuilt, every link restyled, the rebuild and the repaint.
void BM_MindThemeSwitch(benchmark::State &state) {
  MindMapFixture f;
  bool blue = false;
  editSteps(state, f.context, [&] {
    blue = !blue;
    mind_theme::updateTheme(f.policy, blue ? QStringLiteral("blue") : QStringLiteral("color"));
  });
}
BENCHMARK(BM_MindThemeSwitch)->Unit(benchmark::kMillisecond);

// A layout-mode switch between all-right and left-and-right: the layout
// from the root moved back into view, the rebuild and the repaint. (The map
// is only ever moved down and right into view, never back: after an all-down
// layout of this map nothing would be left in the 1920 x 1080 view to repaint.)
void BM_MindLayoutModeSwitch(benchmark::State &state) {
  MindMapFixture f;
  bool right = false;
  editSteps(state, f.context, [&] {
    right = !right;
    mind_theme::updateModel(f.policy, right ? QStringLiteral("right") : QStringLiteral("leftRight"));
  });
}
BENCHMARK(BM_MindLayoutModeSwitch)->Unit(benchmark::kMillisecond);

// Bold toggled on a sub-topic with "是": all 100 sub-topics' records
// written and notified, the rebuild and the repaint.
void BM_MindSameLevelChange(benchmark::State &state) {
  MindMapFixture f;
  const QString id = QStringLiteral("b0s0");
  MindNodeStyle style = MindNodeStyle::of(*f.policy.record(id), f.context.canvasModel().getComponent(id).leve);
  editSteps(state, f.context, [&] {
    style.textBold = !style.textBold;
    mind_node_style::apply(f.policy, id, style, false, true);
  });
  state.counters["nodes"] = double(mind_node_style::targets(f.policy, id, true).size());
}
BENCHMARK(BM_MindSameLevelChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
