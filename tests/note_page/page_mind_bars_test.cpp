// The mind map's node style bar and the canvas panel's layout and theme
// columns on the note page: a click on a node shows its bar across the top
// while the mind map is on top, controls restyle the node at once, the
// columns open and close as they should and their choices restyle or re-lay
// the whole map.
#include "base/device.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/widget/mind_component_menu.h"
#include "mind_editor/widget/mind_component_text.h"
#include "mind_editor/widget/mind_component_tool.h"
#include "mind_editor/widget/mind_option_icon.h"
#include "mind_editor/widget/mind_panel.h"
#include "note_page/page_panels.h"
#include "note_page/paint_panel_tool.h"
#include "note_page_fixture.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/fake_services.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>

namespace {

class PageMindBars : public NotePageTest {
protected:
  void SetUp() override {
    NotePageTest::SetUp();
    type_ = Device::info().value(QStringLiteral("type"));
    Device::info().set(QStringLiteral("type"), QStringLiteral("Pc"));
    open({entity("n1", "一")}, "n1");
    window->setDialogs(&dialogs);
    window->setToastService(&toasts);
    em->switchMode(EditorLayer::mind, {.entity = em->note().entity});
    EXPECT_TRUE(waitFor([&] { return page()->paintPanel()->mindPanel()->isVisible(); }));
  }
  void TearDown() override {
    Device::info().set(QStringLiteral("type"), type_);
    NotePageTest::TearDown();
  }
  ComponentData &node(const QString &id) { return em->diagramContext(EditorLayer::mind)->canvasModel().getComponent(id); }
  const StyleRecord &record(const QString &id) { return node(id).dynamicData(); }
  // A click at the middle of the node (the map's canvas lies 5 in from the board).
  void clickNode(const QString &id) {
    const ComponentData &n = node(id);
    const QPointF centre = n.position + QPointF(n.size.width() / 2, n.size.height() / 2);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(centre + QPointF(5, 5 + page()->oldNoteOffset())));
  }
  void press(const QString &tip) {
    MindOptionIcon *b = page()->paintPanel()->mindPanel()->button(tip);
    ASSERT_TRUE(b) << tip.toStdString();
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }

  RecordingDialogs dialogs;
  RecordingToasts toasts;
  static inline const QString kRoot = QStringLiteral("111111");
  static inline const QString kBranch = QStringLiteral("222222");

private:
  QVariant type_;
};

TEST_F(PageMindBars, AClickOnANodeShowsItsBarWhoseControlsRestyleIt) {
  MindComponentTool *tool = page()->mindComponentTool();
  ASSERT_TRUE(tool);
  EXPECT_FALSE(tool->isVisible());
  clickNode(kBranch);
  ASSERT_TRUE(waitFor([&] { return tool->isVisible() && tool->menu(); }));
  EXPECT_EQ(tool->menu()->node()->id, kBranch);
  EXPECT_EQ(tool->geometry().topLeft(), QPoint(0, -2));
  EXPECT_EQ(tool->width(), page()->pageArea()->width());

  QTest::mouseClick(tool->menu()->button("加粗"), Qt::LeftButton);
  EXPECT_TRUE(record(kBranch).textBold());
  QTest::mouseClick(tool->menu()->allButton(), Qt::LeftButton);
  ASSERT_FALSE(toasts.shown.isEmpty());
  EXPECT_EQ(toasts.shown.last().text, "后续操作将影响所有同级主题");
  QTest::mouseClick(tool->menu()->button("背景颜色"), Qt::LeftButton);
  ASSERT_EQ(dialogs.requests.size(), 1);
  dialogs.requests.takeFirst().onColor(QColor::fromRgba(0xFF4CAF50));
  EXPECT_EQ(record(kBranch).color(), 0xFF4CAF50u);

  // Another layer hides the bar; the empty canvas clears the selection.
  em->switchMode(EditorLayer::text, {.entity = em->note().entity});
  EXPECT_TRUE(waitFor([&] { return !tool->isVisible(); }));
  em->switchMode(EditorLayer::mind, {.entity = em->note().entity});
  // The node stays selected: its bar is back.
  ASSERT_TRUE(waitFor([&] { return tool->isVisible(); }));
  clickNode(kRoot);
  ASSERT_TRUE(waitFor([&] { return tool->menu() && tool->menu()->node()->id == kRoot; }));
  EXPECT_FALSE(tool->menu()->allButton());
}

