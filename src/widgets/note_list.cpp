/*
 * Shows the notes as a scrolling list with a search field above it, in a column that opens and
 * closes with a setting. Store and editor signals are gathered by a pacer, and
 * ListDrawer::applyPending then picks the cheapest update: place the named rows, compare the whole
 * list, or change the look alone. The model keeps its own copy of the search's rows and tells the
 * view of moves, removals and changes rather than resetting where it can. The delegate paints from
 * what the model returns, through caches of pictures, text layouts and fitted time labels.
 */
#include "widgets/note_list.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "base/focus_node.h"
#include "editor/editor_machine.h"
#include "ui_kit/app_bar_search.h"
#include "ui_kit/popup_menu.h"
#include "ui_kit/theme.h"
#include "ui_kit/thin_scroll_bar.h"
#include "widgets/home_actions.h"
#include "widgets/painted_icons.h"
#include "widgets/refresh_pacer.h"
#include "widgets/window_chrome.h"

#include <QDateTime>
#include <algorithm>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTextLayout>
#include <QToolTip>

Q_LOGGING_CATEGORY(lcNoteList, "ui.notelist", QtWarningMsg)

namespace note_list {

// Returned by reference, so assigning to it replaces the time source that row painting reads for
// its labels.
std::function<qint64()> &clock() {
  static std::function<qint64()> now = [] { return QDateTime::currentMSecsSinceEpoch(); };
  return now;
}

// Tries the units from the largest down and truncates: an age of 90000 ms is no whole hour, 90000
// / 60000 gives 1, so the label is "1分". An update time in the future gives a negative age, which
// fails each unit test and ends as "刚刚".
QString toTime(qint64 updateTime, qint64 now) {
  qint64 d = 0;
  // The builtin reports overflow instead of leaving it undefined. The wrapped result has a useless
  // sign, so the end of the range is chosen by comparing the two times.
  if (__builtin_sub_overflow(now, updateTime, &d)) d = updateTime > now ? std::numeric_limits<qint64>::min()
                                                                        : std::numeric_limits<qint64>::max();
  // A month here is a flat 30 days (30 * 86400000 ms), whatever the calendar says.
  constexpr qint64 month = 2592000000LL, day = 86400000LL, hour = 3600000LL, minute = 60000LL, second = 1000LL;
  // Divides as doubles so that any part beyond 12 counts: exactly 360 days is still "12" months,
  // one millisecond more turns the label into a date.
  if (double(d) / double(month) > 12) {
    // Dates beyond what the calendar holds are clamped to its ends.
    constexpr qint64 limit = 8640000000000000LL;
    const qint64 t = std::clamp(updateTime, -limit, limit);
    const QDate date = QDateTime::fromMSecsSinceEpoch(t).date();
    return QStringLiteral("%1.%2.%3").arg(date.year()).arg(date.month()).arg(date.day());
  }
  // The line break inside the label is kept by breakLabel, which puts the number and its unit on
  // separate lines.
  if (const qint64 m = d / month; m >= 1) return QStringLiteral("  %1\n个月").arg(m);
  if (const qint64 n = d / day; n >= 1) return QStringLiteral("%1天").arg(n);
  // One leading space fewer for two digits keeps the number roughly centred over its unit.
  if (const qint64 h = d / hour; h >= 1) return (h >= 10 ? QStringLiteral(" %1\n小时") : QStringLiteral("  %1\n小时")).arg(h);
  if (const qint64 n = d / minute; n >= 1) return QStringLiteral("%1分").arg(n);
  // Also catches negative ages, since for example -5000 / 1000 is -5.
  if (d / second < 1) return QStringLiteral("刚刚");
  return QStringLiteral("%1秒").arg(d / second);
}

namespace {
// The label's own lines, each broken where it does not fit in the metrics.
QStringList breakLabel(const QString &label, const QFontMetrics &metrics, int width) {
  QStringList lines;
  for (QString rest : label.split(QLatin1Char('\n'))) {
    // A single character is never split, and each pass cuts at least one character, so the loop
    // ends even when the width is too small for anything.
    while (rest.size() > 1 && metrics.horizontalAdvance(rest) > width) {
      int fits = 1;
      while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= width) ++fits;
      // After the last dot that fits, else after the first dot, else where it fits.
      int dot = rest.lastIndexOf(QLatin1Char('.'), fits - 1);
      // Cutting at a dot beyond the fitting part leaves a line wider than asked. fitTimeLabel
      // notices that and tries a smaller font.
      if (dot < 0) dot = rest.indexOf(QLatin1Char('.'));
      // A dot that ends the text is no use as a cut, as nothing would be left for the next line.
      // Example: if 7 characters of "2024.11.25" fit, the last dot among them is at 4, the cut is
      // 5, and the lines begin "2024." and "11.25".
      const int cut = dot >= 0 && dot + 1 < rest.size() ? dot + 1 : fits;
      lines << rest.left(cut);
      rest = rest.mid(cut);
    }
    lines << rest;
  }
  return lines;
}
}  // namespace

// Shrinks the font a pixel at a time until each line fits, breaking the label anew at each size
// because the breaks depend on the metrics. At 8 pixels it gives up and returns the lines even if
// they are too wide. The font must have its size set in pixels, since the countdown starts from
// pixelSize().
FittedLabel fitTimeLabel(const QString &label, const QFont &font, int width) {
  FittedLabel out{{}, font};
  for (int px = font.pixelSize();; --px) {
    out.font.setPixelSize(px);
    const QFontMetrics metrics(out.font);
    out.lines = breakLabel(label, metrics, width);
    const bool fits = std::all_of(out.lines.begin(), out.lines.end(),
                                  [&](const QString &line) { return metrics.horizontalAdvance(line) <= width; });
    if (fits || px <= 8) return out;
  }
}

}  // namespace note_list

