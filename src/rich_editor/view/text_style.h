// Text styles of the editor view: the colours and text styles of a theme that
// the view needs, the editor's text style function (attributions → character
// format) and the selection colours. A style is a QTextCharFormat whose font is
// complete; the line height factor travels as a user property.
#pragma once
#include "rich_editor/infrastructure/attributed_text.h"

#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <optional>

namespace text_style {
// QTextFormat property holding the line height as a multiple of the font size.
inline constexpr int lineHeightProperty = QTextFormat::UserProperty + 1;

struct Style {
  QString family = QStringLiteral("msyh");
  double size = 16;
  int weight = 400;
  QColor color = Qt::black;
  double letterSpacing = 1.0;
  double height = 1.4;
  QTextCharFormat format() const;
};

double fontSize(const QTextCharFormat &format);
// None when the format sets no line height.
std::optional<double> lineHeightFactor(const QTextCharFormat &format);
}  // namespace text_style

// The theme roles the text layer reads. Text styles are optional: without one
// the style functions fall back to fixed values.
struct EditorTheme {
  bool dark = false;
  QColor surface = QColor::fromRgba(0xFF000000);
  QColor onSurface = QColor::fromRgba(0xFF484848);
  std::optional<QColor> onInverseSurface = QColor::fromRgba(0x33FFFFFF);
  QColor outline = QColor::fromRgba(0xFFEEEEEE);
  QColor pageBackground = QColor::fromRgba(0xFFFFFFFF);
  std::optional<text_style::Style> bodyMedium, headlineSmall, titleLarge, titleMedium, titleSmall, bodyLarge;

  // The light theme of a style ("light", "eyes", anything else) and the dark theme.
  static EditorTheme light(const QString &style = QString());
  static EditorTheme darkTheme();
  // Fills the text styles for a family and base size, as the application's text theme does.
  EditorTheme &withTextTheme(const QString &family, double size);
};

// The two colours of every text component's selection painting.
struct SelectionStyle {
  QColor caretColor = Qt::black;
  QColor selectionColor = QColor::fromRgba(0xFFACCEF7);
  static SelectionStyle forTheme(const EditorTheme &theme);
  friend bool operator==(const SelectionStyle &a, const SelectionStyle &b) {
    return a.caretColor == b.caretColor && a.selectionColor == b.selectionColor;
  }
};

using TextStyleFunction = AttributedText::StyleBuilder;

// The editor's text style function for a theme.
TextStyleFunction defaultStyleBuilder(const EditorTheme &theme);

namespace list_items {
// Code lines and fence lines of code items; both ignore the attributions.
QTextCharFormat codeStyleBuilder(const AttributionSet &attributions);
QTextCharFormat codeStyleBuilderSecond(const AttributionSet &attributions);
}  // namespace list_items
