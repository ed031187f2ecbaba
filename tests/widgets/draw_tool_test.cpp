// The pen bar in the top bar: its buttons, the tool in force, the layouts, the
// colour dialog it opens and the stand-in controller while no note is open.
#include "home_fixture.h"

#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine_testing.h"
#include "ui_kit/glyph_button.h"
#include "widgets/draw_tool.h"
#include "widgets/tool_bar.h"
#include "widgets/top_bar.h"

#include <QSignalSpy>

namespace {
// Home fixture with short ways to the pen bar and its buttons. Tests change the editor or click a
// button, call refresh(), and then read what the bar shows.
class DrawToolTest : public Home {
protected:
  TopBar *bar() const { return home->view()->right()->bar(); }
  DrawTool *pen() const { return bar()->drawTool(); }
  // Compares the whole tooltip, because one eraser's text is contained in the other's. Returns
  // null when no button matches.
  GlyphButton *button(const QString &tip) const {
    for (GlyphButton *b : pen()->buttons())
      if (b->toolTip() == tip) return b;
    return nullptr;
  }
  // Lets outstanding work finish first, so that the bar is rebuilt from the final editor state.
  void refresh() {
    settle();
    bar()->refresh();
  }
  // A note of its own, open in the drawing layer.
  ConstEntityPtr openPainting(QSize size = {1160, 720}) {
    open(size);
    ConstEntityPtr e = store->addEntity(-1, {.title = QStringLiteral("画")});
    // The order matters: the note is added, the editor takes up the store's current note, and then
    // paint mode is entered for the added one.
    editor->reInit(store->state().currentEntity);
    editor->switchMode(EditorLayer::paint, {.entity = e});
    store->refresh();
    refresh();
    return e;
  }
  QColor primary() const { return theme.current().colorScheme.primary; }
  QColor surface() const { return theme.current().colorScheme.surface; }
};
}  // namespace

TEST_F(DrawToolTest, NineButtonsShowTheToolInForce) {
  openPainting();
  ASSERT_TRUE(pen()->isVisible());
  QStringList tips;
  for (GlyphButton *b : pen()->buttons()) tips << b->toolTip();
  // The order is part of the check: tools leave the bar from the right, and the tool menu
  // addresses them by their position in this list.
  EXPECT_EQ(tips, QStringList({"书写", "绘画", "荧光", "虚线", "形状", "颜色", "线条粗细", "橡皮（E）", "单次橡皮（E）"}));
  EXPECT_EQ(pen()->height(), 40);
  EXPECT_EQ(pen()->current(), QStringList{"书写"});
  EXPECT_EQ(button("书写")->color(), primary());
  EXPECT_EQ(button("绘画")->color(), surface());

  QTest::mouseClick(button("荧光"), Qt::LeftButton);
  EXPECT_EQ(editor->note().drawConfig.data()->paintType(), PaintType::lightPen);
  EXPECT_EQ(editor->note().drawConfig.data()->thickness(), 12.0);
  refresh();
  EXPECT_EQ(pen()->current(), QStringList{"荧光"});
  EXPECT_EQ(button("荧光")->color(), primary());
  EXPECT_EQ(button("书写")->color(), surface());

  QTest::mouseClick(button("橡皮（E）"), Qt::LeftButton);
  refresh();
  // Both eraser buttons light up after a click on one of them, so current() is a list and not a
  // single name.
  EXPECT_EQ(pen()->current(), QStringList({"橡皮（E）", "单次橡皮（E）"}));

  // The pickers: one closes the other.
  QTest::mouseClick(button("形状"), Qt::LeftButton);
  EXPECT_TRUE(editor->layers().isPickPen);
  QTest::mouseClick(button("线条粗细"), Qt::LeftButton);
  EXPECT_TRUE(editor->layers().isPickWeight);
  EXPECT_FALSE(editor->layers().isPickPen);
  // Set on the controller and not by a click, which shows that the lit button follows the paint
  // type: a circle lights the shape button.
  editor->note().drawConfig.data()->set({.paintType = PaintType::circle});
  refresh();
  EXPECT_EQ(pen()->current(), QStringList{"形状"});
}

TEST_F(DrawToolTest, WidthsFollowTheLayoutFlags) {
  openPainting();
  // Narrow wins over medium: with both flags set the widths are the same as for narrow alone.
  struct Case {
    bool narrow, medium;
    int bar, button;
  } cases[] = {{false, false, 366, 34}, {false, true, 290, 30}, {true, false, 166, 28}, {true, true, 166, 28}};
  pen()->setRoom(-1);
  for (const Case &c : cases) {
    pen()->refresh(c.narrow, c.medium);
    EXPECT_EQ(pen()->width(), c.bar);
    EXPECT_EQ(pen()->buttons()[0]->width(), c.button);
  }
}

