// The flowchart's style bars: what each shows for its item, how every control
// writes the working copies into the model, colour picks through a recording
// dialog service, and the hosts that follow the selection; through real mouse
// events on the bars' widgets.
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/component_menu.h"
#include "flow_editor/widget/flow_component_tool.h"
#include "flow_editor/widget/flow_link_tool.h"
#include "flow_editor/widget/link_menu.h"
#include "flow_editor/shapes/menu.h"
#include "ui_kit/fake_services.h"
#include "style_bar_test_util.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Works the component and link style bars with mouse clicks and checks what reaches the model. The
// fixture holds a policy, a context built on it and a dialog service that records requests; a test
// adds components, makes a bar for one and uses its controls. A bar holds working copies of the
// style and writes them together, so notifications are counted as well as values compared. Colour
// requests are answered by the test itself. The last tests leave the making of bars to the two
// host tools, which follow the policy's selection when refreshed.
const StyleBarColors kColors{QColor(Qt::black), QColor::fromRgba(0xFF484848), QColor(Qt::white),
                             QColor::fromRgba(0x42000000)};

// The texts keep their leading blanks and bars, since these differ between the first group of a
// bar and the later ones.
QStringList labels(const StyleBar &bar) {
  QStringList out;
  for (QLabel *l : bar.groupLabels()) out << l->text();
  return out;
}

