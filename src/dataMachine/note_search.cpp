// The search list's rows: the table of their places, filters, rows placed
// again for changed notes.
#include "dataMachine/note_search.h"

#include "dataMachine/machine.h"

#include <QTimer>
#include <algorithm>

NoteSearch::NoteSearch(const NoteMachine &store, Hooks hooks) : store_(store), hooks_(std::move(hooks)) {}

NoteSearch::~NoteSearch() { token_.cancel(); }

int NoteSearch::rowOf(const QString &id) const {
  placePending();
  // A list made again as a whole (a new revision) or of another length is
  // indexed again at its next use; placeSearchRows keeps the table itself.
  if (places_.revision != places_.listRevision || places_.count != rows_.size()) indexRows();
  const auto it = places_.rows.find(id);
  if (it == places_.rows.end()) return -1;
  const QList<SearchRow> &list = rows_;
  if (it->row < list.size() && list[it->row].id == id) return it->row;
  // Rows moved above it since: found again among the rows of its time (the
  // list is newest first), not by a walk of the list.
  const qint64 time = it->time;
  const auto from = std::partition_point(list.cbegin(), list.cend(), [&](const SearchRow &r) { return r.updateTime > time; });
  for (auto row = from; row != list.cend() && row->updateTime == time; ++row)
    if (row->id == id) return it->row = int(row - list.cbegin());
  // The list changed under the table.
  indexRows();
  return places_.rows.value(id, {-1, 0}).row;
}

void NoteSearch::indexRows() const {
  const QList<SearchRow> &list = rows_;
  places_.rows.clear();
  places_.rows.reserve(list.size());
  // The first of repeated ids wins.
  for (int i = int(list.size()) - 1; i >= 0; --i) places_.rows.insert(list[i].id, {i, list[i].updateTime});
  places_.revision = places_.listRevision;
  places_.count = list.size();
}

void NoteSearch::setRow(int row, SearchRow entry) {
  if (const auto it = places_.rows.find(entry.id); it != places_.rows.end() && it->row == row) it->time = entry.updateTime;
  const qint64 time = entry.updateTime;
  rows_[row] = std::move(entry);
  const SearchRow *rows = rows_.constData();
  if ((row > 0 && rows[row - 1].updateTime < time) || (row + 1 < rows_.size() && time < rows[row + 1].updateTime))
    unordered_ = true;
}

void NoteSearch::refreshRow(const Entity &e) {
  if (const int row = rowOf(e.id); row >= 0) setRow(row, rowFor(e));
}

QString NoteSearch::heldQuery() const {
  return controller_ && store_.state().curFoldType == QLatin1String("ALL") ? controller_->text() : QString();
}

void NoteSearch::findAgain() {
  // Rows of notes that left the live ones go now; the search brings the rest.
  changed_ = true;
  if (rows_.removeIf([&](const SearchRow &row) {
        const ConstEntityPtr e = store_.state().entityMap.value(row.id);
        return !e || e->status != 0;
      }) > 0)
    remade();
  find(heldQuery());
}

bool NoteSearch::placeQueryRows(const QStringList &ids) {
  if (running_) return false;
  auto isLive = [&](const QString &id) {
    const ConstEntityPtr e = store_.state().entityMap.value(id);
    return e && e->status == 0 && e->id == id;
  };
  for (const QString &id : ids)
    if (isLive(id) && rowOf(id) < 0) return false;
  bool sorted = true;
  for (const QString &id : ids) {
    const ConstEntityPtr e = store_.state().entityMap.value(id);
    const int r = rowOf(id);
    const bool live = isLive(id);
    if (r < 0) continue;
    hooks_.rowChanged(id);
    if (!live) {
      rows_.removeAt(r);
      remade();
      continue;
    }
    const SearchRow row = rowFor(*e);
    sorted = sorted && row.updateTime == rows_[r].updateTime;
    setRow(r, row);
  }
  if (!sorted) sort();
  return true;
}

