// Opening notes, the list filters and the search list.
#include "dataMachine/machine.h"

#include "base/file.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <algorithm>

SearchRow NoteMachine::searchEntry(const Entity &e) const { return {e.id, e.title, e.summary, e.isSecret, e.updateTime}; }

int NoteMachine::searchRowOf(const QString &id) const {
  // A list made again as a whole (a new revision) or of another length is
  // indexed again at its next use; placeSearchRows keeps the table itself.
  if (rows_.revision != rows_.listRevision || rows_.count != s_.searchList.size()) indexSearchRows();
  const auto it = rows_.places.find(id);
  if (it == rows_.places.end()) return -1;
  const QList<SearchRow> &list = s_.searchList;
  if (it->row < list.size() && list[it->row].id == id) return it->row;
  // Rows moved above it since: found again among the rows of its time (the
  // list is newest first), not by a walk of the list.
  const qint64 time = it->time;
  const auto from = std::partition_point(list.cbegin(), list.cend(), [&](const SearchRow &r) { return r.updateTime > time; });
  for (auto row = from; row != list.cend() && row->updateTime == time; ++row)
    if (row->id == id) return it->row = int(row - list.cbegin());
  // The list changed under the table.
  indexSearchRows();
  return rows_.places.value(id, {-1, 0}).row;
}

void NoteMachine::indexSearchRows() const {
  const QList<SearchRow> &list = s_.searchList;
  rows_.places.clear();
  rows_.places.reserve(list.size());
  // The first of repeated ids wins.
  for (int i = int(list.size()) - 1; i >= 0; --i) rows_.places.insert(list[i].id, {i, list[i].updateTime});
  rows_.revision = rows_.listRevision;
  rows_.count = list.size();
}

void NoteMachine::setSearchRow(int row, SearchRow entry) {
  if (const auto it = rows_.places.find(entry.id); it != rows_.places.end() && it->row == row) it->time = entry.updateTime;
  s_.searchList[row] = std::move(entry);
}

void NoteMachine::refreshSearchEntry(const Entity &e) {
  if (const int row = searchRowOf(e.id); row >= 0) setSearchRow(row, searchEntry(e));
}

void NoteMachine::openEntity(const QString &id) {
  if (!s_.curEntityId.isEmpty()) {
    EntityPtr open = s_.currentEntity ? s_.currentEntity : s_.entityMap.value(s_.curEntityId);
    // A note whose file could not be written keeps its layers in memory; so
    // does the open note opened again (every write goes through it), rather
    // than its file being read once more on this thread.
    const bool again = open && open->id == id && open->isContentLoaded();
    if (open && !again && !files_->isUnsaved(open->id)) {
      open->clearContent();
      s_.entityMap.insert(s_.curEntityId, open);
    }
  }
  s_.curEntityId = id;
  s_.currentEntity = getEntityDetailById(id, true);
  if (s_.currentEntity && sync_->canSync())
    sync_->entityFileSync(s_.currentEntity);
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
  markShownList();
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
      if (s_.searchList.removeIf([&](const SearchRow &row) { return row.id == id; })) ++rows_.listRevision;
      return;
    }
    s_.allNoteList.removeAll(id);
    s_.entityMap.remove(id);
    search_.notes.reset();
  });
}

QString NoteMachine::heldQuery() const {
  return search_.controller && s_.curFoldType == QLatin1String("ALL") ? search_.controller->text() : QString();
}

void NoteMachine::searchAgain() {
  // Rows of notes that left the live ones go now; the search brings the rest.
  markShownList();
  if (s_.searchList.removeIf([&](const SearchRow &row) {
        const EntityPtr e = s_.entityMap.value(row.id);
        return !e || e->status != 0;
      }) > 0)
    ++rows_.listRevision;
  search(heldQuery());
}