class StyleBars : public ::testing::Test {
protected:
  StyleBars() : context(policy) { policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart")); }
  CanvasModel &model() { return context.canvasModel(); }
  // Takes the component from the shape menu in its light theme, so tests start from the defaults
  // of the type, such as text size 12 and border 2.0 for a rect. The model shares ownership with
  // the caller, which matters to the test that removes a component.
  std::shared_ptr<ComponentData> add(const QString &type, QPointF at = {}) {
    auto c = menu::getComponentData(type, menu::Theme::light());
    c->position = at;
    model().addComponent(c);
    return c;
  }
  // Counts the component's or link's notifications.
  int counter(Notifier &n) {
    // The listener and counts_ both own the counter, so it stays valid whether the notifier or the
    // fixture goes first. The returned index is what count() takes.
    auto count = std::make_shared<int>(0);
    n.addListener([count] { ++*count; });
    counts_.push_back(count);
    return int(counts_.size() - 1);
  }
  int count(int i) const { return *counts_[i]; }

  // Must stay above context, which is constructed with it: members are built in this order and
  // destroyed in reverse, so the policy outlives the context.
  FlowPolicySet policy;
  DiagramEditorContext context;
  // The bars are handed a pointer to this service. They are locals of the test bodies or children
  // of such locals, so they are destroyed before it.
  RecordingDialogs dialogs;

private:
  std::vector<std::shared_ptr<int>> counts_;
};

TEST(ComponentMenuGroups, TheTypeDecidesAlignmentFillAndFontWidth) {
  struct Case {
    std::optional<QString> type;
    ComponentMenu::Groups groups;
  };
  // The groups are alignment buttons, fill group and width of the font group, which is 330 with
  // the three alignment buttons and 194 without them. lane_life and lane_active lack the buttons
  // but keep the fill; a component without a type gets everything.
  const Case cases[] = {
      {"lane", {false, false, 194}},          {"lane_horizontal", {false, false, 194}},
      {"lane_user", {false, false, 194}},     {"comment_left", {false, false, 194}},
      {"remark", {false, false, 194}},        {"lane_life", {false, true, 194}},
      {"lane_active", {false, true, 194}},    {"rect", {true, true, 330}},
      {"text", {true, true, 330}},            {"junction", {true, true, 330}},
      {"body", {true, true, 330}},            {std::nullopt, {true, true, 330}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ComponentMenu::groupsOf(c.type), c.groups) << c.type.value_or("none").toStdString();
}

TEST_F(StyleBars, ComponentBarShowsTheGroupsOfItsTypeWithTheRecordsValues) {
  struct Case {
    const char *type;
    qint64 leve;
    QStringList labels;
    bool alignment;
  };
  const Case cases[] = {
      {"lane", 0, {"   字体:", "|   边框:"}, false},
      {"lane_life", 0, {"   字体:", "|   背景:", "|   边框:"}, false},
      {"rect", 0, {"   字体:", "|   背景:", "|   边框:"}, true},
      {"junction", 0, {"   字体:", "|   背景:", "|   边框:"}, true},
      {"rect", 2, {"|   字体:", "|   背景:", "|   边框:"}, true},
  };
  for (const Case &c : cases) {
    auto component = add(QString::fromUtf8(c.type));
    // The leve decides how the first label begins: with 0 it has blanks, with 2 the bar that
    // otherwise sets a group apart from the one before it.
    component->leve = c.leve;
    ComponentMenu bar(component, kColors, 1400, &dialogs);
    SCOPED_TRACE(c.type);
    EXPECT_EQ(labels(bar), c.labels);
    // The parent of a label is the widget of its group. A bar 1400 wide has room for all groups,
    // so this is the group's full width and not a narrowed one.
    EXPECT_EQ(bar.groupLabels().front()->parentWidget()->width(), c.alignment ? 330 : 194);
    for (const char *tip : {"左对齐", "居中", "右对齐"}) EXPECT_EQ(bar.button(tip) != nullptr, c.alignment) << tip;
    for (const char *tip : {"字体颜色", "加粗", "边框颜色"}) EXPECT_TRUE(bar.button(tip)) << tip;
    EXPECT_EQ(bar.button("背景颜色") != nullptr, c.labels.contains("|   背景:"));
  }
  auto rect = add("rect");
  ComponentMenu bar(rect, kColors, 1400, &dialogs);
  QStringList sizes, widths;
  for (int i = 0; i < bar.textSizeBox()->count(); ++i) sizes << bar.textSizeBox()->itemText(i);
  for (int i = 0; i < bar.borderWidthBox()->count(); ++i) widths << bar.borderWidthBox()->itemText(i);
  EXPECT_EQ(sizes.size(), 20);
  EXPECT_EQ(sizes.front(), "  10");
  EXPECT_EQ(sizes.back(), "  48");
  EXPECT_EQ(widths, QStringList({"  1.0", "  2.0", "  3.0", "  4.0", "  5.0", "  6.0", "  7.0", "  8.0", "  9.0",
                                 "  10.0"}));
  // A new rect: text size 12, border 2.0.
  EXPECT_EQ(bar.textSizeBox()->currentText(), "  12");
  EXPECT_EQ(bar.borderWidthBox()->currentText(), "  2.0");
  // kBoxHeight is the height of the whole bar, while the widget that box() returns has the height
  // kHeight.
  EXPECT_EQ(bar.height(), StyleBar::kBoxHeight);
  EXPECT_EQ(bar.box()->height(), StyleBar::kHeight);
}

TEST_F(StyleBars, ValuesOutsideTheListsShowNoCurrentValueAndWriteNothing) {
  auto junction = add("junction");
  // Both values are set before the counter is attached, so the count covers just what the bar
  // does.
  junction->dynamicData().setBorderWidth(0.0);
  junction->dynamicData().setTextSize(13.0);
  const int notified = counter(*junction);
  ComponentMenu bar(junction, kColors, 1400, &dialogs);
  // An index of -1 means that no item is current. Showing the nearest entry instead would put that
  // entry into the record with the next write.
  EXPECT_EQ(bar.textSizeBox()->currentIndex(), -1);
  EXPECT_EQ(bar.borderWidthBox()->currentIndex(), -1);
  EXPECT_EQ(junction->dynamicData().borderWidth(), 0.0);
  EXPECT_EQ(count(notified), 0);
  // pick() opens a real popup and waits until it is visible, so the bar has to be on screen first.
  bar.show();
  pick(bar.borderWidthBox(), "3.0");
  EXPECT_EQ(junction->dynamicData().borderWidth(), 3.0);
  // The unlisted text size is written back as it was read.
  EXPECT_EQ(junction->dynamicData().textSize(), 13.0);
  EXPECT_EQ(count(notified), 1);
}

TEST_F(StyleBars, EveryControlWritesAllWorkingCopiesAndNotifies) {
  auto text = add("text");
  const int notified = counter(*text);
  ComponentMenu bar(text, kColors, 1400, &dialogs);
  bar.show();
  // Changed elsewhere after the bar was made: the bar's copy wins on its next write.
  text->dynamicData().setColor(0xFF123456);

  pick(bar.textSizeBox(), "48");
  EXPECT_EQ(text->dynamicData().textSize(), 48.0);
  EXPECT_EQ(text->dynamicData().color(), bar.style().color);
  // Rules out that the bar's copy has followed the change made from outside; the comparison before
  // this one would pass in that case too.
  EXPECT_NE(text->dynamicData().color(), 0xFF123456u);
  EXPECT_EQ(count(notified), 1);

  // The state is read first and not assumed, so the test does not depend on how a new text
  // component starts.
  const bool bold = text->dynamicData().textBold();
  QTest::mouseClick(bar.button("加粗"), Qt::LeftButton);
  EXPECT_EQ(text->dynamicData().textBold(), !bold);
  // A button that is switched on draws its glyph in the surface colour. bold holds the state
  // before the click, so true here means that the button is now off and shows onSurface.
  EXPECT_EQ(bar.button("加粗")->property("glyphColor").value<QColor>(), bold ? kColors.onSurface : kColors.surface);
  QTest::mouseClick(bar.button("加粗"), Qt::LeftButton);
  EXPECT_EQ(text->dynamicData().textBold(), bold);
  // One write for the size and one for each of the two clicks. The second click is a write of its
  // own, although it restores the first value.
  EXPECT_EQ(count(notified), 3);

  struct Case {
    const char *tip;
    Alignment alignment;
  };
  for (const Case &c : {Case{"左对齐", Alignment::centerLeft}, Case{"右对齐", Alignment::centerRight},
                        Case{"居中", Alignment::center}}) {
    QTest::mouseClick(bar.button(c.tip), Qt::LeftButton);
    EXPECT_EQ(text->dynamicData().textAlignment(), c.alignment) << c.tip;
    // All three buttons are checked after each click, so a highlight left on the button chosen
    // before would be found.
    for (const char *tip : {"左对齐", "居中", "右对齐"})
      EXPECT_EQ(bar.button(tip)->property("glyphColor").value<QColor>(),
                QString::fromUtf8(tip) == QString::fromUtf8(c.tip) ? kColors.surface : kColors.onSurface)
          << c.tip << " " << tip;
  }
  EXPECT_EQ(count(notified), 6);
  // The style read afresh from the record equals the bar's copies, so no change is left waiting in
  // the bar.
  EXPECT_EQ(ComponentMenu::Style::of(text->dynamicData()), bar.style());
}

TEST_F(StyleBars, ColourButtonsAskTheServiceAndACancelWritesNothing) {
  auto rect = add("rect");
  const int notified = counter(*rect);
  ComponentMenu bar(rect, kColors, 1400, &dialogs);
  bar.show();
  struct Case {
    const char *tip;
    // A pointer to the getter lets one loop check three colours, each read through the record and
    // not through the bar.
    QRgb (StyleRecord::*field)() const;
  };
  const Case cases[] = {{"字体颜色", &StyleRecord::textColor},
                        {"背景颜色", &StyleRecord::color},
                        {"边框颜色", &StyleRecord::borderColor}};
  int applied = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tip);
    const QRgb before = (rect->dynamicData().*c.field)();
    QTest::mouseClick(bar.button(c.tip), Qt::LeftButton);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].kind, RecordingDialogs::Kind::color);
    EXPECT_EQ(dialogs.requests[0].startColor->rgba(), before);
    // The bar is the context of its request, so the request can be dropped when the bar goes.
    EXPECT_EQ(dialogs.requests[0].context, &bar);
    // An empty answer is a cancel. takeFirst() also removes the request, which keeps the size
    // check at 1 in the next round.
    dialogs.requests.takeFirst().onColor(std::nullopt);
    EXPECT_EQ((rect->dynamicData().*c.field)(), before);
    EXPECT_EQ(count(notified), applied);

    QTest::mouseClick(bar.button(c.tip), Qt::LeftButton);
    dialogs.requests.takeFirst().onColor(QColor::fromRgba(0xFFE91E63));
    EXPECT_EQ((rect->dynamicData().*c.field)(), 0xFFE91E63u);
    // The expected count rises with the accepted answers alone: after three colours, each
    // cancelled once and picked once, it is 3 and not 6.
    EXPECT_EQ(count(notified), ++applied);
  }
}

