// The shape palettes and dragging their entries onto a flowchart canvas,
// through real mouse and key events.
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "diagram_editor/widget/diagram_editor_canvas.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/draggable_component.h"
#include "flow_editor/widget/draggable_menu.h"
#include "flow_editor/widget/draggable_menu_other.h"
#include "flow_editor/widget/flow_layer_view.h"
#include "flow_editor/widget/palette_column.h"
#include "flow_editor/widget/palette_drop_target.h"
#include "support/palette_drag.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QLabel>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The layout is a static function of cell sizes and width, so it is tested without building a
// widget. A cell stays in the row while its right edge is within the width, an exact fit included:
// in the second case the third cell starts at 57 + 26 + 2 = 85 and ends at 85 + 55 = 140. In the
// last case the wide cell overflows but still takes a row of its own, and the next row starts at
// 35 + 60 + 5 = 100.
TEST(PaletteLayout, CellsFillRowsAndWrapWhenTheWidthRunsOut) {
  struct Case {
    std::vector<QSize> cells;
    int width;
    std::vector<QRect> placed;
  };
  const Case cases[] = {
      // Two 55-wide cells fit in 140, 2 apart; the third starts a row 5 below.
      {{{55, 30}, {55, 30}, {55, 30}}, 140, {{0, 0, 55, 30}, {57, 0, 55, 30}, {0, 35, 55, 30}}},
      // A row is as high as its tallest cell.
      {{{55, 100}, {26, 100}, {55, 30}, {126, 60}},
       140,
       {{0, 0, 55, 100}, {57, 0, 26, 100}, {85, 0, 55, 30}, {0, 105, 126, 60}}},
      // A cell wider than the palette stands alone.
      {{{55, 30}, {126, 60}, {55, 30}}, 100, {{0, 0, 55, 30}, {0, 35, 126, 60}, {0, 100, 55, 30}}},
  };
  for (const Case &c : cases) EXPECT_EQ(DraggableMenu::flowCells(c.cells, c.width), c.placed);
}