// ---- model ---------------------------------------------------------------------

NoteListModel::NoteListModel(QObject *parent) : QAbstractListModel(parent) {}

// Both ends are included, and from > to does nothing, so an empty model may pass (0, -1). It only
// inserts or overwrites: entries of notes that left must be removed by the caller.
void NoteListModel::reindex(int from, int to) {
  for (int i = from; i <= to; ++i) rowIndex_.insert(rows_[size_t(i)].id, {i, rows_[size_t(i)].updateTime});
}

// The index stores a row as a hint and the note's time as a way to find it again, because
// placeRows shifts rows without updating their entries. The hint is checked against the row's id
// first, then the rows of the same time are searched, and last the whole index is rebuilt.
int NoteListModel::rowOf(const QString &id) const {
  const auto it = rowIndex_.find(id);
  if (it == rowIndex_.end()) return -1;
  const int n = int(rows_.size());
  if (it->row < n && rows_[size_t(it->row)].id == id) return it->row;
  const qint64 time = it->time;
  // Relies on rows being sorted newest first: this is the first row whose time is not later than
  // the note's. Several notes can share a time, so the ids in that stretch are compared.
  const auto from = std::partition_point(rows_.cbegin(), rows_.cend(), [&](const Row &r) { return r.updateTime > time; });
  for (auto r = from; r != rows_.cend() && r->updateTime == time; ++r)
    if (r->id == id) return it->row = int(r - rows_.cbegin());
  // Rows out of time order: every row indexed again.
  const_cast<NoteListModel *>(this)->reindex(0, n - 1);
  return rowIndex_.value(id, {-1, 0}).row;
}

// Makes the rows equal to searchList, trying in turn a single move to the top, removals, and a
// full reset. Unless it reset, it then compares row by row and signals what differs. Ids decide
// which path is taken, contents are compared only at the end.
void NoteListModel::refresh(const QList<SearchRow> &searchList, const QString &openId, bool masked) {
  // The usual cases (same notes in the same order, at most a few changed; or
  // one note moved to the top by its save) compare in place and copy nothing.
  const qsizetype n = qsizetype(rows_.size());
  bool sameIds = searchList.size() == n;
  if (sameIds && n > 1 && searchList[0].id != rows_[0].id) {
    // With rows A B C D and a new list C A B D, k is 2. New rows 1 to 2 must then equal old rows 0
    // to 1, and rows after 2 must be unchanged. A note the model does not hold gives -1 and rules
    // the move out.
    const int k = rowOf(searchList[0].id);
    bool moved = k > 0;
    for (qsizetype i = 1; moved && i <= k; ++i) moved = searchList[i].id == rows_[size_t(i - 1)].id;
    for (qsizetype i = k + 1; moved && i < n; ++i) moved = searchList[i].id == rows_[size_t(i)].id;
    if (moved) {
      beginMoveRows({}, k, k, {}, 0);
      // Takes row k to the front and pushes rows 0 to k - 1 down by one. Rows past k keep their
      // places, so the index is renewed for 0 to k alone, before the view hears that the move is
      // done.
      std::rotate(rows_.begin(), rows_.begin() + k, rows_.begin() + k + 1);
      reindex(0, k);
      endMoveRows();
    } else {
      sameIds = false;
    }
  }
  // Confirms that ids match place by place, which the in-place comparison below depends on.
  for (qsizetype i = 0; sameIds && i < n; ++i) sameIds = searchList[i].id == rows_[size_t(i)].id;
  // A narrowed search keeps some rows in their order: the others leave.
  if (!sameIds && searchList.size() < n) sameIds = removeDropped(searchList);
  if (!sameIds) {
    std::vector<Row> next(searchList.cbegin(), searchList.cend());
    beginResetModel();
    rows_ = std::move(next);
    // Needed because reindex does not drop the ids of notes that are gone.
    rowIndex_.clear();
    rowIndex_.reserve(qsizetype(rows_.size()));
    reindex(0, int(rows_.size()) - 1);
    // The look is set inside the reset, so whatever the view reads afterwards is already right and
    // setLook need not run.
    openId_ = openId;
    masked_ = masked;
    endResetModel();
    return;
  }
  // One signal covers the span from the first changed row to the last: changes in rows 2 and 7
  // announce 2 to 7, which costs less than a signal for each row when many differ.
  int first = -1, last = -1;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const SearchRow &m = searchList[qsizetype(i)];
    if (rows_[i] == m) continue;
    rows_[i] = m;
    // The stored time must follow the row's, or rowOf would later search in the wrong place.
    rowIndex_.insert(m.id, {int(i), m.updateTime});
    if (first < 0) first = int(i);
    last = int(i);
  }
  if (first >= 0) emit dataChanged(index(first), index(last));
  setLook(openId, masked);
}

