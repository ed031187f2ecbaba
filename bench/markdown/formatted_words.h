#pragma once
// A text of many formatted words for the attributed text's operations: the growth benchmark
// times them on it, the tests check that they give what they always gave.

#include <QtCore/QUrl>

#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/infrastructure/attributed_text.h"

// `spans` words, each in bold and each with a link of its own.
inline AttributedTextPtr manyFormattedWords(int spans) {
  QString text;
  QList<AttributionSpan> added;
  for (int i = 0; i < spans; ++i) {
    const int start = int(text.size());
    text += QStringLiteral("word%1 ").arg(i);
    added.append({boldAttribution, start, start + 3});
    added.append({LinkAttribution(QUrl(QStringLiteral("https://example.com/%1").arg(i))), start, start + 4});
  }
  return AttributedText::create(text, AttributedSpans::fromAddedSpans(added));
}
