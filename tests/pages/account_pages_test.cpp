// The account-and-sync and user-information pages as the router opens them,
// over a store at the loopback service: what they show, their clicks, the
// answers that arrive after they closed, and the routes into them from the
// user label and the sync runs.
#include "account_fixture.h"
#include "dataMachine/note_services.h"
#include "dataMachine/machine_testing.h"
#include "pages/account_sync_page.h"
#include "pages/form_row.h"
#include "pages/login_page.h"
#include "pages/switch_button.h"
#include "pages/sync_outlet.h"
#include "pages/user_info_page.h"
#include "widgets/user_label.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

class AccountPages : public AccountStepsTest {
protected:
  void SetUp() override {
    AccountStepsTest::SetUp();
    AccountSyncPage::delays().passwordPrompt = 20;
    stack.resize(1000, 800);
    stack.show();
  }
  void TearDown() override {
    AccountSyncPage::delays() = {};
    AccountStepsTest::TearDown();
  }
  // The real pages on the router, over that store.
  void useRealPages(NoteMachine &m) {
    c = context(m);
    router.addRoute("/account", [this] { return new AccountSyncPage(c); });
    router.addRoute("/info", [this] { return new UserInfoPage(c); });
    router.addRoute("/login", [this] { return new LoginPage(c); });
  }
  static void setUser(NoteMachine &m, const QVariantMap &fields) { store_testing::setAccount(m, fields); }
  // No sync password: the store as a sign-in leaves it before the account's
  // own index is read.
  static void forgetPassword(NoteMachine &m) { m.clearAll(); }
  template <class P> P *open(const QString &route) {
    router.pushNamed(route);
    return qobject_cast<P *>(router.currentPage());
  }
  // Pops the page on top and waits until it is gone.
  void closeTop() {
    QPointer<QWidget> page = router.currentPage();
    router.pop();
    ASSERT_TRUE(waitFor([&] { return page.isNull(); }));
  }
  int dialogsOf(RecordingDialogs::Kind kind) const {
    int n = 0;
    for (const auto &r : dialogs.requests) n += r.kind == kind;
    return n;
  }
  AppContext c;
};

TEST_F(AccountPages, RowsFollowTheStore) {
  auto m = machine();
  useRealPages(*m);
  auto *page = open<AccountSyncPage>("/account");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->syncSwitch()->accessibleName(), "是否开启云同步");
  EXPECT_EQ(page->supportButton()->text(), "查看");
  struct Case {
    bool cloud;
    qint64 use, total;
    bool password;
    QString subtitle, action;
  } cases[] = {
      {true, 1073741824LL, 10737418240LL, true, "已用:1.000GB 总量:10.00GB", "修改"},
      {true, 0, 10737418240LL, true, "已用:0.000GB 总量:10.00GB", "修改"},
      {true, 0, 0, false, "已用:0.000GB 总量:0.00GB", "设置"},
      {true, (1LL << 31) + (1LL << 30), 1LL << 42, true, "已用:3.000GB 总量:4096.00GB", "修改"},
      {false, 5, 5, false, "开启数据会备份到云端，并且在您的所有设备中同步", "设置"},
  };
  for (const auto &k : cases) {
    setUser(*m, {{"cloud", k.cloud}, {"useSpace", k.use}, {"totalSpace", k.total}});
    if (k.password) NoteServices::of(*m).sync().setMd5key("secret1");
    else forgetPassword(*m);
    m->refresh();  // a store notification
    ASSERT_TRUE(waitFor([&] { return page->syncRow()->subtitle() == k.subtitle; })) << k.subtitle.toStdString();
    EXPECT_EQ(page->syncSwitch()->isChecked(), k.cloud);
    EXPECT_EQ(page->passwordButton()->text(), k.action);
    EXPECT_EQ(page->passwordButton()->accessibleName(), k.action);
  }
}

TEST_F(AccountPages, SyncOnWithoutPasswordAsksOncePerOpeningAndNotAfterClosing) {
  auto m = machine();
  forgetPassword(*m);
  useRealPages(*m);
  // Closed before its prompt: nothing is asked.
  AccountSyncPage::delays().passwordPrompt = 300;
  open<AccountSyncPage>("/account");
  closeTop();
  AccountSyncPage::delays().passwordPrompt = 20;
  open<AccountSyncPage>("/account");
  ASSERT_TRUE(waitFor([&] { return dialogsOf(RecordingDialogs::Kind::secret) == 1; }));
  EXPECT_EQ(toastTexts(), QStringList{"warning:您开启了同步功能，请设置加密密码"});
  // Store notifications do not ask again.
  m->refresh();
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_EQ(dialogsOf(RecordingDialogs::Kind::secret), 1);
  // The answer, once checked with the account, sets the password, closes the
  // page and starts the page's run.
  QList<SyncCopy> started;
  QObject::connect(&SyncRuns::of(*m), &SyncRuns::runStarted, [&](SyncCopy copy) { started << copy; });
  answerSecret(QStringLiteral("secret1"));
  ASSERT_TRUE(waitFor([&] { return !m->state().md5key.isEmpty(); }, 30000));
  EXPECT_EQ(router.routeStack(), QStringList{"/"});
  EXPECT_EQ(started, QList<SyncCopy>{SyncCopy::account});
}

