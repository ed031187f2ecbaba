// The emoji the picker offers, in the groups of the Unicode emoji test list,
// and the recently used list kept in the preferences store. The table is a
// compiled-in resource made at build time from the fully-qualified entries of
// emoji-test.txt; parseEmojiTest reads that format.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace emoji {

// The picker's tabs after the recent one, in tab order.
enum class Group { smileys, animals, food, activities, travel, objects, symbols, flags };
inline constexpr int kGroupCount = 8;
inline constexpr int kMaxRecents = 100;
inline constexpr auto kRecentsKey = "emoji_recent";

struct Entry {
  QString text;
  QString name;
  Group group = Group::smileys;
  // The skin-tone forms offered by a long press, light to dark: the listed
  // forms that carry one tone (repeated in each person of a group).
  QStringList tones;
};

// The fully-qualified entries of an emoji-test.txt text, in file order, the
// skin-tone forms folded into the tones of their entry; the "Component"
// group and unknown groups are left out.
QList<Entry> parseEmojiTest(QStringView text);
// The compiled-in table (empty when the build had no emoji-test.txt).
const QList<Entry> &table();
// Whether a text is an entry of the table or a skin-tone form of one.
bool isKnown(const QString &text);
// The skin-tone forms of a table entry or of a toned form of one (empty for
// an entry without).
QStringList tonesOf(const QString &text);
// The text without its skin-tone modifiers.
QString untoned(const QString &text);

// The recently used emoji, newest first: the stored list read as far as it is
// valid (known texts, no repeats, at most kMaxRecents).
QStringList recents();
// Puts an emoji first (moving it when listed), dropping the oldest past the limit.
void addRecent(const QString &text);
// The 28 emoji given to an empty recent list, in the order they are added.
struct Seed {
  const char *text;
  const char *name;
};
const QList<Seed> &seedList();
// Adds the seed list one after the other when the recent list is empty;
// answers whether it did.
bool seedRecents();

}  // namespace emoji