class Palettes : public ::testing::Test {
protected:
  Palettes() : context(policy) { policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart")); }
  CanvasModel &model() { return context.canvasModel(); }

  // The policy must be declared before the context, which is constructed from it; destruction runs
  // the other way round, so the context goes first.
  FlowPolicySet policy;
  DiagramEditorContext context;
};

TEST_F(Palettes, EachEntryShowsTheLargestBoxOfItsShapeInItsPaddedCell) {
  QWidget host;
  auto *basic = new DraggableMenu(policy, &host);
  auto *other = new DraggableMenuOther(policy, &host);
  basic->setGeometry(0, 0, 140, 400);
  other->setGeometry(0, 400, 140, 650);
  host.show();
  QStringList types;
  for (DraggableComponent *c : basic->components()) types << c->type();
  // Comparing whole lists checks the order of the entries as well as their presence; for the other
  // palette only the number is compared.
  EXPECT_EQ(types, FlowPolicySet::basicShapeTypes());
  ASSERT_EQ(other->components().size(), FlowPolicySet::otherShapeTypes().size());
  struct Case {
    DraggableMenu *menu;
    const char *type;
    QRect preview;
  };
  // The padding is 4 at the left and right and 6 above and below, and the scaled box is rounded to
  // whole pixels. For "rect", x is 4 + (47 - 30) / 2 = 12.5, giving 13. The lane is limited by
  // height: 88 / 400 x 160 = 35.2, so 35 wide. The vertical line is limited by width: 47 / 60 x
  // 100 = 78.3, so 78 high. "lane_active" is limited by width too, 18 / 26 x 100 = 69.2, and
  // starts at 76 because the 70-wide cell of "lane_life", the gap of 2 and the padding of 4 come
  // before it.
  const Case cases[] = {
      // 100 x 60 in the 47 x 18 inside of a 55 x 30 cell: 30 x 18, centred.
      {basic, "rect", {13, 6, 30, 18}},
      {basic, "round_rect", {70, 6, 30, 18}},
      // Fourth row of the other palette: the lane (160 x 400) in 55 x 100, the
      // vertical line (60 x 100) beside it.
      {other, "lane", {10, 111, 35, 88}},
      {other, "vertical", {61, 116, 47, 78}},
      {other, "lane_active", {76, 325, 18, 69}},
  };
  for (const Case &c : cases) {
    DraggableComponent *entry = c.menu->component(QString::fromUtf8(c.type));
    ASSERT_TRUE(entry) << c.type;
    EXPECT_EQ(entry->geometry(), c.preview) << c.type;
    EXPECT_EQ(entry->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(entry->hasBody()) << c.type;
  }
  EXPECT_EQ(DraggableMenuOther::cellSize("lane_block"), QSize(126, 60));
  EXPECT_EQ(DraggableMenuOther::cellSize("lane_life"), QSize(70, 100));
  EXPECT_EQ(DraggableMenuOther::cellSize("comment"), QSize(55, 30));
}

TEST_F(Palettes, EveryBuildMakesItsEntriesAfreshInTheTheme) {
  DraggableMenu basic(policy);
  // The id serves as the mark of a build: the catalogue gives a new one with each entry, so an
  // unchanged id means that nothing was rebuilt. It is kept as a copy because a change of theme
  // replaces the entry.
  const QString before = basic.component("rect")->entry().id;
  basic.setTheme(menu::Theme::light());  // the theme in use: nothing to build
  EXPECT_EQ(basic.component("rect")->entry().id, before);
  basic.setTheme(menu::Theme::dark());
  const ComponentData &entry = basic.component("rect")->entry();
  EXPECT_NE(entry.id, before);
  EXPECT_EQ(entry.dynamicData().color(), 0xFF1E1E1Eu);
  EXPECT_EQ(entry.dynamicData().borderColor(), 0xFFFFFFFFu);
}

// A column made in a theme shows it at once; that theme set again builds
// nothing anew.
TEST_F(Palettes, AColumnMadeInAThemeIsBuiltInItOnce) {
  const menu::Theme dark = menu::Theme::dark();
  PaletteColumn column(policy, nullptr, dark);
  // One entry from each of the two menus is enough to show that the theme reached both through the
  // column's constructor.
  const std::pair<DraggableMenu *, const char *> menus[] = {{column.basic(), "rect"}, {column.other(), "lane"}};
  QStringList ids;
  for (const auto &[menu, type] : menus) {
    const ComponentData &entry = menu->component(QString::fromUtf8(type))->entry();
    EXPECT_EQ(entry.dynamicData().color(), dark.fill) << type;
    EXPECT_EQ(entry.dynamicData().borderColor(), dark.ink) << type;
    ids << entry.id;
  }
  // The headings are not catalogue entries, so their ink has to be checked through the label's
  // palette.
  EXPECT_EQ(column.heading(1)->palette().color(QPalette::WindowText), QColor::fromRgba(dark.ink));
  column.setTheme(dark);
  for (size_t i = 0; i < std::size(menus); ++i)
    EXPECT_EQ(menus[i].first->component(QString::fromUtf8(menus[i].second))->entry().id, ids[qsizetype(i)]);
}

TEST_F(Palettes, TheMenuIsARoundedBoxOnItsFillWithAShadowAround) {
  QWidget host;
  host.resize(300, 300);
  QPalette hp = host.palette();
  hp.setColor(QPalette::Window, Qt::white);
  host.setPalette(hp);
  host.setAutoFillBackground(true);
  // The column is declared after its host and so is destroyed first and leaves the host's list of
  // children. In the opposite order the host would try to delete an object that lives on the
  // stack.
  PaletteColumn column(policy, &host);
  column.setTheme({0xFF2040A0, 0xFFFFFFFF});
  column.setShadowColor(QColor(Qt::black));
  column.setGeometry(20, 20, PaletteColumn::kWidth, 200);
  // The picture is taken of the host, not of the column, because the shadow lies outside the
  // column's rectangle. The pixel positions below equal widget positions only at a device pixel
  // ratio of 1.
  const QImage shot = host.grab().toImage();
  const QRgb fill = 0xFF2040A0;
  EXPECT_EQ(shot.pixel(20 + 3, 20 + 100), fill);           // inside, in the column's margin
  EXPECT_NE(shot.pixel(20, 20), fill);                     // a rounded corner shows beneath
  // The box covers rows 20 to 219, so row 221 is the second one beneath it; any grey below 255
  // there means that the white host was darkened. Row 250, checked next, must be untouched.
  EXPECT_LT(qGray(shot.pixel(20 + 78, 20 + 201)), 255);    // the shadow under the box
  EXPECT_EQ(shot.pixel(20 + 78, 20 + 230), 0xFFFFFFFFu);   // nothing further out
}

namespace {
// The look the column's shadow keeps: a filled rounded box under Qt's drop
// shadow effect.
class ShadowedBox : public QWidget {
public:
  ShadowedBox(QRgb fill, const QColor &shadow, QWidget *parent) : QWidget(parent), fill_(fill) {
    auto *effect = new QGraphicsDropShadowEffect(this);
    effect->setBlurRadius(6);
    // With no offset the blur spreads evenly to the four sides, which is the look the column is
    // compared with.
    effect->setOffset(0, 0);
    effect->setColor(shadow);
    setGraphicsEffect(effect);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a pen the fill reaches the widget's edge with no outline, so the effect derives the
    // shadow from the filled shape alone.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(fill_));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }

private:
  QRgb fill_;
};

// Gives the host a plain white background, against which shadow pixels can be compared, and
// returns its address so that the call can stand directly as a parent argument.
QWidget *whiteHost(QWidget &host) {
  host.resize(300, 300);
  QPalette hp = host.palette();
  hp.setColor(QPalette::Window, Qt::white);
  host.setPalette(hp);
  host.setAutoFillBackground(true);
  return &host;
}
}  // namespace

// Around the box, the column's shadow is the drop shadow's, in each colour
// and at an even and an odd height.
TEST_F(Palettes, TheShadowAroundTheMenuIsTheDropShadowsLook) {
  const QRgb fill = 0xFF2040A0;
  // The second colour is partly transparent, so the strength of the shadow is compared as well as
  // its hue.
  for (const QColor &shadowColor : {QColor(Qt::black), QColor(0x80, 0x20, 0x20, 200)}) {
    QWidget host, reference;
    PaletteColumn column(policy, whiteHost(host));
    column.setTheme({fill, 0xFFFFFFFF});
    column.setShadowColor(shadowColor);
    ShadowedBox box(fill, shadowColor, whiteHost(reference));
    for (const int height : {200, 231}) {
      const QRect place(20, 20, PaletteColumn::kWidth, height);
      column.setGeometry(place);
      box.setGeometry(place);
      const QImage shot = host.grab().toImage(), expected = reference.grab().toImage();
      int worst = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
          // Pixels inside the box are left out because the column shows its entries there while
          // the reference box is empty.
          if (place.contains(x, y)) continue;
          const QRgb a = shot.pixel(x, y), b = expected.pixel(x, y);
          // Keeps the largest difference found in any single colour channel over the whole
          // surroundings, so one bad pixel is enough to fail; up to 3 of 255 steps are allowed.
          worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b))});
        }
      EXPECT_LE(worst, 3) << shadowColor.name().toStdString() << " height " << height;
    }
  }
}

