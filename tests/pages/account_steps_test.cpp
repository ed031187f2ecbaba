// The sign-in, sync switch, sync password and nickname steps over a store at
// the loopback service, with recording toasts and dialogs and a real router.
#include "account_fixture.h"
#include "dataMachine/note_services.h"
#include "dataMachine/machine_testing.h"
#include "pages/account_steps.h"
#include "pages/batch_import_content.h"
#include "base/storage.h"
#include "ui_kit/file_open_dialog.h"
#include "pages/login_page.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/router.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QStackedWidget>

namespace {

// Each row clears the check that stopped the row before it: empty account, ten digits, unticked
// agreement, empty code. The later faults are still present in the early rows, so a changed order
// of checks shows up as a different toast.
TEST_F(AccountStepsTest, SignInChecksRunInOrderAndSendNothing) {
  auto m = freshStore();
  const auto c = context(*m);
  struct Case {
    QString account, code;
    bool agreed;
    QString toast;
  } cases[] = {
      {"", "", false, "error:邮箱/手机号不能为空"},
      {"1380000000", "", false, "error:手机号格式有误"},
      {"13800000000", "", false, "error:请先勾选底部用户协议"},
      {"13800000000", "", true, "error:验证码不能为空"},
  };
  for (const auto &k : cases) {
    toasts.shown.clear();
    std::optional<account_steps::SignIn> how;
    // The callback has to run before signIn returns, since nothing waits for it here; otherwise
    // how stays empty and the comparison with refused fails.
    account_steps::signIn(c, &page, k.account, k.code, k.agreed, [&](auto h) { how = h; });
    EXPECT_EQ(how, account_steps::SignIn::refused) << k.account.toStdString();
    EXPECT_EQ(toastTexts(), QStringList{k.toast});
  }
  EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(AccountStepsTest, AccountTextsOfTheCodeRequest) {
  // 11 letters pass as a mobile number; anything with "@" is an e-mail address.
  const std::pair<QString, QString> cases[] = {
      {"", "邮箱/手机号不能为空"}, {"1380000000", "手机号格式有误"}, {"13800000000", ""},
      {"abcdefghijk", ""},       {"a@b", ""},
  };
  // An empty text means the account is acceptable. "1380000000" fails with ten characters,
  // "abcdefghijk" passes with eleven, and "a@b" passes with three because of the "@".
  for (const auto &[account, problem] : cases) EXPECT_EQ(account_steps::accountProblem(account), problem);
}

TEST_F(AccountStepsTest, PlainSentCodeShowsNoToastAndTheMailHintDoes) {
  auto m = freshStore();
  const auto c = context(*m);
  // The mobile answer comes first; only the mail answer's longer text is shown.
  ASSERT_TRUE(account_steps::sendCode(c, "13800000000"));
  ASSERT_TRUE(account_steps::sendCode(c, "a@b.cn"));
  // The wait ends at the first toast, whichever answer brought it. Comparing the whole list then
  // tells that the mobile number's answer, which comes first, added none of its own.
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }, 30000));
  EXPECT_EQ(toastTexts(), QStringList{"success:发送成功,如未收到,请注意检查垃圾邮件"});
}

TEST_F(AccountStepsTest, FirstSignInKeepsTheNotesAndClosesThePage) {
  auto m = freshStore();
  // Made before there is an account, so the note shows whether signing in keeps what the store
  // already holds. The index takes the account's name while the note list keeps this id.
  const QString id = m->addEntity(1)->id;
  router.pushNamed("/login");
  std::optional<account_steps::SignIn> how;
  account_steps::signIn(context(*m), &page, account(), FakeService::code(), true, [&](auto h) { how = h; });
  ASSERT_TRUE(waitFor([&] { return how.has_value(); }, 30000));
  EXPECT_EQ(*how, account_steps::SignIn::signedIn);
  EXPECT_EQ(m->indexName(), account() + "-db.json");
  EXPECT_TRUE(m->state().allNoteList.contains(id));
  EXPECT_EQ(router.routeStack(), QStringList{"/"});
}

