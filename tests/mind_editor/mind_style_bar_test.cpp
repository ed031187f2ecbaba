// The mind map's node style bar and its host: the groups each level shows,
// controls through real mouse events writing the node or its whole level,
// the same-level switch's toasts, colour answers through a recording dialog
// service (late ones dropped) and the host following the selection.
#include "mind_fixture.h"

#include "flow_editor/style_bar_test_util.h"
#include "mind_editor/widget/mind_component_menu.h"
#include "mind_editor/widget/mind_component_tool.h"
#include "ui_kit/fake_services.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

const StyleBarColors kColors{QColor(Qt::black), QColor::fromRgba(0xFF484848), QColor(Qt::white),
                             QColor::fromRgba(0x42000000), QColor::fromRgba(0xFFB00020)};

class MindStyleBarTest : public MindFixture {
protected:
  MindStyleBarTest() {
    second = add(kRoot);
    sub = add(kBranch);
    leaf = add(sub);
    otherSub = add(second);
    policy.updateChildPosition();
    window.resize(1500, 600);
  }
  MindComponentMenu *open(const QString &id) {
    bar = new MindComponentMenu(model().components().value(id), policy, kColors, 1500, &dialogs, &toasts, &window);
    window.show();
    return bar;
  }
  QStringList labels() const {
    QStringList out;
    for (QLabel *l : bar->groupLabels()) out << l->text();
    return out;
  }
  void click(const QString &tip) {
    QToolButton *b = bar->button(tip);
    ASSERT_TRUE(b) << tip.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }

  QWidget window;
  RecordingDialogs dialogs;
  RecordingToasts toasts;
  MindComponentMenu *bar = nullptr;
  QString second, sub, leaf, otherSub;
};

TEST_F(MindStyleBarTest, EachLevelShowsItsGroups) {
  const struct {
    const char *node;
    QStringList labels;
  } cases[] = {
      {"root", {"   字体:", "|   背景:", "|   边框:", "|   连线:"}},
      {"branch", {"  分支颜色:", "|   字体:", "|   背景:", "|   边框:", "|   连线:", "|   修改所有同级"}},
      {"sub", {"   字体:", "|   背景:", "|   边框:", "|   连线:", "|   修改所有同级"}},
  };
  const QHash<QString, QString> ids{{"root", kRoot}, {"branch", kBranch}, {"sub", sub}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.node);
    open(ids[c.node]);
    EXPECT_EQ(labels(), c.labels);
    EXPECT_EQ(bar->button("背景、边框、连线颜色") != nullptr, QString(c.node) == "branch");
    EXPECT_EQ(bar->allButton() != nullptr, QString(c.node) != "root");
    delete bar;
  }
  // The branch's values: its text size and border width, the level's line
  // width, solid, "否".
  open(kBranch);
  EXPECT_EQ(bar->textSizeBox()->currentText(), "  16");
  EXPECT_EQ(bar->borderWidthBox()->currentText(), "  2.0");
  EXPECT_EQ(bar->lineWidthBox()->currentText(), "  2.0");
  EXPECT_EQ(bar->lineTypeBox()->currentText(), "  实线");
  EXPECT_TRUE(bar->oneButton()->isChecked());
  EXPECT_EQ(bar->textSizeBox()->count(), 20);
  EXPECT_EQ(bar->lineWidthBox()->itemText(9), "  5.5");
}

TEST_F(MindStyleBarTest, ControlsWriteTheNodeOrWithYesTheWholeLevel) {
  open(kBranch);
  click("加粗");
  EXPECT_TRUE(rec(kBranch).textBold());
  EXPECT_FALSE(rec(second).textBold());
  // Active icons in the on-error colour, inactive ones in on-surface.
  EXPECT_EQ(bar->button("加粗")->property("glyphColor").value<QColor>(), kColors.onError);
  EXPECT_EQ(bar->button("左对齐")->property("glyphColor").value<QColor>(), kColors.onSurface);

  QTest::mouseClick(bar->allButton(), Qt::LeftButton);
  EXPECT_EQ(bar->modifyAllRadio(), 1);
  ASSERT_EQ(toasts.shown.size(), 1);
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::warning);
  EXPECT_EQ(toasts.shown[0].text, "后续操作将影响所有同级主题");
  click("左对齐");
  for (const QString &id : {kBranch, second}) {
    EXPECT_EQ(rec(id).textAlignment(), Alignment::centerLeft) << qPrintable(id);
    EXPECT_TRUE(rec(id).textBold()) << qPrintable(id);
    EXPECT_EQ(rec(id).color(), rec(kBranch).color()) << qPrintable(id);
  }
  EXPECT_EQ(rec(sub).textAlignment(), Alignment::center);
  pick(bar->lineWidthBox(), "4.5");
  EXPECT_EQ(linkTo(sub)->linkStyle.lineWidth, 4.5);
  EXPECT_EQ(linkTo(otherSub)->linkStyle.lineWidth, 4.5);

  QTest::mouseClick(bar->oneButton(), Qt::LeftButton);
  EXPECT_EQ(toasts.shown.last().text, "后续操作仅影响本主题");
  pick(bar->lineTypeBox(), "虚线");
  EXPECT_EQ(linkTo(sub)->linkStyle.lineType, LineType::dashed);
  EXPECT_EQ(linkTo(otherSub)->linkStyle.lineType, LineType::solid);
  const QSizeF size = node(kBranch).size;
  pick(bar->textSizeBox(), "30");
  EXPECT_EQ(rec(kBranch).textSize(), 30.0);
  EXPECT_EQ(node(kBranch).size, size);
}