TEST_F(StyleBars, AColourAnswerAfterTheComponentWentWritesNothing) {
  std::weak_ptr<ComponentData> gone;
  // The lambda gives up its own reference on return. If the component ends with its removal from
  // the model, the bar cannot be holding it alive.
  auto bar = [&] {
    auto rect = add("rect");
    gone = rect;
    return std::make_unique<ComponentMenu>(rect, kColors, 1400, &dialogs);
  }();
  bar->show();
  QTest::mouseClick(bar->button("边框颜色"), Qt::LeftButton);
  model().removeComponent(gone.lock()->id);
  // The test has to stop here if anything still holds the component, since the answer would then
  // have something to write to.
  ASSERT_TRUE(gone.expired());
  QSignalSpy applied(bar.get(), &ComponentMenu::applied);
  // The bar is still alive, so the answer does reach it; it is the missing component that must
  // stop the write and the applied signal.
  dialogs.requests.takeFirst().onColor(QColor(Qt::red));
  EXPECT_EQ(applied.count(), 0);
  EXPECT_FALSE(bar->component());
}

TEST_F(StyleBars, LinkBarListsItsValuesAndWritesEveryFieldButTheLabel) {
  auto a = add("rect", {0, 0});
  auto b = add("rect", {300, 0});
  // The second field is the arrow at the end of the link and the third the one at its start:
  // arrow, none shows as 箭头 in the end box and 无 in the start box. Swapping them would turn the
  // link round.
  LinkStyle style{LineType::solid, ArrowType::arrow, ArrowType::none, 5.0, 5.0, 1.5, "是", 0xFF000000};
  const QString id = model().connectTwoComponents(a->id, b->id, style, std::nullopt, std::nullopt);
  auto link = model().links().value(id);
  // A copy from before the writes, to show that a change of style leaves the route of the link as
  // it was.
  const QList<QPointF> points = link->linkPoints;
  const int notified = counter(*link);
  LinkMenu bar(link, kColors, 1400, &dialogs);
  bar.show();
  EXPECT_EQ(labels(bar), QStringList({"   连线:", "|   起点:", "|   终点:"}));
  QStringList widths;
  for (int i = 0; i < bar.widthBox()->count(); ++i) widths << bar.widthBox()->itemText(i).trimmed();
  EXPECT_EQ(widths, QStringList({"1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", "4.5", "5.0", "5.5"}));
  EXPECT_EQ(bar.widthBox()->currentText(), "  1.5");
  EXPECT_EQ(bar.lineTypeBox()->currentText(), "  实线");
  EXPECT_EQ(bar.startArrowBox()->currentText(), "  无");
  EXPECT_EQ(bar.endArrowBox()->currentText(), "  箭头");

  struct Case {
    QComboBox *box;
    const char *item;
  };
  for (const Case &c : {Case{bar.lineTypeBox(), "虚线"}, Case{bar.startArrowBox(), "尖箭头"},
                        Case{bar.endArrowBox(), "半圆"}, Case{bar.widthBox(), "3.5"}})
    pick(c.box, QString::fromUtf8(c.item));
  // Comparing the whole style shows that each pick landed in its own field and that the two 5.0
  // sizes, the label and the colour came through four writes unchanged.
  EXPECT_EQ(link->linkStyle, (LinkStyle{LineType::dashed, ArrowType::semiCircle, ArrowType::pointedArrow, 5.0, 5.0, 3.5,
                                        "是", 0xFF000000}));
  EXPECT_EQ(link->linkPoints, points);
  EXPECT_EQ(count(notified), 4);

  QTest::mouseClick(bar.button("连线颜色"), Qt::LeftButton);
  ASSERT_EQ(dialogs.requests.size(), 1);
  dialogs.requests.takeFirst().onColor(std::nullopt);
  EXPECT_EQ(count(notified), 4);
  QTest::mouseClick(bar.button("连线颜色"), Qt::LeftButton);
  dialogs.requests.takeFirst().onColor(QColor::fromRgba(0xFF2196F3));
  EXPECT_EQ(link->linkStyle.color, 0xFF2196F3u);
  EXPECT_EQ(count(notified), 5);
}

