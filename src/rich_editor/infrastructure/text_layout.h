// Grapheme-cluster boundaries of a text, so that deleting removes whole
// user-perceived characters (an emoji of several code units at once).
#pragma once
#include <QString>

// The start of the last cluster that begins before endOffset (0 at 0).
int getCharacterStartBounds(const QString &text, int endOffset);
// The end of the cluster that starts at or contains startOffset (the text's
// length at its end).
int getCharacterEndBounds(const QString &text, int startOffset);
