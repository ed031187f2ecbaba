/*
 * Turns an emoji list text into grouped entries and keeps the recent picks as a JSON array under
 * one preferences key. The parsed table, the lookup sets and the tone map are function-local
 * statics, built on first use and not changed afterwards. Parsing, lookup and tone queries match
 * toned with untoned texts through splitTone. Reading the recent list filters the stored texts
 * through isKnown, and addRecent writes back that filtered list with the new text in front, so
 * stored texts that fail the filter disappear on the next write.
 */
#include "ui_kit/emoji_table.h"

#include "base/preferences.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace emoji {
namespace {

// Two headings share Group::smileys, so their entries land in one tab. A heading missing from the
// map, such as "Component", gives nullopt, and the parser then skips entries until a heading it
// knows.
std::optional<Group> groupOf(QStringView name) {
  static const QHash<QString, Group> groups{
      {QStringLiteral("Smileys & Emotion"), Group::smileys}, {QStringLiteral("People & Body"), Group::smileys},
      {QStringLiteral("Animals & Nature"), Group::animals},  {QStringLiteral("Food & Drink"), Group::food},
      {QStringLiteral("Activities"), Group::activities},     {QStringLiteral("Travel & Places"), Group::travel},
      {QStringLiteral("Objects"), Group::objects},           {QStringLiteral("Symbols"), Group::symbols},
      {QStringLiteral("Flags"), Group::flags}};
  const auto it = groups.constFind(name.trimmed().toString());
  if (it == groups.cend()) return std::nullopt;
  return *it;
}

bool isSkinTone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

// The text without its skin-tone modifiers, and the one tone it carries
// (0 for none, -1 for several different ones).
std::pair<QString, int> splitTone(const QString &text) {
  QString plain;
  int tone = 0;
  // The modifiers lie above U+FFFF and take two QChars each in a QString, so the test needs whole
  // code points.
  for (char32_t c : text.toUcs4()) {
    if (!isSkinTone(c)) {
      plain += QString::fromUcs4(&c, 1);
      continue;
    }
    // Once -1, the tone stays -1: U+1F3FB twice gives 0x1F3FB, U+1F3FB then U+1F3FF gives -1.
    tone = tone == 0 || tone == int(c) ? int(c) : -1;
  }
  return {plain, tone};
}

}  // namespace

QList<Entry> parseEmojiTest(QStringView text) {
  QList<Entry> out;
  QHash<QString, qsizetype> index;
  std::optional<Group> group;
  for (QStringView line : text.split(u'\n')) {
    line = line.trimmed();
    if (line.startsWith(u"# group:")) {
      group = groupOf(line.mid(8));
      continue;
    }
    if (line.isEmpty() || line.startsWith(u'#') || !group) continue;
    // "1F600 ; fully-qualified # 😀 E1.0 grinning face"
    const qsizetype semi = line.indexOf(u';'), hash = line.indexOf(u'#');
    // A missing '#' is -1 and so also less than semi, which skips the line.
    if (semi < 0 || hash < semi) continue;
    if (line.mid(semi + 1, hash - semi - 1).trimmed() != u"fully-qualified") continue;
    QString value;
    bool ok = true;
    for (QStringView cp : line.left(semi).trimmed().split(u' ', Qt::SkipEmptyParts)) {
      const uint c = cp.toUInt(&ok, 16);
      if (!ok || c > 0x10FFFF) break;
      value += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
    }
    if (!ok || value.isEmpty()) continue;
    // Skin-tone forms come from the long press, not the grid: they join the
    // entry listed before them.
    const auto [plain, tone] = splitTone(value);
    if (tone != 0) {
      // The plain form must have been listed earlier, or the toned form is dropped. Forms with
      // mixed tones (-1) are dropped too.
      const auto base = index.constFind(plain);
      if (tone > 0 && base != index.cend() && !out[*base].tones.contains(value)) out[*base].tones.append(value);
      continue;
    }
    // The name follows the version tag ("E13.1").
    QStringView rest = line.mid(hash + 1).trimmed();
    // For "😀 E1.0 grinning face" the emoji takes two QChars, so version is 2, nameAt is 7 and the
    // name starts at 8.
    const qsizetype version = rest.indexOf(u" E");
    const qsizetype nameAt = version < 0 ? -1 : rest.indexOf(u' ', version + 2);
    // The size before the append is the new entry's position. Positions stay valid while the list
    // grows, which pointers into it would not.
    index.insert(value, out.size());
    out.append({value, nameAt < 0 ? QString() : rest.mid(nameAt + 1).toString(), *group, {}});
  }
  return out;
}

