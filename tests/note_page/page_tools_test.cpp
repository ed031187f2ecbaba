// The drawing layer's pickers and the canvas panel over the page area: what
// they show per layer and flag, and what their buttons do.
#include "dataMachine/store_fixture.h"
#include "dataMachine/note_services.h"
#include "drawing_board/drawing_controller.h"
#include "editor/drawing_tools.h"
#include "editor/editor_machine.h"
#include "editor/editor_machine_testing.h"
#include "note_page/note_area.h"
#include "note_page/line_picker.h"
#include "note_page/note_page.h"
#include "note_page/paint_panel_tool.h"
#include "note_page/shape_tool.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/glyph_button.h"
#include "ui_kit/option_icon.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {
// Each test runs on a real store folder holding one note, "p1", shown in a NoteArea that an
// EditorMachine drives. The store, editor and window are built by start() and not by SetUp()
// alone, so that a test can drop all three and start again on the same folder.
class PageToolsTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    Entity note(QStringLiteral("2.7.0"), {.id = QStringLiteral("p1"), .title = QStringLiteral("画")});
    note.update({.content = QStringLiteral("正文")});
    // Both files must be on disk before start(): the note's own file and the index that names it.
    writeJson(Entity::filePathFor(note.id), note.toJson());
    writeJson("db.json", index({note}));
    start();
  }
  // Loads the store from its folder and shows the note's page, as the program starts.
  void start() {
    // The order matters: the editor takes a raw pointer to the store, and the window takes raw
    // pointers to both.
    machine = load();
    em = std::make_unique<EditorMachine>();
    em->setStore(machine.get());
    em->reportContentSize(QSizeF(1000, 700));
    window = std::make_unique<NoteArea>(machine.get(), em.get());
    window->setDialogs(&dialogs);
    window->resize(1000, 700);
    window->show();
    machine->switchEntity(QStringLiteral("p1"));
    em->reInit(machine->state().currentEntity);
    window->refreshNow();
    // Stops only start() itself. Under SetUp() GoogleTest then skips the test body, but a test
    // that calls start() again goes on past a failure here.
    ASSERT_TRUE(page());
  }
  void TearDown() override {
    // The window goes first and the store last, because each holds pointers to the ones after it.
    // All of them must be gone before the base fixture tears down the store.
    window.reset();
    em.reset();
    machine.reset();
    StoreTest::TearDown();
  }
  NotePage *page() const { return window->page(); }
  // Brings the page up to date after a change of the controller or the store.
  void settle() {
    // Queued work runs first, so that the refresh after it already sees its results.
    ASSERT_TRUE(testenv::runQueued());
    window->refreshNow();
  }
  void toLayer(const char *layer) {
    em->switchMode(layerFromName(QString::fromLatin1(layer)), {.entity = em->note().entity});
    settle();
  }
  // Finds a button by its exact tooltip among those shown now, or gives null. The callers click
  // the result unchecked, so the tip must belong to the layer on top.
  OptionIcon *panelButton(const QString &tip) const {
    for (OptionIcon *b : page()->paintPanel()->shownButtons())
      if (b->toolTip() == tip) return b;
    return nullptr;
  }
  // Declared before the window, which keeps its address, so it is destroyed after it and also
  // outlives a restart within a test.
  RecordingDialogs dialogs;
  NoteServices::Owned machine;
  std::unique_ptr<EditorMachine> em;
  std::unique_ptr<NoteArea> window;
};
}  // namespace

TEST_F(PageToolsTest, ShapePickerOpensInTheDrawingLayerAndSetsAShape) {
  // The flag is raised while the text layer is on top and survives the switch: the picker appears
  // in the drawing layer without a second pickPen().
  em->pickPen();
  settle();
  EXPECT_FALSE(page()->shapeTool()->isVisible());  // text layer on top
  toLayer("PAINT");
  ShapeTool *shapes = page()->shapeTool();
  ASSERT_TRUE(shapes->isVisible());
  EXPECT_EQ(shapes->y(), 6);
  EXPECT_EQ(shapes->x() + shapes->width() / 2, page()->pageArea()->width() / 2);
  QStringList tips;
  for (GlyphButton *b : shapes->buttons()) tips << b->toolTip();
  EXPECT_EQ(tips, QStringList({"直线", "正方形", "矩形", "圆形", "椭圆"}));
  QTest::mouseClick(shapes->buttons()[4], Qt::LeftButton);
  EXPECT_EQ(em->note().drawingController->paintType(), PaintType::ellipse);
  EXPECT_EQ(em->note().drawConfig.data()->thickness(), 4.0);
  // The flag falls with the click, but the widget is checked only after settle() has brought the
  // page up to date.
  EXPECT_FALSE(em->layers().isPickPen);
  settle();
  EXPECT_FALSE(shapes->isVisible());
  EXPECT_EQ(shapes->current(), QStringList{"椭圆"});
}

