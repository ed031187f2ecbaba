// Rules the themes keep, rather than their colour values: what a setting changes
// and what it leaves alone, readable text on every page, and the palette that
// carries a theme into Qt.
#include "ui_kit/theme.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace apptheme;

namespace {
// The two colours differ in red, green and blue alike, so a slot that takes even one channel from
// the theme colour shows up in differing().
const QColor kColourA = QColor::fromRgba(0xFF123456);
const QColor kColourB = QColor::fromRgba(0xFF654321);

// Every colour of a theme with the name of its slot.
QList<QPair<QString, QRgb>> colours(const AppTheme &t) {
  const ColorScheme &c = t.colorScheme;
  // rgba() keeps the alpha, so slots that differ only in transparency count as different. A colour
  // that is not listed here escapes differing(), so a new slot of the theme has to be added to be
  // covered.
  QList<QPair<QString, QRgb>> out = {
      {"primary", c.primary.rgba()},         {"onPrimary", c.onPrimary.rgba()},
      {"secondary", c.secondary.rgba()},     {"onSecondary", c.onSecondary.rgba()},
      {"error", c.error.rgba()},             {"onError", c.onError.rgba()},
      {"surface", c.surface.rgba()},         {"onSurface", c.onSurface.rgba()},
      {"tertiary", c.tertiary.rgba()},       {"onTertiary", c.onTertiary.rgba()},
      {"tertiaryContainer", c.tertiaryContainer.rgba()},
      {"onSurfaceVariant", c.onSurfaceVariant.rgba()},
      {"outline", c.outline.rgba()},         {"shadow", c.shadow.rgba()},
      {"inverseSurface", c.inverseSurface.rgba()},
      {"onInverseSurface", c.onInverseSurface.rgba()},
      {"inversePrimary", c.inversePrimary.rgba()},
      {"surfaceTint", c.surfaceTint.rgba()}, {"pageBackground", t.pageBackground.rgba()},
      {"cursor", t.cursor.rgba()},           {"selection", t.selection.rgba()},
      {"appBar.foreground", t.appBar.foreground.rgba()},
      {"appBar.background", t.appBar.background.rgba()},
      {"divider", t.divider.rgba()},         {"text", t.textTheme.bodyMedium.color.rgba()},
  };
  return out;
}

// Names of the slots whose colour differs between two themes.
QStringList differing(const AppTheme &a, const AppTheme &b) {
  // Comparing by index works because colours() lists the slots in the same fixed order for both
  // themes.
  const auto ca = colours(a), cb = colours(b);
  QStringList out;
  for (int i = 0; i < ca.size(); ++i)
    if (ca[i].second != cb[i].second) out << ca[i].first;
  return out;
}

// The three light styles and the dark theme with equal colour, font and size, for rules that must
// hold whichever theme is chosen.
QList<AppTheme> everyTheme() {
  return {themeLight("def", kColourA, "msyh", 16), themeLight("light", kColourA, "msyh", 16),
          themeLight("eyes", kColourA, "msyh", 16), themeDark(kColourA, "msyh", 16)};
}
}  // namespace

TEST(Theme, TheThemeColourChangesOnlyItsOwnSlot) {
  for (const QString style : {"def", "light", "eyes"}) {
    SCOPED_TRACE(style.toStdString());
    const AppTheme a = themeLight(style, kColourA, "msyh", 16);
    // The list must equal exactly one name: an empty list, meaning the setting had no effect,
    // fails as surely as a list with a second slot.
    EXPECT_EQ(differing(a, themeLight(style, kColourB, "msyh", 16)), QStringList({"onPrimary"}));
    // The comparison above shows only that the slot changes; this pins that it takes the colour
    // exactly as given.
    EXPECT_EQ(a.colorScheme.onPrimary, kColourA);
  }
  EXPECT_EQ(differing(themeDark(kColourA, "msyh", 16), themeDark(kColourB, "msyh", 16)), QStringList({"onPrimary"}));
}

TEST(Theme, AnUnknownStyleIsTheDefaultOne) {
  // The empty string is tried as well, so a style that was not set also gives a complete default
  // theme.
  for (const QString unknown : {"anything", ""})
    EXPECT_EQ(themeLight(unknown, kColourA, "msyh", 16), themeLight("def", kColourA, "msyh", 16))
        << unknown.toStdString();
}

TEST(Theme, OneBackgroundServesPageBarAndSecondarySlots) {
  for (const QString style : {"def", "light", "eyes"}) {
    const AppTheme t = themeLight(style, kColourA, "msyh", 16);
    EXPECT_EQ(t.appBar.background, t.pageBackground) << style.toStdString();
    EXPECT_EQ(t.colorScheme.secondary, t.pageBackground) << style.toStdString();
  }
  // The eye-care style tints the page; the two others keep it as it is.
  EXPECT_EQ(themeLight("light", kColourA, "msyh", 16).pageBackground,
            themeLight("def", kColourA, "msyh", 16).pageBackground);
  // Without this check the eye-care style could fall back to the default one unnoticed, since
  // unknown style names do just that.
  EXPECT_NE(themeLight("eyes", kColourA, "msyh", 16).pageBackground,
            themeLight("def", kColourA, "msyh", 16).pageBackground);
}