// Returns true only if the rows now carry exactly the list's ids in its order. All checks come
// before the first removal, so on false the model is untouched and the caller can still reset it.
bool NoteListModel::removeDropped(const QList<SearchRow> &searchList) {
  // The runs of rows the list no longer holds, when it holds the others in
  // their order; past a few runs one reset costs less than their removals.
  constexpr size_t kMaxRuns = 64;
  std::vector<std::pair<int, int>> runs;
  qsizetype kept = 0;
  const int n = int(rows_.size());
  for (int r = 0; r < n; ++r) {
    // Walks both lists together: with rows A B C D E and a list A C E, kept ends at 3 and the runs
    // are (1,1) and (3,3).
    if (kept < searchList.size() && searchList[kept].id == rows_[size_t(r)].id) {
      ++kept;
      continue;
    }
    // Neighbouring dropped rows join the current run, so the limit counts runs and not rows.
    if (!runs.empty() && runs.back().second == r - 1) runs.back().second = r;
    else if (runs.size() == kMaxRuns) return false;
    else runs.emplace_back(r, r);
  }
  // A list not fully matched holds a new note or another order, which removals alone cannot
  // produce.
  if (kept != searchList.size() || runs.empty()) return false;
  // From the last run to the first, so that the row numbers of the runs still to be removed stay
  // valid.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    beginRemoveRows({}, run->first, run->second);
    // The ids are read from the rows, so this has to come before the erase.
    for (int r = run->first; r <= run->second; ++r) rowIndex_.remove(rows_[size_t(r)].id);
    rows_.erase(rows_.begin() + run->first, rows_.begin() + run->second + 1);
    endRemoveRows();
  }
  // Rows before the first run did not move and keep their entries.
  reindex(runs.front().first, int(rows_.size()) - 1);
  return true;
}

// Updates one note in place. True means nothing more is needed, also when the model does not hold
// the note. False means the list has it at another row, and nothing was changed.
bool NoteListModel::refreshRow(const QList<SearchRow> &searchList, const QString &id) {
  const int r = rowOf(id);
  if (r < 0) return true;
  if (r >= searchList.size() || searchList[r].id != id) return false;
  const SearchRow &m = searchList[r];
  if (rows_[size_t(r)] == m) return true;
  rows_[size_t(r)] = m;
  rowIndex_.insert(m.id, {r, m.updateTime});
  emit dataChanged(index(r), index(r));
  return true;
}

// Brings the named notes to their places in searchList, on the condition that the other rows kept
// their order and contents. listRow gives a note's row in the list, negative if it is not there.
// False is returned before anything is changed, when rows and list cannot be matched this way, and
// the caller then has to compare everything.
bool NoteListModel::placeRows(const QList<SearchRow> &searchList, const QSet<QString> &ids,
                              const std::function<int(const QString &)> &listRow) {
  struct Named {
    QString id;
    int from, to;
  };
  std::vector<Named> named;
  named.reserve(size_t(ids.size()));
  qsizetype count = qsizetype(rows_.size());
  bool stay = true;
  for (const QString &id : ids) {
    const Named n{id, rowOf(id), listRow(id)};
    // A row number that does not lead back to its own id means that listRow and searchList
    // disagree.
    if (n.to >= searchList.size() || (n.to >= 0 && searchList[n.to].id != id)) return false;
    // Adds one for a note that enters and takes one off for a note that leaves: 10 rows with one
    // new and two gone must match a list of 9. Another count means that notes outside ids came or
    // went.
    count += (n.to >= 0) - (n.from >= 0);
    stay = stay && n.from == n.to;
    named.push_back(n);
  }
  if (count != searchList.size()) return false;
  // Compares first, so a named note whose row is unchanged sends no signal.
  auto update = [&](int r) {
    if (rows_[size_t(r)] == searchList[r]) return;
    rows_[size_t(r)] = searchList[r];
    rowIndex_.insert(rows_[size_t(r)].id, {r, rows_[size_t(r)].updateTime});
    emit dataChanged(index(r), index(r));
  };
  if (stay) {
    // Notes absent both before and after also count as staying, with -1 on both sides, and have no
    // row to update.
    for (const Named &n : named)
      if (n.to >= 0) update(n.to);
    return true;
  }
  if (named.size() == 1 && named[0].from >= 0 && named[0].to >= 0) {
    // One note moved (a saved note to the top): one move, the rows between reindexed.
    const int from = named[0].from, to = named[0].to;
    // Qt wants the row before which the moved one goes, counted before the move: moving row 2 down
    // to 5 passes 6, moving it up to 0 passes 0.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    // Both rotations shift the rows between by one: upwards the moved row is the last of the range
    // and goes to its front, downwards it is the first and goes to its end.
    if (to < from) std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
    else std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to + 1);
    // The rows between shift by one: their places change, no id is hashed again.
    const int step = to < from ? 1 : -1, low = std::min(from, to), high = std::max(from, to);
    for (auto it = rowIndex_.begin(); it != rowIndex_.end(); ++it)
      if (it->row >= low && it->row <= high) it->row += step;
    endMoveRows();
    // After the move is finished, because the change signal refers to the new row number.
    update(to);
    // The loop over the index shifted this note's entry as well, and update writes nothing if the
    // row's contents are the same, so its place is set explicitly.
    rowIndex_.insert(named[0].id, {to, rows_[size_t(to)].updateTime});
    return true;
  }
  // Several: the rows take the list's order in one layout change (the other
  // rows kept their order and their texts, so they are moved, not copied
  // again); the views' held indexes follow their notes.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList held = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(held.size());
  // Targets are worked out while rows_ is still in its old order, which the held row numbers refer
  // to.
  for (const QModelIndex &i : held) {
    const int to = i.row() < int(rows_.size()) ? listRow(rows_[size_t(i.row())].id) : -1;
    moved << (to >= 0 ? index(to) : QModelIndex());
  }
  std::vector<int> gone, come;  // the named notes' rows before and after, ascending
  for (const Named &n : named) {
    if (n.from >= 0) gone.push_back(n.from);
    if (n.to >= 0) come.push_back(n.to);
    else rowIndex_.remove(n.id);
  }
  // The ids came from a set in no order, while the block moves below need rising row numbers.
  std::sort(gone.begin(), gone.end());
  std::sort(come.begin(), come.end());
  // The kept rows close up over the named ones, then open where the named
  // ones go, a block at a time.
  const int before = int(rows_.size()), size = int(searchList.size());
  // kept is where the next kept row goes while closing up, and afterwards the number of kept rows.
  // Rows before the first named one are already in place. With A B C D E and B and D named, C goes
  // to 1 and E to 2, giving A C E and kept = 3.
  int kept = gone.empty() ? before : gone.front();
  for (size_t g = 0; g < gone.size(); ++g) {
    const int begin = gone[g] + 1, end = g + 1 < gone.size() ? gone[g + 1] : before;
    shiftSearchRows(rows_.data(), begin, end, kept - begin);
    kept += std::max(0, end - begin);
  }
  // Between the two passes on purpose: shrinking earlier would cut off kept rows, and growing
  // later would leave no room to open the gaps.
  rows_.resize(size_t(size));
  // Works from the back, so no kept row is overwritten before it has moved. To turn A C E into D A
  // C E B, B is written to row 4, then the three kept rows shift by one to rows 1 to 3, and D is
  // written to row 0.
  int w = size;
  for (auto to = come.rbegin(); to != come.rend(); ++to) {
    // The number of kept rows that belong between this named note and the one handled before it,
    // or the end of the list.
    const int after = w - (*to + 1);
    shiftSearchRows(rows_.data(), kept - after, kept, w - kept);
    kept -= after;
    w = *to;
    rows_[size_t(w)] = searchList[w];
    // The named notes' rows are indexed; rows shifted past them are found
    // again by their time when asked for.
    rowIndex_.insert(rows_[size_t(w)].id, {w, rows_[size_t(w)].updateTime});
  }
  changePersistentIndexList(held, moved);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  return true;
}

