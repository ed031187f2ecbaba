// The body shared by the settings and shortcut pages: a frameless vertical
// scroll area holding one column centred at the top, 10 pixels of space above
// and below, on the theme's on-secondary colour with the thin scroll bar.
#pragma once
class QScrollArea;
class QVBoxLayout;
class QWidget;
namespace apptheme {
struct AppTheme;
}

namespace scroll_column {

struct Parts {
  QScrollArea *scroll = nullptr;
  QWidget *column = nullptr;
  QVBoxLayout *lines = nullptr;  // the column's layout, no margins or spacing
};
// Makes the scroll area (a child of page) with its centred column.
Parts make(QWidget *page);
// Colours the page behind the column and the scroll bar from the theme.
void applyTheme(QWidget *page, QScrollArea *scroll, const apptheme::AppTheme &theme);

}  // namespace scroll_column
