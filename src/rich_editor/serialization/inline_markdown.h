// The markdown writer's inline part: an attributed text as one line of inline markdown, its
// styles and links as markers the reader gives back as they were.
#pragma once

#include <QString>

class AttributedText;

namespace markdown {

// White space the reader would not give back as written: at a style's inner edge (its marker
// would neither open nor close there) and, as the block asks, at the text's ends (the reader
// trims them). Such characters are written as numeric character references.
struct KeptEnds {
  bool leading = false;
  bool trailing = false;
};

QString encodeInline(const AttributedText &text, KeptEnds ends);
// The same line added to `out`.
void appendInline(const AttributedText &text, KeptEnds ends, QString &out);

}  // namespace markdown
