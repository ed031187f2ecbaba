// Forms shared by the store format's reader and writer: code runs (index ranges whose first
// and last entries carry the fence), the break between two tables, alignment rows.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

#include "markdown/util.h"

namespace markdown {

struct FenceRange {
  int start;
  int end;
};

// The chunk written between two tables that follow each other, whose rows would otherwise read
// as one table. Anywhere else it is text (the writer escapes typed text of this shape).
inline const QString kTableBreak = QStringLiteral("<!-- -->");

// An alignment row: every cell is dashes, with an optional colon on either side.
inline bool isAlignmentRow(const QStringList &cells) {
  if (cells.isEmpty()) return false;
  for (const QString &cell : cells) {
    const QString c = cell.trimmed();
    qsizetype from = c.startsWith(u':') ? 1 : 0;
    qsizetype to = c.endsWith(u':') && c.size() > 1 ? c.size() - 1 : c.size();
    if (to - from < 3) return false;
    for (qsizetype i = from; i < to; ++i)
      if (c.at(i) != u'-') return false;
  }
  return true;
}

// The character a reference at the start of a code line stands for: white space, a backtick
// or "&" (a code line is read as written, so only its first character can be encoded); 0 for
// any other text.
inline char16_t codeLineReference(QStringView reference) {
  if (const char16_t c = markdown::whiteSpaceReference(reference)) return c;
  if (reference == u"&#96;") return u'`';
  if (reference == u"&#38;") return u'&';
  return 0;
}

enum class InRange { none, start, end, inner };

// Where an index stands against the ranges, the first range that holds it deciding.
inline InRange isLineInRange(const QList<FenceRange> &ranges, int index) {
  for (const FenceRange &r : ranges) {
    if (r.start < index && index < r.end) return InRange::inner;
    if (index == r.start) return InRange::start;
    if (index == r.end) return InRange::end;
  }
  return InRange::none;
}

// isLineInRange for every index below count at once; the ranges are disjoint and ascending,
// so this is linear where asking per index would cost ranges times indices.
inline std::vector<InRange> lineRanges(const QList<FenceRange> &ranges, int count) {
  std::vector<InRange> out(size_t(std::max(count, 0)), InRange::none);
  for (const FenceRange &r : ranges) {
    if (r.start < 0 || r.end >= count) continue;
    for (int i = r.start + 1; i < r.end; ++i) out[size_t(i)] = InRange::inner;
    out[size_t(r.start)] = InRange::start;
    out[size_t(r.end)] = InRange::end;
  }
  return out;
}

}  // namespace markdown