// A branch's bar, the widest, fits a page as wide as a small window, with or
// without the note list beside it: no scroll bar, every control and every
// label whole inside the bar and under the pointer (wrapped into a second row
// where one row has no room), the bold button working where it shows.
TEST_F(PageMindBars, TheBranchBarFitsASmallWindowWithoutScrolling) {
  for (int width : {1160, 959, 727}) {
    SCOPED_TRACE(width);
    window->resize(width, 700);
    em->reportContentSize(QSizeF(width, 700));
    ASSERT_TRUE(waitFor([&] { return page()->pageArea()->width() == width; }));
    MindComponentTool *tool = page()->mindComponentTool();
    // The node stays selected across the resizes.
    if (width == 1160) clickNode(kBranch);
    ASSERT_TRUE(waitFor([&] { return tool->isVisible() && tool->menu() && tool->menu()->width() == width; }));
    EXPECT_EQ(tool->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(tool->height(), tool->menu()->height());
    if (width == 1160) {
      EXPECT_EQ(tool->height(), StyleBar::kBoxHeight);
    }
    const QRect shown = tool->viewport()->rect();
    for (QWidget *w : tool->menu()->box()->findChildren<QWidget *>()) {
      if (!w->isVisibleTo(tool->menu())) continue;
      const QRect at(w->mapTo(tool->viewport(), QPoint()), w->size());
      EXPECT_TRUE(shown.contains(at)) << w->metaObject()->className();
      // Under the pointer: inside the part of the tool that takes it.
      EXPECT_TRUE((QRegion(QRect(w->mapTo(tool, QPoint()), w->size())) - tool->mask()).isEmpty())
          << w->metaObject()->className();
      if (auto *label = qobject_cast<QLabel *>(w)) {
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
      }
    }
    EXPECT_TRUE(tool->menu()->groupLabels().last()->text().contains(QStringLiteral("修改所有同级")));
    const bool bold = record(kBranch).textBold();
    QToolButton *b = tool->menu()->button(QStringLiteral("加粗"));
    ASSERT_TRUE(b);
    const QPoint inWindow = b->mapTo(window.get(), b->rect().center());
    ASSERT_EQ(window->childAt(inWindow), b);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    EXPECT_NE(record(kBranch).textBold(), bold);
  }
}

// The window's own dialogs take the keyboard while open; after each colour
// dialog of the bar, confirmed or cancelled, typing goes into the node again.
TEST_F(PageMindBars, TheNodesFieldHasTheKeyboardAgainAfterEveryColourDialog) {
  DialogOverlay overlay(window.get());
  window->setDialogs(&overlay);
  MindComponentTool *tool = page()->mindComponentTool();
  clickNode(kBranch);
  ASSERT_TRUE(waitFor([&] { return tool->isVisible() && tool->menu(); }));
  auto field = [&]() -> QTextEdit * {
    auto *text = page()->layerWidget(note_page::PageLayer::mind)->findChild<MindComponentText *>();
    return text ? text->field() : nullptr;
  };
  ASSERT_TRUE(waitFor([&] { return field() && field()->hasFocus(); }));
  struct Case {
    const char *tip;
    bool confirm;
  } cases[] = {{"连线颜色", true}, {"连线颜色", false}, {"字体颜色", false}, {"背景、边框、连线颜色", false}};
  QString typed;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.tip) + (c.confirm ? " confirmed" : " cancelled"));
    ASSERT_TRUE(tool->menu());
    QTest::mouseClick(tool->menu()->button(QString::fromUtf8(c.tip)), Qt::LeftButton);
    ASSERT_TRUE(answerColorDialog(c.confirm));
    ASSERT_TRUE(waitFor([&] { return !DialogOverlay::isOpenOver(window.get()) && field() && field()->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "x");
    typed += "x";
    // (A default text was selected at first and is replaced.)
    EXPECT_TRUE(record(kBranch).text().endsWith(typed)) << record(kBranch).text().toStdString();
  }
}

TEST_F(PageMindBars, TheCanvasPanelsColumnsSwitchLayoutAndTheme) {
  MindPanel *panel = page()->paintPanel()->mindPanel();
  const int bottom = page()->paintPanel()->geometry().bottom();
  press("更换风格");
  EXPECT_TRUE(panel->showTheme());
  EXPECT_EQ(panel->shownTips(), QStringList({"更换模式", "更换风格", "简黑", "简蓝", "彩虹"}));
  EXPECT_EQ(page()->paintPanel()->geometry().bottom(), bottom);  // the column rises above the row
  // Opening one column closes the other.
  press("更换模式");
  EXPECT_TRUE(panel->showModel());
  EXPECT_FALSE(panel->showTheme());
  EXPECT_EQ(panel->shownTips(), QStringList({"更换模式", "更换风格", "左右模式", "全部向右", "全部向下"}));
  const QPointF before = node(kBranch).position;
  press("全部向下");
  EXPECT_FALSE(panel->showModel());
  EXPECT_EQ(node(kRoot).direction, "down");
  EXPECT_GT(node(kBranch).position.y(), node(kRoot).position.y());
  EXPECT_NE(node(kBranch).position, before);

  press("更换风格");
  press("简蓝");
  EXPECT_FALSE(panel->showTheme());
  EXPECT_EQ(node(kRoot).theme, "blue");
  EXPECT_EQ(record(kRoot).color(), 0xFF092180u);
  EXPECT_EQ(record(kBranch).color(), 0xFF4769FDu);
  // A theme choice leaves an open layout column as it is.
  press("更换风格");
  press("彩虹");
  EXPECT_EQ(record(kBranch).color(), 0xFFFC312Au);
  EXPECT_EQ(page()->paintPanel()->geometry().bottom(), bottom);
}

}  // namespace

// A layer switch that hides the node's focused field leaves the note's title
// alone: typed keys do not replace it.
TEST_F(PageMindBars, SwitchingLayersFromAnEditedNodeLeavesTheTitleUnselected) {
  clickNode(kBranch);
  ASSERT_TRUE(waitFor([&] {
    auto *text = page()->layerWidget(note_page::PageLayer::mind)->findChild<MindComponentText *>();
    return text && text->field() && text->field()->hasFocus();
  }));
  em->switchMode(EditorLayer::flow, {.entity = em->note().entity});
  ASSERT_TRUE(waitFor([&] { return page()->shownOverlays().contains("canvasTitle"); }));
  QLineEdit *title = page()->panels()->canvasTitle();
  EXPECT_FALSE(title->hasSelectedText());
  if (QWidget *focus = QApplication::focusWidget()) QTest::keyClicks(focus, "x");
  testenv::runQueued();
  EXPECT_EQ(title->text(), "一");
  EXPECT_EQ(em->note().entity->title, "一");
}