void NoteSearch::showList(const QStringList &ids) {
  // The list of every note while the search field holds a query is that
  // query's result.
  if (&ids == &store_.state().allNoteList && !heldQuery().isEmpty()) return findAgain();
  // The list shows something else now.
  stop();
  remade();
  pending_ = {};
  showsLive_ = &ids == &store_.state().allNoteList;
  rows_.clear();
  if (ids.isEmpty()) return;
  rows_.reserve(ids.size());
  for (const QString &id : ids) {
    ConstEntityPtr e = store_.state().entityMap.value(id);
    if (!e) {
      hooks_.dropMissing(id);
      continue;
    }
    if (e->id != id) hooks_.dropMissing(id);
    rows_.append(rowFor(*e));
  }
  // What text searches read is kept from the first list of every note on.
  if (showsLive_ && !notes_.isBuilt()) notes_.refresh(ids, [this](const QString &id) { return noteOf(id); });
  sort();
}

void NoteSearch::sort() {
  placePending();
  remade();
  unordered_ = false;
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const SearchRow &a, const SearchRow &b) { return a.updateTime > b.updateTime; });
}

void NoteSearch::place(const QStringList &ids) {
  placePending();
  // A query's result keeps its filter: its rows are refreshed or leave, and
  // a live note it does not list (back from the bin, new) runs it again.
  if (!showsLive_ && !heldQuery().isEmpty() && placeQueryRows(ids)) return;
  if (!showsLive_) return showList(store_.state().allNoteList);
  // Listeners learn of the placed rows from notesChanged.
  for (const QString &id : ids) hooks_.rowChanged(id);
  placeLive(ids);
}

void NoteSearch::placeLater(const QStringList &ids) {
  if (!showsLive_) return place(ids);
  for (const QString &id : ids) {
    hooks_.rowChanged(id);
    if (pending_.named.contains(id)) continue;
    pending_.named.insert(id);
    pending_.ids << id;
  }
}

void NoteSearch::placePending() const {
  if (pending_.ids.isEmpty()) return;
  // Reads place what was named before: the list read is the one place() gives.
  auto *self = const_cast<NoteSearch *>(this);
  const QStringList ids = std::exchange(self->pending_, {}).ids;
  if (showsLive_) self->placeLive(ids);
}

