// The flowchart's gestures on a real canvas: a mouse drag over the empty
// canvas draws the rubber band, repaints only the band's area while it moves,
// and selects what it caught; a selection dragged and repainted step by step
// (kept pixels of the moved shapes, areas that changed) shows what a fresh
// view of the result shows, and while the pointer drags it, above the rest.
#include "diagram_editor/widget/diagram_editor.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "diagram_editor/canvas_context/diagram_data.h"
#include "diagram_editor/utils/operation_pixels.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QTest>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

// Twelve shapes of every kind of outline in a row of six, half of them
// selected, links between the rows and within them.
struct SmallChart {
  FlowPolicySet policy;
  DiagramEditorContext context{policy};
  QStringList ids;

  SmallChart() {
    policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
    const QStringList types{"rect", "oval", "crystal", "bean", "document", "hexagon_horizontal",
                            "round_rect", "rhomboid", "comment", "horizontal_arrow", "lane", "no_corner_rect"};
    for (int i = 0; i < types.size(); ++i) {
      auto record = std::make_unique<FlowComponentData>(i % 3 ? 0xFFFFFFFF : 0x80FFA000, 0xFF212121, 0xFF212121,
                                                        QStringLiteral("步骤 %1").arg(i));
      auto c = std::make_shared<ComponentData>(std::move(record), QSizeF(1, 1), QSizeF(64.5, 34.25), types[i]);
      c->id = QStringLiteral("c%1").arg(i);
      c->position = QPointF(20.3 + 90.7 * (i % 6), 30.6 + 140 * (i / 6));
      c->zOrder = i;
      context.canvasModel().addComponent(c);
      ids << c->id;
    }
    LinkStyle style;
    style.arrowSize = 5;
    style.backArrowSize = 5;
    style.arrowType = ArrowType::arrow;
    style.color = 0xFF000000;
    for (const auto &[from, to] : {std::pair{0, 6}, {1, 8}, {2, 3}, {4, 11}, {5, 7}, {9, 10}, {3, 10}, {6, 2}}) {
      // Thin, medium and thick; solid and dashed.
      style.lineWidth = from % 3 == 0 ? 1.0 : from % 3 == 1 ? 1.5 : 3.0;
      style.lineType = from % 2 ? LineType::solid : LineType::dashed;
      context.canvasModel().connectTwoComponents(ids[from], ids[to], style, std::nullopt, std::nullopt);
    }
    select();
  }
  // The same records (ids included) under a policy of its own.
  explicit SmallChart(const SmallChart &from) : ids(from.ids) {
    policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
    context.canvasModel().putLoaded(
        diagram_text::copy(from.context.canvasModel().getDiagram(), &FlowComponentData::decode));
    select();
  }
  void select() {
    policy.isMultipleSelectionOn = true;
    for (int i : {0, 2, 3, 4, 7, 9}) {
      policy.addComponentToMultipleSelection(ids[i]);
      policy.highlightComponent(ids[i]);
    }
  }
  // The pointer drags the selection by these steps.
  void drag(const QList<QPointF> &steps) {
    QPointF at(10, 10);
    policy.onComponentScaleStart(ids[0], {at, at, 1});
    for (const QPointF step : steps) {
      at += step;
      ScaleUpdateDetails d;
      d.localFocalPoint = at;
      d.focalPoint = at;
      policy.onComponentScaleUpdate(ids[0], d);
    }
  }
};