TEST_F(StyleBars, ALinkWidthOutsideTheListShowsNoCurrentWidth) {
  // 1.2 lies between the entries 1.0 and 1.5. The box must show neither, and making the bar must
  // not round the width of the link.
  const QString id = model().addFreeLink({{0, 0}, {100, 0}}, {LineType::dotted, ArrowType::none, ArrowType::circle,
                                                              5.0, 5.0, 1.2, {}, 0xFF000000});
  LinkMenu bar(model().links().value(id), kColors, 1400, &dialogs);
  EXPECT_EQ(bar.widthBox()->currentIndex(), -1);
  EXPECT_EQ(bar.lineTypeBox()->currentText(), "  点线");
  EXPECT_EQ(bar.startArrowBox()->currentText(), "  点");
  EXPECT_EQ(model().links().value(id)->linkStyle.lineWidth, 1.2);
}

// A bar narrower than its groups' own widths narrows them towards what their
// labels and controls take: down to contentWidth() every label and control
// stays whole and in order inside one row of the bar; wide enough, each group
// keeps its width. Narrower still, the groups wrap into further rows (the box
// and the bar growing by a row each), down to leastWidth().
TEST_F(StyleBars, ANarrowBarKeepsEveryLabelAndControlWhole) {
  auto rect = add("rect");
  ComponentMenu bar(rect, kColors, 1400, &dialogs);
  bar.show();
  const int least = bar.contentWidth();
  ASSERT_LT(least, 1400);
  ASSERT_LT(bar.leastWidth(), least);
  // The widths are taken before the first setBarWidth, while the bar still has the 1400 it was
  // made with; the 1400 pass is compared with them.
  const QList<int> full = [&] {
    QList<int> out;
    for (QLabel *l : bar.groupLabels()) out << l->parentWidget()->width();
    return out;
  }();
  // The widths sit on both sides of each limit: least is the last that keeps one row, least - 1
  // the first that wraps, and leastWidth() the narrowest that the groups still fit.
  for (int width : {1400, (1400 + least) / 2, least, least - 1, (least + bar.leastWidth()) / 2, bar.leastWidth()}) {
    bar.setBarWidth(width);
    // Lets waiting layout and resize events run, so that the positions read below belong to the
    // new width.
    QCoreApplication::processEvents();
    // right is the right edge of the last group seen in the current row and top is the y of that
    // row. Groups are visited in order, so a different y means that a new row has begun.
    int right = 0, top = 0;
    for (int i = 0; i < bar.groupLabels().size(); ++i) {
      QLabel *label = bar.groupLabels()[i];
      QWidget *group = label->parentWidget();
      if (width == 1400) {
        EXPECT_EQ(group->width(), full[i]) << label->text().toStdString();
      }
      if (group->y() == top) {
        EXPECT_GE(group->x(), right) << width << " " << label->text().toStdString();
      } else {
        // The first group of the next row, at the left margin.
        EXPECT_EQ(group->y(), top + StyleBar::kHeight) << width << " " << label->text().toStdString();
        EXPECT_EQ(group->x(), StyleBar::kMargin) << width << " " << label->text().toStdString();
        top = group->y();
      }
      // QRect::right() is x + width - 1, so a group that starts directly after its neighbour
      // passes the order check as well.
      right = group->geometry().right();
      EXPECT_LE(right, width) << width << " " << label->text().toStdString();
      EXPECT_TRUE(bar.box()->rect().contains(group->geometry())) << width << " " << label->text().toStdString();
      EXPECT_GE(label->width(), label->sizeHint().width()) << width << " " << label->text().toStdString();
      for (QWidget *control : group->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->isVisibleTo(group)) {
          EXPECT_TRUE(group->rect().contains(control->geometry())) << width << " " << label->text().toStdString();
        }
      }
    }
    // The groups wrap exactly when the width is below least: a single row at least itself, more
    // than one at least - 1.
    EXPECT_EQ(top > 0, width < least) << width;
    // top is now the y of the last row, so the heights follow from it: with two rows it is kHeight
    // and the box is twice that high.
    EXPECT_EQ(bar.box()->height(), top + StyleBar::kHeight) << width;
    EXPECT_EQ(bar.height(), top + StyleBar::kBoxHeight) << width;
  }
}

