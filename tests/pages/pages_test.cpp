/*
 * Opens real pages through a router over a widget stack and checks what a user sees of them:
 * titles, colours, tool tips, dialogs and page numbers. The Pages fixture sets up home and
 * settings without a note store, and a test adds further routes where it needs them. PdfPage
 * builds on it with an export of three groups; its tests click a tool button, take the recorded
 * dialog request and call its onChoose as a user's choice would. Confirming such a dialog renders
 * again, which has to be waited for before the preview pages are read.
 */
#include "editor/editor_machine.h"
#include "pages/export_pdf_page.h"
#include "pages/export_content.h"
#include "pages/export_page.h"
#include "pages/home_page.h"
#include "pages/import_page.h"
#include "pages/pdf_preview_page.h"
#include "pdf_export/export_content_state.h"
#include "rich_editor/default_editor/paragraph.h"
#include "ui_kit/fake_services.h"
#include "pages/account_sync_page.h"
#include "pages/user_info_page.h"
#include "pages/login_page.h"
#include "settings/key_map_page.h"
#include "settings/settings_page.h"
#include "ui_kit/adaptive_app_bar.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The router works on stack, so stack is declared first and destroyed after it. The routes capture
// this and read context when they are opened; a derived fixture may therefore fill in more of it
// after this SetUp and still reach pages pushed later.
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
  // Both pages exist at this moment, and home, lying beneath settings, must restyle as well. The
  // colour handed in, 0xFF212121, is not the window colour: that becomes 0xFF1E1E1E.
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
    // Comparing with the route checks both sides: the flag is set for its own page and clear for
    // the seven others.
    EXPECT_EQ(page->appBar()->options().alwaysBlackTitle, route == "/pdf");
    EXPECT_EQ(page->appBar()->options().tightBack, route == "/keymap");
    router.pop();
  }
}

namespace {
// The export page over three handed groups, with recording toasts and dialogs.
struct PdfPage : Pages {
  EditorMachine em;
  RecordingToasts toasts;
  RecordingDialogs dialogs;
  ExportPdfPage *page = nullptr;
  void SetUp() override {
    Pages::SetUp();
    context.toast = &toasts;
    context.dialogs = &dialogs;
    QList<QList<DocumentNodePtr>> groups;
    for (int i = 0; i < 3; ++i)
      groups.append({ParagraphNode::create(QString::number(i), AttributedText::create(QStringLiteral("第%1组").arg(i)))});
    // The page gets nothing but a pointer to em for its data, so the groups and the title have to
    // be in place before the route is opened.
    em.exports().startPdfExport(groups, QStringLiteral("笔记标题"));
    router.addRoute("/pdf", [this] { return new ExportPdfPage(context, &em, false); });
    stack.resize(900, 700);
    stack.show();
    router.pushNamed("/pdf");
    page = qobject_cast<ExportPdfPage *>(router.currentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitShown());
  }
  void TearDown() override {
    router.pop();
    // The content widgets of recorded requests are left to the fixture to delete; clearing the
    // list then drops the dead pointers.
    for (auto &r : dialogs.requests) delete r.content;
    dialogs.requests.clear();
  }
  // After a change this helps only if the state leaves "shown" before the changing call returns;
  // otherwise the wait would end at once on the old pages.
  bool waitShown() {
    return QTest::qWaitFor([this] { return page->content()->shownState() == "shown"; }, 30000);
  }
  QToolButton *tool(const QString &tip, int nth = 0) {
    // nth is counted down on a matching tip alone, since && stops before it otherwise. With nth 1
    // the first match compares 1 and leaves 0, the second compares 0 and is returned. Too few
    // matches give nullptr.
    for (QToolButton *b : page->findChildren<QToolButton *>())
      if (b->toolTip() == tip && nth-- == 0) return b;
    return nullptr;
  }
  QList<std::optional<QString>> numbers() {
    QList<std::optional<QString>> out;
    for (PdfPreviewPage *p : page->content()->previewPages()) out << p->numberText();
    return out;
  }
};
}  // namespace

TEST_F(PdfPage, ShowsOnePreviewPagePerGroupAndTheToolRow) {
  EXPECT_EQ(page->content()->previewPages().size(), 3);
  EXPECT_EQ(page->content()->toolTips(), QStringList({"字体", "点击编辑", "点击编辑", "打印", "导出为PDF"}));
  EXPECT_EQ(page->content()->previewPages().first()->width(), 604 + 2 * PdfPreviewPage::kShadow);
}

TEST_F(PdfPage, HeaderDialogStartsFromTheTitleAndRendersAgain) {
  QTest::mouseClick(tool("点击编辑", 0), Qt::LeftButton);
  ASSERT_EQ(dialogs.requests.size(), 1);
  auto &r = dialogs.requests[0];
  EXPECT_EQ(r.title, "编辑页眉");
  EXPECT_EQ(r.options, QStringList({"不显示", "左侧", "居中", "右侧"}));
  EXPECT_EQ(r.confirmCaption, "确认");
  auto *field = r.content->findChild<QLineEdit *>();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), "笔记标题");
  EXPECT_EQ(field->placeholderText(), "请输入页眉内容");
  field->setText("页眉");
  // Index 2 in the options is "居中", and the same index is stored as headerPosition.
  r.onChoose(2);
  ASSERT_TRUE(waitShown());
  EXPECT_EQ(page->content()->state()->settings().headerPosition, 2);
  EXPECT_EQ(page->content()->state()->settings().header, "页眉");
}

TEST_F(PdfPage, PageNumbersStartAtTheChosenGroup) {
  QTest::mouseClick(tool("点击编辑", 1), Qt::LeftButton);
  ASSERT_EQ(dialogs.requests.size(), 1);
  // r refers into the list of requests, so it must not be used once the next dialog has been
  // added: the list may move its entries.
  auto &r = dialogs.requests[0];
  EXPECT_EQ(r.title, "编辑页码");
  auto *field = r.content->findChild<QLineEdit *>();
  auto *styles = r.content->findChild<QComboBox *>();
  ASSERT_TRUE(field && styles);
  EXPECT_EQ(field->text(), "1");
  // A style chosen is kept at once.
  styles->setCurrentIndex(2);
  // setCurrentIndex does not emit activated, which Qt keeps for the user's own choice, so the
  // signal is sent by hand.
  emit styles->activated(2);
  EXPECT_EQ(page->content()->state()->settings().numberStyle, "- 1 -");
  field->setText("2");
  r.onChoose(3);
  ASSERT_TRUE(waitShown());
  // Start 2 makes the second group the first to carry a number, and the count begins there with 1:
  // none, 1, 2.
  EXPECT_EQ(numbers(), (QList<std::optional<QString>>{std::nullopt, "- 1 -", "- 2 -"}));
  // An empty start field reads as 0: no numbers.
  QTest::mouseClick(tool("点击编辑", 1), Qt::LeftButton);
  ASSERT_EQ(dialogs.requests.size(), 2);
  dialogs.requests[1].content->findChild<QLineEdit *>()->clear();
  dialogs.requests[1].onChoose(3);
  ASSERT_TRUE(waitShown());
  EXPECT_EQ(numbers(), (QList<std::optional<QString>>{std::nullopt, std::nullopt, std::nullopt}));
}
