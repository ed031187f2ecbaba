/*
 * Plays the note service in memory: serve answers the sync requests and change applies single
 * edits, both on one store per account that is made on first use. A store holds the notes by id,
 * their order of arrival, the tags seen and the time of the last sync. The times come from tick,
 * and a client finds out that it is behind by comparing its own with lastSync or a note's
 * updateTime. A deleted note stays as a stub with status 2, so that later requests can still be
 * answered for it. serves and takesChanges tell which of the two entry points takes a path.
 */
#include "fake_notes.h"

#include <QDateTime>
#include <algorithm>

namespace {
using Json = FakeNotes::Json;
FakeNotes::Answer bad(const std::string &why) { return {400, why, nullptr}; }

// Gives an empty text for a missing key, for a value that is not a string and for a j that is not
// an object, so callers need no checks of their own.
std::string textOf(const Json &j, const char *key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON integer counts: 5.0 or "5" gives the fallback, just like a missing key.
qint64 integerOf(const Json &j, const char *key, qint64 otherwise = 0) {
  const auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<qint64>() : otherwise;
}

// Height and width travel as decimal text in a returned note.
Json sizeText(const Json &v) {
  // The number 800 becomes "800", a text passes unchanged, and anything else, null included,
  // becomes an empty text.
  if (v.is_number_integer()) return std::to_string(v.get<qint64>());
  if (v.is_string()) return v;
  return "";
}

// The stub replaces the whole note, so its title, contents and tags are gone.
Json deleted(const std::string &id) { return Json{{"docId", id}, {"status", 2}, {"parentId", "0"}, {"updateTime", 0}}; }
}  // namespace

bool FakeNotes::serves(const QString &path) {
  static const QStringList paths{"/doc/check-user", "/doc/check-all", "/doc/list", "/doc/save", "/doc/check"};
  return paths.contains(path);
}

qint64 FakeNotes::tick() {
  // Rises with each call, even within one millisecond or after the system clock is set back: with
  // clock_ at 1000 and the clock at 1000 the result is 1001.
  clock_ = std::max(clock_ + 1, QDateTime::currentMSecsSinceEpoch());
  return clock_;
}

QStringList FakeNotes::ids(const QString &account) const {
  QStringList out;
  const auto it = accounts_.find(account);
  if (it == accounts_.end()) return out;
  for (const std::string &id : it->order) out << QString::fromStdString(id);
  return out;
}

std::optional<Json> FakeNotes::note(const QString &account, const QString &id) const {
  const auto it = accounts_.find(account);
  if (it == accounts_.end()) return std::nullopt;
  const auto n = it->notes.find(id.toStdString());
  if (n == it->notes.end()) return std::nullopt;
  return n->second;
}

void FakeNotes::put(const QString &account, Json note) {
  Store &store = accounts_[account];
  // Replaces any time the caller gave. With lastSync set to the same value, a client holding an
  // earlier time is told to sync.
  note["updateTime"] = tick();
  store.lastSync = note["updateTime"].get<qint64>();
  keep(store, std::move(note));
}

qint64 FakeNotes::lastSync(const QString &account) const {
  const auto it = accounts_.find(account);
  return it == accounts_.end() ? 0 : it->lastSync;
}

void FakeNotes::keep(Store &store, Json note) {
  const std::string id = textOf(note, "docId");
  // Has to run before the note is stored below, or each id would look known and be missing from
  // the order.
  if (!store.notes.count(id)) store.order.push_back(id);
  // Tags are gathered from notes with status 0 only; a missing status reads as 2. The account's
  // list only grows here.
  if (integerOf(note, "status", 2) == 0 && note.contains("tags") && note["tags"].is_array())
    for (const Json &t : note["tags"])
      if (t.is_string() && std::find(store.tags.begin(), store.tags.end(), t.get<std::string>()) == store.tags.end())
        store.tags.push_back(t.get<std::string>());
  store.notes[id] = std::move(note);
}

// Works on a copy, so the computed childs go out with the answer and are not stored. Only notes
// with status 0 count as children.
Json FakeNotes::withChilds(const Store &store, Json note) const {
  const std::string id = textOf(note, "docId");
  std::vector<std::pair<qint64, std::string>> kids;
  for (const std::string &other : store.order) {
    const Json &n = store.notes.at(other);
    if (integerOf(n, "status", 2) == 0 && textOf(n, "parentId") == id)
      kids.emplace_back(QString::fromStdString(textOf(n, "askParentId")).toLongLong(), other);
  }
  // askParentId is decimal text compared as a number, so "9" comes before "10"; text that is no
  // number counts as 0. Equal values keep their order of arrival.
  std::stable_sort(kids.begin(), kids.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  Json childs = Json::array();
  for (const auto &k : kids) childs.push_back(k.second);
  note["childs"] = childs;
  return note;
}

// Settles one client record against the held note and gives the version both sides should have. ok
// turns false when docId is not a text or status not an integer, and the callers answer that with
// 400.
Json FakeNotes::exchange(Store &store, const Json &record, qint64 syncTime, bool &ok) {
  ok = record.is_object() && record.contains("docId") && record["docId"].is_string() && record.contains("status") &&
       record["status"].is_number_integer();
  if (!ok) return nullptr;
  const std::string id = record["docId"].get<std::string>();
  const int status = record["status"].get<int>();
  const auto held = store.notes.find(id);
  const bool has = held != store.notes.end();
  const bool heldDeleted = has && integerOf(held->second, "status", 2) == 2;
  if (status == 2) {
    // The client lacks the note: the service's version goes down when it has one.
    if (integerOf(record, "isExit") == 0 && has && !heldDeleted) {
      Json out = withChilds(store, held->second);
      out["syncTime"] = out["updateTime"];
      return out;
    }
    // Here the deletion stands. A stub is kept even for an id the service did not know, and one
    // already held is not written again.
    Json gone = deleted(id);
    if (!heldDeleted) keep(store, gone);
    Json out = gone;
    out["syncTime"] = syncTime;
    return out;
  }
  // A deletion is final: the client gets the held entry back however new its own version is.
  if (heldDeleted) return held->second;
  // Equal times go to the client: with 500 held, a record at 500 is taken and one at 499 gets the
  // held note back.
  const bool clientNewer = !has || integerOf(record, "updateTime") >= integerOf(held->second, "updateTime");
  if (!clientNewer) {
    Json out = withChilds(store, held->second);
    // The held note's own time, not the time of this sync, since the note was not changed.
    out["syncTime"] = out["updateTime"];
    return out;
  }
  // Only the listed keys are stored, so request fields such as isExit do not end up in the note.
  Json kept = Json::object();
  for (const char *key : {"docId", "status", "parentId", "isFav", "title", "isSecret", "askParentId", "bgFilePath",
                          "mindMapContent", "flowChartContent", "summary", "contents", "paints", "createTime", "tags"})
    if (record.contains(key)) kept[key] = record[key];
  if (textOf(kept, "parentId").empty()) kept["parentId"] = "0";
  kept["height"] = sizeText(record.value("height", Json()));
  kept["width"] = sizeText(record.value("width", Json()));
  // The service's time replaces the client's, so all the notes taken in one request carry the same
  // time.
  kept["updateTime"] = syncTime;
  keep(store, kept);
  // The client's version won: its children are its own.
  Json out = kept;
  out["syncTime"] = syncTime;
  return out;
}

bool FakeNotes::takesChanges(const QString &path) {
  static const QStringList paths{"/doc/line/save", "/doc/extra-save", "/doc/recycle/save",
                                 "/doc/like/save",  "/tag/save",       "/doc/delete"};
  return paths.contains(path);
}

// Writes items into a list by their index. An item without a usable index is skipped, and a list
// that is not an array is started anew.
void FakeNotes::putItems(Json &list, const Json &items) {
  if (!list.is_array()) list = Json::array();
  if (!items.is_array()) return;
  for (const Json &item : items) {
    const qint64 index = integerOf(item, "index", -1);
    if (index < 0) continue;
    const auto content = item.find("content");
    // Missing, null or empty content cuts the list from that index on: index 2 in a list of five
    // leaves items 0 and 1. An index past the end changes nothing.
    if (content == item.end() || content->is_null() || (content->is_string() && content->get<std::string>().empty())) {
      if (size_t(index) < list.size()) list.erase(list.begin() + index, list.end());
      continue;
    }
    while (list.size() <= size_t(index)) list.push_back(Json{{"index", list.size()}, {"content", "{{SPACE}}"}});
    // Gaps were filled just before: index 4 in a list of two adds placeholders at 2, 3 and 4, and
    // the last is replaced here.
    list[size_t(index)] = Json{{"index", index}, {"content", *content}};
  }
}

// Gives the time of the change, or nothing when no note was changed.
std::optional<qint64> FakeNotes::change(const QString &account, const QString &path, const Json &body) {
  Store &store = accounts_[account];
  std::vector<Json *> changed;
  // Treats a deleted note like an unknown one, so an edit cannot bring it back and an id listed
  // twice is deleted once.
  auto held = [&](const std::string &id) -> Json * {
    const auto n = store.notes.find(id);
    return n == store.notes.end() || integerOf(n->second, "status", 2) == 2 ? nullptr : &n->second;
  };
  const std::string id = textOf(body, "docId");
  const qint64 status = integerOf(body, "status", -1);
  if (path == QLatin1String("/doc/delete")) {
    if (const auto ids = body.find("docIds"); ids != body.end() && ids->is_array())
      for (const Json &d : *ids)
        if (d.is_string() && held(d.get<std::string>())) {
          keep(store, deleted(d.get<std::string>()));
          changed.push_back(&store.notes[d.get<std::string>()]);
        }
  } else if (Json *n = held(id)) {
    if (path == QLatin1String("/doc/line/save")) {
      for (const char *key : {"contents", "paints"})
        if (body.contains(key)) putItems((*n)[key], body[key]);
    } else if (path == QLatin1String("/doc/extra-save")) {
      for (const char *key : {"title", "parentId", "askParentId", "bgFilePath", "flowChartContent", "mindMapContent"})
        if (body.contains(key) && body[key].is_string()) (*n)[key] = body[key];
      for (const char *key : {"height", "width"})
        if (body.contains(key) && body[key].is_number_integer()) (*n)[key] = sizeText(body[key]);
    } else if (path == QLatin1String("/doc/recycle/save") && (status == 1 || status == 2)) {
      (*n)["status"] = status == 1 ? 1 : 0;
    } else if (path == QLatin1String("/doc/like/save") && (status == 1 || status == 2)) {
      (*n)["isFav"] = status == 1;
    } else if (path == QLatin1String("/tag/save") && (status == 1 || status == 2)) {
      const std::string tag = textOf(body, "tagName");
      Json tags = n->value("tags", Json::array());
      if (!tags.is_array()) tags = Json::array();
      Json kept = Json::array();
      for (const Json &t : tags)
        if (t != tag) kept.push_back(t);
      // The tag was taken out above, so adding it again moves it to the end and does not double
      // it: a, b plus a gives b, a.
      if (status == 1) kept.push_back(tag);
      (*n)["tags"] = kept;
      if (status == 1 && std::find(store.tags.begin(), store.tags.end(), tag) == store.tags.end()) store.tags.push_back(tag);
    } else {
      return std::nullopt;
    }
    changed.push_back(n);
  }
  // Leaves before tick, so a request without effect does not make clients sync.
  if (changed.empty()) return std::nullopt;
  const qint64 time = tick();
  for (Json *n : changed) (*n)["updateTime"] = time;
  store.lastSync = time;
  return time;
}

FakeNotes::Answer FakeNotes::serve(const QString &account, const QString &path, const Json &body) {
  Store &store = accounts_[account];
  if (path == QLatin1String("/doc/check-user")) {
    const auto t = body.find("updateTime");
    if (t == body.end() || !t->is_number_integer()) return bad("updateTime 有误");
    // Any difference asks for a sync, also when the client's time is the later one.
    return {0, "", Json{{"needSync", t->get<qint64>() != store.lastSync}}};
  }
  if (path == QLatin1String("/doc/check")) {
    const auto n = store.notes.find(textOf(body, "docId"));
    // A note the service does not hold needs no sync here, unlike in check-all, which lists it.
    const bool need = n != store.notes.end() && integerOf(n->second, "updateTime") != integerOf(body, "updateTime");
    return {0, "", Json{{"needSync", need}}};
  }
  if (path == QLatin1String("/doc/check-all")) {
    const auto docs = body.find("docs");
    if (docs == body.end() || !docs->is_array()) return bad("docs 有误");
    Json out = Json::array();
    std::map<std::string, bool> known;
    for (const Json &d : *docs) {
      const std::string id = textOf(d, "docId");
      known[id] = true;
      const auto n = store.notes.find(id);
      const Json time = d.value("updateTime", Json());
      // A missing time becomes -1 and not 0, since 0 would match the stub of a deleted note.
      const qint64 local = time.is_number_integer() ? time.get<qint64>() : -1;
      if (n == store.notes.end() || integerOf(n->second, "updateTime") != local) out.push_back(Json{{"id", id}});
    }
    // The other direction: notes the client did not name. Deleted ones are left out, as it has
    // nothing to remove.
    for (const std::string &id : store.order)
      if (!known.count(id) && integerOf(store.notes[id], "status", 2) != 2) out.push_back(Json{{"id", id}});
    return {0, "", out};
  }
  if (path == QLatin1String("/doc/list")) {
    const auto docs = body.find("docs");
    if (docs == body.end() || !docs->is_array()) return bad("docs 有误");
    // One time for the whole request. It also becomes lastSync, so a client that stores the
    // returned syncTime is up to date at the next check-user.
    const qint64 syncTime = tick();
    Json out = Json::array();
    for (const Json &record : *docs) {
      bool ok = false;
      Json n = exchange(store, record, syncTime, ok);
      if (!ok) return bad("记录有误");
      out.push_back(std::move(n));
    }
    store.lastSync = syncTime;
    return {0, "", Json{{"docs", out}, {"tags", store.tags}, {"syncTime", syncTime}}};
  }
  if (path == QLatin1String("/doc/save")) {
    const qint64 syncTime = tick();
    bool ok = false;
    Json n = exchange(store, body, syncTime, ok);
    if (!ok) return bad("记录有误");
    store.lastSync = syncTime;
    return {0, "", n};
  }
  return {404, "未知接口", nullptr};
}