bool NoteMachine::placeQueryRows(const QStringList &ids) {
  if (s_.isSearching) return false;
  auto isLive = [&](const QString &id) {
    const EntityPtr e = s_.entityMap.value(id);
    return e && e->status == 0 && e->id == id;
  };
  for (const QString &id : ids)
    if (isLive(id) && searchRowOf(id) < 0) return false;
  bool sorted = true;
  for (const QString &id : ids) {
    const EntityPtr e = s_.entityMap.value(id);
    const int r = searchRowOf(id);
    const bool live = isLive(id);
    if (r < 0) continue;
    markEntity(id);
    if (!live) {
      s_.searchList.removeAt(r);
      ++rows_.listRevision;
      continue;
    }
    const SearchRow row = searchEntry(*e);
    sorted = sorted && row.updateTime == s_.searchList[r].updateTime;
    setSearchRow(r, row);
  }
  if (!sorted) sortSearchList();
  return true;
}

void NoteMachine::updateSearchList(const QStringList &ids) {
  // The list of every note while the search field holds a query is that
  // query's result.
  if (&ids == &s_.allNoteList && !heldQuery().isEmpty()) return searchAgain();
  // The list shows something else now.
  stopSearch();
  markShownList();
  ++rows_.listRevision;
  search_.showsLive = &ids == &s_.allNoteList;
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
  ++rows_.listRevision;
  std::stable_sort(s_.searchList.begin(), s_.searchList.end(),
                   [](const SearchRow &a, const SearchRow &b) { return a.updateTime > b.updateTime; });
}

void NoteMachine::placeSearchRows(const QStringList &ids) {
  // A query's result keeps its filter: its rows are refreshed or leave, and
  // a live note it does not list (back from the bin, new) runs it again.
  if (!search_.showsLive && !heldQuery().isEmpty() && placeQueryRows(ids)) return;
  if (!search_.showsLive) return updateSearchList(s_.allNoteList);
  // Listeners learn of the placed rows from notesChanged.
  for (const QString &id : ids) markEntity(id);
  // The usual edit: rows that stay where they are, refreshed in place.
  auto inPlace = [&](const QString &id) {
    const EntityPtr e = s_.entityMap.value(id);
    const int r = searchRowOf(id);
    if (!e || e->status != 0 || e->id != id || r < 0) return false;
    const SearchRow row = searchEntry(*e);
    const bool ordered = (r == 0 || s_.searchList[r - 1].updateTime >= row.updateTime) &&
                         (r + 1 == s_.searchList.size() || row.updateTime >= s_.searchList[r + 1].updateTime);
    if (ordered) setSearchRow(r, row);
    return ordered;
  };
  if (ids.size() <= 8 && s_.searchList.size() == s_.allNoteList.size() && std::all_of(ids.cbegin(), ids.cend(), inPlace))
    return;
  // A placed row goes where a stable sort would put it: newest first; among
  // equal times its old place, and a new row after the old ones, in order.
  // The named rows are found by the table, and only their entries change
  // there; only the rows from the first place that changes on are walked.
  QList<SearchRow> &list = s_.searchList;
  const qsizetype count = list.size();
  struct Placed {
    SearchRow row;
    qsizetype order;
  };
  std::vector<int> from;  // the named notes' rows, ascending
  std::vector<Placed> placed;
  QSet<QString> done;
  qsizetype added = count;
  for (const QString &id : ids) {
    if (done.contains(id)) continue;
    done.insert(id);
    const int r = searchRowOf(id);
    if (r >= 0) from.push_back(r);
    // A live note is one of allNoteList; the count below checks it.
    if (const EntityPtr e = s_.entityMap.value(id); e && e->status == 0 && e->id == id)
      placed.push_back({searchEntry(*e), r >= 0 ? r : added++});
  }
  std::sort(from.begin(), from.end());
  if (count - qsizetype(from.size()) + qsizetype(placed.size()) != s_.allNoteList.size())
    return updateSearchList(s_.allNoteList);
  std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
    return a.row.updateTime != b.row.updateTime ? a.row.updateTime > b.row.updateTime : a.order < b.order;
  });
  // The first row that changes: the first named one, or where the newest
  // placed row goes (the rows before it are newer).
  qsizetype low = from.empty() ? count : from.front();
  if (!placed.empty()) {
    const qint64 newest = placed.front().row.updateTime;
    low = std::min(low, qsizetype(std::partition_point(list.cbegin(), list.cend(), [&](const SearchRow &r) {
                                    return r.updateTime > newest;
                                  }) - list.cbegin()));
  }
  // The rows kept from there, checked first: a list out of order is sorted whole.
  auto named = [&, next = std::lower_bound(from.cbegin(), from.cend(), int(low))](qsizetype i) mutable {
    while (next != from.cend() && *next < i) ++next;
    return next != from.cend() && *next == i;
  };
  // The last row that changes: with as many rows placed as named, the rows
  // after the last named one and after where the oldest placed row goes
  // keep their places.
  qsizetype high = count;
  if (placed.size() == from.size() && !placed.empty()) {
    const qint64 oldest = placed.back().row.updateTime;
    const auto after = std::partition_point(list.cbegin(), list.cend(), [&](const SearchRow &r) { return r.updateTime >= oldest; });
    high = std::max(qsizetype(from.back()) + 1, qsizetype(after - list.cbegin()));
  }
  {
    auto check = named;
    const SearchRow *last = nullptr;
    for (qsizetype i = low; i < std::min(count, high + 1); ++i) {
      if (check(i)) continue;
      if (last && last->updateTime < list[i].updateTime) return updateSearchList(s_.allNoteList);
      last = &list[i];
    }
  }
  // In place: the kept rows close up over the named ones, then the placed
  // rows are merged in from the end; a row moves at most twice.
  SearchRow *d = list.data();
  std::vector<qsizetype> keptOrder;  // each kept row's old place
  keptOrder.reserve(size_t(high - low));
  qsizetype keptEnd = low;
  for (qsizetype i = low; i < high; ++i) {
    if (named(i)) continue;
    if (keptEnd != i) d[keptEnd] = std::move(d[i]);
    keptOrder.push_back(i);
    ++keptEnd;
  }
  if (high == count) list.resize(keptEnd + qsizetype(placed.size()));
  d = list.data();
  // The named notes' entries in the table: their new rows, or none. The
  // rows that moved past them are found again by their time when asked for.
  for (const QString &id : std::as_const(done)) rows_.places.remove(id);
  qsizetype r = keptEnd, w = keptEnd + qsizetype(placed.size());
  for (auto p = placed.end(); p != placed.begin();) {
    const Placed &last = *(p - 1);
    const qint64 k = r > low ? d[r - 1].updateTime : 0;
    if (r > low && (k < last.row.updateTime || (k == last.row.updateTime && keptOrder[size_t(r - 1 - low)] > last.order))) {
      d[--w] = std::move(d[--r]);
      continue;
    }
    --p;
    rows_.places.insert(p->row.id, {int(--w), p->row.updateTime});
    d[w] = std::move(p->row);
  }
  rows_.count = list.size();
}