TEST_F(Palettes, TheFeedbackIsTheBodyAtThePreviewSize) {
  DraggableMenuOther other(policy);
  // At a ratio of 2 the 160 x 400 feedback holds 320 x 800 device pixels. QImage::pixel counts
  // device pixels, hence the factor 2 in the lookup below.
  const QPixmap lane = other.component("lane_life")->feedback(2.0);
  EXPECT_EQ(lane.deviceIndependentSize(), QSizeF(160, 400));
  const QImage picture = lane.toImage();
  EXPECT_EQ(qAlpha(picture.pixel(2 * 10, 2 * 300)), 0);  // transparent beside the lifeline
  // The transparency check above would also pass on an empty picture, so this looks for at least
  // one painted pixel. It samples every fourth pixel in both directions and stops at the first
  // hit.
  bool drawn = false;
  for (int y = 0; y < picture.height() && !drawn; y += 4)
    for (int x = 0; x < picture.width() && !drawn; x += 4) drawn = qAlpha(picture.pixel(x, y)) != 0;
  EXPECT_TRUE(drawn);
}

using palette_drag::letGo;
using palette_drag::pressAndMove;

// A palette column and a flowchart side by side in one window.
class PaletteDrag : public Palettes {
protected:
  // The mapped positions and mouse events of these tests need a laid-out window on screen, so
  // setup waits until it is exposed. The column and the flowchart are children of the host, which
  // deletes them.
  void SetUp() override {
    host.resize(760, 560);
    column = new PaletteColumn(policy, &host);
    column->setGeometry(0, 0, PaletteColumn::kWidth, 560);
    chat = new FlowLayerView(context, policy, 560, 640, &host);  // box 560 x 560
    chat->move(200, 0);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }

