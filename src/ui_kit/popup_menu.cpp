/*
 * Gives a menu its theme colours twice over, through a palette and a style sheet built from the
 * same theme values.
 */
#include "ui_kit/popup_menu.h"

#include "ui_kit/theme.h"

#include <QMenu>

namespace popup_menu {
namespace {
// Alpha is written as a whole number from 0 to 255, like the other channels.
QString css(const QColor &c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
}  // namespace

QColor ink(const apptheme::AppTheme &theme) { return theme.colorScheme.surface; }

void style(QMenu *menu, const apptheme::AppTheme &theme, const QString &itemRule) {
  const QColor text = ink(theme), band = theme.colorScheme.secondary;
  // The palette too: what the sheet leaves to the style (separators, the
  // disabled captions) is drawn from it.
  QPalette palette = apptheme::toPalette(theme);
  palette.setColor(QPalette::Window, band);
  palette.setColor(QPalette::Base, band);
  menu->setPalette(palette);
  // The hover tint is the text colour at alpha 24 of 255, about 9 percent, so the band shows
  // through.
  QColor hover = text;
  hover.setAlpha(24);
  // All six texts go into one arg call, which replaces the markers in a single pass; a percent
  // sign inside itemRule is therefore not taken for a marker.
  menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
                                     "QMenu::item { %4 }"
                                     "QMenu::item:selected { background: %5; color: %2; }"
                                     "QMenu::item:disabled { color: %6; }"
                                     "QMenu::icon { padding-left: 6px; }")
                          .arg(css(band), css(text), css(theme.colorScheme.outline), itemRule, css(hover),
                               css(palette.color(QPalette::Disabled, QPalette::Text))));
}

}  // namespace popup_menu