TEST_F(PageToolsTest, WidthSliderRepaintsOnlyItselfUntilTheDragEnds) {
  toLayer("PAINT");
  // The width is fixed first because the drag below must press the handle where 2.0 puts it.
  em->setPenWidth(2.0);
  em->pickWeight();
  settle();
  LinePicker *picker = page()->linePicker();
  ASSERT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->size(), QSize(160, 100));
  EXPECT_EQ(picker->y(), 6);
  QSlider *slider = picker->slider();
  EXPECT_EQ(slider->minimum(), 100);
  EXPECT_EQ(slider->maximum(), 5000);
  // Taken before the press, to show that the drag leaves the drawing configuration alone until the
  // release.
  const double thickness = em->note().drawConfig.data()->thickness();
  // Counting starts here, so the notifications of setPenWidth() and pickWeight() above are not
  // included.
  EditorNotifications notified(em.get());
  QTest::mousePress(slider, Qt::LeftButton, {}, picker->handleCentre(2.0));
  QTest::mouseMove(slider, picker->handleCentre(5.0));
  QTest::mouseMove(slider, picker->handleCentre(7.8));
  // Mouse positions are whole pixels, so the width reached is only near 7.8. The label is
  // therefore compared with the whole part of the actual width, not with a fixed "7".
  EXPECT_NEAR(em->penWidth().value(), 7.8, 0.3);
  EXPECT_EQ(picker->valueLabel()->text(), QString::number(int(em->penWidth().value())));
  EXPECT_EQ(em->note().drawConfig.data()->thickness(), thickness);
  EXPECT_EQ(notified.count(), 0);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, picker->handleCentre(7.8));
  // The release stores the whole part only: a width of 7.8 gives a thickness of 7.
  EXPECT_EQ(em->note().drawConfig.data()->thickness(), std::trunc(em->penWidth().value()));
  EXPECT_FALSE(em->layers().isPickWeight);
  settle();
  EXPECT_FALSE(picker->isVisible());
}

TEST_F(PageToolsTest, CanvasPanelButtonsFollowTheLayerAndTheStoredSwitch) {
  PaintPanelTool *panel = page()->paintPanel();
  const QStringList row{"回到原始位置", "放大(Ctrl+滚轮)", "缩小(Ctrl+滚轮)", "撤回(Ctrl+Z)", "重做(Ctrl+Shift+Z)"};
  EXPECT_EQ(panel->shownTips(), QStringList{"隐藏操作栏"} + row);
  // The circles sit 10 from the left and 20 from the bottom of the page area.
  const QRect first = panel->shownButtons()[0]->geometry().translated(panel->pos());
  // A button's rectangle is larger than its circle by kMargin on each side, so the margin is taken
  // off before measuring.
  EXPECT_EQ(first.left() + OptionIcon::kMargin, 10);
  // QRect::bottom() is the last row inside, hence the + 1. In an area 600 high, a circle whose
  // last row is 579 leaves the 20 expected.
  EXPECT_EQ(page()->pageArea()->height() - (first.bottom() + 1 - OptionIcon::kMargin), 20);
  // The mind map adds its layout and theme buttons at the end.
  const QStringList mind{"更换模式", "更换风格"};
  struct Case {
    const char *layer;
    const char *clear;
    QStringList more;
  } cases[] = {{"PAINT", "清空画布", {}}, {"FLOW", "清空流程图", {}}, {"MIND", "清空思维导图", mind}};
  for (const Case &c : cases) {
    toLayer(c.layer);
    EXPECT_EQ(panel->shownTips(), QStringList({"隐藏操作栏", c.clear}) + row + c.more) << c.layer;
  }
  // Hidden: only the toggle, turned; the switch is stored.
  QTest::mouseClick(panel->shownButtons()[0], Qt::LeftButton);
  settle();
  EXPECT_EQ(panel->shownTips(), QStringList{"显示操作栏"});
  EXPECT_TRUE(panel->shownButtons()[0]->isTurned());
  EXPECT_EQ(readJson("db.json")["toolMenu"], OJson(false));
  QTest::mouseClick(panel->shownButtons()[0], Qt::LeftButton);
  settle();
  EXPECT_EQ(readJson("db.json")["toolMenu"], OJson(true));
  // The mind map is still on top after the loop: the toggle, its clear button, the five common
  // buttons and its two own make 9.
  EXPECT_EQ(panel->shownTips().size(), 9);
}

