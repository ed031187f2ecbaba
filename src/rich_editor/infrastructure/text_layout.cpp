/*
 * Finds the grapheme boundary before or after an offset with QTextBoundaryFinder, bringing offsets
 * outside the text back to its ends.
 */
#include "rich_editor/infrastructure/text_layout.h"

#include <QTextBoundaryFinder>

int getCharacterStartBounds(const QString &text, int endOffset) {
  if (endOffset <= 0) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(std::min<int>(endOffset, int(text.size())));
  const qsizetype previous = finder.toPreviousBoundary();
  // The finder answers -1 when no boundary is left, which must not reach callers as an offset.
  return previous < 0 ? 0 : int(previous);
}

int getCharacterEndBounds(const QString &text, int startOffset) {
  const int length = int(text.size());
  if (startOffset >= length) return length;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(std::max(0, startOffset));
  const qsizetype next = finder.toNextBoundary();
  return next < 0 ? length : int(next);
}
