// Opening notes, the list filters and the search list.
#include "dataMachine/machine.h"

#include <QTimer>
#include <algorithm>

QVariantMap NoteMachine::searchEntry(const Entity &e) const {
  return {{QStringLiteral("id"), e.id},
          {QStringLiteral("title"), e.title},
          {QStringLiteral("summary"), e.summary},
          {QStringLiteral("isSecret"), e.isSecret},
          {QStringLiteral("updateTime"), e.updateTime}};
}

namespace {
// Whether a search-list entry names the note (compared without a copy).
bool entryHasId(const QVariantMap &entry, const QString &id) {
  const auto it = entry.constFind(QStringLiteral("id"));
  if (it == entry.cend()) return false;
  if (it->metaType().id() == QMetaType::QString) return *static_cast<const QString *>(it->constData()) == id;
  return it->toString() == id;
}
}  // namespace

int NoteMachine::searchRowOf(const QString &id) const {
  // The cache is checked on every use and rebuilt when the list has changed
  // under it, so the places that rewrite the list need not keep it.
  const int cached = searchRows_.value(id, -1);
  if (cached >= 0 && cached < s_.searchList.size() && entryHasId(s_.searchList[cached], id)) return cached;
  int found = -1;
  for (int i = 0; i < s_.searchList.size() && found < 0; ++i)
    if (entryHasId(s_.searchList[i], id)) found = i;
  if (found < 0) return -1;
  searchRows_.clear();
  searchRows_.reserve(s_.searchList.size());
  for (int i = s_.searchList.size() - 1; i >= 0; --i)  // the first of repeated ids wins
    searchRows_.insert(s_.searchList[i].value(QStringLiteral("id")).toString(), i);
  return found;
}

void NoteMachine::refreshSearchEntry(const Entity &e) {
  if (const int row = searchRowOf(e.id); row >= 0) s_.searchList[row] = searchEntry(e);
}

void NoteMachine::openEntity(const QString &id) {
  if (!s_.curEntityId.isEmpty()) {
    EntityPtr open = s_.currentEntity ? s_.currentEntity : s_.entityMap.value(s_.curEntityId);
    // A note whose file could not be written keeps its layers in memory.
    if (open && !unsaved_.contains(open->id)) {
      open->clearContent();
      s_.entityMap.insert(s_.curEntityId, open);
    }
  }
  s_.curEntityId = id;
  s_.currentEntity = getEntityDetailById(id, true);
  if (s_.currentEntity && verifyCloud().value(QStringLiteral("status")) == QLatin1String("OK"))
    entityFileSync(s_.currentEntity);
}

void NoteMachine::switchEntity(const QString &id) {
  openEntity(id);
  setCurFoldType(QStringLiteral("ALL"));
  updateSearchList(s_.allNoteList);
  s_.curTag.clear();
  s_.totalCount = s_.entityMap.size();
  save(QString(), false);
}

void NoteMachine::switchEntityOnly(const std::optional<QString> &id) {
  QString target;
  if (id) target = *id;
  else if (!s_.allNoteList.isEmpty()) target = s_.allNoteList.first();
  // With no live note there is nothing to open; the open note stays.
  else return;
  openEntity(target);
  s_.totalCount = s_.entityMap.size();
  save(QString(), false);
}

void NoteMachine::setCurFoldType(const QString &type) {
  if (type == s_.curFoldType) return;
  s_.curFoldType = type;
  markLists();
  if (type == QLatin1String("ALL")) updateSearchList(s_.allNoteList);
  else if (type == QLatin1String("RECYCLE")) updateSearchList(s_.recycleList);
  else if (type == QLatin1String("FAVOURITE")) updateSearchList(s_.favList);
  notify();
}

QString NoteMachine::curFoldText() const {
  if (s_.curFoldType == QLatin1String("TAG") && !s_.curTag.isEmpty()) return QStringLiteral("#") + s_.curTag;
  if (s_.curFoldType == QLatin1String("FAVOURITE")) return QStringLiteral("收藏");
  if (s_.curFoldType == QLatin1String("RECYCLE")) return QStringLiteral("回收站");
  return QStringLiteral("所有笔记");
}