TEST(Theme, TextIsReadableOnEveryPage) {
  for (const AppTheme &t : everyTheme()) {
    // lightness() runs from 0 to 255. A gap above 150 means that a page at 255 needs text below
    // 105, and a page at 30 needs text above 180, so one check serves light and dark themes.
    const int page = t.pageBackground.lightness();
    EXPECT_GT(std::abs(t.textTheme.bodyMedium.color.lightness() - page), 150);
    EXPECT_GT(std::abs(t.cursor.lightness() - page), 150);
    // Dark themes have dark pages, light themes light ones.
    EXPECT_EQ(t.brightness == Brightness::dark, page < 128);
  }
}

TEST(Theme, FontSettingsReachEveryTextStyle) {
  for (double size : {12.0, 16.0, 22.0}) {
    for (const AppTheme &t : {themeLight("def", kColourA, "simkai", size), themeDark(kColourA, "simkai", size)}) {
      const TextTheme &tt = t.textTheme;
      EXPECT_EQ(t.fontFamily, "simkai");
      EXPECT_EQ(tt.bodyMedium.size, size);  // body text is the chosen size
      // The styles stand from largest to smallest, and each must be strictly smaller than the one
      // before it. The display styles come last, below bodySmall, whatever their names suggest.
      const TextStyle *order[] = {&tt.headlineSmall, &tt.titleLarge,   &tt.titleMedium,  &tt.titleSmall,
                                  &tt.bodyLarge,     &tt.bodyMedium,   &tt.bodySmall,    &tt.displayLarge,
                                  &tt.displayMedium, &tt.displaySmall};
      for (std::size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(order[i]->family, "simkai");
        EXPECT_EQ(order[i]->color, tt.bodyMedium.color);
        if (i > 0) {
          EXPECT_LT(order[i]->size, order[i - 1]->size) << i;  // headlines largest
        }
      }
      const QFont f = tt.headlineSmall.font();
      // QFont keeps its pixel size as an int, so a fractional style size is expected cut off, not
      // rounded: 23.5 would give 23.
      EXPECT_EQ(f.pixelSize(), int(tt.headlineSmall.size));
      EXPECT_EQ(f.family(), "simkai");
    }
  }
  // Every style moves with the chosen size.
  const TextTheme small = textTheme(Qt::black, "msyh", 12), large = textTheme(Qt::black, "msyh", 20);
  // The chosen size grows from 12 to 20, and the largest and smallest styles must grow by the same
  // 8. Styles therefore keep a fixed distance from the body size; scaling by 20/12 would widen the
  // gap for the larger ones.
  EXPECT_EQ(large.headlineSmall.size - small.headlineSmall.size, 8);
  EXPECT_EQ(large.displaySmall.size - small.displaySmall.size, 8);
}

TEST(Theme, ThePaletteCarriesTheTheme) {
  for (const AppTheme &t : everyTheme()) {
    const QPalette p = toPalette(t);
    EXPECT_EQ(p.color(QPalette::Window), t.pageBackground);
    // Base is what Qt's text fields and item views fill themselves with, so they blend into the
    // page.
    EXPECT_EQ(p.color(QPalette::Base), t.pageBackground);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      EXPECT_EQ(p.color(QPalette::Active, role), t.textTheme.bodyMedium.color);
    EXPECT_EQ(p.color(QPalette::Highlight), t.selection);
    // Disabled text is told apart by a lower alpha than active text, which lets it fade towards
    // whatever page colour lies behind it.
    EXPECT_LT(p.color(QPalette::Disabled, QPalette::Text).alpha(), p.color(QPalette::Active, QPalette::Text).alpha());
  }
}

TEST(Theme, SystemModeFollowsThePaletteLightness) {
  QPalette light;
  light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
  light.setColor(QPalette::WindowText, Qt::black);
  QPalette dark;
  // Each palette pairs its window colour with a contrasting text colour, so the result is the same
  // whether isDark looks at the window alone or compares it with the text.
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
  EXPECT_FALSE(isDark(Mode::system, light));
  EXPECT_TRUE(isDark(Mode::system, dark));
  // The fixed modes are paired with the opposite palette, so an answer taken from the palette
  // would fail here.
  EXPECT_TRUE(isDark(Mode::dark, light));
  EXPECT_FALSE(isDark(Mode::light, dark));
}

TEST(Theme, HolderSignalsOnlyRealChanges) {
  ThemeHolder holder;
  // The spy has to exist before the first setTheme, as it counts only what is emitted after it
  // connects.
  QSignalSpy spy(&holder, &ThemeHolder::changed);
  // Setting the theme already held is no change and must stay silent, so listeners are not made to
  // restyle for nothing.
  holder.setTheme(holder.current());
  EXPECT_EQ(spy.count(), 0);
  const AppTheme dark = themeDark(QColor::fromRgba(0xFF212121), "msyh", 16);
  holder.setTheme(dark);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(holder.current(), dark);
  // The same theme a second time leaves the count at 1; the comparison is with the theme set last,
  // not only with the initial one.
  holder.setTheme(dark);
  EXPECT_EQ(spy.count(), 1);
}
