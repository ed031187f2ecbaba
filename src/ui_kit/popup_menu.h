// Popup menus in the theme's colours. A menu is a window of its own and takes
// no colours from the widget it opens over, so each one is styled here: the
// theme's band colour under captions in its text colour, an outline, the
// hovered entry tinted with the text colour. Icons painted for a menu take
// its ink.
#pragma once
#include <QColor>
#include <QString>

class QMenu;
namespace apptheme {
struct AppTheme;
}

namespace popup_menu {
// Styles `menu` for the theme; `itemRule` adds the entries' own rule (their
// height and padding), such as "min-height: 48px; padding: 0 16px;".
void style(QMenu *menu, const apptheme::AppTheme &theme, const QString &itemRule);
// The colour of a menu's captions and icons in the theme.
QColor ink(const apptheme::AppTheme &theme);
}  // namespace popup_menu