void NoteMachine::updateSearchListAfterChange(const QString &id) {
  if (s_.searchList.isEmpty() || s_.searchList.first().id == id) return;
  placeSearchRows({id});
  markLists();
  notify();
}

void NoteMachine::openFirstListed() {
  const QString first = s_.searchList.isEmpty() ? QString() : s_.searchList.first().id;
  s_.curEntityId = first;
  s_.currentEntity = getEntityDetailById(first);
}

void NoteMachine::updateSearchListWithoutChange() {
  ++rows_.listRevision;
  for (SearchRow &row : s_.searchList) {
    if (EntityPtr e = s_.entityMap.value(row.id)) {
      row.title = e->title;
      row.summary = e->summary;
    } else {
      scheduleSearchCleanup(row.id, true);
    }
  }
}

Q_LOGGING_CATEGORY(lcSearch, "dataMachine.search", QtWarningMsg)

// A live note as a text search sees it: its row, tags, and its layers when
// they are in memory (else its file is read on the job, or its text taken
// from the texts read before under the same write serial).
struct NoteMachine::SearchNote {
  SearchRow row;
  QStringList tags;
  bool loaded = false;
  quint64 serial = 0;
  // The layers when loaded (shared, lower-cased on the job).
  std::optional<QString> content;
  QString mind, flow;
};

