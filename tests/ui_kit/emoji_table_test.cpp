/*
 * Checks the emoji data from parsing to display: the parser turns listing text into entries with
 * their tones, the compiled table answers tone lookups, and the recent list is seeded, read back
 * from the preferences, reordered and shown by a picker. The parser gets its own sample text, so
 * that test needs no compiled table, while the checks of the compiled table and of drawing skip
 * when the table or the font is missing. The recent list is shared through one preferences key,
 * which the fixture clears before each of its tests.
 */
#include "base/preferences.h"
#include "ui_kit/emoji_picker.h"
#include "ui_kit/emoji_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Besides plain entries and their toned forms, the sample holds lines the parser has to pass over:
// an unqualified repeat, a pair mixing two tones, a toned form with no plain entry, a component, a
// line without fields and a code that is not hexadecimal.
const char *kSample = R"(# group: Smileys & Emotion
# subgroup: face-smiling
1F600                                                  ; fully-qualified     # 😀 E1.0 grinning face
263A FE0F                                              ; fully-qualified     # ☺️ E0.6 smiling face
263A                                                   ; unqualified         # ☺ E0.6 smiling face
# group: People & Body
1F44B                                                  ; fully-qualified     # 👋 E0.6 waving hand
1F44B 1F3FB                                            ; fully-qualified     # 👋🏻 E1.0 waving hand: light skin tone
1F44B 1F3FF                                            ; fully-qualified     # 👋🏿 E1.0 waving hand: dark skin tone
1F9D1 200D 1F91D 200D 1F9D1                            ; fully-qualified     # 🧑‍🤝‍🧑 E12.0 people holding hands
1F9D1 1F3FB 200D 1F91D 200D 1F9D1 1F3FB                ; fully-qualified     # 🧑🏻‍🤝‍🧑🏻 E12.0 people holding hands: light skin tone
1F9D1 1F3FB 200D 1F91D 200D 1F9D1 1F3FC                ; fully-qualified     # 🧑🏻‍🤝‍🧑🏼 E12.1 people holding hands: light skin tone, medium-light skin tone
1FAF1 1F3FB 200D 1FAF2 1F3FC                           ; fully-qualified     # 🫱🏻‍🫲🏼 E14.0 handshake: light skin tone, medium-light skin tone
1F385 1F3FD                                            ; minimally-qualified # 🎅🏽 E1.0 Santa Claus: medium skin tone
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

// Skin-tone forms join their entry; forms mixing tones, forms without a listed
// entry and forms not fully qualified are left out.
TEST(EmojiTable, ParsesFullyQualifiedEntriesIntoGroupsWithTheirSkinTones) {
  const QList<emoji::Entry> t = emoji::parseEmojiTest(QString::fromUtf8(kSample));
  struct Want {
    const char *text, *name;
    emoji::Group group;
    QStringList tones;
  };
  // Entries under the "People & Body" heading are expected in the smileys group, so two headings
  // of the listing share one group here. Order matters, since entries are compared by position.
  const Want want[] = {{"😀", "grinning face", emoji::Group::smileys, {}},
                       {"☺️", "smiling face", emoji::Group::smileys, {}},
                       {"👋", "waving hand", emoji::Group::smileys, {"👋🏻", "👋🏿"}},
                       {"🧑‍🤝‍🧑", "people holding hands", emoji::Group::smileys, {"🧑🏻‍🤝‍🧑🏻"}},
                       {"🐾", "paw prints", emoji::Group::animals, {}},
                       {"🏁", "chequered flag", emoji::Group::flags, {}}};
  // The loop reads t at each index of want, so a size mismatch has to end the test here, before an
  // index runs past the end.
  ASSERT_EQ(t.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(t[i].text, QString::fromUtf8(want[i].text)) << i;
    EXPECT_EQ(t[i].name, QString::fromUtf8(want[i].name)) << i;
    EXPECT_EQ(t[i].group, want[i].group) << i;
    EXPECT_EQ(t[i].tones, want[i].tones) << i;
  }
}