TEST_F(AccountPages, TheSwitchAsksTheServiceAndShowsWhatTheStoreHolds) {
  auto m = machine();
  setUser(*m, {{"cloud", false}});
  useRealPages(*m);
  auto *page = open<AccountSyncPage>("/account");
  QTest::mouseClick(page->syncSwitch(), Qt::LeftButton);
  EXPECT_FALSE(page->syncSwitch()->isChecked());  // until the service agreed
  ASSERT_TRUE(waitFor([&] { return page->syncSwitch()->isChecked(); }, 30000));
  const auto sent = bodies("/user/info/save");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0]["openSync"], true);
  EXPECT_TRUE(waitFor([&] { return !fake.requestsTo("/api/doc/check-user").isEmpty(); }, 30000));
  ASSERT_TRUE(waitFor([&] { return !NoteServices::of(*m).sync().isUpdating(); }, 30000));

  // Refused by the service: its message as a toast, the switch stays on.
  fake.script("/api/user/info/save", {Fault::none, 200, R"({"code":3,"message":"保存失败","data":null})"});
  toasts.shown.clear();
  QTest::mouseClick(page->syncSwitch(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }, 30000));
  EXPECT_EQ(toastTexts(), QStringList{"plain:保存失败"});
  EXPECT_TRUE(page->syncSwitch()->isChecked());
  EXPECT_TRUE(NoteServices::of(*m).account().userInfo().value("cloud").toBool());
}

TEST_F(AccountPages, NoAccountAndNoPasswordLeadNowhereButTheirMessages) {
  auto m = freshStore();
  useRealPages(*m);
  auto *page = open<AccountSyncPage>("/account");
  QTest::mouseClick(page->syncSwitch(), Qt::LeftButton);
  QTest::mouseClick(page->passwordButton(), Qt::LeftButton);
  EXPECT_EQ(toastTexts(), QStringList(2, "warning:此功能需要和账号关联，请先注册/登录"));
  EXPECT_FALSE(page->syncSwitch()->isChecked());
  EXPECT_TRUE(dialogs.requests.isEmpty());
  EXPECT_TRUE(fake.requests().isEmpty());

  // Signed in without a password: switching on asks for one first.
  closeTop();
  auto s = machine();
  setUser(*s, {{"cloud", false}});
  forgetPassword(*s);
  useRealPages(*s);
  page = open<AccountSyncPage>("/account");
  toasts.shown.clear();
  QTest::mouseClick(page->syncSwitch(), Qt::LeftButton);
  EXPECT_EQ(toastTexts(), QStringList{"warning:云端数据加密同步，请先设置加密密码"});
  EXPECT_EQ(dialogsOf(RecordingDialogs::Kind::secret), 1);
  EXPECT_TRUE(fake.requestsTo("/api/user/info/save").isEmpty());
}

TEST_F(AccountPages, AnswersAfterThePageClosedDoNothing) {
  auto m = machine();
  useRealPages(*m);
  const QString key = m->state().md5key;
  // The password dialog answered after the page went.
  auto *page = open<AccountSyncPage>("/account");
  QTest::mouseClick(page->passwordButton(), Qt::LeftButton);
  ASSERT_EQ(dialogsOf(RecordingDialogs::Kind::secret), 1);
  closeTop();
  toasts.shown.clear();
  answerSecret(QStringLiteral("another1"));
  EXPECT_EQ(m->state().md5key, key);
  EXPECT_TRUE(toasts.shown.isEmpty());

  // The sync switch's answer after the page went (nothing is answered before
  // the event loop runs): the store takes it, the page's run does not start.
  setUser(*m, {{"cloud", false}});
  page = open<AccountSyncPage>("/account");
  QList<SyncCopy> started;
  QObject::connect(&SyncRuns::of(*m), &SyncRuns::runStarted, [&](SyncCopy copy) { started << copy; });
  QTest::mouseClick(page->syncSwitch(), Qt::LeftButton);
  closeTop();
  ASSERT_TRUE(waitFor([&] { return NoteServices::of(*m).account().userInfo().value("cloud").toBool(); }, 30000));
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_TRUE(started.isEmpty());

  // The nickname's answer after its page went: no toast, and the page opened
  // since stays.
  auto *info = open<UserInfoPage>("/info");
  info->nicknameField()->setText("later");
  QTest::mouseClick(info->saveButton(), Qt::LeftButton);
  closeTop();
  open<UserInfoPage>("/info");
  ASSERT_TRUE(waitFor([&] { return NoteServices::of(*m).account().userInfo().value("name") == "later"; }, 30000));
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_EQ(router.routeStack(), (QStringList{"/", "/info"}));
  EXPECT_TRUE(toasts.shown.isEmpty());
}

