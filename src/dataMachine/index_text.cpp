/*
 * Builds the index's JSON text by hand, piece by piece, into one string. The head's settings and
 * lists come first in a fixed key order, then the records keyed under "entityVos", then the
 * closing braces, so the append functions must run in that order. text() runs the whole sequence
 * on a copy and hands back the summary texts it used. keepTexts() then offers those to the live
 * records as their caches, which has to happen on the records' own thread.
 */
#include "dataMachine/index_text.h"

#include "dataMachine/json_write.h"

namespace index_text {
namespace {
using Writer = void (*)(const Head &, std::string &);
// One stored key and the function that appends its value. The key is written between quotes
// without escaping, so it must be plain text.
struct Key {
  const char *key;
  Writer write;
};
void text(std::string &out, const QString &v) { jsonwrite::appendString(out, v); }
void flag(std::string &out, bool v) { out += v ? "true" : "false"; }
void number(std::string &out, qint64 v) { out += std::to_string(v); }
void list(std::string &out, const QStringList &v) { jsonwrite::appendList(out, v); }

// The stored keys in their order; a new stored key is one row here.
const Key kKeys[] = {
    {"version", [](const Head &h, std::string &o) { text(o, h.version); }},
    {"md5key", [](const Head &h, std::string &o) { text(o, h.md5key); }},
    {"isFirstLaunch", [](const Head &h, std::string &o) { flag(o, h.isFirstLaunch); }},
    {"themeColor", [](const Head &h, std::string &o) { text(o, h.themeColor); }},
    {"themeColorDark", [](const Head &h, std::string &o) { text(o, h.themeColorDark); }},
    {"themeMode", [](const Head &h, std::string &o) { text(o, h.themeMode); }},
    {"theme", [](const Head &h, std::string &o) { text(o, h.theme); }},
    {"fontSize", [](const Head &h, std::string &o) { o += OJson(h.fontSize).dump(); }},
    {"fontFamily", [](const Head &h, std::string &o) { text(o, h.fontFamily); }},
    {"totalCount", [](const Head &h, std::string &o) { number(o, h.totalCount); }},
    {"curEntity", [](const Head &h, std::string &o) { text(o, h.curEntity); }},
    {"lastUpdateTime", [](const Head &h, std::string &o) { number(o, h.lastUpdateTime); }},
    {"foldList", [](const Head &h, std::string &o) { list(o, h.foldList); }},
    {"recycleList", [](const Head &h, std::string &o) { list(o, h.recycleList); }},
    {"favList", [](const Head &h, std::string &o) { list(o, h.favList); }},
    {"allNoteList", [](const Head &h, std::string &o) { list(o, h.allNoteList); }},
    {"deletedList", [](const Head &h, std::string &o) { list(o, h.deletedList); }},
    {"tagList", [](const Head &h, std::string &o) { list(o, h.tagList); }},
    {"bar", [](const Head &h, std::string &o) { number(o, h.bar); }},
    {"showMenu", [](const Head &h, std::string &o) { flag(o, h.showMenu); }},
    {"toolMenu", [](const Head &h, std::string &o) { flag(o, h.toolMenu); }},
    {"md5keyState", [](const Head &h, std::string &o) { text(o, h.keyState); }},
    {"resendList", [](const Head &h, std::string &o) { list(o, h.resendList); }},
};
}  // namespace

void appendHead(std::string &out, const Head &head, qsizetype records) {
  // The size is only an estimate to avoid regrowing the string: 100 records and 200 listed ids
  // reserve 51200 + 9600 + 4096 = 64896 bytes beyond the current length.
  out.reserve(out.size() + size_t(records) * 512 + size_t(head.allNoteList.size() + head.foldList.size()) * 48 + 4096);
  out += '{';
  for (const Key &k : kKeys) {
    out += '"';
    out += k.key;
    out += "\":";
    k.write(head, out);
    // The comma can follow every value because "entityVos" always comes after.
    out += ',';
  }
  // The text goes in raw, so it must already be valid JSON; when it is empty the key is left out
  // altogether.
  if (!head.unsent.empty()) {
    out += "\"unsent\":";
    out += head.unsent;
    out += ',';
  }
  out += "\"entityVos\":{";
}

// The caller passes first = true for the opening record only, and text must be a complete JSON
// value. Repeated keys are not detected here.
void appendRecord(std::string &out, bool first, const QString &key, const std::string &text) {
  if (!first) out += ',';
  jsonwrite::appendString(out, key);
  out += ':';
  out += text;
}

// Closes "entityVos" and then the outer object; with no records the text ends in {}}.
void appendEnd(std::string &out) { out += "}}"; }

std::string text(const Copy &copy, std::vector<std::shared_ptr<const Entity::SummaryText>> &made) {
  std::string out;
  appendHead(out, copy.head, qsizetype(copy.records.size()));
  made.clear();
  made.reserve(copy.records.size());
  bool first = true;
  for (const auto &[key, summary] : copy.records) {
    // One entry is pushed per record, in order, so made[i] belongs to copy.records[i]; keepTexts()
    // relies on this.
    made.push_back(Entity::summaryTextOf(summary));
    appendRecord(out, first, key, made.back()->text);
    first = false;
  }
  appendEnd(out);
  return out;
}

// Expects the same copy that text() was given. An owner that no longer exists is skipped, and a
// record whose cache changed since the copy keeps its own.
void keepTexts(const Copy &copy, const std::vector<std::shared_ptr<const Entity::SummaryText>> &made) {
  for (size_t i = 0; i < made.size() && i < copy.owners.size(); ++i)
    if (const std::shared_ptr<const Entity> owner = copy.owners[i].lock()) owner->keepSummaryText(copy.records[i].second, made[i]);
}

}  // namespace index_text