namespace {
bool tagMatches(const QStringList &tags, const QString &needle) {
  return std::any_of(tags.cbegin(), tags.cend(), [&](const QString &t) { return t.toLower() == needle; });
}

// A note's layers as one lower-cased text, the layers apart (no match runs
// across two); null when the note has no text layer (it never matches).
QString loweredLayers(const std::optional<QString> &content, const QString &mind, const QString &flow) {
  if (!content) return {};
  return content->toLower() + QChar(0) + mind.toLower() + QChar(0) + flow.toLower();
}

bool layersMatch(const QString &lowered, const QString &needle) { return !lowered.isNull() && lowered.contains(needle); }

// Rows found are handed over at most this often while files are read.
constexpr qint64 kSearchBatchMs = 100;
}  // namespace

// What a search job hands the window's thread: every row found so far,
// sorted as the list shows them; with the last, the snapshot's indices of
// every match (for a search that extends this one's query).
struct NoteMachine::SearchBatch {
  std::optional<QList<SearchRow>> rows;
  bool last = false;
  QStringList unreadable;
  bool folderGone = false;
  std::optional<SearchMatches> matches;
};

void NoteMachine::stopSearch() {
  if (!s_.isSearching) return;
  search_.token.cancel();
  ++search_.serial;
  s_.isSearching = false;
}

void NoteMachine::search(const QString &query, bool isTag) {
  stopSearch();
  search_.query.clear();
  if (query.isEmpty()) {
    updateSearchList(s_.allNoteList);
    notify();
    return;
  }
  const QString needle = query.toLower();
  if (isTag) {
    markShownList();
    search_.showsLive = false;
    s_.searchList.clear();
    for (const QString &id : std::as_const(s_.allNoteList)) {
      const EntityPtr e = s_.entityMap.value(id);
      if (e && tagMatches(e->tags, needle)) s_.searchList.append(searchEntry(*e));
    }
    sortSearchList();
    notify();
    return;
  }
  search_.query = query;
  // The snapshot (texts shared, not copied) serves the following searches
  // until a record or the lists' members change.
  if (!search_.notes) {
    auto notes = std::make_shared<std::vector<SearchNote>>();
    notes->reserve(size_t(s_.allNoteList.size()));
    for (const QString &id : std::as_const(s_.allNoteList)) {
      const EntityPtr e = s_.entityMap.value(id);
      if (!e) continue;
      SearchNote n{.row = searchEntry(*e), .tags = e->tags, .loaded = e->isContentLoaded(), .serial = files_->noteWriteSerial(id)};
      if (n.loaded) {
        n.content = e->content;
        n.mind = e->mindMapContent;
        n.flow = e->flowChartContent;
      }
      notes->push_back(std::move(n));
    }
    search_.notes = std::move(notes);
    search_.lastMatches.reset();
  }
  // A query that holds the last finished one's matches only among them.
  std::shared_ptr<const std::vector<int>> among;
  if (search_.lastMatches && search_.lastMatches->notes == search_.notes && needle.contains(search_.lastMatches->needle))
    among = search_.lastMatches->matched;
  s_.isSearching = true;
  // An edit while the search runs shows every note again, as after it.
  search_.showsLive = false;
  const quint64 serial = ++search_.serial;
  search_.token = jobs::start(
      {.pool = jobs::Pool::search, .context = this},
      [this, serial, notes = search_.notes, among, needle, files = files_->snapshot(), texts = search_.texts](jobs::Job &job) {
        auto found = std::make_shared<std::vector<int>>();
        // The rows found so far in list order, then sorted newest first.
        auto rows = [&] {
          QList<SearchRow> out;
          out.reserve(qsizetype(found->size()));
          for (const int i : *found) out.append((*notes)[size_t(i)].row);
          std::stable_sort(out.begin(), out.end(),
                           [](const SearchRow &a, const SearchRow &b) { return a.updateTime > b.updateTime; });
          return out;
        };
        auto hand = [&](SearchBatch &&batch) {
          job.post([this, serial, batch = std::make_shared<SearchBatch>(std::move(batch))] {
            takeSearchBatch(serial, *batch);
          });
        };
        // The records and the texts known first, then the files of the
        // notes not in memory.
        std::vector<int> toRead;
        auto consider = [&](int i) {
          const SearchNote &n = (*notes)[size_t(i)];
          if (tagMatches(n.tags, needle) || n.row.title.toLower().contains(needle) ||
              n.row.summary.toLower().contains(needle) ||
              (n.loaded && layersMatch(loweredLayers(n.content, n.mind, n.flow), needle))) {
            found->push_back(i);
          } else if (!n.loaded && !files.unremoved.contains(n.row.id)) {
            if (const std::optional<QString> known = texts->find(n.row.id, n.serial)) {
              if (layersMatch(*known, needle)) found->push_back(i);
            } else {
              toRead.push_back(i);
            }
          }
        };
        // Among the last matches, and the notes the needle names as a tag
        // (a tag matches whole, so a longer query may match a tag anew).
        auto next = among ? among->cbegin() : std::vector<int>::const_iterator();
        for (int i = 0; i < int(notes->size()); ++i) {
          const bool listed = among && next != among->cend() && *next == i;
          if (listed) ++next;
          if (!among || listed) consider(i);
          else if (tagMatches((*notes)[size_t(i)].tags, needle)) found->push_back(i);
        }
        // The rows known show while the files are read.
        if (!toRead.empty()) hand({.rows = rows()});
        SearchBatch batch;
        bool more = false;
        QElapsedTimer since;
        since.start();
        for (const int i : toRead) {
          if (job.isCancelled()) return;
          const SearchNote &n = (*notes)[size_t(i)];
          // The file as the store leaves it, in the folder the search was handed.
          const NoteFileRead read = files.read(n.row.id);
          if (read.entity) {
            const Entity &e = *read.entity;
            const QString lowered = loweredLayers(e.content, e.mindMapContent, e.flowChartContent);
            texts->keep(n.row.id, n.serial, lowered);
            if (layersMatch(lowered, needle)) {
              // Kept in list order.
              found->insert(std::upper_bound(found->begin(), found->end(), i), i);
              more = true;
            }
          } else if (read.outcome != NoteFileRead::Outcome::skipped) {
            // A folder gone (moved away, removed, unreadable) ends the search.
            if (!QFileInfo(files.folder + QStringLiteral("/entity")).isReadable()) {
              batch.folderGone = true;
              batch.unreadable.clear();
              more = true;
              break;
            }
            batch.unreadable.append(n.row.id);
          }
          if (more && since.elapsed() >= kSearchBatchMs) {
            hand({.rows = rows()});
            more = false;
            since.restart();
          }
        }
        if (more || toRead.empty()) batch.rows = rows();
        if (!batch.folderGone) batch.matches = SearchMatches{needle, notes, found};
        batch.last = true;
        hand(std::move(batch));
      });
}