TEST_F(AccountStepsTest, SignInWithSyncOnAndNoPasswordOpensTheAccountPage) {
  // The account has sync on at the service, but the fresh store has no sync password yet, and that
  // combination leads on to the account page. The page takes the place of "/login" in the stack,
  // so going back from it leads home.
  fake.setAccount({.openSync = true});
  auto m = freshStore();
  router.pushNamed("/login");
  std::optional<account_steps::SignIn> how;
  account_steps::signIn(context(*m), &page, account(), FakeService::code(), true, [&](auto h) { how = h; });
  ASSERT_TRUE(waitFor([&] { return how.has_value(); }, 30000));
  EXPECT_EQ(router.routeStack(), (QStringList{"/", "/account"}));
}

TEST_F(AccountStepsTest, FailedAccountDataBringsThePreviousAccountBack) {
  // Four ways for an answer to be useless: an error status, HTML in place of JSON, a body that
  // breaks off, and well-formed JSON whose code reports a failure. The last three arrive with
  // status 200, so the status alone cannot decide.
  const QList<FakeService::Reply> failures = {{Fault::none, 500, "{}"},
                                              {Fault::html, 200, {}},
                                              {Fault::cutBody, 200, ok(Json::object()).body},
                                              {Fault::none, 200, R"({"code":7,"message":"服务忙","data":null})"}};
  for (const auto &failure : failures) {
    auto m = machine();  // signed in as the first account
    const QString id = m->addEntity(1)->id;
    const auto before = NoteServices::of(*m).account().accountKeys();
    // Just the request for the account data is scripted to fail, so the code is accepted first and
    // the failure falls in the middle of the change of account. Phone, token and id then have to
    // match the copy taken above.
    fake.script("/api/user/info", failure);
    router.pushNamed("/login");
    toasts.shown.clear();
    std::optional<account_steps::SignIn> how;
    account_steps::signIn(context(*m), &page, "other@example.com", FakeService::code(), true,
                          [&](auto h) { how = h; });
    ASSERT_TRUE(waitFor([&] { return how.has_value(); }, 30000));
    EXPECT_EQ(*how, account_steps::SignIn::failed);
    const auto after = NoteServices::of(*m).account().accountKeys();
    EXPECT_EQ(after.phone, before.phone);
    EXPECT_EQ(after.token, before.token);
    EXPECT_EQ(after.id, before.id);
    // The stored preference is checked beside the keys in memory, because the two would come apart
    // if the way back restored one of them alone.
    EXPECT_EQ(preferences::getString("user_phone"), before.phone);
    EXPECT_EQ(m->indexName(), account() + "-db.json");
    EXPECT_TRUE(m->state().allNoteList.contains(id));
    EXPECT_FALSE(QFile::exists(data + "/other@example.com-db.json"));
    EXPECT_EQ(router.currentRoute(), "/login");
    ASSERT_EQ(toasts.shown.size(), 1);
    EXPECT_EQ(toasts.shown[0].kind, ToastKind::error);
    // The router outlives the row's store, and a failed sign-in leaves the login page open, so it
    // is taken off before the next row pushes its own.
    router.pop();
  }
}

TEST_F(AccountStepsTest, StorageLine) {
  EXPECT_EQ(account_steps::storageLine(0, 0), "已用:0.000GB 总量:0.00GB");
  // Sizes are bytes divided by 2^30: 1073741824 is exactly 2^30 and prints as 1.000, ten times
  // that as 10.00. The used part has three decimals, the total two.
  EXPECT_EQ(account_steps::storageLine(1073741824LL, 10737418240LL), "已用:1.000GB 总量:10.00GB");
  // 5 * 2^40 bytes are 5 * 1024 = 5120 GB, and 2^50 bytes are 2^20 = 1048576 GB. Both need more
  // than 32 bits, and the unit stays GB however large the figure.
  EXPECT_EQ(account_steps::storageLine(5LL << 40, 1LL << 50), "已用:5120.000GB 总量:1048576.00GB");
}