TEST_F(AccountPages, TheSupportDialogShowsThePictureAndTheMail) {
  auto m = machine();
  Deployment d = NoteServices::of(*m).deployment();
  d.setSupportMail("help@k.example");
  NoteServices::of(*m).setDeployment(d);
  useRealPages(*m);
  auto *page = open<AccountSyncPage>("/account");
  QTest::mouseClick(page->supportButton(), Qt::LeftButton);
  ASSERT_EQ(dialogs.requests.size(), 1);
  const auto &r = dialogs.requests[0];
  EXPECT_EQ(r.kind, RecordingDialogs::Kind::choose);
  EXPECT_EQ(r.title, "添加客服QQ");
  EXPECT_TRUE(r.options.isEmpty());
  EXPECT_EQ(r.confirmCaption, "关闭");
  ASSERT_TRUE(r.content);
  auto *picture = r.content->findChild<QLabel *>("supportPicture");
  auto *mail = r.content->findChild<QLabel *>("dialogText");
  ASSERT_TRUE(picture && mail);
  EXPECT_FALSE(picture->pixmap().isNull());
  EXPECT_EQ(mail->text(), "您也可以邮件至:help@k.example");
  EXPECT_LT(picture->y(), mail->y() + 1);  // the picture first
}

TEST_F(AccountPages, TheNicknameIsFilledOnOpeningNotOnStoreNotifications) {
  auto m = machine();
  setUser(*m, {{"name", "小明"}});
  useRealPages(*m);
  auto *page = open<UserInfoPage>("/info");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->nicknameField()->text(), "小明");
  EXPECT_EQ(page->nicknameField()->accessibleName(), "昵称");
  EXPECT_EQ(page->accountField()->accessibleName(), "账号(不可变更）");
  EXPECT_EQ(page->accountField()->placeholderText(), account());
  EXPECT_TRUE(page->accountField()->text().isEmpty());
  EXPECT_TRUE(page->accountField()->isReadOnly());

  page->nicknameField()->clear();
  QTest::keyClicks(page->nicknameField(), "typed");
  setUser(*m, {{"name", "同步后"}});  // e.g. the end of a sync run
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_EQ(page->nicknameField()->text(), "typed");

  QPointer<UserInfoPage> alive(page);
  QTest::mouseClick(page->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }, 30000));
  EXPECT_EQ(toastTexts(), QStringList{"success:修改成功"});
  EXPECT_EQ(bodies("/user/info/save").value(0)["name"], "typed");
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("name"), "typed");
  EXPECT_EQ(router.routeStack(), QStringList{"/"});
}

TEST_F(AccountPages, ASaveWithoutLoginSendsNothingAndClosesThePage) {
  auto m = freshStore();
  useRealPages(*m);
  auto *page = open<UserInfoPage>("/info");
  QTest::mouseClick(page->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }, 30000));
  EXPECT_EQ(toastTexts(), QStringList{"error:请先登录"});
  EXPECT_TRUE(fake.requests().isEmpty());
  EXPECT_EQ(router.routeStack(), QStringList{"/"});
}

// The user label and the sync runs lead into the pages.
TEST_F(AccountPages, RoutesIntoThePages) {
  auto m = machine();
  useRealPages(*m);
  UserLabel label(c, nullptr);
  const auto routeAfter = [&](const std::function<void()> &act) {
    router.popUntil("/");
    act();
    return router.currentRoute();
  };
  EXPECT_EQ(routeAfter([&] { label.runUserMenu("user"); }), "/account");
  EXPECT_EQ(routeAfter([&] { label.runUserMenu("info"); }), "/info");
  setUser(*m, {{"name", QString()}});  // signed out: "登录"
  EXPECT_EQ(routeAfter([&] { QTest::mouseClick(label.accountButton(), Qt::LeftButton); }), "/login");
  forgetPassword(*m);  // sync not ready
  EXPECT_EQ(routeAfter([&] { QTest::mouseClick(label.syncButton(), Qt::LeftButton); }), "/account");
  router.popUntil("/");

  // The home run without a password: the account page after the delay.
  SyncRun::delays() = {5, 5};
  ASSERT_EQ(AppSyncOutlet::startRun(c, SyncCopy::home), SyncRuns::Start::started);
  ASSERT_TRUE(waitFor([&] { return router.currentRoute() == "/account"; }, 30000));
  EXPECT_TRUE(qobject_cast<AccountSyncPage *>(router.currentPage()));
  router.popUntil("/");
  // An expired login: the sign-in page.
  NoteServices::of(*m).sync().setMd5key("secret1");
  fake.expireTokens();
  ASSERT_EQ(AppSyncOutlet::startRun(c, SyncCopy::home), SyncRuns::Start::started);
  ASSERT_TRUE(waitFor([&] { return router.currentRoute() == "/login"; }, 30000));
  EXPECT_TRUE(qobject_cast<LoginPage *>(router.currentPage()));
}

}  // namespace