// A change of masking announces every row, while a change of the open note announces just the old
// and the new one. An id not in the list gives row -1 and is passed over.
void NoteListModel::setLook(const QString &openId, bool masked) {
  if (masked != masked_) {
    masked_ = masked;
    if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
  }
  if (openId == openId_) return;
  // Both rows are looked up before openId_ changes, as the old id is needed to repaint the row
  // that loses its highlight.
  const int before = rowOf(openId_), after = rowOf(openId);
  openId_ = openId;
  for (int r : {before, after})
    if (r >= 0) emit dataChanged(index(r), index(r));
}

// A row has no children, so a valid parent must give 0.
int NoteListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QString NoteListModel::shownTitle(int i) const {
  // A row never shows more than a prefix: a long title is not laid out whole.
  QString t = Entity::prefixOf(rows_[size_t(i)].title, Entity::kShownTitleLength);
  if (t.isEmpty()) return QStringLiteral("未命名");
  // Line breaks become spaces because the title is drawn as a single line.
  t.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  return t;
}

namespace {
// The summary is the start of the stored markdown: the character references
// its writer puts in ("&#96;" for a backtick) are shown as their characters.
QString withReferencesRead(const QString &summary) {
  // Most of the work is skipped for text without "&", which is returned as it is.
  if (!summary.contains(u'&')) return summary;
  static const QHash<QString, char32_t> named{{QStringLiteral("amp"), U'&'},  {QStringLiteral("lt"), U'<'},
                                              {QStringLiteral("gt"), U'>'},   {QStringLiteral("quot"), U'"'},
                                              {QStringLiteral("nbsp"), 0xA0}, {QStringLiteral("apos"), U'\''}};
  QString out;
  out.reserve(summary.size());
  for (qsizetype i = 0; i < summary.size();) {
    // One pass from left to right, with decoded output not read again: "&amp;lt;" becomes "&lt;"
    // and stays so. For "&#96;" end is 4, the name is "#96", and reading goes on at 5.
    const qsizetype end = summary.at(i) == u'&' ? summary.indexOf(u';', i + 1) : -1;
    // Requires a name of 1 to 9 characters, so an ordinary "&" with a semicolon much later in the
    // text is left alone.
    if (end > i + 1 && end - i <= 10) {
      const QStringView name = QStringView(summary).mid(i + 1, end - i - 1);
      bool ok = false;
      char32_t c = 0;
      if (name.startsWith(u'#')) {
        const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
        c = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        // Zero, values beyond Unicode and surrogate halves are no characters of their own. Such a
        // reference stays in the text as written.
        ok = ok && c > 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
      } else if (const auto it = named.constFind(name.toString()); it != named.constEnd()) {
        ok = true;
        c = *it;
      }
      if (ok) {
        out += QString::fromUcs4(&c, 1);
        i = end + 1;
        continue;
      }
    }
    // Reached for ordinary characters and for an "&" that starts no known reference.
    out += summary.at(i++);
  }
  return out;
}
}  // namespace

QString NoteListModel::shownSummary(int i) const {
  const Row &r = rows_[size_t(i)];
  // The mask has a fixed length, so it does not reveal how long the summary is. The title is not
  // masked.
  if (r.isSecret && masked_) return QStringLiteral("*************");
  return withReferencesRead(r.summary);
}

// The delegate reads a row through these roles, so title fallback, masking and the open state are
// decided here and not while painting.
QVariant NoteListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row &r = rows_[size_t(index.row())];
  switch (role) {
  case Qt::DisplayRole:
  case TitleRole: return shownTitle(index.row());
  case IdRole: return r.id;
  case SummaryRole: return shownSummary(index.row());
  case SecretRole: return r.isSecret;
  case TimeRole: return r.updateTime;
  case OpenRole: return r.id == openId_;
  default: return {};
  }
}

// ---- delegate ------------------------------------------------------------------

const note_list::FittedLabel &NoteRowDelegate::fittedTime(const QString &label, int width) const {
  // Few labels are ever shown ("3天", "2.1.5"): each is fitted once per look.
  if (fitted_.size() > 512) fitted_.clear();
  // The entry is keyed by label alone and remembers its width, so asking for another width fits
  // the label again and replaces it.
  auto it = fitted_.find(label);
  if (it == fitted_.end() || it->width != width)
    it = fitted_.insert(label, {width, note_list::fitTimeLabel(label, look_.timeFont, width)});
  // Points into the cache: use it before the next call, which may insert or clear.
  return it->label;
}