TEST_F(AccountStepsTest, PasswordLengths) {
  auto m = machine();
  router.pushNamed("/account");
  const auto c = context(*m);
  const std::pair<int, bool> cases[] = {{5, false}, {6, true}, {13, true}, {14, false}};
  for (const auto &[length, accepted] : cases) {
    // Read anew for each row: the 13 letter password has to change the key that the 6 letter one
    // set, not only the key the machine began with.
    const QString before = m->state().md5key;
    toasts.shown.clear();
    account_steps::showSecretSetting(c, &page, true, true);
    answerSecret(QString(length, QLatin1Char('k')));
    ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }, 30000));
    EXPECT_EQ(m->state().md5key != before, accepted) << length;
    EXPECT_EQ(toastTexts().value(0), accepted ? "success:设置成功" : "warning:密码长度不符合要求") << length;
    // An accepted password closes the account page and a refused one leaves it open, so the page
    // is pushed again after a success alone.
    if (accepted) router.pushNamed("/account");
  }
  // A cancelled or empty answer changes nothing and shows nothing.
  for (const std::optional<QString> &answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
    const QString before = m->state().md5key;
    toasts.shown.clear();
    account_steps::showSecretSetting(c, &page, true, true);
    // Nothing would mark the end of doing nothing, so the key and the toasts are compared as soon
    // as the answer has been given.
    answerSecret(answer);
    EXPECT_EQ(m->state().md5key, before);
    EXPECT_TRUE(toasts.shown.isEmpty());
  }
}

TEST_F(AccountStepsTest, FirstPasswordWithSyncOffSwitchesSyncOn) {
  auto m = freshStore();
  ASSERT_EQ(call([&](auto d) { NoteServices::of(*m).account().loginApi(account(), FakeService::code(), d); }).value("status"), "OK");
  router.pushNamed("/account");
  account_steps::passwordRow(context(*m), &page);
  answerSecret(QStringLiteral("secret1"));
  EXPECT_TRUE(waitFor([&] { return NoteServices::of(*m).account().userInfo().value("cloud").toBool(); }, 30000));
  const auto sent = bodies("/user/info/save");
  ASSERT_EQ(sent.size(), 1);
  // Null marks the field that this save does not set. Saving a nickname sends the opposite pair: a
  // name, and null for openSync.
  EXPECT_TRUE(sent[0]["name"].is_null());
  EXPECT_EQ(sent[0]["openSync"], true);
  EXPECT_EQ(router.routeStack(), QStringList{"/"});
  // The check-user request is taken as the sign that a sync run has begun, so setting the password
  // must lead to one without a further click.
  EXPECT_TRUE(waitFor([&] { return !fake.requestsTo("/api/doc/check-user").isEmpty(); }, 30000));
}

