// Whether pasted text looks like markdown: line patterns tried on the start of each part
// between paragraph breaks.
#pragma once

#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>

namespace isMarkdown {

// The nine line patterns, in the order they are tried.
const QList<QRegularExpression> &regLineList();
// True when any pattern matches the text.
bool isLineMarkdown(const QString &text);
// True when some part of the text between paragraph breaks matches a pattern.
bool isLinesMarkdown(const QString &text);

}  // namespace isMarkdown