// In every layer the window shows one canvas panel; its toggle hides and shows
// the row at once (no other change brings the page up to date), and the row
// stays hidden after a restart.
TEST_F(PageToolsTest, CanvasPanelRowHidesInEveryLayerAndStaysHiddenAfterARestart) {
  // Searches the whole window instead of asking the page for its panel, so a second visible panel
  // would be noticed.
  auto shownPanels = [&] {
    QList<PaintPanelTool *> out;
    for (PaintPanelTool *p : window->findChildren<PaintPanelTool *>())
      if (p->isVisible()) out << p;
    return out;
  };
  const QStringList hidden{"显示操作栏"};
  for (const char *layer : {"TEXT", "PAINT", "FLOW", "MIND"}) {
    toLayer(layer);
    ASSERT_EQ(shownPanels().size(), 1) << layer;
    PaintPanelTool *panel = shownPanels().front();
    const QStringList row = panel->shownTips();
    ASSERT_GT(row.size(), 1) << layer;
    QTest::mouseClick(panel->shownButtons()[0], Qt::LeftButton);
    // Waits without settle(), whose refreshNow() would hide a toggle that fails to update the page
    // by itself.
    EXPECT_TRUE(waitFor([&] { return panel->shownTips() == hidden; })) << layer;
    EXPECT_EQ(panel->shownButtons().size(), 1) << layer;
    QTest::mouseClick(panel->shownButtons()[0], Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return panel->shownTips() == row; })) << layer;
  }
  // With the flowchart on top, the note opened anew and a smaller window
  // still show the page's one panel.
  toLayer("FLOW");
  em->reInit(machine->state().currentEntity);
  window->refreshNow();
  window->resize(800, 600);
  // The editor's content size is reported by hand in this fixture, so it has to follow the resize.
  em->reportContentSize(QSizeF(800, 600));
  settle();
  ASSERT_TRUE(waitFor([&] { return shownPanels() == QList<PaintPanelTool *>{page()->paintPanel()}; }));
  QTest::mouseClick(page()->paintPanel()->shownButtons()[0], Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return page()->paintPanel()->shownTips() == hidden; }));
  // Only what was written to the folder survives this. Page and panel pointers from before are
  // dead, so the panel is looked up again below.
  window.reset();
  em.reset();
  machine.reset();
  start();
  ASSERT_EQ(shownPanels().size(), 1);
  EXPECT_EQ(shownPanels().front()->shownTips(), hidden);
  EXPECT_TRUE(shownPanels().front()->shownButtons()[0]->isTurned());
}