// A bar of two groups given less width than their labels and buttons take.
class TightBar : public StyleBar {
public:
  TightBar() : StyleBar(StyleBarColors(), 1000, nullptr) {
    addButton(addGroup(QStringLiteral("|   修改所有同级修改所有同级"), 40), StyleGlyph::bold, QStringLiteral("a"), 20);
    addButton(addGroup(QStringLiteral("|   字体:"), 20), StyleGlyph::fill, QStringLiteral("b"), 20);
    finish();
  }
};

// A group whose label and controls need more than the width it was given
// takes what they need, in one row and wrapped, also once a parent's font
// made its label wider.
TEST_F(StyleBars, AGroupGetsTheWidthItsLabelAndControlsNeed) {
  QWidget parent;
  QFont wide = parent.font();
  // Wider letter spacing makes the same labels need more room once the bar takes on the font of
  // its parent.
  wide.setLetterSpacing(QFont::PercentageSpacing, 180);
  parent.setFont(wide);
  auto *bar = new TightBar;
  // Measured while the bar has no parent. Gaining the parent's font must raise the width by
  // itself, so a value worked out once and kept would fail the check below.
  const int narrow = bar->contentWidth();
  bar->setParent(&parent);
  ASSERT_GT(bar->contentWidth(), narrow);
  parent.show();
  // The limits are asked for again after the change of font; the value in narrow no longer
  // applies.
  for (int width : {1000, bar->contentWidth(), bar->contentWidth() - 1, bar->leastWidth()}) {
    bar->setBarWidth(width);
    for (QLabel *label : bar->groupLabels()) {
      EXPECT_GE(label->width(), label->sizeHint().width()) << width << " " << label->text().toStdString();
      QWidget *group = label->parentWidget();
      for (QToolButton *b : group->findChildren<QToolButton *>()) {
        EXPECT_TRUE(group->rect().contains(b->geometry())) << width << " " << label->text().toStdString();
      }
      EXPECT_LE(group->geometry().right(), width) << width << " " << label->text().toStdString();
    }
  }
}

