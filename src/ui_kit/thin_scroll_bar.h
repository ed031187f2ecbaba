// The thin scroll bar of the home window's columns: 6 pixels wide, no arrows,
// a transparent track and a rounded handle in the column's text colour at a
// low alpha, so it never hides the rows it scrolls.
#pragma once
#include <QColor>

class QScrollBar;

namespace thin_scroll_bar {
void apply(QScrollBar *bar, const QColor &text);
}  // namespace thin_scroll_bar