TEST_F(PageToolsTest, CanvasPanelZoomsAndClearsAfterConfirmation) {
  toLayer("PAINT");
  DrawingController *drawing = em->note().drawingController.get();
  drawing->drawConfig()->set({.paintType = PaintType::simpleLine});
  drawing->startDraw(QPointF(10, 10));
  // Nine points from (16, 13) to (64, 37), on the straight line to the end point (70, 40).
  for (int i = 1; i < 10; ++i) drawing->drawing(QPointF(10 + 6 * i, 10 + 3 * i));
  drawing->endDraw(QPointF(70, 40));
  ASSERT_EQ(drawing->getHistoryData().size(), 1);

  QTest::mouseClick(panelButton("放大(Ctrl+滚轮)"), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(em->geometry().scale, 1.5);
  settle();
  QTest::mouseClick(panelButton("缩小(Ctrl+滚轮)"), Qt::LeftButton);
  settle();
  QTest::mouseClick(panelButton("缩小(Ctrl+滚轮)"), Qt::LeftButton);
  // Two steps down from 1.5 end at 0.8.
  EXPECT_DOUBLE_EQ(em->geometry().scale, 0.8);
  settle();
  QTest::mouseClick(panelButton("回到原始位置"), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(em->geometry().scale, 1.0);
  settle();

  QTest::mouseClick(panelButton("撤回(Ctrl+Z)"), Qt::LeftButton);
  EXPECT_EQ(drawing->currentIndex(), 0);
  // The redo also brings the stroke back for the clearing below.
  QTest::mouseClick(panelButton("重做(Ctrl+Shift+Z)"), Qt::LeftButton);
  EXPECT_EQ(drawing->currentIndex(), 1);

  // Cancelled, then confirmed.
  for (bool ok : {false, true}) {
    // Cancelling has to come first: it must leave the stroke in the history for the confirmed
    // round to remove.
    QTest::mouseClick(panelButton("清空画布"), Qt::LeftButton);
    ASSERT_FALSE(dialogs.requests.isEmpty());
    // Taking the request out lets the check above prove, in the second round, that the click asked
    // anew.
    const RecordingDialogs::Request r = dialogs.requests.takeLast();
    EXPECT_EQ(r.kind, RecordingDialogs::Kind::confirm);
    EXPECT_EQ(r.title, "清空确认");
    EXPECT_EQ(r.text, "清空画板后将不可恢复，您确定要清空画板吗?");
    ASSERT_TRUE(r.contextAlive());
    r.onConfirm(ok);
    EXPECT_EQ(drawing->getHistoryData().size(), ok ? 0 : 1);
  }
}

TEST_F(PageToolsTest, TheCoverOfALockedNoteLiesOverTheCanvasPanel) {
  // Qt paints sibling widgets in the order of this list, so a later child lies over an earlier
  // one.
  const QObjectList order = page()->pageArea()->children();
  EXPECT_LT(order.indexOf(page()->paintPanel()), order.indexOf(page()->lockCover()));
  // The shape picker, unlike the panel, lies above the cover.
  EXPECT_GT(order.indexOf(page()->shapeTool()), order.indexOf(page()->lockCover()));
}

// "单次橡皮（E）": one eraser stroke of width 30, then the pen before it again.
TEST_F(PageToolsTest, TheOneStrokeEraserPutsThePenBackAfterItsStroke) {
  toLayer("PAINT");
  DrawingController *drawing = em->note().drawingController.get();
  // The colour is partly transparent (alpha 0x82), so the comparison at the end also covers the
  // alpha.
  const QColor dashed = QColor::fromRgba(0x823F6BFA);
  drawing->drawConfig()->set({.paintType = PaintType::selectPen, .color = dashed, .thickness = 2.0});
  drawing_tools::chooseEraser(*em, *drawing, true);
  settle();
  QWidget *vp = page()->view()->viewport();
  // Turns canvas points into viewport pixels through the editor's current matrix, since the mouse
  // events need the latter.
  auto at = [&](QPointF canvas) { return em->geometry().matrix.map(canvas).toPoint(); };
  QTest::mousePress(vp, Qt::LeftButton, {}, at({100, 300}));
  for (int x = 104; x <= 200; x += 4) QTest::mouseMove(vp, at({double(x), 300}));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, at({200, 300}));
  ASSERT_EQ(drawing->getHistoryData().size(), 1);
  EXPECT_TRUE(drawing->getHistoryData()[0].contains(QStringLiteral("\"eraser\"")));
  EXPECT_TRUE(drawing->getHistoryData()[0].contains(QStringLiteral("\"thickness\":30.0")));
  // Checked straight after the release, with no settle(): the pen is back as soon as the stroke
  // ends.
  EXPECT_EQ(drawing->paintType(), PaintType::selectPen);
  EXPECT_EQ(em->note().drawConfig.data()->thickness(), 2.0);
  EXPECT_EQ(em->note().drawConfig.data()->color(), dashed);
}