void NoteSearch::placeLive(const QStringList &ids) {
  // The usual edit: rows that stay where they are, refreshed in place.
  auto inPlace = [&](const QString &id) {
    const ConstEntityPtr e = store_.state().entityMap.value(id);
    const int r = rowOf(id);
    if (!e || e->status != 0 || e->id != id || r < 0) return false;
    const SearchRow row = rowFor(*e);
    const bool ordered = (r == 0 || rows_[r - 1].updateTime >= row.updateTime) &&
                         (r + 1 == rows_.size() || row.updateTime >= rows_[r + 1].updateTime);
    if (ordered) setRow(r, row);
    return ordered;
  };
  if (rows_.size() == store_.state().allNoteList.size() && std::all_of(ids.cbegin(), ids.cend(), inPlace)) return;
  // A placed row goes where a stable sort would put it: newest first; among
  // equal times its old place, and a new row after the old ones, in order.
  // The named rows are found by the table, and only their entries change
  // there; the rows between are moved as bytes, a block at a time.
  QList<SearchRow> &list = rows_;
  const qsizetype count = list.size();
  struct Placed {
    SearchRow row;
    qsizetype order;
  };
  std::vector<qsizetype> from;  // the named notes' rows, ascending
  std::vector<Placed> placed;
  QSet<QString> done;
  qsizetype added = count;
  for (const QString &id : ids) {
    if (done.contains(id)) continue;
    done.insert(id);
    const int r = rowOf(id);
    if (r >= 0) from.push_back(r);
    // A live note is one of allNoteList; the count below checks it.
    if (const ConstEntityPtr e = store_.state().entityMap.value(id); e && e->status == 0 && e->id == id)
      placed.push_back({rowFor(*e), r >= 0 ? r : added++});
  }
  std::sort(from.begin(), from.end());
  // A list out of order (a row refreshed where it was with a new time) is sorted whole.
  if (unordered_ || count - qsizetype(from.size()) + qsizetype(placed.size()) != store_.state().allNoteList.size())
    return showList(store_.state().allNoteList);
  std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
    return a.row.updateTime != b.row.updateTime ? a.row.updateTime > b.row.updateTime : a.order < b.order;
  });
  // The first row that changes: the first named one, or where the newest
  // placed row goes (the rows before it are newer).
  auto newerThan = [&](qint64 time) {
    return qsizetype(std::partition_point(list.cbegin(), list.cend(), [&](const SearchRow &r) { return r.updateTime > time; }) -
                     list.cbegin());
  };
  qsizetype low = from.empty() ? count : from.front();
  if (!placed.empty()) low = std::min(low, newerThan(placed.front().row.updateTime));
  // The last row that changes: with as many rows placed as named, the rows
  // after the last named one and after where the oldest placed row goes
  // keep their places.
  qsizetype high = count;
  if (placed.size() == from.size() && !placed.empty()) {
    const qint64 oldest = placed.back().row.updateTime;
    const auto after = std::partition_point(list.cbegin(), list.cend(), [&](const SearchRow &r) { return r.updateTime >= oldest; });
    high = std::max(from.back() + 1, qsizetype(after - list.cbegin()));
  }
  // In place: the kept rows close up over the named ones (the runs between
  // them), then the placed rows are merged in from the end; a row moves at
  // most twice.
  SearchRow *d = list.data();
  qsizetype keptEnd = from.empty() ? high : from.front();
  for (auto next = from.cbegin(); next != from.cend(); ++next) {
    const qsizetype begin = *next + 1, end = next + 1 != from.cend() ? *(next + 1) : high;
    shiftSearchRows(d, begin, end, keptEnd - begin);
    keptEnd += std::max<qsizetype>(0, end - begin);
  }
  if (high == count) list.resize(keptEnd + qsizetype(placed.size()));
  d = list.data();
  // A kept row's old place: its place now and the named rows before it.
  std::vector<qsizetype> shifted(from.size());
  for (size_t i = 0; i < from.size(); ++i) shifted[i] = from[i] - qsizetype(i);
  auto oldPlace = [&](qsizetype row) {
    return row + qsizetype(std::upper_bound(shifted.cbegin(), shifted.cend(), row) - shifted.cbegin());
  };
  // The named notes' entries in the table: their new rows, or none. The
  // rows that moved past them are found again by their time when asked for.
  for (const QString &id : std::as_const(done)) places_.rows.remove(id);
  qsizetype r = keptEnd, w = keptEnd + qsizetype(placed.size());
  for (auto p = placed.rbegin(); p != placed.rend(); ++p) {
    // The kept rows that go after it move down as one block.
    const qint64 time = p->row.updateTime;
    const qsizetype after = low + (std::partition_point(d + low, d + r, [&](const SearchRow &k) {
                                     return k.updateTime > time || (k.updateTime == time && oldPlace(&k - d) < p->order);
                                   }) - (d + low));
    shiftSearchRows(d, after, r, w - r);
    w -= r - after;
    r = after;
    places_.rows.insert(p->row.id, {int(--w), time});
    d[w] = std::move(p->row);
  }
  places_.count = list.size();
}

void NoteSearch::refreshTexts() {
  placePending();
  remade();
  for (SearchRow &row : rows_) {
    if (ConstEntityPtr e = store_.state().entityMap.value(row.id)) {
      row.title = e->title;
      row.summary = e->summary;
    } else {
      dropRowLater(row.id);
    }
  }
}


void NoteSearch::placeAfterChange(const QString &id) {
  placePending();
  if (rows_.isEmpty() || rows_.first().id == id) return;
  place({id});
  noteChanged(id);
  changed_ = true;
  hooks_.notify();
}

QList<SearchRow> NoteSearch::clearRows() {
  pending_ = {};
  QList<SearchRow> rows = std::exchange(rows_, {});
  notes_.reset();
  remade();
  return rows;
}

void NoteSearch::dropRowLater(const QString &id) {
  QTimer::singleShot(NoteMachine::delays().searchCleanup, this, [this, id] {
    placePending();
    if (rows_.removeIf([&](const SearchRow &row) { return row.id == id; })) remade();
  });
}

void NoteSearch::emitPending(bool everything) {
  if (std::exchange(changed_, false) || everything) emit rowsChanged();
}

TextController &NoteSearch::controller() {
  if (!controller_) controller_ = std::make_unique<TextController>();
  return *controller_;
}
