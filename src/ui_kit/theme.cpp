/*
 * Builds complete theme values from the appearance settings, turns them into Qt fonts and
 * palettes, and decides between light and dark. The builders are pure: they fill the colour roles,
 * then derive the text styles from one colour, family and base size. toPalette() reads a finished
 * theme, so it needs no settings of its own. ThemeHolder keeps the theme in use and announces a
 * change after storing it.
 */
#include "ui_kit/theme.h"

#include <cmath>

namespace apptheme {
namespace {
// Takes 0xAARRGGBB and keeps the alpha, which the plain QColor(QRgb) constructor would drop;
// 0x42000000 is black at about 26 %.
QColor argb(QRgb v) { return QColor::fromRgba(v); }

// Letter spacing and line height are not set here, so they keep the defaults of TextStyle.
TextStyle style(const QColor &color, const QString &family, double size, int weight) {
  TextStyle s;
  s.family = family;
  s.size = size;
  s.weight = weight;
  s.color = color;
  return s;
}
}  // namespace

QFont TextStyle::font() const {
  QFont f(family);
  // The size is rounded and held at 1 or more, so a style derived from a tiny base size still
  // gives a valid font.
  f.setPixelSize(std::max(1, int(std::lround(size))));
  f.setWeight(QFont::Weight(weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

// Derives the ten styles by fixed steps from the base size: 16 gives 24 for headlineSmall, 16 for
// bodyMedium and 11 for displaySmall. The display styles are the smallest here, and the bold ones
// end at bodyLarge.
TextTheme textTheme(QColor color, const QString &family, double size) {
  constexpr int bold = 700, normal = 400;
  TextTheme t;
  t.headlineSmall = style(color, family, size + 8, bold);
  t.titleLarge = style(color, family, size + 7, bold);
  t.titleMedium = style(color, family, size + 6, bold);
  t.titleSmall = style(color, family, size + 4, bold);
  t.bodyLarge = style(color, family, size + 2, bold);
  t.bodyMedium = style(color, family, size, normal);
  t.bodySmall = style(color, family, size - 2, normal);
  t.displayLarge = style(color, family, size - 3, normal);
  t.displayMedium = style(color, family, size - 4, normal);
  t.displaySmall = style(color, family, size - 5, normal);
  return t;
}

AppTheme themeLight(const QString &styleName, QColor themeColor, const QString &family, double size) {
  const bool light = styleName == QLatin1String("light");
  const bool eyes = styleName == QLatin1String("eyes");
  // "eyes" swaps the white page for a cream one; this colour also fills both secondary roles and
  // the app bar.
  const QColor background = argb(eyes ? 0xFFFAF3E2 : 0xFFFFFFFF);

  AppTheme t;
  t.brightness = Brightness::light;
  ColorScheme &c = t.colorScheme;
  c.primary = argb(0xFF448AFF);
  c.onPrimary = themeColor;
  c.secondary = background;
  c.onSecondary = background;
  c.error = argb(0xFFF44336);
  c.onError = argb(0xFF000000);
  c.surface = argb(0xFF000000);
  c.onSurface = argb(0xFF484848);
  c.tertiary = argb(0x42000000);
  c.onTertiary = argb(0xFFDADADA);
  c.tertiaryContainer = argb(0xFFF5F5F5);
  c.onSurfaceVariant = argb(0xFF448AFF);
  c.outline = argb(eyes ? 0xFFDADADA : 0xFFEEEEEE);
  c.shadow = argb(0x42000000);
  // The inverse surface roles are dark for "light" and "eyes" but white for any other style name,
  // so an unknown name behaves like "def".
  c.inverseSurface = argb(light || eyes ? 0xDD000000 : 0xFFFFFFFF);
  c.onInverseSurface = argb(light || eyes ? 0x33000000 : 0x33FFFFFF);
  c.inversePrimary = argb(eyes ? 0xFFE1D8C5 : 0xF5F5F5F5);
  c.surfaceTint = argb(light || eyes ? 0xFF000000 : 0xFFFFFFFF);

  t.pageBackground = background;
  t.cursor = argb(0xFF000000);
  t.selection = argb(0xFFACCEF7);
  t.selectionHandle = argb(0xFF448AFF);
  t.hint = argb(0x99000000);
  // The values follow the field order of AppBarTheme: foreground, background, shadow, surface
  // tint, the two elevations, centred title. Reordering those fields would silently swap colours.
  t.appBar = {argb(0xFF000000), background, argb(0x42000000), argb(0xFFFFFFFF), 2, 1, true};
  t.divider = argb(0xFF494949);
  t.dividerThickness = 1;
  t.fontFamily = family;
  t.textTheme = textTheme(argb(0xFF000000), family, size);
  return t;
}

AppTheme themeDark(QColor themeColorDark, const QString &family, double size) {
  AppTheme t;
  t.brightness = Brightness::dark;
  ColorScheme &c = t.colorScheme;
  c.primary = argb(0xFF448AFF);
  c.onPrimary = themeColorDark;
  c.secondary = argb(0xFF1E1E1E);
  // Slightly lighter than the secondary colour, whereas the light theme uses one colour for both
  // roles.
  c.onSecondary = argb(0xFF202020);
  c.error = argb(0xFFF44336);
  c.onError = argb(0xFFFFFFFF);
  c.surface = argb(0xFFFFFFFF);
  c.onSurface = argb(0xF5EAEAEA);
  c.tertiary = argb(0xFF000000);
  c.onTertiary = argb(0xFF4D4D4D);
  c.tertiaryContainer = argb(0xFF4D4D4D);
  c.onSurfaceVariant = argb(0xFF448AFF);
  c.outline = argb(0xFF343434);
  c.shadow = argb(0xFF000000);
  c.inverseSurface = argb(0xFFFFFFFF);
  c.onInverseSurface = argb(0x19FFFFFF);
  c.inversePrimary = argb(0xFF181818);
  c.surfaceTint = argb(0xFFFFFFFF);

  t.pageBackground = argb(0xFF1E1E1E);
  t.cursor = argb(0xFFFFFFFF);
  t.selection = argb(0xB538669A);
  t.selectionHandle = argb(0xFF448AFF);
  t.hint = argb(0x99FFFFFF);
  t.appBar = {argb(0xFFFFFFFF), argb(0xFF202020), argb(0xFF000000), argb(0xFF000000), 2, 1, true};
  t.divider = argb(0xFF494949);
  t.dividerThickness = 1;
  t.fontFamily = family;
  t.textTheme = textTheme(argb(0xFFFFFFFF), family, size);
  return t;
}

// Compares HSL lightness (0 to 255): a window at 30 under text at 255 is dark. Equal values count
// as light.
bool systemPrefersDark(const QPalette &p) {
  return p.color(QPalette::Active, QPalette::Window).lightness() <
         p.color(QPalette::Active, QPalette::WindowText).lightness();
}

bool isDark(Mode mode, const QPalette &systemPalette) {
  switch (mode) {
  case Mode::light: return false;
  case Mode::dark: return true;
  case Mode::system: break;
  }
  return systemPrefersDark(systemPalette);
}

// Fills the palette in two passes: setColor() without a group writes the active, inactive and
// disabled groups at once, then the disabled text roles are overwritten. The second pass must stay
// last or it would be lost.
QPalette toPalette(const AppTheme &t) {
  const ColorScheme &c = t.colorScheme;
  const QColor text = t.textTheme.bodyMedium.color;
  QPalette p;
  p.setColor(QPalette::Window, t.pageBackground);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, t.pageBackground);
  p.setColor(QPalette::AlternateBase, c.tertiaryContainer);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::PlaceholderText, t.hint);
  p.setColor(QPalette::Button, c.tertiaryContainer);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, c.error);
  p.setColor(QPalette::Highlight, t.selection);
  // Selected text keeps its normal colour, so the highlight must stay readable behind it.
  p.setColor(QPalette::HighlightedText, text);
  p.setColor(QPalette::Link, c.primary);
  p.setColor(QPalette::LinkVisited, c.primary);
  p.setColor(QPalette::ToolTipBase, c.secondary);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Light, c.inversePrimary);
  p.setColor(QPalette::Midlight, c.outline);
  p.setColor(QPalette::Mid, c.outline);
  p.setColor(QPalette::Dark, t.divider);
  p.setColor(QPalette::Shadow, c.shadow);
  QColor disabled = text;
  disabled.setAlphaF(0.38f);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

}  // namespace apptheme

// Starts with the light "def" theme at size 16, so current() has usable colours before the first
// setTheme().
ThemeHolder::ThemeHolder(QObject *parent)
    : QObject(parent), theme_(apptheme::themeLight("def", QColor::fromRgba(0xFF212121), "msyh", 16)) {}

void ThemeHolder::setTheme(const apptheme::AppTheme &theme) {
  // Compares by value through the defaulted operators, so applying equal settings again triggers
  // no restyling. The new theme is stored before the signal, so slots that read current() see it.
  if (theme == theme_) return;
  theme_ = theme;
  emit changed();
}