QImage fullPaint(DiagramEditorContext &context, QSize size) {
  DiagramEditor editor(context);
  editor.resize(size);
  editor.canvas()->resize(size);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST(FlowCanvas, ADraggedSelectionRepaintedStepByStepShowsWhatAFreshViewShows) {
  const QSize size(640, 320);
  const QList<QPointF> steps{{1, 0}, {1, 1}, {0, 1}, {-1, 0}, {3, 2}, {1, 0}, {-2, -1}, {1, 0}};
  // After the drag, edits that must not show kept pixels: a size a tenth of a
  // pixel larger, a text colour, a fill colour; each one repainted.
  const std::vector<std::function<void(ComponentData &)>> edits{
      [](ComponentData &c) { c.size.rwidth() += 0.1; },
      [](ComponentData &c) { c.dynamicData().setTextColor(0xFFFF0000); },
      [](ComponentData &c) { c.dynamicData().setColor(0xFF00FF00); }};
  SmallChart dragged;
  const qint64 keptBefore = OperationPixels::keptBytes();
  auto editor = std::make_unique<DiagramEditor>(dragged.context);
  editor->resize(size);
  DiagramEditorCanvas &canvas = *editor->canvas();
  canvas.resize(size);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  editor->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  canvas.takeRepaintRegion();
  auto repaint = [&] {
    const QRegion region = canvas.takeRepaintRegion();
    {
      QPainter p(&image);
      p.setClipRegion(region);
      p.fillRect(image.rect(), Qt::white);
    }
    canvas.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
  };
  for (const QPointF step : steps) {
    dragged.drag({step});
    repaint();
  }
  EXPECT_GT(OperationPixels::keptBytes(), 0);
  for (const auto &edit : edits) {
    ComponentData &c = dragged.context.canvasModel().getComponent(QStringLiteral("c2"));
    edit(c);
    c.notifyListeners();
    repaint();
  }

  SmallChart fresh(dragged);
  EXPECT_EQ(image, fullPaint(fresh.context, size));
  // The pixels go with the view (the policy set keeps no body alive).
  editor.reset();
  EXPECT_EQ(OperationPixels::keptBytes(), keptBefore);
}

// A view of the chart whose canvas was painted whole over a page of that
// colour; later paints go over the same image.
struct PaintedCanvas {
  PaintedCanvas(DiagramEditorContext &context, QSize size, QColor page)
      : editor(context), canvas(*editor.canvas()), image(size, QImage::Format_ARGB32_Premultiplied) {
    editor.resize(size);
    canvas.resize(size);
    image.fill(page);
    canvas.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  DiagramEditor editor;
  DiagramEditorCanvas &canvas;
  QImage image;
};

// The canvas alone over a page of that colour.
QImage canvasPaint(DiagramEditorContext &context, QSize size, QColor page) {
  return PaintedCanvas(context, size, page).image;
}

// The largest difference of one colour channel between two images of one size.
int channelDifference(const QImage &a, const QImage &b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (int shift : {0, 8, 16, 24}) most = std::max(most, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
    }
  return most;
}

// The pointer drags the selection over shapes stacked above it. Each step's
// repaint over a grey page shows what a whole paint shows at that moment, the
// moved shapes above the others (a half-transparent member over a white shape
// stacked above it); after the drop the stack order is back and the view
// shows what a fresh view of the result shows. The still shapes of a drag are
// blended as one picture: their smoothed edges may differ by one level from a
// direct paint until the drop. Cases: steps of one pixel, long ones, the drop
// after one paint, a still shape and a moved one restyled during the drag.
TEST(FlowCanvas, ADraggedSelectionIsPaintedAboveTheRestUntilTheDrop) {
  const QSize size(640, 320);
  const QColor page(0x80, 0x80, 0x80);
  struct Case {
    const char *name;
    std::vector<int> steps;  // pointer x offsets after the slop
    bool over;               // member c3 ends over c5, stacked above it
    int restyleAt = -1;      // the step after which a shape turns green
    QString restyled = QStringLiteral("c5");
  };
  const std::vector<Case> cases{{"one pixel at a time", {1, 2, 3, 2, 3, 4}, false},
                                {"over a shape above", {40, 90, 150, 181, 180}, true},
                                {"dropped at once", {181}, true},
                                {"a still shape restyled", {40, 90, 150, 181, 180}, false, 2},
                                {"a moved shape restyled", {1, 2, 3, 4}, false, 2, QStringLiteral("c3")}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SmallChart dragged;
    PaintedCanvas view(dragged.context, size, page);
    DiagramEditorCanvas &canvas = view.canvas;
    QImage &image = view.image;
    canvas.takeRepaintRegion();
    auto repaint = [&] {
      const QRegion region = canvas.takeRepaintRegion();
      {
        QPainter p(&image);
        p.setClipRegion(region);
        p.fillRect(image.rect(), page);
      }
      canvas.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    };
    auto whole = [&] {
      QImage all(size, QImage::Format_ARGB32_Premultiplied);
      all.fill(page);
      canvas.render(&all, QPoint(), QRegion(), QWidget::DrawChildren);
      return all;
    };
    // Inside member c3 (orange, half transparent), left of its text.
    const QPoint grab(300, 36);
    ASSERT_EQ(canvas.hitTest(grab).kind, DiagramEditorCanvas::Hit::Kind::component);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, grab);
    QTest::mouseMove(&canvas, grab + QPoint(4, 0));  // past the slop
    for (size_t i = 0; i < c.steps.size(); ++i) {
      QTest::mouseMove(&canvas, grab + QPoint(c.steps[i], 0));
      if (int(i) == c.restyleAt) {
        ComponentData &shape = dragged.context.canvasModel().getComponent(c.restyled);
        shape.dynamicData().setColor(0xFF00FF00);
        shape.notifyListeners();
      }
      repaint();
      EXPECT_LE(channelDifference(image, whole()), 1);
      // Right of c3, inside c5, below its text; or under the pointer, in c3.
      if (int(i) == c.restyleAt) {
        const QPoint inside = c.restyled == QLatin1String("c5") ? QPoint(520, 58) : grab + QPoint(c.steps[i], 0);
        EXPECT_EQ(image.pixel(inside), qRgb(0, 0xFF, 0));
      }
    }
    // Where c3 lies over c5 (white, stacked above it).
    const QPoint overlap(510, 39);
    const QRgb during = image.pixel(overlap);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, grab + QPoint(c.steps.back(), 0));
    repaint();
    SmallChart fresh(dragged);
    const QImage result = canvasPaint(fresh.context, size, page);
    EXPECT_LE(channelDifference(image, result), 1);
    EXPECT_EQ(image, result);
    if (c.over) {
      EXPECT_EQ(image.pixel(overlap), qRgb(0xFF, 0xFF, 0xFF));
      EXPECT_NE(during, image.pixel(overlap));
    }
  }
}

