#pragma once

#include <QtCore/QString>

#include <ostream>

QT_BEGIN_NAMESPACE
// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

#include "markdown/document.h"
#include "markdown/tree_dump.h"

// Tree text of one chunk read as one line, as the note reader hands it over.
inline QString blocks(const QString &chunk) {
  markdown::Document document;
  return markdown::dumpTree(document.parseLines({chunk}));
}
inline QString blocks(const QStringList &lines) {
  markdown::Document document;
  return markdown::dumpTree(document.parseLines(lines));
}
inline QString inlines(const QString &text) {
  markdown::Document document;
  return markdown::dumpTree(document.parseInline(text));
}
