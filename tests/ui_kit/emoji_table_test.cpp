#include "base/preferences.h"
#include "ui_kit/emoji_picker.h"
#include "ui_kit/emoji_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const char *kSample = R"(# group: Smileys & Emotion
# subgroup: face-smiling
1F600                                                  ; fully-qualified     # 😀 E1.0 grinning face
263A FE0F                                              ; fully-qualified     # ☺️ E0.6 smiling face
263A                                                   ; unqualified         # ☺ E0.6 smiling face
# group: People & Body
1F44B                                                  ; fully-qualified     # 👋 E0.6 waving hand
1F44B 1F3FB                                            ; fully-qualified     # 👋🏻 E1.0 waving hand: light skin tone
# group: Component
1F3FB                                                  ; component           # 🏻 E1.0 light skin tone
# group: Animals & Nature
1F43E                                                  ; fully-qualified     # 🐾 E0.6 paw prints
# group: Flags
1F3C1                                                  ; fully-qualified     # 🏁 E0.6 chequered flag
1F3F3                                                  ; unqualified         # 🏳 E0.7 white flag
bad line without fields
ZZZZ                                                   ; fully-qualified     # ? E1.0 broken
)";

TEST(EmojiTable, ParsesFullyQualifiedEntriesIntoGroupsWithoutSkinTones) {
  const QList<emoji::Entry> t = emoji::parseEmojiTest(QString::fromUtf8(kSample));
  struct Want {
    const char *text, *name;
    emoji::Group group;
  };
  const Want want[] = {{"😀", "grinning face", emoji::Group::smileys},
                       {"☺️", "smiling face", emoji::Group::smileys},
                       {"👋", "waving hand", emoji::Group::smileys},
                       {"🐾", "paw prints", emoji::Group::animals},
                       {"🏁", "chequered flag", emoji::Group::flags}};
  ASSERT_EQ(t.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(t[i].text, QString::fromUtf8(want[i].text)) << i;
    EXPECT_EQ(t[i].name, QString::fromUtf8(want[i].name)) << i;
    EXPECT_EQ(t[i].group, want[i].group) << i;
  }
}

class EmojiRecents : public ::testing::Test {
protected:
  void SetUp() override { preferences::remove(QString::fromLatin1(emoji::kRecentsKey)); }
  void store(const QString &json) { preferences::setString(QString::fromLatin1(emoji::kRecentsKey), json); }
};

TEST_F(EmojiRecents, EmptyListIsSeededOnceNewestFirst) {
  EXPECT_TRUE(emoji::seedRecents());
  const QStringList r = emoji::recents();
  ASSERT_EQ(r.size(), 28);
  EXPECT_EQ(r.first(), QStringLiteral("🚀"));
  EXPECT_EQ(r.last(), QStringLiteral("🕘"));
  EXPECT_FALSE(emoji::seedRecents());
}

TEST_F(EmojiRecents, DamagedStoredListsAreReadAsFarAsValid) {
  struct Case {
    const char *name, *json;
    QStringList want;
  };
  const Case cases[] = {
      {"not json", "[[[", {}},
      {"not a list", R"({"a":1})", {}},
      {"unknown and repeated texts dropped", R"(["🔔","nope",3,"🔔","⭐"])", {"🔔", "⭐"}},
      {"toned form of a known emoji kept", R"(["🚀🏽"])", {"🚀🏽"}},
  };
  for (const Case &c : cases) {
    store(QString::fromUtf8(c.json));
    EXPECT_EQ(emoji::recents(), c.want) << c.name;
  }
  store(QStringLiteral(R"(["🔔"])"));
  EXPECT_FALSE(emoji::seedRecents()) << "a list holding one valid emoji is not seeded";
  EXPECT_EQ(emoji::recents(), QStringList{QStringLiteral("🔔")});
}

TEST_F(EmojiRecents, AddingMovesToFrontAndKeepsTheLimit) {
  emoji::seedRecents();
  emoji::addRecent(QStringLiteral("🔔"));
  QStringList r = emoji::recents();
  EXPECT_EQ(r.first(), QStringLiteral("🔔"));
  EXPECT_EQ(r.count(QStringLiteral("🔔")), 1);
  EXPECT_EQ(r.size(), 28);
  // Past the limit the oldest go.
  QStringList many;
  for (const auto &s : emoji::seedList()) many << QString::fromUtf8(s.text);
  QStringList big;
  for (int i = 0; i < 4; ++i) big << many;
  store(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(big)).toJson()));
  EXPECT_EQ(emoji::recents().size(), 28) << "repeats are read once";
}

TEST_F(EmojiRecents, PickerShowsRecentsAndEmptyTextAndPicksAddToRecents) {
  EmojiPicker picker;
  picker.resize(340, 238);
  EXPECT_TRUE(picker.cells().isEmpty());
  emoji::seedRecents();
  picker.reload();
  // Without the emoji font every cell is hidden.
  if (!EmojiPicker::drawable(QStringLiteral("🔔"))) GTEST_SKIP() << "no emoji font";
  ASSERT_FALSE(picker.cells().isEmpty());
  EXPECT_EQ(picker.cells().first(), QStringLiteral("🚀"));
  EXPECT_TRUE(picker.pick(QStringLiteral("🔔")));
  EXPECT_EQ(emoji::recents().first(), QStringLiteral("🔔"));
  EXPECT_FALSE(picker.pick(QStringLiteral("not shown")));
}

}  // namespace
