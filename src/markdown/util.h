// Text helpers shared by the markdown parsers: HTML escaping, escaping of link destinations and
// titles, link-label normalisation and the percent encoding of a whole address.
#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include "utils/ecma_regex.h"

namespace markdown {

// "&", "<", ">" become entities; everything else is copied.
QString escapeHtml(const QString &text);
// As escapeHtml, and a double quote becomes "&quot;".
QString escapeHtmlAttribute(const QString &text);
// Escaping of link destinations and titles: backslash escapes resolved, quotes encoded.
QString escapeAttribute(const QString &text);
// Key of link reference definitions: trimmed, runs of [ \n\r\t] to one space, lower case.
QString normalizeLinkLabel(const QString &label);
// Percent encoding of a whole address (the character set of ECMAScript's encodeURI).
QString encodeFullUri(const QString &uri);
bool isAsciiPunctuation(char16_t c);
bool isAsciiAlnum(char16_t c);
inline bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

// The length of the character reference ("&[#a-zA-Z0-9]*;") at pos, or -1.
qsizetype characterReferenceAt(QStringView text, qsizetype pos);
// The white-space character a numeric character reference stands for ("&#32;", "&#x9;"), or
// 0 when the text is no such reference.
char16_t whiteSpaceReference(QStringView reference);

// The whole matched text of a match (group 0).
inline QString matchText(const QRegularExpressionMatch &m) { return m.captured(0); }

// True when the text holds no lone surrogate, so the engine may skip its own check.
bool isValidUtf16(QStringView text);

// Anchored match at an index, as the parsers use it. The engine checks the whole subject on
// every call unless told it is valid: callers that match many times in one long text check it
// once (isValidUtf16) and pass subjectValid, or matching turns quadratic.
inline QRegularExpressionMatch matchAt(const QRegularExpression &re, const QString &s,
                                       qsizetype pos, bool subjectValid = false) {
  QRegularExpression::MatchOptions options = QRegularExpression::AnchorAtOffsetMatchOption;
  if (subjectValid) options |= QRegularExpression::DontCheckSubjectStringMatchOption;
  return re.match(s, pos, QRegularExpression::NormalMatch, options);
}

// A pattern, compiled at its first match: most notes need few of the parser's patterns, and
// compiling all of them would cost more than reading a short note.
QRegularExpression pattern(const char *source,
                           QRegularExpression::PatternOptions options = {});

}  // namespace markdown