// In the row's own coordinates. Clicks outside it, such as on the time column, are ignored by the
// list.
QRect NoteRowDelegate::contentRect() { return {kBar + kTime, 0, kContent, kRowHeight}; }

// Just right of the 160 pixel title box. Painting, click testing and menu placement share this
// rectangle, so the dots and their click area stay together.
QRect NoteRowDelegate::menuButtonRect() { return {kBar + kTime + 4 + 160, 6, 24, 24}; }

// Builds a key from everything the row shows and draws the matching picture, painting it first if
// there is none. An ageing time label changes the key and so leads to a new picture by itself.
void NoteRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const bool open = index.data(NoteListModel::OpenRole).toBool();
  const QString label = note_list::toTime(index.data(NoteListModel::TimeRole).toLongLong(), note_list::clock()());
  const QString title = index.data(NoteListModel::TitleRole).toString();
  QString summary = index.data(NoteListModel::SummaryRole).toString();
  summary.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // A row drawn once is kept as a picture until what it shows changes.
  const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
  const QSize size = option.rect.size();
  // Anything added to the row's drawing has to enter this key, or old pictures would be shown. The
  // zero characters keep the texts apart, so that "ab" + "c" and "a" + "bc" do not share a
  // picture.
  const QString key = QStringLiteral("%1/%2x%3@%4/").arg(int(open)).arg(size.width()).arg(size.height()).arg(dpr) + label +
                      QChar(0) + title + QChar(0) + summary;
  auto it = pictures_.constFind(key);
  if (it == pictures_.cend()) {
    // A few screens of rows: older pictures are drawn afresh from here.
    if (pictures_.size() > 64) pictures_.clear();
    // Sized in device pixels: a row of 200x70 at ratio 2 gets 400x140. With the ratio set on the
    // picture, paintRow can go on using logical units.
    QPixmap picture(size * dpr);
    picture.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined, and the column's background must show through.
    picture.fill(Qt::transparent);
    QPainter q(&picture);
    paintRow(&q, QRect(QPoint(0, 0), size), open, label, laidOut(title, summary));
    q.end();
    it = pictures_.insert(key, picture);
  }
  p->drawPixmap(option.rect.topLeft(), *it);
}

// Draws in the rectangle it is given, with the texts already laid out, and restores the painter's
// state at the end.
void NoteRowDelegate::paintRow(QPainter *p, const QRect &r, bool open, const QString &label, const Laid &laid) const {
  p->save();
  p->setClipRect(r);
  if (open) p->fillRect(r, look_.highlight);
  // Time column.
  p->setFont(look_.timeFont);
  p->setPen(look_.time);
  // The box is 4 pixels narrower than the time column, and this reduced width is what the label is
  // fitted to.
  const QRect timeBox(r.x() + kBar + 4, r.y() + 4, kTime - 4, r.height() - 8);
  const note_list::FittedLabel &fitted = fittedTime(label, timeBox.width());
  p->setFont(fitted.font);
  p->drawText(timeBox, Qt::AlignHCenter | Qt::AlignTop, fitted.lines.join(QLatin1Char('\n')));
  // Content column: the title line and the summary, each cut at its box.
  const int cx = r.x() + kBar + kTime + 4;
  const QRect titleBox(cx, r.y() + 6, 160, 24);
  // Begins 32 pixels down, under the title's 6 + 24 and a gap of 2. Its width and height must
  // match those used in laidOut.
  const QRect summaryBox(cx, r.y() + 6 + 24 + 2, kContent - 10, 38);
  p->setPen(look_.title);
  p->save();
  p->setClipRect(titleBox);
  if (laid.title.lineCount() > 0) {
    const qreal height = laid.title.lineAt(0).height();
    laid.title.draw(p, QPointF(titleBox.x(), titleBox.y() + (titleBox.height() - height) / 2));
  }
  p->restore();
  // The menu dots appear on the open row alone, which is also the only row where mouseReleaseEvent
  // offers the menu.
  if (open) {
    const QRect menu = menuButtonRect().translated(r.topLeft());
    p->setPen(Qt::NoPen);
    p->setBrush(look_.title);
    p->setRenderHint(QPainter::Antialiasing);
    // Three dots, 5 pixels apart around the button's centre.
    for (int i = -1; i <= 1; ++i) p->drawEllipse(QPointF(menu.center().x() + i * 5.0, menu.center().y() + 0.5), 1.6, 1.6);
    p->setRenderHint(QPainter::Antialiasing, false);
  }
  p->setPen(look_.summary);
  p->setClipRect(summaryBox);
  // Each line carries its own offset from laidOut, so the box's corner is the only origin needed.
  // The count stops before a line that was created but did not fit.
  for (int i = 0; i < laid.lines && i < laid.summary.lineCount(); ++i) laid.summary.lineAt(i).draw(p, summaryBox.topLeft());
  p->restore();
}

