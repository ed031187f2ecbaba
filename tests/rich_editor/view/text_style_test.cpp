/*
 * Checks how sets of attributions turn into Qt text formats. A theme yields a style function,
 * which is called with a set and returns a format whose size, weight, colour and decorations are
 * compared with fixed values. Attributions are applied in order, so the same set can give
 * different results. The code line styles of list items are separate functions that take
 * attributions but ignore them.
 */
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/view/text_style.h"

#include <gtest/gtest.h>

namespace {
struct StyleCase {
  const char *name;
  AttributionSet attributions;
  double size;
  int weight;
  QRgb color;
};

// A header throws away the styling gathered before it, while inline marks add to what is there.
// Label then header1 ends up black, but header1 then label keeps size 26 and takes the label's
// colour.
TEST(DefaultStyleBuilder, HeadersReplaceTheStyleAndInlineMarksAddUp) {
  const auto style = defaultStyleBuilder(EditorTheme::light());
  const QList<StyleCase> cases = {
      {"plain", {}, 16, 400, 0xFF000000},
      {"bold", {boldAttribution}, 16, 700, 0xFF000000},
      {"header1 drops earlier label", {labelAttribution, header1Attribution}, 26, 700, 0xFF000000},
      {"label after header1 (same set, other order)", {header1Attribution, labelAttribution}, 26, 700, 0xFFF44336},
      {"label after header2", {header2Attribution, labelAttribution}, 24, 700, 0xFFF44336},
      {"header5", {header5Attribution}, 18, 700, 0xFF000000},
      {"header6 keeps size", {header6Attribution}, 16, 700, 0xFF484848},
      {"tt", {ttAttribution}, 16, 400, 0xFFFF9800},
      {"link", {LinkAttribution(QUrl("https://a.b"))}, 16, 400, 0xFF03A9F4},
  };
  // Twice: the second round answers from the formats kept by the first.
  for (const auto &c : cases + cases) {
    const QTextCharFormat f = style(c.attributions);
    EXPECT_EQ(text_style::fontSize(f), c.size) << c.name;
    EXPECT_EQ(f.font().weight(), c.weight) << c.name;
    EXPECT_EQ(f.foreground().color().rgba(), c.color) << c.name;
    // A format without a line height factor gives 0 here and fails, instead of reading an empty
    // optional.
    EXPECT_EQ(text_style::lineHeightFactor(f).value_or(0), 1.4) << c.name;
  }
}

TEST(DefaultStyleBuilder, DecorationsAndCode) {
  const auto style = defaultStyleBuilder(EditorTheme::light());
  EXPECT_TRUE(style({italicsAttribution}).fontItalic());
  EXPECT_TRUE(style({strikethroughAttribution}).fontStrikeOut());
  EXPECT_TRUE(style({underlineAttribution}).fontUnderline());
  EXPECT_TRUE(style({LinkAttribution(QUrl("https://a.b"))}).fontUnderline());
  const QTextCharFormat code = style({codeAttribution});
  EXPECT_EQ(code.font().letterSpacing(), 2.0);
  // The colour is written as alpha, red, green, blue: black with an alpha of 0x1F, so the code
  // background is a faint tint.
  EXPECT_EQ(code.background().color().rgba(), 0x1F000000u);
  EXPECT_EQ(style({}).font().letterSpacing(), 1.0);
  EXPECT_EQ(style({}).font().family(), QStringLiteral("msyh"));
}

TEST(DefaultStyleBuilder, UsesTheThemeTextStylesWhenPresent) {
  EditorTheme theme = EditorTheme::darkTheme();
  // With text styles in the theme, sizes come from there: plain text is 20 and header1 is 28, in
  // place of 16 and 26.
  theme.withTextTheme(QStringLiteral("msyh"), 20);
  const auto style = defaultStyleBuilder(theme);
  EXPECT_EQ(text_style::fontSize(style({})), 20);
  EXPECT_EQ(text_style::fontSize(style({header1Attribution})), 28);
  EXPECT_EQ(style({}).foreground().color(), QColor(Qt::white));
}

TEST(CodeStyles, IgnoreAttributions) {
  // Bold and italics are passed in on purpose; the weight must stay 400 and the text upright.
  const QTextCharFormat line = list_items::codeStyleBuilder({boldAttribution, italicsAttribution});
  EXPECT_EQ(line.foreground().color(), QColor(Qt::white));
  EXPECT_EQ(line.font().weight(), 400);
  EXPECT_FALSE(line.fontItalic());
  EXPECT_EQ(text_style::fontSize(line), 14);
  EXPECT_EQ(list_items::codeStyleBuilderSecond({}).foreground().color().rgba(), 0xFF33691Eu);
}
}  // namespace