TEST(EmojiTable, TheCompiledTableOffersFiveTonesWhereTheListHasThem) {
  if (emoji::table().isEmpty()) GTEST_SKIP() << "built without emoji-test.txt";
  // tonesOf() gives the toned forms alone, starting with the lightest. The picker's tone dialog
  // shows six choices for the same emoji because it puts the plain form in front.
  EXPECT_EQ(emoji::tonesOf(QStringLiteral("👋")).size(), 5);
  EXPECT_EQ(emoji::tonesOf(QStringLiteral("👋")).first(), QStringLiteral("👋🏻"));
  EXPECT_TRUE(emoji::tonesOf(QStringLiteral("🔔")).isEmpty());
  EXPECT_EQ(emoji::tonesOf(QStringLiteral("👋🏾")), emoji::tonesOf(QStringLiteral("👋"))) << "a toned form offers its entry's";
}

// Keycaps and emoji with the presentation selector are drawn by the emoji font
// as one glyph; texts it does not draw as one glyph stay hidden.
TEST(EmojiTable, TheEmojiFontDrawsEverySeedAsOneGlyph) {
  if (!EmojiPicker::drawable(QStringLiteral("🔔"))) GTEST_SKIP() << "no emoji font";
  // Going through the seed list itself holds a seed added later to the same rule.
  for (const emoji::Seed &s : emoji::seedList())
    EXPECT_TRUE(EmojiPicker::drawable(QString::fromUtf8(s.text))) << s.name;
  // In order: a plain letter, two emoji side by side, a presentation selector with nothing to act
  // on, and a digit with the enclosing keycap mark twice instead of once.
  const char *const hidden[] = {"a", "🔔🔔", "\uFE0F", "1\u20E3\u20E3"};
  for (const char *t : hidden) EXPECT_FALSE(EmojiPicker::drawable(QString::fromUtf8(t))) << t;
}

class EmojiRecents : public ::testing::Test {
protected:
  // The stored list outlives a single test, so it is removed here to give each test an empty start
  // whatever ran before.
  void SetUp() override { preferences::remove(QString::fromLatin1(emoji::kRecentsKey)); }
  // Writes the JSON straight to the preferences without going through addRecent(), which lets a
  // test plant damaged or repeating lists.
  void store(const QString &json) { preferences::setString(QString::fromLatin1(emoji::kRecentsKey), json); }
};

TEST_F(EmojiRecents, EmptyListIsSeededOnceNewestFirst) {
  // The return value tells whether seeding took place: true for the empty list, and false for the
  // second call below, which finds the 28 entries of the first.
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
  // In the third case "nope" is no known emoji, 3 is not a string and the second 🔔 repeats the
  // first, which leaves 🔔 and ⭐ in their stored order. One bad element does not cost the rest of
  // the list.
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
  // One copy at the front and a size still at 28 show together that adding neither duplicates an
  // entry nor lets the list grow past its limit.
  EXPECT_EQ(r.first(), QStringLiteral("🔔"));
  EXPECT_EQ(r.count(QStringLiteral("🔔")), 1);
  EXPECT_EQ(r.size(), 28);
  // Past the limit the oldest go.
  QStringList many;
  for (const auto &s : emoji::seedList()) many << QString::fromUtf8(s.text);
  QStringList big;
  // Four copies of the seed list put each text into the stored array four times; reading has to
  // bring that back to 28.
  for (int i = 0; i < 4; ++i) big << many;
  store(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(big)).toJson()));
  EXPECT_EQ(emoji::recents().size(), 28) << "repeats are read once";
}

TEST_F(EmojiRecents, PickerShowsRecentsAndEmptyTextAndPicksAddToRecents) {
  EmojiPicker picker;
  picker.resize(340, 238);
  EXPECT_TRUE(picker.cells().isEmpty());
  emoji::seedRecents();
  // The list was seeded after the picker was built, so reload() is called to bring the cells in
  // line with it.
  picker.reload();
  // Without the emoji font every cell is hidden.
  if (!EmojiPicker::drawable(QStringLiteral("🔔"))) GTEST_SKIP() << "no emoji font";
  ASSERT_FALSE(picker.cells().isEmpty());
  EXPECT_EQ(picker.cells().first(), QStringLiteral("🚀"));
  EXPECT_TRUE(picker.pick(QStringLiteral("🔔")));
  EXPECT_EQ(emoji::recents().first(), QStringLiteral("🔔"));
  // pick() reports through its return value whether it took the text; one that is no emoji is
  // refused.
  EXPECT_FALSE(picker.pick(QStringLiteral("not shown")));
}

}  // namespace