// Keyed without the time label, so a picture redrawn because its label aged reuses the text
// layout.
const NoteRowDelegate::Laid &NoteRowDelegate::laidOut(const QString &title, const QString &summary) const {
  const QString key = title + QChar(0) + summary;
  if (const auto it = laid_.constFind(key); it != laid_.cend()) return **it;
  // Texts of many screens of rows: they are laid out afresh from here.
  if (laid_.size() > 512) laid_.clear();
  // QTextLayout cannot be copied, so the cache holds pointers. The returned reference therefore
  // survives growth of the cache, but not its clearing.
  auto laid = std::make_shared<Laid>();
  // The title on one line, cut at its box.
  laid->title.setText(QFontMetrics(look_.titleFont).elidedText(title, Qt::ElideRight, 160));
  laid->title.setFont(look_.titleFont);
  laid->title.beginLayout();
  laid->title.createLine();
  laid->title.endLayout();
  // Whole lines of the summary at line height 1.6, as many as its box holds.
  const int width = kContent - 10, height = 38;
  laid->summary.setText(summary);
  laid->summary.setFont(look_.summaryFont);
  QTextOption opt(Qt::AlignLeft);
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  opt.setTextDirection(Qt::LeftToRight);
  laid->summary.setTextOption(opt);
  // With a 12 pixel font a line takes 19.2: two need 38.4 and pass the limit of 38.5 below, a
  // third would need 57.6. The extra half pixel there is what lets the second line in.
  const double lineHeight = look_.summaryFont.pixelSize() * 1.6;
  laid->summary.beginLayout();
  // Lines below the box are never drawn: none is laid out past the first of them.
  for (QTextLine line = laid->summary.createLine(); line.isValid(); line = laid->summary.createLine()) {
    line.setLineWidth(width);
    // Centres the text in its slot of lineHeight, spreading the extra space above and below.
    line.setPosition(QPointF(0, laid->lines * lineHeight + (lineHeight - line.height()) / 2));
    if ((laid->lines + 1) * lineHeight > height + 0.5) break;
    ++laid->lines;
  }
  laid->summary.endLayout();
  return **laid_.insert(key, std::move(laid));
}

// ---- list ----------------------------------------------------------------------

int &ListDrawer::labelRefreshMs() {
  // Read once, when a list is constructed: a later change affects only lists made after it.
  static int ms = 60000;
  return ms;
}

// Builds the model, delegate and empty text before applyTheme, which uses the delegate and the
// text. Signals are connected next, and a direct refresh at the end fills the list without waiting
// for the pacer.
ListDrawer::ListDrawer(const AppContext &context, HomeActions *actions, QWidget *parent)
    : QListView(parent), context_(context), actions_(actions) {
  setObjectName(QStringLiteral("noteList"));
  model_ = new NoteListModel(this);
  delegate_ = new NoteRowDelegate(this);
  setModel(model_);
  setItemDelegate(delegate_);
  // Lets the view take one row's size for all instead of asking for each.
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The open note is marked through OpenRole, not by the view's selection.
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
  empty_ = new QLabel(QStringLiteral("没有找到符合条件的笔记"), this);
  empty_->setObjectName(QStringLiteral("emptyText"));
  empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  empty_->hide();
  pacer_ = new RefreshPacer(context_.noteMachine, [this] { guarded(lcNoteList, "list refresh", [this] { applyPending(); }); },
                            this);
  applyTheme();
  if (NoteMachine *store = context_.noteMachine) {
    // A note's change touches its row; a list made again compares every row.
    connectGuarded(store, &NoteMachine::notesChanged, this, [this](const QStringList &ids) {
      // Ids add up until the pacer runs, and a note changed several times is handled once.
      for (const QString &id : ids) pendingIds_.insert(id);
      scheduleRefresh();
    });
    connect(store, &NoteMachine::listsChanged, this, &ListDrawer::scheduleRefresh);
    connect(&store->search(), &NoteSearch::rowsChanged, this, &ListDrawer::scheduleRefresh);
    // The open row's look only.
    connect(store, &NoteMachine::currentEntityChanged, this, &ListDrawer::scheduleRefresh);
  }
  // The lock and the open row only.
  if (EditorMachine *em = context_.editorMachine) {
    connect(em, &EditorMachine::noteLoaded, this, &ListDrawer::scheduleRefresh);
    connect(em, &EditorMachine::requestsChanged, this, &ListDrawer::scheduleRefresh);
  }
  if (context_.theme) connectGuarded(context_.theme, &ThemeHolder::changed, this, [this] { applyTheme(); });
  // Labels such as "10秒" age while the window stays open.
  auto *ticker = new QTimer(this);
  ticker->setInterval(labelRefreshMs());
  connectGuarded(ticker, &QTimer::timeout, this, lcNoteList, "time labels", [this] { viewport()->update(); });
  ticker->start();
  refresh();
}

// Derives fonts and colours from the theme and hands them to the delegate in one go, then
// repaints. Works without a theme or note machine by falling back to defaults.
void ListDrawer::applyTheme() {
  const apptheme::AppTheme t = context_.theme ? context_.theme->current() : apptheme::AppTheme{};
  const bool dark = t.brightness == apptheme::Brightness::dark;
  const QString style = context_.noteMachine ? NoteServices::of(*context_.noteMachine).settings().theme() : QStringLiteral("def");
  NoteRowDelegate::Look look;
  // Light mode with the "def" style uses black at 0x19 of 0xFF, about a tenth. Other cases take
  // the scheme's colour.
  look.highlight = (!dark && style == QLatin1String("def")) ? QColor(0, 0, 0, 0x19) : t.colorScheme.onInverseSurface;
  apptheme::TextStyle title = t.textTheme.displayLarge;
  title.letterSpacing = 0.5;
  title.weight = dark ? 500 : 600;
  look.titleFont = title.font();
  look.title = title.color.isValid() ? title.color : QColor(Qt::black);
  apptheme::TextStyle summary = t.textTheme.displayMedium;
  summary.weight = 500;
  summary.letterSpacing = 0.5;
  look.summaryFont = summary.font();
  look.summary = dark ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x9E, 0x9E, 0x9E);
  QFont timeFont = t.textTheme.bodyMedium.font();
  // Set in pixels because fitTimeLabel counts down from this size, so it tries 11, 10, 9 and 8.
  timeFont.setPixelSize(11);
  timeFont.setWeight(QFont::Normal);
  timeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  look.timeFont = timeFont;
  look.time = t.colorScheme.onSurface.isValid() ? t.colorScheme.onSurface : QColor(0x48, 0x48, 0x48);
  delegate_->setLook(look);
  thin_scroll_bar::apply(verticalScrollBar(), look.title);
  QFont ef = t.textTheme.bodyMedium.font();
  ef.setPixelSize(14);
  empty_->setFont(ef);
  QPalette ep = empty_->palette();
  ep.setColor(QPalette::WindowText, look.time);
  empty_->setPalette(ep);
  viewport()->update();
}