// The chart's links (every width, solid and dashed) over a grey page: the
// view painted again in parts, each part twice so that whatever the canvas
// keeps of a paint is used, shows what one whole paint shows, level for
// level, also at the elbows and dash ends where a link's lines overlap.
TEST(FlowCanvas, LinksPaintedAgainInPartsOverAGreyPageShowWhatAWholePaintShows) {
  const QSize size(640, 320);
  const QColor page(0x80, 0x80, 0x80);
  SmallChart chart;
  const QImage whole = canvasPaint(chart.context, size, page);
  PaintedCanvas view(chart.context, size, page);
  DiagramEditorCanvas &canvas = view.canvas;
  QImage &image = view.image;
  for (int pass = 0; pass < 3; ++pass)
    for (int y = 0; y < size.height(); y += 80)
      for (int x = 0; x < size.width(); x += 160) {
        const QRect part(x, y, 160, 80);
        {
          QPainter p(&image);
          p.fillRect(part, page);
        }
        canvas.render(&image, part.topLeft(), QRegion(part), QWidget::DrawChildren);
      }
  EXPECT_EQ(image, whole);
}

TEST(FlowCanvas, TheRubberBandRepaintsItsAreaAndSelectsWhatItCaught) {
  FlowPolicySet policy;
  DiagramEditorContext context(policy);
  policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
  for (int i = 0; i < 20; ++i) {
    auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                             QSizeF(1, 1), QSizeF(40, 30), QStringLiteral("rect"));
    c->id = QStringLiteral("c%1").arg(i);
    c->position = QPointF(20 + 60 * (i % 10), 20 + 200 * (i / 10));
    context.canvasModel().addComponent(c);
  }
  DiagramEditor editor(context);
  editor.resize(700, 500);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  DiagramEditorCanvas &canvas = *editor.canvas();
  canvas.takeRepaintRegion();
  const QPoint from = canvas.mapFrom(&editor, QPoint(10, 10));
  QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
  QTest::mouseMove(&canvas, from + QPoint(4, 4));  // past the slop: the band starts at the press
  QTest::mouseMove(&canvas, from + QPoint(150, 100));
  canvas.takeRepaintRegion();
  QTest::mouseMove(&canvas, from + QPoint(160, 100));
  const QRect repainted = canvas.takeRepaintRegion().boundingRect();
  EXPECT_FALSE(repainted.isEmpty());
  // The band's box (about 156 x 96) with the items' paint margin, not the canvas.
  EXPECT_LE(repainted.width(), 220);
  EXPECT_LE(repainted.height(), 160);
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, from + QPoint(160, 100));
  QStringList members = policy.multipleSelectedComponentIds;
  members.sort();
  EXPECT_EQ(members, (QStringList{"c0", "c1", "c2"}));
  EXPECT_TRUE(policy.isMultipleSelectionOn);
  EXPECT_EQ(policy.canvasReader().state->startPosition(), QPointF());
}

