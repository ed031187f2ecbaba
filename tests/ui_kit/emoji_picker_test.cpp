/*
 * Drives a shown emoji picker with synthetic mouse events and checks which emoji it reports, then
 * checks that a shown emoji box fills an empty recent list. The fixture stores a known list before
 * it reloads the picker, so cells 0, 1 and 2 stand for fixed emoji; tests press on those cells and
 * read the outcome from the signal spy and the open tone choices. The list lives in the shared
 * preferences, so it is set or removed before a test relies on it.
 */
#include "base/preferences.h"
#include "ui_kit/emoji_box.h"
#include "ui_kit/emoji_picker.h"
#include "ui_kit/emoji_table.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class EmojiPickerTones : public ::testing::Test {
protected:
  void SetUp() override {
    if (emoji::table().isEmpty() || !EmojiPicker::drawable(QStringLiteral("👋🏽")))
      GTEST_SKIP() << "no emoji table or font";
    // Has to be stored before reload(), which brings the list into the picker. The third entry is
    // a toned form of the first, so a long press can be tried on both kinds.
    preferences::setString(QString::fromLatin1(emoji::kRecentsKey), QStringLiteral(R"(["👋","😀","👋🏽"])"));
    picker.resize(340, 238);
    picker.show();
    picker.reload();
    ASSERT_EQ(picker.cells(), (QStringList{"👋", "😀", "👋🏽"}));
  }
  QPoint centre(qsizetype cell) const { return picker.cellRect(cell).center().toPoint(); }
  // Holds the button on a cell until the tone dialog opens, then lets go.
  bool longPress(qsizetype cell) {
    QTest::mousePress(&picker, Qt::LeftButton, {}, centre(cell));
    // The wait ends as soon as the choices appear; 30000 ms is only the ceiling for a slow
    // machine.
    const bool opened = QTest::qWaitFor([&] { return !picker.toneChoices().isEmpty(); }, 30000);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, centre(cell));
    return opened;
  }

  EmojiPicker picker;
  QSignalSpy picks{&picker, &EmojiPicker::picked};
};

TEST_F(EmojiPickerTones, ALongPressOffersTheTonesAndATapOnOnePicksIt) {
  ASSERT_TRUE(longPress(0));
  const QStringList want{"👋", "👋🏻", "👋🏼", "👋🏽", "👋🏾", "👋🏿"};
  EXPECT_EQ(picker.toneChoices(), want);
  EXPECT_TRUE(picks.isEmpty()) << "the long press itself picks nothing";
  for (qsizetype i = 0; i < want.size(); ++i)
    EXPECT_TRUE(picker.rect().contains(picker.toneRect(i).toRect())) << i;
  // The plain emoji holds index 0, so index 4 is the fourth tone, 👋🏾.
  QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.toneRect(4).center().toPoint());
  ASSERT_EQ(picks.size(), 1);
  EXPECT_EQ(picks[0][0].toString(), QStringLiteral("👋🏾"));
  EXPECT_TRUE(picker.toneChoices().isEmpty());
  EXPECT_EQ(emoji::recents().first(), QStringLiteral("👋🏾"));
}

TEST_F(EmojiPickerTones, ATonedRecentOffersItsEntryAndATapElsewhereClosesTheDialog) {
  ASSERT_TRUE(longPress(2));
  EXPECT_EQ(picker.toneChoices().first(), QStringLiteral("👋"));
  EXPECT_EQ(picker.toneChoices().size(), 6);
  // This point lies inside the 340 by 238 picker, near its bottom right corner, but on none of the
  // tones.
  QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(330, 230));
  EXPECT_TRUE(picker.toneChoices().isEmpty());
  EXPECT_TRUE(picks.isEmpty());
}

TEST_F(EmojiPickerTones, ShortTapsPickTheCell) {
  QTest::mouseClick(&picker, Qt::LeftButton, {}, centre(0));
  QTest::mouseClick(&picker, Qt::LeftButton, {}, centre(1));
  EXPECT_TRUE(picker.toneChoices().isEmpty());
  ASSERT_EQ(picks.size(), 2);
  EXPECT_EQ(picks[0][0].toString(), QStringLiteral("👋"));
  EXPECT_EQ(picks[1][0].toString(), QStringLiteral("😀"));
  // A press on one cell and release on another picks nothing.
  QTest::mousePress(&picker, Qt::LeftButton, {}, centre(0));
  QTest::mouseRelease(&picker, Qt::LeftButton, {}, centre(1));
  EXPECT_EQ(picks.size(), 2);
}

// A box shown over an empty recent list fills it a second later and its
// picker shows the seeds at once, newest first.
TEST(EmojiBoxSeeding, AShownBoxSeedsAnEmptyRecentListAndShowsIt) {
  preferences::remove(QString::fromLatin1(emoji::kRecentsKey));
  EmojiBox box({Qt::black, {}, Qt::black});
  box.show();
  EXPECT_TRUE(box.picker()->cells().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([] { return emoji::recents().size() == 28; }, 30000));
  // Cells leave out texts that cannot be drawn, so the expected list is filtered the same way and
  // the comparison holds even where no emoji font is installed.
  QStringList shown = emoji::recents();
  shown.removeIf([](const QString &t) { return !EmojiPicker::drawable(t); });
  EXPECT_EQ(box.picker()->cells(), shown);
}

}  // namespace