void ListDrawer::scheduleRefresh() { pacer_->schedule(); }

// Forces a comparison of the whole list and does it at once, bypassing the pacer.
void ListDrawer::refresh() {
  pendingAll_ = true;
  applyPending();
}

// The one place where pending changes reach the model. Named ids alone lead to placeRows, while a
// forced refresh, a new search revision or a failed placement leads to a full refresh. With
// nothing but a signal, just the open row and masking are updated.
void ListDrawer::applyPending() {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  // Without an editor to ask, secret notes stay masked.
  const bool masked = context_.editorMachine ? context_.editorMachine->requests().isSecreting : true;
  // The last note still being read at start shows as open already.
  const QString open = store->state().currentEntity ? store->state().curEntityId : store->openNoteLeftUnread();
  // Emptied before the work starts, so ids that arrive meanwhile are kept for the next run.
  const QSet<QString> ids = std::exchange(pendingIds_, {});
  // Rows placed again for named notes keep the list's revision; a filter, a
  // search or a sort of every row makes a new one.
  const quint64 revision = std::exchange(listRevision_, store->search().revision());
  // The exchange stands first so that the flag is cleared even if the revision alone would decide.
  bool all = std::exchange(pendingAll_, false) || revision != listRevision_;
  if (!all && !ids.isEmpty())
    all = !model_->placeRows(store->search().rows(), ids, [store](const QString &id) { return store->search().rowOf(id); });
  // refresh sets the look itself. After a successful placement the look is still due, hence the
  // other branch.
  if (all) model_->refresh(store->search().rows(), open, masked);
  else model_->setLook(open, masked);
  empty_->setVisible(model_->rowCount() == 0);
}

void ListDrawer::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
  // QListView's own answer schedules a layout of every row.
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// The empty text is a child of the list, outside its layout, so its width has to follow by hand.
void ListDrawer::resizeEvent(QResizeEvent *event) {
  QListView::resizeEvent(event);
  empty_->setGeometry(0, 12, width(), 24);
}

void ListDrawer::mousePressEvent(QMouseEvent *event) {
  // Remembered so that a release counts as a click only on the row where the press began.
  pressed_ = indexAt(event->position().toPoint());
  QListView::mousePressEvent(event);
}

void ListDrawer::mouseReleaseEvent(QMouseEvent *event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex idx = indexAt(event->position().toPoint());
  if (!idx.isValid() || idx != pressed_) return;
  // Relative to the row's corner, as the delegate's rectangles are.
  const QPoint local = event->position().toPoint() - visualRect(idx).topLeft();
  if (!NoteRowDelegate::contentRect().contains(local)) return;
  if (idx.data(NoteListModel::OpenRole).toBool() && NoteRowDelegate::menuButtonRect().contains(local)) {
    showMenu(idx.row());
    return;
  }
  openRow(idx.row());
}

void ListDrawer::openRow(int row) {
  if (row < 0 || row >= model_->rowCount() || !actions_) return;
  // The actions get an id and not a row number, which may mean another note after the next update.
  actions_->openFromList(model_->row(row).id);
}

// The first of each pair is the key that runMenu and showMenu act on, the second is the caption.
// "delete" stands in both menus and means something different in each.
QList<QPair<QString, QString>> ListDrawer::menuItems(const QString &id) const {
  if (context_.noteMachine && context_.noteMachine->state().recycleList.contains(id))
    return {{QStringLiteral("recycle"), QStringLiteral(" 还原笔记")}, {QStringLiteral("delete"), QStringLiteral(" 永久删除")}};
  return {{QStringLiteral("new"), QStringLiteral(" 子笔记")},
          {QStringLiteral("delete"), QStringLiteral(" 删除")},
          {QStringLiteral("link"), QStringLiteral(" 复制笔记链接(仅内部链接用)")}};
}

void ListDrawer::runMenu(const QString &id, const QString &value) {
  if (!actions_ || !context_.noteMachine) return;
  // Asked again when the entry is chosen, as the note may have entered or left the bin while the
  // menu was open.
  const bool inBin = context_.noteMachine->state().recycleList.contains(id);
  if (value == QLatin1String("new")) actions_->addChild(id);
  else if (value == QLatin1String("link")) {
    QString title;
    // Searched by id because rows may have moved since the menu opened. If the note is no longer
    // listed, the title stays empty.
    for (int i = 0; i < model_->rowCount(); ++i)
      if (model_->row(i).id == id) title = model_->row(i).title;
    actions_->copyLink(id, title);
  } else if (value == QLatin1String("recycle")) actions_->restore(id);
  else if (value == QLatin1String("delete")) {
    if (inBin) actions_->deleteForever(id);
    else actions_->deleteNote(id);
  }
}