// The band is the canvas's own item: from its first step on (the first
// notification of the state since the canvas was made) it rebuilds the
// canvas items alone and asks no shape for its body or views again.
TEST(FlowCanvas, TheRubberBandRebuildsOnlyTheCanvasItemsFromItsFirstStep) {
  FlowPolicySet policy;
  DiagramEditorContext context(policy);
  policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
  for (int i = 0; i < 4; ++i) {
    auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                             QSizeF(1, 1), QSizeF(40, 30), QStringLiteral("rect"));
    c->id = QStringLiteral("c%1").arg(i);
    c->position = QPointF(100 + 60 * i, 100);
    context.canvasModel().addComponent(c);
  }
  DiagramEditor editor(context);
  editor.resize(500, 300);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  DiagramEditorCanvas &canvas = *editor.canvas();
  canvas.flush();
  QStringList calls;
  canvas.setTrace([&](const QString &line) { calls << line; });
  const QPoint from = canvas.mapFrom(&editor, QPoint(10, 10));
  QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
  for (const QPoint by : {QPoint(4, 4), QPoint(120, 90), QPoint(140, 100)}) {
    QTest::mouseMove(&canvas, from + by);
    canvas.flush();
  }
  canvas.setTrace({});
  EXPECT_EQ(calls.filter(QStringLiteral("showSelectWidgetsOnCanvasForeground")).size(), 3) << calls.join(u'\n').toStdString();
  EXPECT_TRUE(calls.filter(QStringLiteral("Component")).isEmpty()) << calls.join(u'\n').toStdString();
  // The band's slot ends the stack order while it shows, as a full rebuild lays it out.
  const QStringList banded = canvas.paintOrder();
  EXPECT_EQ(banded.filter(QStringLiteral("select")).size(), 1);
  EXPECT_EQ(banded.last(), QStringLiteral("select"));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, from + QPoint(140, 100));
  EXPECT_EQ(policy.multipleSelectedComponentIds, (QStringList{"c0"}));
  const QStringList released = canvas.paintOrder();
  EXPECT_TRUE(released.filter(QStringLiteral("select")).isEmpty());
  canvas.refresh();
  EXPECT_EQ(canvas.paintOrder(), released);
}

// Inside a page the canvas lies in a proxy whose view shows a part of it:
// the drag layer covers that part, and what the view shows while a shape is
// dragged is what it shows once the shape is dropped there.
TEST(FlowCanvas, ADragSeenThroughAGraphicsViewShowsWhatTheDropShows) {
  FlowPolicySet policy;
  DiagramEditorContext context(policy);
  policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
  for (int i = 0; i < 12; ++i) {
    auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000,
                                                                                 QStringLiteral("步骤 %1").arg(i)),
                                             QSizeF(1, 1), QSizeF(64.5, 34.25), QStringLiteral("rect"));
    c->id = QStringLiteral("c%1").arg(i);
    c->position = QPointF(20.3 + 120 * (i % 4), 30.6 + 110 * (i / 4));
    context.canvasModel().addComponent(c);
  }
  QGraphicsScene scene;
  QGraphicsView view(&scene);
  auto *editor = new DiagramEditor(context);
  editor->resize(900, 700);
  scene.addWidget(editor);
  view.resize(360, 260);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QWidget *vp = view.viewport();
  const QPoint onShape = view.mapFromScene(QPointF(20.3 + 120 + 30, 30.6 + 110 + 15));
  QTest::mousePress(vp, Qt::LeftButton, {}, onShape);
  QImage dragged;
  for (int step = 1; step <= 4; ++step) {
    QTest::mouseMove(vp, onShape + QPoint(5 * step, 3 * step));
    dragged = vp->grab().toImage();
  }
  QTest::mouseRelease(vp, Qt::LeftButton, {}, onShape + QPoint(20, 12));
  EXPECT_EQ(dragged, vp->grab().toImage());
  EXPECT_EQ(context.canvasModel().getComponent(QStringLiteral("c5")).position, QPointF(20.3 + 120 + 20, 30.6 + 110 + 12));
}