void NoteMachine::takeSearchBatch(quint64 serial, SearchBatch &batch) {
  if (serial != search_.serial || !s_.isSearching) return;
  if (batch.rows) {
    // The list made again: listeners hear of it by listsChanged.
    pending_.lists = true;
    search_.showsLive = false;
    s_.searchList = std::move(*batch.rows);
    ++rows_.listRevision;
  }
  if (batch.last) {
    s_.isSearching = false;
    if (batch.matches) search_.lastMatches = std::move(batch.matches);
    if (batch.folderGone) {
      qCWarning(lcSearch) << "the data folder cannot be read for a search:" << s_.localPath;
      emit readFailed(QStringLiteral("数据文件夹无法读取（已移动、删除或无权限），搜索已停止，结果未包含笔记正文"));
    }
    QStringList unseen;
    for (const QString &id : std::as_const(batch.unreadable))
      if (!search_.unreadable.contains(id)) {
        search_.unreadable.insert(id);
        unseen.append(id);
      }
    if (!unseen.isEmpty()) {
      qCWarning(lcSearch) << "note files that cannot be read for a search:" << unseen;
      emit readFailed(QStringLiteral("%1 篇笔记的文件无法读取（缺失、损坏或过大），搜索未包含其正文").arg(unseen.size()));
    }
  }
  notify();
}

TextController &NoteMachine::searchController() {
  if (!search_.controller) search_.controller = std::make_unique<TextController>();
  return *search_.controller;
}

void NoteMachine::clearSearch() { searchController().clear(); }