  // Looks in the basic palette first, then in the other one; the type must be in one of them. The
  // entry is scrolled into view before it is returned, so positions must be mapped after this
  // call, not before it.
  DraggableComponent *preview(const QString &type) {
    DraggableComponent *entry = column->basic()->component(type);
    if (!entry) entry = column->other()->component(type);
    column->ensureWidgetVisible(entry, 0, 0);
    return entry;
  }
  QPoint centreOf(DraggableComponent *entry) { return entry->mapTo(&host, entry->rect().center()); }
  // The canvas does not start at the view's own corner, so its origin is mapped to the window.
  // Tests can then add plain canvas coordinates to it.
  QPoint canvasOrigin() const { return chat->canvas()->mapTo(&host, QPoint(0, 0)); }
  // Drags the preview of `type` from its centre and lets it go where the
  // feedback's top-left lies over window point `topLeft`.
  bool dragTo(const QString &type, QPoint topLeft) {
    // The movement is purely horizontal because a vertical one would scroll the palette. Adding
    // the hot spot turns the wanted top-left into a pointer position: with a hot spot of (14, 8),
    // a top-left of (400, 200) is let go at (414, 208). The result is false both when no drag
    // starts and when nothing takes the drop.
    DraggableComponent *entry = preview(type);
    const auto started = pressAndMove(host, centreOf(entry), QPoint(20, 0));
    if (!started) return false;
    return letGo(host, topLeft + started->hotSpot.toPoint(), started->data());
  }

  // The host belongs to the derived class, so it and its widgets are destroyed before the policy
  // and context of the base class, to which they were given references.
  QWidget host;
  PaletteColumn *column = nullptr;
  FlowLayerView *chat = nullptr;
};

TEST_F(PaletteDrag, AHorizontalMovementDragsTheEntryFromWhereItWasPressed) {
  DraggableComponent *entry = preview("lane_life");
  const QPoint offset(5, 30);
  // Three pixels down beside twenty across still count as horizontal. The hot spot is the pressed
  // offset in preview pixels, not scaled up to the 160 x 400 feedback, and the drag carries the
  // palette's own entry rather than a copy, as the pointer comparison shows.
  const auto started = pressAndMove(host, entry->mapTo(&host, offset), QPoint(20, 3));
  ASSERT_TRUE(started);
  EXPECT_EQ(started->entry.get(), &entry->entry());
  EXPECT_EQ(started->hotSpot, QPointF(offset));
  EXPECT_EQ(started->feedback.deviceIndependentSize(), QSizeF(160, 400));
}

TEST_F(PaletteDrag, AVerticalMovementScrollsThePaletteInsteadOfDragging) {
  // The column is made low so that its content overflows. There must be room for the 50 pixels
  // scrolled below, since a scroll bar stops at its maximum.
  column->resize(PaletteColumn::kWidth, 200);
  QScrollBar *bar = column->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 60);
  const QPoint press = centreOf(preview("round_rect"));
  // Read only after preview() has run, because bringing the entry into view may itself move the
  // bar. The content then follows the pointer one to one: 50 pixels up raises the value by 50.
  const int before = bar->value();
  EXPECT_FALSE(pressAndMove(host, press, QPoint(-2, -50)));
  EXPECT_EQ(bar->value(), before + 50);
}

