#include "editor/editor_machine.h"
#include "pages/home_page.h"
#include "pages/placeholder_pages.h"
#include "settings/key_map_page.h"
#include "settings/settings_page.h"
#include "ui_kit/adaptive_app_bar.h"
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
  EXPECT_EQ(home->appBar(), nullptr);
  router.pushNamed("/settings");
  auto *settings = qobject_cast<SettingsPage *>(router.currentPage());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->titleLabel()->text(), "设置");
  QTest::mouseClick(settings->backButton(), Qt::LeftButton);
  EXPECT_EQ(router.currentRoute(), "/");
}

TEST_F(Pages, PagesRestyleWhenTheThemeChanges) {
  auto *home = qobject_cast<HomePage *>(router.currentPage());
  EXPECT_EQ(home->palette().color(QPalette::Window).rgba(), 0xFFFFFFFFu);
  router.pushNamed("/settings");
  auto *settings = qobject_cast<SettingsPage *>(router.currentPage());
  EXPECT_EQ(settings->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
  theme.setTheme(apptheme::themeDark(QColor::fromRgba(0xFF212121), "msyh", 20));
  EXPECT_EQ(home->palette().color(QPalette::Window).rgba(), 0xFF1E1E1Eu);
  EXPECT_EQ(settings->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(Pages, EveryPageShowsItsOwnTitle) {
  router.addRoute("/pdf", [this] { return new ExportPdfPage(context, nullptr, false); });
  router.addRoute("/keymap", [this] { return new KeyMapPage(context, false); });
  router.addRoute("/account", [this] { return new AccountSyncPage(context); });
  router.addRoute("/login", [this] { return new LoginPage(context); });
  router.addRoute("/import", [this] { return new ImportPage(context); });
  router.addRoute("/export", [this] { return new ExportPage(context); });
  router.addRoute("/info", [this] { return new UserInfoPage(context); });
  const QList<QPair<QString, QString>> table = {
      {"/export", "批量导出"}, {"/pdf", "导出为PDF/打印"}, {"/import", "批量导入"}, {"/info", "用户信息"},
      {"/keymap", "快捷键和Markdown语法"}, {"/login", "登录/注册"}, {"/settings", "设置"}, {"/account", "账号与同步"}};
  for (const auto &[route, title] : table) {
    router.pushNamed(route);
    auto *page = qobject_cast<PageScaffold *>(router.currentPage());
    ASSERT_TRUE(page && page->appBar()) << route.toStdString();
    EXPECT_EQ(page->titleLabel()->text(), title);
    EXPECT_EQ(page->appBar()->options().alwaysBlackTitle, route == "/pdf");
    EXPECT_EQ(page->appBar()->options().tightBack, route == "/keymap");
    router.pop();
  }
}

TEST_F(Pages, PdfPageShowsTheHandedTitleAndPageCount) {
  EditorMachine em;
  em.setPdfExport({{}, {}, {}}, QStringLiteral("a/b\\c"));
  router.addRoute("/pdf", [this, &em] { return new ExportPdfPage(context, &em, false); });
  router.pushNamed("/pdf");
  QStringList shown;
  for (QLabel *l : router.currentPage()->findChildren<QLabel *>(QStringLiteral("pdfSummary"))) shown << l->text();
  EXPECT_EQ(shown, QStringList({"a/b\\c", "共 3 页"}));
  router.pop();
}
