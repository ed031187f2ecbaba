// The light and dark themes and the text theme of the application, as pure
// functions of the appearance settings (style, theme colours, font family and
// size). Views take their colours from the colour roles and their fonts from
// the text styles; toPalette() carries the main roles into Qt's palette.
#pragma once
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

namespace apptheme {

enum class Brightness { light, dark };
enum class Mode { light, dark, system };

struct ColorScheme {
  QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface, tertiary,
      onTertiary, tertiaryContainer, onSurfaceVariant, outline, shadow, inverseSurface,
      onInverseSurface, inversePrimary, surfaceTint;
  bool operator==(const ColorScheme &) const = default;
};

struct TextStyle {
  QString family;
  double size = 16;
  int weight = 400;
  QColor color;
  double letterSpacing = 1.0;
  double height = 1.4;  // line height as a multiple of the font size
  // The Qt font of this style (pixel size, weight, absolute letter spacing).
  QFont font() const;
  bool operator==(const TextStyle &) const = default;
};

struct TextTheme {
  TextStyle headlineSmall, titleLarge, titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall,
      displayLarge, displayMedium, displaySmall;
  bool operator==(const TextTheme &) const = default;
};

struct AppBarTheme {
  QColor foreground, background, shadow, surfaceTint;
  double elevation = 2, scrolledUnderElevation = 1;
  bool centerTitle = true;
  bool operator==(const AppBarTheme &) const = default;
};

struct AppTheme {
  Brightness brightness = Brightness::light;
  ColorScheme colorScheme;
  QColor pageBackground, cursor, selection, selectionHandle;
  // Hints of empty input fields: black or white at 60 %, readable on the page
  // and band colours of the theme.
  QColor hint;
  AppBarTheme appBar;
  QColor divider;
  double dividerThickness = 1;
  QString fontFamily;
  TextTheme textTheme;
  bool operator==(const AppTheme &) const = default;
};

// Light theme for a style ("light", "eyes", anything else is "def").
AppTheme themeLight(const QString &style, QColor themeColor, const QString &family, double size);
// Dark theme; it does not depend on the style.
AppTheme themeDark(QColor themeColorDark, const QString &family, double size);
TextTheme textTheme(QColor color, const QString &family, double size);

// Whether the desktop prefers a dark scheme, judged from its palette: dark when
// the window background is darker than the window text.
bool systemPrefersDark(const QPalette &systemPalette);
bool isDark(Mode mode, const QPalette &systemPalette);

// Qt palette of a theme: page background, text, buttons, selection, links.
QPalette toPalette(const AppTheme &theme);

}  // namespace apptheme

// Holds the theme in use; views connect to changed() and restyle.
class ThemeHolder : public QObject {
  Q_OBJECT
public:
  explicit ThemeHolder(QObject *parent = nullptr);
  const apptheme::AppTheme &current() const { return theme_; }
  // Emits changed() when the theme differs from the one in use.
  void setTheme(const apptheme::AppTheme &theme);

signals:
  void changed();

private:
  apptheme::AppTheme theme_;
};

// The theme in use, or the default one without a holder.
inline apptheme::AppTheme themeOf(const ThemeHolder *holder) {
  return holder ? holder->current() : apptheme::AppTheme{};
}
