/*
 * Exercises the emoji actions on a bare emoji box in a small window, with no note page involved.
 * The fixture fixes the recent emojis and the box's position, so the reported state can be
 * compared exactly. Taps are judged by the signals the box emits, not only by the returned error.
 */
#include "emoji_actions.h"

#include "base/preferences.h"
#include "ui_kit/emoji_box.h"
#include "ui_kit/emoji_picker.h"
#include "ui_kit/emoji_table.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class EmojiActions : public ::testing::Test {
protected:
  void SetUp() override {
    // The toned form needs both the table and a font that can draw it; a machine lacking either
    // skips the tests rather than failing them.
    if (emoji::table().isEmpty() || !EmojiPicker::drawable(QStringLiteral("👋🏽")))
      GTEST_SKIP() << "no emoji table or font";
    // Stored before the box is built, so that its recent tab holds exactly these two cells.
    preferences::setString(QString::fromLatin1(emoji::kRecentsKey), QStringLiteral(R"(["👋","🔔"])"));
    window.resize(600, 400);
    // The window is the parent and deletes the box, so the fixture needs no teardown.
    box = new EmojiBox({Qt::black, {}, Qt::black}, &window);
    box->move(40, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  QWidget window;
  EmojiBox *box = nullptr;
};

TEST_F(EmojiActions, TapsReachCellsTonesTabsAndTheCloseButton) {
  QSignalSpy picked(box, &EmojiBox::picked), closed(box, &EmojiBox::closeClicked);
  const OJson s = emoji_actions::state(box, &window);
  EXPECT_EQ(s["x"], 40);
  EXPECT_EQ(s["y"], 30);
  EXPECT_EQ(s["tab"], 0);
  EXPECT_EQ(s["cells"], OJson::array({"👋", "🔔"}));

  EXPECT_EQ(emoji_actions::tap(box, QStringLiteral("🔔")), std::nullopt);
  // A toned form goes through the long press and the tone dialog.
  EXPECT_EQ(emoji_actions::tap(box, QStringLiteral("👋🏽")), std::nullopt);
  // Asserted before indexing, because reading a missing entry would be invalid. The spy keeps
  // adding up, hence 3 after the next tap.
  ASSERT_EQ(picked.size(), 2);
  EXPECT_EQ(picked[0][0].toString(), QStringLiteral("🔔"));
  EXPECT_EQ(picked[1][0].toString(), QStringLiteral("👋🏽"));

  // The last emoji of a group lies far below: the grid scrolls to it.
  EXPECT_EQ(emoji_actions::tap(box, QStringLiteral("tab:1")), std::nullopt);
  EXPECT_EQ(box->picker()->tab(), 1);
  const QString far = box->picker()->cells().last();
  EXPECT_EQ(emoji_actions::tap(box, far), std::nullopt);
  ASSERT_EQ(picked.size(), 3);
  EXPECT_EQ(picked[2][0].toString(), far);

  EXPECT_EQ(emoji_actions::tap(box, QStringLiteral("close")), std::nullopt);
  EXPECT_EQ(closed.size(), 1);
}

TEST_F(EmojiActions, WhatIsNotShownIsAnError) {
  // In order: a tab out of range, a tab that is no number, an emoji absent from the recent tab,
  // and text that is no emoji.
  const char *const bad[] = {"tab:9", "tab:x", "🍔", "nope"};
  for (const char *item : bad) EXPECT_NE(emoji_actions::tap(box, QString::fromUtf8(item)), std::nullopt) << item;
  box->hide();
  // The same emoji is a valid cell while the box shows, so only the hiding can cause this error.
  EXPECT_NE(emoji_actions::tap(box, QStringLiteral("🔔")), std::nullopt);
  EXPECT_TRUE(emoji_actions::state(box, &window).is_null());
}

}  // namespace
