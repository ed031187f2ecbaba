// How wide a node's text is: laid out left to right without a width limit,
// broken only at its line breaks, at most 29 lines; the widest line's width
// and the lines' height. An empty text measures 0 x 0. The node text field
// and the symbol panel size nodes by it (width + 26).
#pragma once
#include <QSizeF>
#include <QString>

namespace node_text {
QSizeF boundingTextSize(const QString &text, double textSize, bool bold);
// The width a node needs for the text.
inline double fittingWidth(double textWidth) { return textWidth + 26; }
}  // namespace node_text