TEST_F(AccountStepsTest, APasswordThatCannotOpenTheAccountsNotesIsRefused) {
  // Another device synced a note under "secret1" (and an empty one before it).
  fake.notes().put(account(), Json{{"docId", "empty"}, {"status", 0}, {"parentId", "0"}, {"contents", contents({""})}});
  Json held = returned("theirs");
  held["title"] = "别的设备";
  // Here too an empty text stands before the real one, so a check that looked at the first text
  // alone would meet an empty one.
  held["contents"] = contents({"", "别的设备的文字"});
  fake.notes().put(account(), held);
  const Json before = *fake.notes().note(account(), "theirs");
  struct Case {
    QString password;
    bool isModify;
    QString toast;
  } cases[] = {
      {"wrong99", false, "error:" + SyncService::wrongSyncPassword()},
      {"wrong99", true, "error:" + SyncService::wrongSyncPassword()},
      {"secret1", false, "success:设置成功"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.password.toStdString() + (k.isModify ? " modify" : " set"));
    auto m = freshStore();
    ASSERT_EQ(call([&](auto d) { NoteServices::of(*m).account().loginApi(account(), FakeService::code(), d); }).value("status"), "OK");
    setUserFields(*m, {{"cloud", true}});
    // Changing a password starts from an existing key, so this row sets one of its own. The
    // refusal must then leave the key of "other12" in force.
    if (k.isModify) NoteServices::of(*m).sync().setMd5key("other12");
    const QString key = m->state().md5key;
    router.pushNamed("/account");
    toasts.shown.clear();
    // The log outlives the rows. Emptied here, it holds just what this password attempt sends, and
    // the checks on the bodies and on check-user below depend on that.
    fake.clearRequests();
    account_steps::showSecretSetting(context(*m), &page, true, k.isModify);
    answerSecret(k.password);
    ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }, 30000));
    EXPECT_EQ(toastTexts(), QStringList{k.toast});
    const bool accepted = k.toast.startsWith("success");
    EXPECT_EQ(m->state().md5key, accepted ? EncryptData::generateMD5(k.password) : key);
    EXPECT_EQ(router.currentRoute(), accepted ? "/" : "/account");
    if (!accepted) {
      // Nothing went up: the notes were asked for as missing ones only.
      for (const OJson &body : bodies("/doc/list"))
        for (const OJson &record : body["docs"]) EXPECT_EQ(record["status"], 2) << record.dump();
      EXPECT_TRUE(fake.requestsTo("/api/doc/check-user").isEmpty());
      EXPECT_EQ(*fake.notes().note(account(), "theirs"), before);
    } else {
      // The page's run follows; it ends before the store goes.
      EXPECT_TRUE(waitFor([&] { return !fake.requestsTo("/api/doc/check-user").isEmpty() && !NoteServices::of(*m).sync().isUpdating(); },
                          30000));
    }
    // A refused row leaves the account page open and an accepted one does not; going back to the
    // root gives the next row the same start.
    router.popUntil("/");
  }
}

TEST_F(AccountStepsTest, NoAccountRefusesSwitchAndPassword) {
  auto m = freshStore();
  const auto c = context(*m);
  account_steps::switchSync(c, &page, false, true);
  account_steps::passwordRow(c, &page);
  EXPECT_EQ(toastTexts(), QStringList(2, "warning:此功能需要和账号关联，请先注册/登录"));
  // The password row has to stop before it asks for anything, so no dialog may have been recorded.
  EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(AccountStepsTest, FailedSaveChangesNothingAndShowsTheMessage) {
  auto m = machine();
  fake.script("/api/user/info/save", {Fault::none, 200, R"({"code":3,"message":"保存失败","data":null})"});
  const QString name = NoteServices::of(*m).account().userInfo().value("name").toString();
  router.pushNamed("/info");
  account_steps::saveNickname(context(*m), &page, QStringLiteral("新名字"));
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }, 30000));
  EXPECT_EQ(toastTexts(), QStringList{"error:保存失败"});
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("name").toString(), name);
  // The page closes although the save failed, so the toast alone carries the outcome.
  EXPECT_EQ(router.routeStack(), QStringList{"/"});
}

TEST_F(AccountStepsTest, SavedNicknameIsSentAndStored) {
  auto m = machine();
  router.pushNamed("/info");
  account_steps::saveNickname(context(*m), &page, QString());
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }, 30000));
  EXPECT_EQ(toastTexts(), QStringList{"success:修改成功"});
  const auto sent = bodies("/user/info/save");
  ASSERT_EQ(sent.size(), 1);
  // A cleared nickname travels as an empty string and the untouched switch as null, which keeps
  // "set to nothing" apart from "not changed".
  EXPECT_EQ(sent[0]["name"], "");
  EXPECT_TRUE(sent[0]["openSync"].is_null());
  EXPECT_EQ(preferences::getString("user_name"), QString());
}