void ListDrawer::showMenu(int row) {
  // Copied and captured by the actions below, so the menu keeps to its note however the list
  // changes.
  const QString id = model_->row(row).id;
  auto *menu = new QMenu(this);
  // A new menu is made for each click, and this frees it once closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("noteRowMenu"));
  const apptheme::AppTheme theme = themeOf(context_.theme);
  popup_menu::style(menu, theme, QStringLiteral("min-height: 48px; padding: 0 18px 0 8px; font-size: 14px;"));
  const bool inBin = context_.noteMachine && context_.noteMachine->state().recycleList.contains(id);
  const QColor ink = popup_menu::ink(theme);
  for (const auto &[value, caption] : menuItems(id)) {
    // The "delete" key falls through to the last two cases, where the bin decides between the icon
    // for good removal and the one for recycling.
    const PaintedIcon kind = value == QLatin1String("new")       ? PaintedIcon::noteNew
                             : value == QLatin1String("link")    ? PaintedIcon::link
                             : value == QLatin1String("recycle") ? PaintedIcon::restore
                             : inBin                             ? PaintedIcon::deleteForever
                                                                 : PaintedIcon::recycle;
    QAction *a = menu->addAction(paintedIcon(kind, ink), caption);
    connectGuarded(a, &QAction::triggered, this, lcNoteList, "row menu",
                   [this, id, value = value] { runMenu(id, value); });
  }
  const QRect button = NoteRowDelegate::menuButtonRect().translated(visualRect(model_->index(row)).topLeft());
  // 40 pixels below the button's top, which leaves 16 under its height of 24.
  menu->popup(viewport()->mapToGlobal(button.topLeft() + QPoint(0, 40)));
}

// ---- search band -----------------------------------------------------------------

QString SearchBarController::hintFor(const QString &foldText) {
  // The folder that holds all notes gets a general search hint, any other folder shows its own
  // name.
  return foldText == QStringLiteral("所有笔记") ? QStringLiteral("搜索笔记") : foldText;
}

// Needs a note machine, which is used here without a check: CenterSide::refresh returns early when
// there is none. The editor may be missing, and the field then gets a null focus node.
SearchBarController::SearchBarController(const AppContext &context, std::function<void(const QString &)> onChange,
                                         QWidget *parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("searchBand"));
  setFixedSize(232, 42);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 0);
  row->setSpacing(0);
  row->addSpacing(20);
  NoteMachine *store = context_.noteMachine;
  FocusNode *focus = context_.editorMachine ? context_.editorMachine->note().searchFocusNode.data() : nullptr;
  field_ = new AppBarSearch(store->search().controller(), focus, hintFor(store->curFoldText()), std::move(onChange),
                             AppBarSearch::Options{.height = 40}, this);
  field_->setFixedWidth(210);
  row->addWidget(field_, 0, Qt::AlignTop);
  row->addStretch();
  WindowDragArea::install(this);
}

// Updates the hint text alone, leaving the field and what was typed in place.
void SearchBarController::refresh() {
  if (context_.noteMachine) field_->setHint(hintFor(context_.noteMachine->curFoldText()));
}

// ---- column --------------------------------------------------------------------

CenterSide::CenterSide(const AppContext &context, HomeActions *actions, QWidget *parent)
    : AnimatedColumn(parent), context_(context), actions_(actions) {
  // The refresh that follows also builds the band and list at once if the setting has the column
  // open.
  setObjectName(QStringLiteral("centerSide"));
  refresh();
}

void CenterSide::valueChange(const QString &text) {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  // Set before the search starts, so that find already works with this fold type.
  store->setCurFoldType(QStringLiteral("ALL"));
  store->search().find(text);
}

// Creates or deletes the band and the list together, so band_ alone tells whether they exist.
// Calling it again with the same state does nothing.
void CenterSide::build(bool open) {
  if (open == (band_ != nullptr)) return;
  if (!open) {
    // Removing the search field empties the shared controller; no search runs.
    delete band_;
    delete list_;
    // refresh and resizeEvent test these pointers, so they must not keep pointing at deleted
    // widgets.
    band_ = nullptr;
    list_ = nullptr;
    return;
  }
  band_ = new SearchBarController(context_, [this](const QString &text) { valueChange(text); }, this);
  list_ = new ListDrawer(context_, actions_, this);
  // Children added to a parent that is already visible stay hidden until shown.
  band_->show();
  list_->show();
  // Places the new children right away. The null event skips the base class, as the column itself
  // was not resized.
  resizeEvent(nullptr);
}

void CenterSide::refresh() {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  if (store->state().changeCurRefresh && actions_) actions_->requestReload();
  // Values of 1 and below close the column, which aims for width 0 and deletes its contents in the
  // same call.
  const bool open = NoteServices::of(*store).settings().bar() > 1;
  setTargetWidth(open ? kWidth : 0);
  build(open);
  // The hint alone; the column's own look changes with the theme, which repaints the window.
  if (band_) band_->refresh();
}

void CenterSide::resizeEvent(QResizeEvent *event) {
  if (event) AnimatedColumn::resizeEvent(event);
  // The content keeps its own width while the column narrows: it is cut, not squeezed.
  if (band_) band_->move(0, 0);
  // Starts under the 42 pixel band and leaves one pixel at the right for the border. A column
  // lower than the band gives the list height 0 rather than a negative one.
  if (list_) list_->setGeometry(0, 42, kWidth - 1, std::max(0, height() - 42));
}

void CenterSide::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const apptheme::AppTheme t = context_.theme ? context_.theme->current() : apptheme::AppTheme{};
  p.fillRect(rect(), t.colorScheme.secondary);
  // The column's right border, inside its width.
  p.setPen(QPen(t.colorScheme.outline, 0.8));
  // A pen 0.8 wide centred 0.4 from the edge covers exactly the last 0.8 of the width, so nothing
  // of the border is cut off.
  p.drawLine(QPointF(width() - 0.4, 0), QPointF(width() - 0.4, height()));
}
