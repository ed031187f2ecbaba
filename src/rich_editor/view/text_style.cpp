/*
 * Turns a theme into the character formats of the text. The EditorTheme factories set the colour
 * roles, withTextTheme() adds the optional text styles, and defaultStyleBuilder() wraps a copy of
 * the theme in a function from attributions to a format. themeFormat() does that mapping, starting
 * at the body style and applying the attributions in order. Because the theme is copied, a later
 * change to an EditorTheme needs a new style function to show.
 */
#include "rich_editor/view/text_style.h"

#include "rich_editor/default_editor/attributions.h"

#include <QHash>
#include <memory>

namespace text_style {
QTextCharFormat Style::format() const {
  QFont font(family);
  // Qt rejects pixel sizes below 1, so the rounded size is held there: 15.6 gives 16 and 0.3 gives
  // 1.
  font.setPixelSize(qMax(1, qRound(size)));
  font.setWeight(QFont::Weight(weight));
  font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  QTextCharFormat f;
  // FontPropertiesAll writes every font property into the format, including those never set on the
  // font, so nothing is left to be inherited.
  f.setFont(font, QTextCharFormat::FontPropertiesAll);
  f.setForeground(color);
  f.setProperty(lineHeightProperty, height);
  return f;
}

// The size in pixels. A font set in points reports no pixel size and is converted at 96 dpi, so 12
// pt gives 16; a font with neither size counts as 16.
double fontSize(const QTextCharFormat &format) {
  const QFont font = format.font();
  if (font.pixelSize() > 0) return font.pixelSize();
  return font.pointSizeF() > 0 ? font.pointSizeF() * 4.0 / 3.0 : 16.0;
}

std::optional<double> lineHeightFactor(const QTextCharFormat &format) {
  // A missing property would read as 0, which a caller could not tell from a stored factor.
  if (!format.hasProperty(lineHeightProperty)) return std::nullopt;
  return format.doubleProperty(lineHeightProperty);
}
}  // namespace text_style

namespace {
text_style::Style fallback(const QColor &color, double size, int weight) {
  text_style::Style s;
  s.color = color;
  s.size = size;
  s.weight = weight;
  return s;
}

// Changes the weight on a copy of the format's font and writes the whole font back, so family,
// size and spacing survive.
void setFontWeight(QTextCharFormat &f, int weight) {
  QFont font = f.font();
  font.setWeight(QFont::Weight(weight));
  f.setFont(font, QTextCharFormat::FontPropertiesAll);
}
}  // namespace

// Sets only what differs by style; an unknown or empty style keeps the member defaults. The
// colours are ARGB, and fromRgba keeps their alpha: 0x33 is 20 percent.
EditorTheme EditorTheme::light(const QString &style) {
  EditorTheme t;
  if (style == QLatin1String("light")) {
    t.outline = QColor::fromRgba(0xFFEEEEEE);
    t.onInverseSurface = QColor::fromRgba(0x33000000);
  } else if (style == QLatin1String("eyes")) {
    t.outline = QColor::fromRgba(0xFFDADADA);
    t.onInverseSurface = QColor::fromRgba(0x33000000);
    t.pageBackground = QColor::fromRgba(0xFFFAF3E2);
  }
  return t;
}

EditorTheme EditorTheme::darkTheme() {
  EditorTheme t;
  t.dark = true;
  t.surface = QColor::fromRgba(0xFFFFFFFF);
  t.onSurface = QColor::fromRgba(0xF5EAEAEA);
  t.onInverseSurface = QColor::fromRgba(0x19FFFFFF);
  t.outline = QColor::fromRgba(0xFF343434);
  t.pageBackground = QColor::fromRgba(0xFF1E1E1E);
  return t;
}

// Reads the dark flag for the text colour, so the flag must be set first. A base of 16 gives 24,
// 23, 22, 20 and 18 for the bold styles, from headlineSmall to bodyLarge, and 16 for the regular
// body.
EditorTheme &EditorTheme::withTextTheme(const QString &family, double size) {
  const QColor text = dark ? Qt::white : Qt::black;
  auto make = [&](double s, int w) {
    text_style::Style st = fallback(text, s, w);
    st.family = family;
    return st;
  };
  headlineSmall = make(size + 8, 700);
  titleLarge = make(size + 7, 700);
  titleMedium = make(size + 6, 700);
  titleSmall = make(size + 4, 700);
  bodyLarge = make(size + 2, 700);
  bodyMedium = make(size, 400);
  return *this;
}

