// Forms shared by the store format's reader and writer: code runs (index ranges whose first
// and last entries carry the fence), the break between two tables, alignment rows.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

#include "markdown/util.h"

namespace markdown {

// The fence line of a code run.
inline const QString kFence = QStringLiteral("```");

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

// A code line is read as written, except that its first and its last character may be
// written as references: the first when it would read as indentation or a fence (white space,
// a backtick, an "&" of a reference), the last when it would end the chunk (a line feed), close
// a reference (";") or end a line of its own holding a fence (the chunk would close the run).
inline char16_t codeLineReference(QStringView reference, bool last) {
  if (const char16_t c = markdown::whiteSpaceReference(reference)) return c;
  if (!last && reference == u"&#96;") return u'`';
  if (!last && reference == u"&#38;") return u'&';
  if (last && reference == u"&#59;") return u';';
  return 0;
}

// The character the reference at `amp`, which ends `line`, stands for as a code line's last
// character, or 0.
inline char16_t endingReference(QStringView line, qsizetype amp) {
  const QStringView reference = line.mid(amp);
  if (reference == u"&#96;" && line.left(amp).endsWith(u"\n``")) return u'`';
  return codeLineReference(reference, true);
}

// The code text of a line as written after its indentation.
inline QString readCodeLine(const QString &written) {
  qsizetype from = 0, to = written.size();
  QString head, tail;
  if (const qsizetype length = markdown::characterReferenceAt(written, 0); length > 0) {
    if (const char16_t c = codeLineReference(QStringView(written).left(length), false)) {
      head = QChar(c);
      from = length;
    }
  }
  if (to > from && written.back() == u';') {
    const qsizetype amp = written.lastIndexOf(u'&');
    if (amp >= from && markdown::characterReferenceAt(written, amp) == to - amp) {
      if (const char16_t c = endingReference(QStringView(written).left(to), amp)) {
        tail = QChar(c);
        to = amp;
      }
    }
  }
  return head + written.mid(from, to - from) + tail;
}

// What readCodeLine reads back as the text.
inline QString writeCodeLine(const QString &text) {
  if (text.isEmpty()) return text;
  auto reference = [](QChar c) { return QStringLiteral("&#%1;").arg(int(c.unicode())); };
  QString head;
  QString rest = text;
  const qsizetype length = markdown::characterReferenceAt(text, 0);
  if (ecma::isSpace(text.front().unicode()) || text.startsWith(QLatin1String("```")) ||
      (length > 0 && codeLineReference(QStringView(text).left(length), false))) {
    head = reference(text.front());
    rest = text.mid(1);
  }
  if (rest.isEmpty()) return head;
  const QChar last = rest.back();
  bool encodeLast = last == u'\n' || last == u'\r' || rest.endsWith(QLatin1String("\n```"));
  if (last == u';') {
    const qsizetype amp = rest.lastIndexOf(u'&');
    encodeLast = amp >= 0 && markdown::characterReferenceAt(rest, amp) == rest.size() - amp &&
                 endingReference(rest, amp);
  }
  if (encodeLast) rest = rest.left(rest.size() - 1) + reference(last);
  return head + rest;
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
