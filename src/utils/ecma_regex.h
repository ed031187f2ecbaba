// Pieces for writing QRegularExpression (PCRE2) patterns that behave like their ECMAScript
// originals. PCRE's \s is ASCII only and its '.' and '$' differ: patterns splice these in.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

// Body of a character class holding what ECMAScript's \s holds (U+00A0 and U+3000 among them).
#define ECMA_SPACE_CHARS \
  "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"
// ECMAScript \s and \S.
#define ECMA_S "[" ECMA_SPACE_CHARS "]"
#define ECMA_NS "[^" ECMA_SPACE_CHARS "]"
// ECMAScript '.': anything but a line terminator.
#define ECMA_DOT "[^\\n\\r\\x{2028}\\x{2029}]"
// ECMAScript (?:.|\n): anything but \r, U+2028 and U+2029; a class, so long text needs no stack.
#define ECMA_DOT_OR_LF "[^\\r\\x{2028}\\x{2029}]"
// End of line in multi-line mode.
#define ECMA_EOL "(?=[\\n\\r\\x{2028}\\x{2029}]|\\z)"

namespace ecma {

// True for the code units that ECMAScript's \s matches.
constexpr bool isSpace(char16_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// String.trim / trimLeft / trimRight: removes isSpace code units.
inline QString trimRight(const QString &s) {
  qsizetype end = s.size();
  while (end > 0 && isSpace(s.at(end - 1).unicode())) --end;
  return end == s.size() ? s : s.left(end);
}
inline QString trimLeft(const QString &s) {
  qsizetype start = 0;
  while (start < s.size() && isSpace(s.at(start).unicode())) ++start;
  return start == 0 ? s : s.mid(start);
}
inline QString trim(const QString &s) { return trimLeft(trimRight(s)); }

}  // namespace ecma