const QList<Entry> &table() {
  static const QList<Entry> t = [] {
    QFile f(QStringLiteral(":/emoji/emoji-test.txt"));
    if (!f.open(QIODevice::ReadOnly)) return QList<Entry>{};
    return parseEmojiTest(QString::fromUtf8(f.readAll()));
  }();
  return t;
}

bool isKnown(const QString &text) {
  // The seeds first: the stored recent list is mostly seeds, and the table is
  // read only for what they do not answer.
  static const QSet<QString> seeds = [] {
    QSet<QString> s;
    for (const Seed &e : seedList()) s.insert(QString::fromUtf8(e.text));
    return s;
  }();
  if (seeds.contains(text)) return true;
  static const QSet<QString> known = [] {
    QSet<QString> s(seeds);
    for (const Entry &e : table()) s.insert(e.text);
    return s;
  }();
  if (known.contains(text)) return true;
  // A toned form: the text without its skin-tone modifiers is known.
  const auto [plain, tone] = splitTone(text);
  // A form with mixed tones (-1) passes here as well, although the parser puts it in no tones
  // list.
  return tone != 0 && known.contains(plain);
}

QStringList tonesOf(const QString &text) {
  static const QHash<QString, QStringList> tones = [] {
    QHash<QString, QStringList> h;
    for (const Entry &e : table())
      if (!e.tones.isEmpty()) h.insert(e.text, e.tones);
    return h;
  }();
  // Stripping the tone first lets a toned form find the list of its base; a missing key gives an
  // empty list.
  return tones.value(splitTone(text).first);
}

QString untoned(const QString &text) { return splitTone(text).first; }

QStringList recents() {
  const auto raw = preferences::getString(QString::fromLatin1(kRecentsKey));
  QStringList out;
  if (!raw) return out;
  const QJsonDocument doc = QJsonDocument::fromJson(raw->toUtf8());
  if (!doc.isArray()) return out;
  for (const QJsonValue &v : doc.array()) {
    // The limit counts accepted texts, so skipped ones do not use it up. Values that are not
    // strings read as empty and are skipped; of repeats the first, the newest, stays.
    if (out.size() >= kMaxRecents) break;
    const QString t = v.toString();
    if (!t.isEmpty() && isKnown(t) && !out.contains(t)) out.append(t);
  }
  return out;
}

void addRecent(const QString &text) {
  if (text.isEmpty()) return;
  QStringList list = recents();
  list.removeAll(text);
  list.prepend(text);
  while (list.size() > kMaxRecents) list.removeLast();
  preferences::setString(QString::fromLatin1(kRecentsKey),
                   QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact)));
}

const QList<Seed> &seedList() {
  // The order shows in the picker reversed: each seed is put in front, so the last one here ends
  // up first.
  static const QList<Seed> seeds{
      {"\U0001F558", "Nine O’Clock"},   {"\U0001F555", "Six O’Clock"},        {"\U0001F552", "Three O’Clock"},
      {"\U0001F55B", "Twelve O’Clock"}, {"1\uFE0F\u20E3", "Keycap Digit One"}, {"2\uFE0F\u20E3", "Keycap Digit Two"},
      {"3\uFE0F\u20E3", "Keycap Digit Three"}, {"4\uFE0F\u20E3", "Keycap Digit Four"},
      {"5\uFE0F\u20E3", "Keycap Digit Five"},  {"6\uFE0F\u20E3", "Keycap Digit Six"},
      {"\u260E\uFE0F", "Telephone"},    {"\u26A0\uFE0F", "Warning"},          {"\u26D4", "No Entry"},
      {"\U0001F514", "Bell"},           {"\u2B50", "star"},                   {"\u2764\uFE0F", "Red Heart"},
      {"\U0001F9E1", "Orange Heart"},   {"\U0001F49B", "Yellow Heart"},       {"\U0001F49A", "Green Heart"},
      {"\U0001F4C2", "Open File Folder"}, {"\U0001F4C1", "File Folder"},    {"\U0001F4D9", "Orange Book"},
      {"\U0001F4D8", "Blue Book"},      {"\U0001F4D7", "Green Book"},         {"\u274E", "Cross Mark Button"},
      {"\u2705", "White Heavy Check Mark"}, {"\U0001F6A9", "Triangular Flag"}, {"\U0001F680", "Rocket"}};
  return seeds;
}

bool seedRecents() {
  // A stored list without a single valid text counts as empty too, and the first addRecent below
  // replaces it.
  if (!recents().isEmpty()) return false;
  // In table order, each in front of the ones before it.
  for (const Seed &s : seedList()) addRecent(QString::fromUtf8(s.text));
  return true;
}

}  // namespace emoji