// The account's deletion sends the user id and changes nothing here; a
// refusal comes back as its message.
TEST_F(AccountStepsTest, AccountDeletionSendsTheIdAndKeepsTheLocalData) {
  auto m = machine();
  const auto before = NoteServices::of(*m).account().accountKeys();
  const int notes = m->state().allNoteList.size();
  // One reply is scripted, so the first call is refused with it and the second gets the service's
  // ordinary answer.
  fake.script("/api/user/delete", {Fault::none, 200, R"({"code":5,"message":"注销失败","data":null})"});
  QVariantMap r = call([&](auto done) { NoteServices::of(*m).account().deleteUserApi(done); });
  EXPECT_EQ(r.value("status"), "ERROR");
  EXPECT_EQ(r.value("msg"), "注销失败");
  r = call([&](auto done) { NoteServices::of(*m).account().deleteUserApi(done); });
  EXPECT_EQ(r.value("status"), "OK");
  const auto sent = bodies("/user/delete");
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[1]["uid"], before.id.toStdString());
  // Without this check, two empty ids would pass as a match in the comparison above.
  EXPECT_FALSE(before.id.isEmpty());
  EXPECT_EQ(NoteServices::of(*m).account().accountKeys().token, before.token);
  EXPECT_EQ(m->state().allNoteList.size(), notes);
}

}  // namespace

namespace {

using LoginPageTest = AccountStepsTest;

TEST_F(LoginPageTest, CountdownAndSignInButtonWhileWaiting) {
  auto m = freshStore();
  LoginPage login(context(*m));
  login.accountField()->setText(account());
  QTest::mouseClick(login.codeButton(), Qt::LeftButton);
  EXPECT_FALSE(login.codeButton()->isEnabled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return login.codeButton()->text() == "重新发送(59)"; }, 30000));
  EXPECT_EQ(fake.requestsTo("/api/no-auth/captcha/get").size(), 1);

  // The service stays silent on the login, so the sign-in is still pending for the rest of the
  // test. In that state the button has to stay off and a second click must not add a request.
  fake.script("/api/no-auth/login/captcha", {Fault::silence, 200, {}});
  login.codeField()->setText(FakeService::code());
  login.agreementBox()->setChecked(true);
  QTest::mouseClick(login.signInButton(), Qt::LeftButton);
  EXPECT_FALSE(login.signInButton()->isEnabled());
  QTest::mouseClick(login.signInButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fake.requestsTo("/api/no-auth/login/captcha").size() == 1; }, 30000));
}

}  // namespace

namespace {
// Answers each dialog within the call itself, so a click goes straight on to the import. The
// questions for a single file and for a folder count as cancelled.
struct FilesAnswer : file::OpenDialog {
  QStringList files;
  void askOpenFileName(const QString &, const QStringList &, const QObject *, Done done) override { done(std::nullopt); }
  void askDirectory(const QObject *, Done done) override { done(std::nullopt); }
  void askOpenFileNames(const QStringList &, const QObject *, FilesDone done) override { done(files); }
};
}  // namespace

// An import ends with the import copy of the sync run when sync is possible,
// and with none (and nothing said) when it is not.
TEST_F(AccountStepsTest, AnImportEndsWithTheImportRunOnlyWhenSyncIsPossible) {
  auto m = machine();
  const QString in = testenv::freshDir("import-in");
  file::writeAbsolute(in + "/a.md", "a");
  FilesAnswer answer;
  answer.files = {in + "/a.md"};
  file::setOpenDialog(&answer);
  QList<SyncCopy> started;
  QObject::connect(&SyncRuns::of(*m), &SyncRuns::runStarted, [&](SyncCopy c) { started << c; });
  // The order counts, since started is not emptied between the rounds: without sync it must still
  // be empty, then with sync it holds exactly the one import copy.
  for (const bool cloud : {false, true}) {
    store_testing::setAccount(*m, {{"cloud", cloud}});
    router.pushNamed("/");
    batch_import::Content content(context(*m));
    QTest::mouseClick(content.filesButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !content.run()->isRunning() && !toasts.shown.isEmpty(); }, 30000));
    // A run could still be waiting in the queue behind the toast. Letting queued work through
    // first gives the empty list of the first round its weight.
    ASSERT_TRUE(testenv::runQueued());
    EXPECT_EQ(started, cloud ? QList<SyncCopy>{SyncCopy::import} : QList<SyncCopy>{}) << cloud;
    toasts.shown.clear();
  }
  // The dialog was installed as a plain pointer to a local object, so it is taken out before
  // answer goes out of scope.
  file::setOpenDialog(nullptr);
}