TEST_F(PaletteDrag, AShapeLandsWhereTheFeedbacksTopLeftWasLetGo) {
  ASSERT_TRUE(dragTo("rect", canvasOrigin() + QPoint(150, 120)));
  ASSERT_EQ(model().components().size(), 1);
  const ComponentData &added = *model().components().begin().value();
  EXPECT_EQ(added.type, QStringLiteral("rect"));
  EXPECT_EQ(added.position, QPointF(150, 120));
  EXPECT_EQ(added.size, QSizeF(100, 60));

  // A line type becomes a free link, so the number of components must stay at 1. Its points are
  // offsets from the drop position: (200, 100) plus (60, 0) and (60, 120).
  ASSERT_TRUE(dragTo("vertical", canvasOrigin() + QPoint(200, 100)));
  ASSERT_EQ(model().links().size(), 1);
  EXPECT_EQ(model().links().begin().value()->linkPoints, (QList<QPointF>{{260, 100}, {260, 220}}));
  EXPECT_EQ(model().components().size(), 1);
}

TEST_F(PaletteDrag, OnlyTheCanvasTakesTheDrop) {
  // Back onto the palette: nothing takes it.
  EXPECT_FALSE(dragTo("oval", centreOf(preview("rect"))));
  EXPECT_TRUE(model().components().isEmpty());
  // Files and text are left to the widgets beneath the canvas.
  QMimeData files;
  files.setText(QStringLiteral("一段文字"));
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png"))});
  EXPECT_FALSE(letGo(host, canvasOrigin() + QPoint(50, 50), files));
  EXPECT_TRUE(model().components().isEmpty());
  // The type text alone (a drag made in code) drops with the process
  // defaults; an unknown type shows no body.
  QMimeData typeOnly;
  // This drag carries no hot spot, so the shape's top-left is the very point where the pointer was
  // let go.
  typeOnly.setData(PaletteMimeData::mimeType(), PaletteMimeData::encode(QStringLiteral("no such type")));
  EXPECT_TRUE(letGo(host, canvasOrigin() + QPoint(50, 50), typeOnly));
  ASSERT_EQ(model().components().size(), 1);
  const ComponentData &added = *model().components().begin().value();
  EXPECT_EQ(added.position, QPointF(50, 50));
  EXPECT_EQ(added.size, QSizeF(100, 60));
  // The component is in the model although the policy has no body for its type; adding a shape
  // does not depend on being able to draw it.
  EXPECT_FALSE(policy.showComponentBody(model().getComponent(added.id)).has_value());
}

TEST_F(Palettes, UnderAZoomedPageTheShapesTopLeftLiesUnderTheFeedbacks) {
  QWidget host;
  host.resize(900, 600);
  auto *column = new PaletteColumn(policy, &host);
  column->setGeometry(0, 0, PaletteColumn::kWidth, 600);
  auto *view = new QGraphicsView(&host);
  view->setGeometry(170, 0, 700, 600);
  view->setFrameShape(QFrame::NoFrame);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *scene = new QGraphicsScene(view);
  view->setScene(scene);
  // With no frame, no scroll bars, top-left alignment and a scene rectangle as large as the view,
  // scene coordinates equal viewport coordinates. The drop point below relies on this.
  view->setSceneRect(0, 0, 700, 600);
  view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Created without a parent because addWidget takes only a top-level widget; the proxy owns it
  // from then on.
  auto *chat = new FlowLayerView(context, policy, 340, 360);  // box 340 x 280
  chat->setAcceptDrops(true);
  QGraphicsProxyWidget *proxy = scene->addWidget(chat);
  proxy->setScale(2.0);
  proxy->setPos(10, 20);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

  DraggableComponent *entry = column->basic()->component("document");
  const auto started = pressAndMove(host, entry->mapTo(&host, entry->rect().center()), QPoint(20, 0));
  ASSERT_TRUE(started);
  // The feedback's top-left over canvas point (40, 30): scene (10, 20) + 2 x (5 + point).
  const QPoint topLeft = view->viewport()->mapTo(&host, QPoint(10 + 2 * 45, 20 + 2 * 35));
  // The hot spot is in window pixels, so it has to be taken off before the zoom is divided out.
  // The top-left is then at scene point (100, 90): x gives (100 - 10) / 2 - 5 = 40 and y gives (90
  // - 20) / 2 - 5 = 30.
  ASSERT_TRUE(letGo(host, topLeft + started->hotSpot.toPoint(), started->data()));
  ASSERT_EQ(model().components().size(), 1);
  EXPECT_EQ(model().components().begin().value()->position, QPointF(40, 30));
}

}  // namespace