// The pen bar lies between the left group and the tool bar; the tools it has
// no room for, from the right, are the first entries of the tool menu, and
// picking one there does what its button does.
TEST_F(DrawToolTest, ToolsWithoutRoomGoIntoTheToolMenu) {
  openPainting({800, 600});
  for (QSize size : {QSize(800, 600), QSize(1160, 720), QSize(1600, 900)}) {
    window.resize(size);
    home->setGeometry(window.rect());
    refresh();
    const std::string at = std::to_string(size.width());
    ASSERT_TRUE(pen()->isVisible()) << at;
    const QRect penBar = bar()->penBarPlace()->geometry();
    const QRect tools = bar()->toolBar()->geometry();
    const QWidget *left = bar()->leftGroup().last();
    EXPECT_LE(penBar.right(), tools.left()) << at;
    // The pen bar's geometry is in other coordinates than the left group's last widget, so that
    // widget's right edge is mapped into the bar before the two are compared.
    EXPECT_GE(penBar.left(), left->mapTo(bar(), QPoint(left->width(), 0)).x()) << at;
    QStringList shown, menu;
    for (GlyphButton *b : pen()->buttons()) {
      if (b->isHidden()) continue;
      shown << b->toolTip();
      EXPECT_LE(b->mapTo(pen(), QPoint(b->width(), 0)).x(), pen()->width()) << at << " " << b->toolTip().toStdString();
    }
    for (const ToolMenuItem &item : bar()->toolBar()->menuItems()) menu << item.caption.trimmed();
    QStringList all;
    for (GlyphButton *b : pen()->buttons()) all << b->toolTip();
    // With six buttons shown, the last three of the nine are expected in the menu. The check that
    // the shown ones are the start of the list proves that no button in the middle was dropped.
    const QStringList left_out = all.mid(shown.size());
    EXPECT_EQ(shown, all.mid(0, shown.size())) << at;
    EXPECT_EQ(menu.mid(0, left_out.size()), left_out) << at;
    if (!left_out.isEmpty()) {
      EXPECT_EQ(left_out.last(), "单次橡皮（E）");
      // Positions count from 0, so 8 is the ninth and last tool, which is in the menu whenever any
      // tool is left out.
      bar()->toolBar()->handle(QStringLiteral("pen:8"));
      EXPECT_EQ(editor->note().drawConfig.data()->paintType(), PaintType::eraser) << at;
    }
  }
}

TEST_F(DrawToolTest, ColourDialogAnswerSetsThePenColour) {
  openPainting();
  // Opens a picker first, so that the check after the click shows it being closed.
  editor->pickPen();
  QTest::mouseClick(button("颜色"), Qt::LeftButton);
  EXPECT_FALSE(editor->layers().isPickPen);  // the pickers close
  ASSERT_EQ(dialogs.requests.size(), 1);
  // Taking the request out empties the list, so the second dialog below is again the single entry.
  RecordingDialogs::Request r = dialogs.requests.takeFirst();
  ASSERT_EQ(r.kind, RecordingDialogs::Kind::color);
  EXPECT_EQ(r.startColor, editor->note().drawConfig.data()->normalColor());
  const QColor blue = QColor::fromRgba(0xFF2196F3);
  ASSERT_TRUE(r.contextAlive());
  r.onColor(blue);
  EXPECT_EQ(editor->note().drawConfig.data()->color(), blue);
  EXPECT_EQ(editor->note().drawConfig.data()->lastColor(), blue);
  refresh();
  EXPECT_EQ(button("颜色")->strip(), blue);
  EXPECT_FALSE(pen()->isColorDialogOpen());

  // Another note opened while the dialog waits: the dialog goes unanswered.
  QTest::mouseClick(button("颜色"), Qt::LeftButton);
  ASSERT_EQ(dialogs.requests.size(), 1);
  r = dialogs.requests.takeFirst();
  store->addEntity(-1, {.title = QStringLiteral("另一个")});
  editor->setIsInit(true);
  refresh();
  // The context of the waiting dialog has ended with the change of note, so a late colour cannot
  // reach the new note's pen.
  EXPECT_FALSE(r.contextAlive());
  EXPECT_FALSE(pen()->isColorDialogOpen());
}

TEST_F(DrawToolTest, WithoutANoteTheButtonsChangeOnlyTheStandIn) {
  open();
  editor->setIsInit(true);
  // Precondition of the test: without a note there is no controller in the editor, so the tool has
  // to bring its own.
  ASSERT_FALSE(editor->note().drawingController);
  DrawTool tool(context);
  DrawingController *standIn = tool.drawingController();
  ASSERT_TRUE(standIn);
  EditorNotifications changed(editor.get());
  // Even rounds press button 2 and odd rounds button 1, so each press changes the tool and gives
  // one notification. The last round, 99, presses button 1, which leaves simpleLine in force.
  for (int i = 0; i < 100; ++i) QTest::mouseClick(tool.buttons()[i % 2 ? 1 : 2], Qt::LeftButton);
  EXPECT_EQ(standIn->paintType(), PaintType::simpleLine);
  EXPECT_EQ(changed.count(), 100);
  // Nothing is left queued after the last press.
  ASSERT_TRUE(testenv::runQueued());
  // Counted again after the queue has run, so a notification delivered late would be noticed.
  EXPECT_EQ(changed.count(), 100);
  EXPECT_FALSE(editor->note().drawingController);
}
