// One row of the search list: what the note list shows of a note.
#pragma once
#include <QString>
#include <QtCore/qtypeinfo.h>

#include <algorithm>
#include <cstring>
#include <new>

struct SearchRow {
  QString id, title, summary;
  bool isSecret = false;
  qint64 updateTime = 0;
  bool operator==(const SearchRow &) const = default;
};
// Moved in memory as bytes by the lists that hold rows.
Q_DECLARE_TYPEINFO(SearchRow, Q_RELOCATABLE_TYPE);

// Moves the rows [begin, end) of an array by `by` places as bytes, as Qt's
// lists move a relocatable type: the rows it lands on outside the block are
// destroyed first, and the places it leaves hold empty rows.
inline void shiftSearchRows(SearchRow *rows, qsizetype begin, qsizetype end, qsizetype by) {
  if (by == 0 || end <= begin) return;
  const qsizetype to = begin + by, toEnd = end + by;
  for (qsizetype i = std::max(to, end); i < toEnd; ++i) rows[i].~SearchRow();
  for (qsizetype i = to; i < std::min(toEnd, begin); ++i) rows[i].~SearchRow();
  std::memmove(static_cast<void *>(rows + to), static_cast<const void *>(rows + begin), size_t(end - begin) * sizeof(SearchRow));
  for (qsizetype i = begin; i < std::min(end, to); ++i) new (rows + i) SearchRow();
  for (qsizetype i = std::max(begin, toEnd); i < end; ++i) new (rows + i) SearchRow();
}
