/*
 * Checks an application-wide event filter that turns Tab and the arrow keys into activation of the
 * focused button or check box, while a line edit keeps its own keys. The fixture shows a window
 * with these widgets and installs the filter on qApp before each test. The tests then send key
 * clicks to the focused widget and read the click count, check state, cursor and focus.
 */
#include "ui_kit/shortcut_map.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// A window that, like the application window, refuses Tab focus moves.
class NoTabWindow : public QWidget {
protected:
  bool focusNextPrevChild(bool) override { return false; }
};

struct KeyMap : ::testing::Test {
  NoTabWindow window;
  QPushButton *first = nullptr, *second = nullptr;
  QCheckBox *check = nullptr;
  QLineEdit *edit = nullptr;
  ActivateKeysFilter filter;
  int firstClicks = 0;
  void SetUp() override {
    auto *layout = new QVBoxLayout(&window);
    first = new QPushButton("first");
    second = new QPushButton("second");
    check = new QCheckBox("check");
    edit = new QLineEdit("abc");
    // The layout is installed on window, so addWidget makes window the parent that deletes the
    // widgets; the raw pointers only give access.
    for (QWidget *w : std::initializer_list<QWidget *>{first, second, check, edit}) layout->addWidget(w);
    QObject::connect(first, &QPushButton::clicked, [this] { ++firstClicks; });
    qApp->installEventFilter(&filter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
  }
  // qApp outlives the fixture, so the filter comes off before the member is destroyed and cannot
  // act on later tests.
  void TearDown() override { qApp->removeEventFilter(&filter); }
};
}  // namespace

TEST_F(KeyMap, TabAndArrowsActivateTheFocusedButtonWithoutMovingFocus) {
  first->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), first);
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Left, Qt::NoModifier},
      {Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Up, Qt::NoModifier},      {Qt::Key_Down, Qt::NoModifier},
  };
  int expected = 0;
  for (const auto &[key, mods] : keys) {
    QTest::keyClick(first, key, mods);
    // keyClick sends a press and a release, so an exact step of one also catches a filter that
    // acts on both.
    EXPECT_EQ(firstClicks, ++expected) << key;
    EXPECT_EQ(QApplication::focusWidget(), first) << key;
  }
  // Enter and Space keep working as before; Ctrl+Tab is not an activate key.
  QTest::keyClick(first, Qt::Key_Space);
  EXPECT_EQ(firstClicks, ++expected);
  QTest::keyClick(first, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(firstClicks, expected);
}

TEST_F(KeyMap, CheckBoxTogglesAndTextFieldsKeepTheirKeys) {
  check->setFocus();
  // One toggle leaves the box checked; toggling on press and again on release would leave it
  // unchecked.
  QTest::keyClick(check, Qt::Key_Down);
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), check);

  edit->setFocus();
  // The cursor starts behind the last letter, so one Left must bring it from 3 to 2.
  edit->setCursorPosition(3);
  QTest::keyClick(edit, Qt::Key_Left);
  EXPECT_EQ(edit->cursorPosition(), 2);
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), edit);
  EXPECT_EQ(edit->text(), "abc");
}