TEST_F(StyleBars, HostsShowTheSelectedItemsBarAndNothingForAGoneId) {
  // The delay is static and outlasts this test, so the last line sets it to 100 for the tests that
  // follow.
  FlowPolicySet::optionDelay = 1;
  QWidget window;
  window.resize(900, 600);
  auto *components = new FlowComponentTool(policy, &window);
  auto *links = new FlowLinkTool(policy, &window);
  components->setDialogs(&dialogs);
  window.show();
  // Both tools get the same width, so a case can narrow the area without resizing the window.
  auto refresh = [&](int width = 900) {
    components->refresh(true, kColors, width, true);
    links->refresh(true, kColors, width, true);
  };
  refresh();
  EXPECT_FALSE(components->isVisible());
  EXPECT_FALSE(links->isVisible());

  auto rect = add("rect");
  auto lane = add("lane", {400, 0});
  // Nothing was selected before, so the selection holds at once and the next refresh finds it. The
  // change to another component further down has to wait.
  policy.showComponentOption(rect->id);
  refresh();
  ASSERT_TRUE(components->menu());
  EXPECT_TRUE(components->isVisible());
  EXPECT_EQ(components->geometry().topLeft(), QPoint(0, -2));
  EXPECT_EQ(components->width(), 900);
  // The bar spans the area; its controls fit there, so nothing scrolls and
  // the tool is no higher than the bar.
  EXPECT_EQ(components->menu()->width(), 900);
  EXPECT_LE(components->menu()->contentWidth(), 900);
  EXPECT_EQ(components->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(components->height(), StyleBar::kBoxHeight);
  // An area narrower than the row wraps the groups into more rows: nothing
  // scrolls, every control shows and the tool is as high as the bar.
  refresh(300);
  EXPECT_EQ(components->menu()->width(), 300);
  EXPECT_EQ(components->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_GT(components->height(), StyleBar::kBoxHeight);
  EXPECT_EQ(components->height(), components->menu()->height());
  for (QWidget *control : components->menu()->findChildren<QWidget *>()) {
    if (!qobject_cast<QAbstractButton *>(control) && !qobject_cast<QComboBox *>(control)) continue;
    // Mapped to the viewport because a control can lie well inside its group and still be outside
    // the part of the bar that shows.
    const QRect shown(control->mapTo(components->viewport(), QPoint()), control->size());
    EXPECT_TRUE(components->viewport()->rect().contains(shown)) << control->metaObject()->className();
  }
  // An area narrower than a group scrolls the bar, and every control can be
  // scrolled into view.
  const int narrow = components->menu()->leastWidth() - 1;
  refresh(narrow);
  EXPECT_GT(components->menu()->width(), narrow);
  EXPECT_EQ(components->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  for (QWidget *control : components->menu()->findChildren<QWidget *>()) {
    if (!qobject_cast<QAbstractButton *>(control) && !qobject_cast<QComboBox *>(control)) continue;
    components->ensureWidgetVisible(control, 0, 0);
    const QRect shown(control->mapTo(components->viewport(), QPoint()), control->size());
    EXPECT_TRUE(components->viewport()->rect().contains(shown)) << control->metaObject()->className();
  }
  // Refreshes keep the bar of the same selection.
  ComponentMenu *first = components->menu();
  refresh();
  // A new bar on each refresh would close an open drop-down and drop a colour request that still
  // waits for its answer, since both belong to the bar.
  EXPECT_EQ(components->menu(), first);
  // Hidden while the flowchart is not on top.
  components->refresh(false, kColors, 900, true);
  EXPECT_FALSE(components->isVisible());

  // Another component: through no selection to a new bar.
  policy.showComponentOption(lane->id);
  refresh();
  EXPECT_FALSE(components->menu());
  // The lane is selected after optionDelay, so the event loop has to run until then; the refresh
  // above found no selection and took the old bar away.
  ASSERT_TRUE(QTest::qWaitFor([&] { return policy.selectedComponentId() == lane->id; }, 30000));
  window.resize(1600, 600);
  refresh(1600);
  ASSERT_TRUE(components->menu());
  EXPECT_EQ(components->menu()->component(), lane);
  EXPECT_EQ(components->menu()->width(), 1600);
  EXPECT_EQ(labels(*components->menu()), QStringList({"   字体:", "|   边框:"}));

  // An id the model no longer holds shows nothing (an undo right after a selection).
  policy.setSelectedComponentId(QStringLiteral("gone"));
  refresh(1600);
  EXPECT_FALSE(components->isVisible());
  EXPECT_FALSE(components->menu());

  const QString link = model().connectTwoComponents(rect->id, lane->id, {LineType::solid, ArrowType::arrow,
                                                                          ArrowType::none, 5, 5, 2, {}, 0xFF000000},
                                                    std::nullopt, std::nullopt);
  policy.showLinkOption(link);
  refresh(1600);
  ASSERT_TRUE(links->menu());
  EXPECT_EQ(links->menu()->widthBox()->currentText(), "  2.0");
  // The link is taken out of the model without the test clearing the selection first, so the
  // refresh has to cope with a link that is no longer there.
  model().removeLink(link);
  refresh(1600);
  EXPECT_FALSE(links->isVisible());
  EXPECT_FALSE(links->menu());
  FlowPolicySet::optionDelay = 100;
}

TEST_F(StyleBars, AColourAnswerAfterTheBarWasReplacedIsDropped) {
  QWidget window;
  window.resize(900, 600);
  auto *tool = new FlowComponentTool(policy, &window);
  tool->setDialogs(&dialogs);
  window.show();
  auto rect = add("rect");
  const QRgb before = rect->dynamicData().color();
  // Sets the id directly, so there is no optionDelay to wait for before the refresh.
  policy.setSelectedComponentId(rect->id);
  tool->refresh(true, kColors, 900, true);
  QTest::mouseClick(tool->menu()->button("背景颜色"), Qt::LeftButton);
  ASSERT_EQ(dialogs.requests.size(), 1);
  // Clearing the selection and refreshing destroys the bar while its request is still open, and
  // the bar is the context of that request.
  policy.setSelectedComponentId(std::nullopt);
  tool->refresh(true, kColors, 900, true);
  // The recording service holds the answer while its context lives, as the real one does.
  EXPECT_FALSE(dialogs.requests[0].contextAlive());
  // With its context gone the request gets no answer, so the component keeps the colour it had,
  // even though it is still in the model.
  EXPECT_EQ(rect->dynamicData().color(), before);
}

}  // namespace
