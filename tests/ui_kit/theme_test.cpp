#include "ui_kit/theme.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace apptheme;

namespace {
QRgb rgba(const QColor &c) { return c.rgba(); }
}  // namespace

TEST(Theme, LightThemeSlotsFollowTheStyle) {
  struct Case {
    const char *style;
    QRgb background, outline, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
  };
  const Case cases[] = {
      {"light", 0xFFFFFFFF, 0xFFEEEEEE, 0xDD000000, 0x33000000, 0xF5F5F5F5, 0xFF000000},
      {"eyes", 0xFFFAF3E2, 0xFFDADADA, 0xDD000000, 0x33000000, 0xFFE1D8C5, 0xFF000000},
      {"def", 0xFFFFFFFF, 0xFFEEEEEE, 0xFFFFFFFF, 0x33FFFFFF, 0xF5F5F5F5, 0xFFFFFFFF},
      {"anything", 0xFFFFFFFF, 0xFFEEEEEE, 0xFFFFFFFF, 0x33FFFFFF, 0xF5F5F5F5, 0xFFFFFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    const AppTheme t = themeLight(c.style, QColor::fromRgba(0xFF123456), "msyh", 16);
    EXPECT_EQ(rgba(t.pageBackground), c.background);
    EXPECT_EQ(rgba(t.appBar.background), c.background);
    EXPECT_EQ(rgba(t.colorScheme.secondary), c.background);
    EXPECT_EQ(rgba(t.colorScheme.onSecondary), c.background);
    EXPECT_EQ(rgba(t.colorScheme.outline), c.outline);
    EXPECT_EQ(rgba(t.colorScheme.inverseSurface), c.inverseSurface);
    EXPECT_EQ(rgba(t.colorScheme.onInverseSurface), c.onInverseSurface);
    EXPECT_EQ(rgba(t.colorScheme.inversePrimary), c.inversePrimary);
    EXPECT_EQ(rgba(t.colorScheme.surfaceTint), c.surfaceTint);
    // Fixed slots.
    EXPECT_EQ(t.brightness, Brightness::light);
    EXPECT_EQ(rgba(t.colorScheme.primary), 0xFF448AFFu);
    EXPECT_EQ(rgba(t.colorScheme.onPrimary), 0xFF123456u);
    EXPECT_EQ(rgba(t.colorScheme.onSurface), 0xFF484848u);
    EXPECT_EQ(rgba(t.colorScheme.tertiary), 0x42000000u);
    EXPECT_EQ(rgba(t.selection), 0xFFACCEF7u);
    EXPECT_EQ(rgba(t.appBar.surfaceTint), 0xFFFFFFFFu);
  }
}

TEST(Theme, DarkThemeIgnoresTheStyle) {
  const AppTheme t = themeDark(QColor::fromRgba(0xFF654321), "simkai", 18);
  EXPECT_EQ(t.brightness, Brightness::dark);
  EXPECT_EQ(rgba(t.colorScheme.onPrimary), 0xFF654321u);
  EXPECT_EQ(rgba(t.colorScheme.secondary), 0xFF1E1E1Eu);
  EXPECT_EQ(rgba(t.colorScheme.onSurface), 0xF5EAEAEAu);
  EXPECT_EQ(rgba(t.colorScheme.onInverseSurface), 0x19FFFFFFu);
  EXPECT_EQ(rgba(t.colorScheme.inversePrimary), 0xFF181818u);
  EXPECT_EQ(rgba(t.pageBackground), 0xFF1E1E1Eu);
  EXPECT_EQ(rgba(t.selection), 0xB538669Au);
  EXPECT_EQ(rgba(t.appBar.background), 0xFF202020u);
  EXPECT_EQ(rgba(t.appBar.surfaceTint), 0xFF000000u);
  EXPECT_EQ(rgba(t.textTheme.bodyMedium.color), 0xFFFFFFFFu);
  EXPECT_EQ(t.fontFamily, "simkai");
  EXPECT_EQ(t.textTheme.titleLarge.family, "simkai");
}

TEST(Theme, TextThemeSizesAndWeights) {
  const TextTheme t = textTheme(QColor(Qt::black), "msyh", 16);
  const std::pair<const TextStyle *, std::pair<double, int>> expected[] = {
      {&t.headlineSmall, {24, 700}}, {&t.titleLarge, {23, 700}},   {&t.titleMedium, {22, 700}},
      {&t.titleSmall, {20, 700}},    {&t.bodyLarge, {18, 700}},    {&t.bodyMedium, {16, 400}},
      {&t.bodySmall, {14, 400}},     {&t.displayLarge, {13, 400}}, {&t.displayMedium, {12, 400}},
      {&t.displaySmall, {11, 400}},
  };
  for (const auto &[style, sw] : expected) {
    EXPECT_EQ(style->size, sw.first);
    EXPECT_EQ(style->weight, sw.second);
    EXPECT_EQ(style->letterSpacing, 1.0);
    EXPECT_EQ(style->height, 1.4);
    EXPECT_EQ(style->family, "msyh");
  }
  const QFont f = t.headlineSmall.font();
  EXPECT_EQ(f.pixelSize(), 24);
  EXPECT_EQ(f.weight(), QFont::Bold);
}

TEST(Theme, SystemModeFollowsThePaletteLightness) {
  QPalette light;
  light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
  light.setColor(QPalette::WindowText, Qt::black);
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
  EXPECT_FALSE(isDark(Mode::system, light));
  EXPECT_TRUE(isDark(Mode::system, dark));
  EXPECT_TRUE(isDark(Mode::dark, light));
  EXPECT_FALSE(isDark(Mode::light, dark));
}

TEST(Theme, HolderSignalsOnlyRealChanges) {
  ThemeHolder holder;
  QSignalSpy spy(&holder, &ThemeHolder::changed);
  holder.setTheme(holder.current());
  EXPECT_EQ(spy.count(), 0);
  holder.setTheme(themeDark(QColor::fromRgba(0xFF212121), "msyh", 16));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(toPalette(holder.current()).color(QPalette::Window).rgba(), 0xFF1E1E1Eu);
}