// On a layer of many shapes, entered a slice at a time, a shape dragged by
// the mouse with its links is painted above the shape stacked over it until
// the drop, and the view then shows what a fresh view of the result shows.
TEST(FlowCanvas, OnALargeLayerADraggedShapeIsPaintedAboveTheRestUntilTheDrop) {
  FlowPolicySet policy;
  DiagramEditorContext context(policy);
  policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
  constexpr int kColumns = 60, kShapes = 6000;
  for (int i = 0; i < kShapes; ++i) {
    const QRgb fill = i == 61 ? 0xFFFFA000 : 0xFFFFFFFF;
    auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(fill, 0xFF000000, 0xFF000000),
                                             QSizeF(1, 1), QSizeF(64.5, 34.25), QStringLiteral("rect"));
    c->id = QStringLiteral("s%1").arg(i);
    c->position = QPointF(20.3 + 100 * (i % kColumns), 30.6 + 80 * (i / kColumns));
    c->zOrder = i;
    context.canvasModel().addComponent(c);
  }
  LinkStyle style;
  style.arrowSize = 5;
  style.backArrowSize = 5;
  style.arrowType = ArrowType::arrow;
  style.lineWidth = 1.5;
  style.color = 0xFF000000;
  for (const auto &[from, to] : {std::pair{61, 121}, {1, 61}, {62, 63}})
    context.canvasModel().connectTwoComponents(QStringLiteral("s%1").arg(from), QStringLiteral("s%1").arg(to), style,
                                               std::nullopt, std::nullopt);
  ASSERT_TRUE(context.canvasModel().isLarge());
  DiagramEditor editor(context);
  editor.resize(640, 400);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  DiagramEditorCanvas &canvas = *editor.canvas();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas.isBuilding(); }, 60000));
  // s61 (orange) is dragged right onto s62, which is stacked above it.
  const QPoint grab(20 + 100 + 10, 30 + 80 + 10);
  const QPoint overlap(20 + 200 + 5, 30 + 80 + 20);
  ASSERT_EQ(canvas.hitTest(grab).id, QStringLiteral("s61"));
  QTest::mousePress(&canvas, Qt::LeftButton, {}, grab);
  for (int x : {4, 30, 60, 90}) QTest::mouseMove(&canvas, grab + QPoint(x, 0));
  const QImage during = canvas.grab().toImage();
  EXPECT_EQ(during.pixel(overlap), qRgb(0xFF, 0xA0, 0x00));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, grab + QPoint(90, 0));
  const QImage dropped = canvas.grab().toImage();
  EXPECT_EQ(dropped.pixel(overlap), qRgb(0xFF, 0xFF, 0xFF));

  FlowPolicySet freshPolicy;
  DiagramEditorContext fresh(freshPolicy);
  freshPolicy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
  fresh.canvasModel().putLoaded(diagram_text::copy(context.canvasModel().getDiagram(), &FlowComponentData::decode));
  DiagramEditor freshEditor(fresh);
  freshEditor.resize(640, 400);
  freshEditor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&freshEditor));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !freshEditor.canvas()->isBuilding(); }, 60000));
  EXPECT_EQ(dropped, freshEditor.canvas()->grab().toImage());
}

}  // namespace