void NoteMachine::scheduleSearchCleanup(const QString &id, bool fromSearchListOnly) {
  QTimer::singleShot(delays().searchCleanup, this, [this, id, fromSearchListOnly] {
    if (fromSearchListOnly) {
      s_.searchList.removeIf([&](const QVariantMap &m) { return m.value(QStringLiteral("id")).toString() == id; });
      return;
    }
    s_.allNoteList.removeAll(id);
    s_.entityMap.remove(id);
  });
}

void NoteMachine::updateSearchList(const QStringList &ids) {
  markLists();
  s_.searchList.clear();
  if (ids.isEmpty()) return;
  s_.searchList.reserve(ids.size());
  for (const QString &id : ids) {
    EntityPtr e = s_.entityMap.value(id);
    if (!e) {
      scheduleSearchCleanup(id, false);
      continue;
    }
    if (e->id != id) scheduleSearchCleanup(id, false);
    s_.searchList.append(searchEntry(*e));
  }
  sortSearchList();
}

void NoteMachine::sortSearchList() {
  if (s_.searchList.isEmpty()) return;
  std::vector<std::pair<qint64, int>> keys;
  keys.reserve(s_.searchList.size());
  for (int i = 0; i < s_.searchList.size(); ++i)
    keys.emplace_back(s_.searchList[i].value(QStringLiteral("updateTime")).toLongLong(), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  QList<QVariantMap> sorted;
  sorted.reserve(s_.searchList.size());
  for (const auto &k : keys) sorted.append(std::move(s_.searchList[k.second]));
  s_.searchList = std::move(sorted);
}

void NoteMachine::updateSearchListAfterChange(const QString &id) {
  if (s_.searchList.isEmpty() || s_.searchList.first().value(QStringLiteral("id")).toString() == id) return;
  updateSearchList(s_.allNoteList);
  notify();
}

void NoteMachine::updateSearchListWithoutChange() {
  for (QVariantMap &entry : s_.searchList) {
    const QString id = entry.value(QStringLiteral("id")).toString();
    if (EntityPtr e = s_.entityMap.value(id)) {
      entry.insert(QStringLiteral("title"), e->title);
      entry.insert(QStringLiteral("summary"), e->summary);
    } else {
      scheduleSearchCleanup(id, true);
    }
  }
}

void NoteMachine::search(const QString &query, bool isTag) {
  markLists();
  if (s_.isSearching) return;
  if (query.isEmpty()) {
    updateSearchList(s_.allNoteList);
    notify();
    return;
  }
  const QString needle = query.toLower();
  s_.isSearching = true;
  s_.searchList.clear();
  for (const QString &id : QStringList(s_.allNoteList)) {
    EntityPtr e = s_.entityMap.value(id);
    if (!e) continue;
    bool match = std::any_of(e->tags.cbegin(), e->tags.cend(), [&](const QString &t) { return t.toLower() == needle; });
    if (!match && !isTag) {
      match = e->title.toLower().contains(needle) || e->summary.toLower().contains(needle);
      if (!match) {
        const QString keepError = s_.errorTxt;
        EntityPtr full = getEntityDetailById(id);
        s_.errorTxt = keepError;
        match = full && full->content &&
                (full->content->toLower().contains(needle) || full->mindMapContent.toLower().contains(needle) ||
                 full->flowChartContent.toLower().contains(needle));
      }
    }
    if (match) {
      if (EntityPtr rec = s_.entityMap.value(id)) s_.searchList.append(searchEntry(*rec));
    }
  }
  sortSearchList();
  notify();
  s_.isSearching = false;
}

TextController &NoteMachine::searchController() {
  if (!searchController_) searchController_ = std::make_unique<TextController>();
  return *searchController_;
}

void NoteMachine::clearSearch() { searchController().clear(); }
