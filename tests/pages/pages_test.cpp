#include "pages/home_page.h"
#include "pages/placeholder_pages.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct Pages : ::testing::Test {
  QStackedWidget stack;
  Router router{&stack};
  ThemeHolder theme;
  AppContext context;
  void SetUp() override {
    context.router = &router;
    context.theme = &theme;
    router.addRoute("/", [this] { return new HomePage(context, nullptr); });
    router.addRoute("/settings", [this] { return new SettingsPage(context); });
    router.pushNamed("/");
  }
};
}  // namespace

TEST_F(Pages, BackButtonPopsAndHomeHasNone) {
  auto *home = qobject_cast<HomePage *>(router.currentPage());
  ASSERT_TRUE(home);
  EXPECT_TRUE(home->backButton()->isHidden());
  router.pushNamed("/settings");
  auto *settings = qobject_cast<SettingsPage *>(router.currentPage());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->titleLabel()->text(), "设置");
  QTest::mouseClick(settings->backButton(), Qt::LeftButton);
  EXPECT_EQ(router.currentRoute(), "/");
}

TEST_F(Pages, PagesRestyleWhenTheThemeChanges) {
  auto *home = qobject_cast<HomePage *>(router.currentPage());
  auto *headline = home->findChild<QLabel *>("homeHeadline");
  ASSERT_TRUE(headline);
  EXPECT_EQ(headline->font().pixelSize(), 24);
  EXPECT_EQ(home->palette().color(QPalette::Window).rgba(), 0xFFFFFFFFu);
  theme.setTheme(apptheme::themeDark(QColor::fromRgba(0xFF212121), "msyh", 20));
  EXPECT_EQ(headline->font().pixelSize(), 28);
  EXPECT_EQ(home->palette().color(QPalette::Window).rgba(), 0xFF1E1E1Eu);
  EXPECT_EQ(home->titleLabel()->font().pixelSize(), 24);  // titleSmall = size + 4
}