TEST_F(MindStyleBarTest, ColourAnswersAreAppliedOnlyWhileBarAndNodeLive) {
  open(sub);
  click("连线颜色");
  ASSERT_EQ(dialogs.requests.size(), 1);
  EXPECT_EQ(dialogs.requests[0].kind, RecordingDialogs::Kind::color);
  EXPECT_EQ(dialogs.requests[0].startColor, QColor::fromRgba(*rec(sub).lineColor()));
  dialogs.requests[0].onColor(std::nullopt);  // cancelled
  EXPECT_NE(linkTo(leaf)->linkStyle.color, 0xFF00FF00u);
  dialogs.requests[0].onColor(QColor::fromRgba(0xFF00FF00));
  EXPECT_EQ(linkTo(leaf)->linkStyle.color, 0xFF00FF00u);

  // An answer after the node went writes nothing.
  click("背景颜色");
  const QRgb fill = rec(sub).color();
  auto kept = model().components().value(sub);
  policy.canvasWriter().model->removeComponent(sub);
  dialogs.requests[1].onColor(QColor::fromRgba(0xFF0000FF));
  EXPECT_EQ(kept->dynamicData().color(), fill);
  // An answer after the bar went is dropped by the service.
  delete bar;
  EXPECT_FALSE(dialogs.requests[1].contextAlive());
}

TEST_F(MindStyleBarTest, TheBranchColourAsksTheTenCircleDialog) {
  open(kBranch);
  click("背景、边框、连线颜色");
  ASSERT_EQ(dialogs.requests.size(), 1);
  EXPECT_EQ(dialogs.requests[0].kind, RecordingDialogs::Kind::specificColor);
  EXPECT_EQ(dialogs.requests[0].startColor, QColor::fromRgba(0xFFFC312A));
  // A colour that is no tint of the table changes nothing.
  dialogs.requests[0].onColor(QColor::fromRgba(0xFF123456));
  EXPECT_EQ(rec(kBranch).color(), 0xFFFC312Au);
  // The same-level switch is ignored.
  QTest::mouseClick(bar->allButton(), Qt::LeftButton);
  const QRgb secondFill = rec(second).color();
  dialogs.requests[0].onColor(QColor::fromRgba(0xFFFFCCBC));  // deep orange's tint
  EXPECT_EQ(rec(kBranch).color(), 0xFFFF5722u);
  EXPECT_EQ(rec(sub).color(), 0xFFFDEDDDu);
  EXPECT_EQ(rec(second).color(), secondFill);
  // The dialog now starts at the new colour.
  click("背景、边框、连线颜色");
  EXPECT_EQ(dialogs.requests[1].startColor, QColor::fromRgba(0xFFFF5722));
}

TEST_F(MindStyleBarTest, TheHostFollowsTheSelection) {
  auto *tool = new MindComponentTool(policy, &window);
  tool->setDialogs(&dialogs);
  window.show();
  tool->refresh(true, kColors, 1500, true);
  EXPECT_FALSE(tool->isVisible());
  policy.showComponentOption(sub);
  tool->refresh(true, kColors, 1500, true);
  ASSERT_TRUE(tool->menu());
  EXPECT_EQ(tool->menu()->node()->id, sub);
  EXPECT_EQ(tool->geometry().topLeft(), QPoint(0, -2));
  // In the page area of the smallest window every control, the level switch
  // included, shows without scrolling (the groups wrapped into more rows).
  window.resize(800, 600);
  tool->refresh(true, kColors, 799, true);
  ASSERT_TRUE(tool->menu());
  EXPECT_EQ(tool->menu()->width(), 799);
  EXPECT_EQ(tool->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  ASSERT_TRUE(tool->menu()->allButton());
  for (QWidget *control : tool->menu()->findChildren<QWidget *>()) {
    if (!qobject_cast<QAbstractButton *>(control) && !qobject_cast<QComboBox *>(control)) continue;
    const QRect shown(control->mapTo(tool->viewport(), QPoint()), control->size());
    EXPECT_TRUE(tool->viewport()->rect().contains(shown)) << control->metaObject()->className();
  }
  // Hidden while the mind map is not on top.
  tool->refresh(false, kColors, 1500, true);
  EXPECT_FALSE(tool->isVisible());
  // An id the map no longer holds (an undo right after a selection) shows nothing.
  policy.setSelectedComponentId(QStringLiteral("gone"));
  tool->refresh(true, kColors, 1500, true);
  EXPECT_FALSE(tool->isVisible());
  EXPECT_FALSE(tool->menu());
}

}  // namespace