SelectionStyle SelectionStyle::forTheme(const EditorTheme &theme) {
  return {theme.surface, theme.dark ? QColor::fromRgba(0xB538669A) : QColor::fromRgba(0xFFACCEF7)};
}

namespace {
QTextCharFormat themeFormat(const EditorTheme &theme, const AttributionSet &attributions) {
  // A theme without text styles still yields a full format, in the surface colour with the size
  // and weight passed here.
  const auto styleOr = [&](const std::optional<text_style::Style> &s, double size, int weight) {
    return (s ? *s : fallback(theme.surface, size, weight)).format();
  };
  QTextCharFormat f = styleOr(theme.bodyMedium, 16, 400);
  for (const Attribution &a : attributions) {
    // Headers 1 to 5 replace the whole format, so what earlier attributions set is dropped:
    // italics before header 1 is lost, italics after it stays.
    if (a == header1Attribution) f = styleOr(theme.headlineSmall, 26, 700);
    else if (a == header2Attribution) f = styleOr(theme.titleLarge, 24, 700);
    else if (a == header3Attribution) f = styleOr(theme.titleMedium, 22, 700);
    else if (a == header4Attribution) f = styleOr(theme.titleSmall, 20, 700);
    else if (a == header5Attribution) f = styleOr(theme.bodyLarge, 18, 700);
    else if (a == header6Attribution) {
      // Header 6 and the blockquote only adjust the format built so far, so they keep its size.
      setFontWeight(f, 700);
      f.setProperty(text_style::lineHeightProperty, 1.4);
      f.setForeground(theme.onSurface);
    } else if (a == blockquoteAttribution) {
      f.setProperty(text_style::lineHeightProperty, 1.4);
      f.setForeground(theme.onSurface);
    } else if (a == boldAttribution) setFontWeight(f, 700);
    else if (a == italicsAttribution) f.setFontItalic(true);
    else if (a == strikethroughAttribution) f.setFontStrikeOut(true);
    else if (a == underlineAttribution) {
      f.setForeground(theme.surface);
      f.setFontUnderline(true);
    } else if (a == labelAttribution) f.setForeground(QColor::fromRgba(0xFFF44336));
    else if (a == ttAttribution) f.setForeground(QColor::fromRgba(0xFFFF9800));
    else if (a == codeAttribution) {
      f.setForeground(theme.surface);
      QFont font = f.font();
      font.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
      f.setFont(font, QTextCharFormat::FontPropertiesAll);
      f.setBackground(QColor::fromRgba(0x1F000000));
    } else if (a.isLink()) {
      f.setForeground(QColor::fromRgba(0xFF03A9F4));
      f.setFontUnderline(true);
    }
  }
  return f;
}

// The theme and the formats made so far, shared by every copy of the style function: a
// copy costs a reference, and runs of equal attributions share one format. Later
// attributions override earlier ones, so the key is the attributions in their order.
struct ThemeStyles {
  explicit ThemeStyles(const EditorTheme &t) : theme(t) {}
  const EditorTheme theme;
  QHash<QList<Attribution>, QTextCharFormat> formats;
};
constexpr qsizetype kKeptFormats = 512;  // links to many addresses make many keys
}  // namespace

TextStyleFunction defaultStyleBuilder(const EditorTheme &theme) {
  // The lambda is const, but the table behind the shared pointer can still change. It has no lock,
  // so copies of one style function must not run on several threads at once.
  return [styles = std::make_shared<ThemeStyles>(theme)](const AttributionSet &attributions) {
    const auto it = styles->formats.constFind(attributions.values());
    if (it != styles->formats.constEnd()) return it.value();
    // Emptying the whole table bounds its memory without tracking use. Formats are returned by
    // value, so those already handed out stay valid.
    if (styles->formats.size() >= kKeptFormats) styles->formats.clear();
    const QTextCharFormat f = themeFormat(styles->theme, attributions);
    styles->formats.insert(attributions.values(), f);
    return f;
  };
}

namespace list_items {
namespace {
// Letter spacing 1.0 and line height 1.4 come from the Style defaults.
QTextCharFormat codeStyle(QColor color) {
  text_style::Style s;
  s.family = QStringLiteral("FangYuanTi");
  s.color = color;
  s.size = 14;
  return s.format();
}
}  // namespace
QTextCharFormat codeStyleBuilder(const AttributionSet &) { return codeStyle(Qt::white); }
QTextCharFormat codeStyleBuilderSecond(const AttributionSet &) { return codeStyle(QColor::fromRgba(0xFF33691E)); }
}  // namespace list_items
