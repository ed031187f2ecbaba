#include "store_fixture.h"
#include "dataMachine/machine_testing.h"
#include "support/fake_service.h"
#include "web/web_client.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {
using Fault = FakeService::Fault;

class WebTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(fake.listen());
  }
  // A store pointed at the fake service.
  std::unique_ptr<NoteMachine> machine() {
    auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
    m->init();
    Deployment d;
    d.setSiteUrl(fake.url());
    d.setFileHostUrl(fake.url());
    m->setDeployment(d);
    return m;
  }
  QVariantMap signIn(NoteMachine &m, const QString &account = "13800000000") {
    return call([&](auto done) { m.loginApi(account, FakeService::code(), done); });
  }
  FakeService fake;
};

QVariantMap error(const QString &msg) { return {{"status", "ERROR"}, {"msg", msg}}; }
}  // namespace

TEST_F(WebTest, UsageReportReachesTheSiteOnceWithoutTheServiceHeaders) {
  NoteMachine::delays().analysis = 1;
  preferences::setString("user_token", "secret-token");
  auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
  Deployment d;
  d.setSiteUrl(fake.url());
  m->setDeployment(d);
  m->init();
  ASSERT_TRUE(waitFor([&] { return !fake.requests().isEmpty(); }));
  EXPECT_TRUE(waitFor([&] { return m->webClient().manager()->findChildren<QNetworkReply *>().isEmpty(); }));
  ASSERT_EQ(fake.requests().size(), 1);
  const FakeService::Request report = fake.requests().first();
  EXPECT_EQ(report.method, "GET");
  EXPECT_EQ(report.path + "?" + report.query, "/analysis?isLogin=false&device=pc&platform=linux&version=2.7.0");
  // Neither the login token nor the web service's "os" header leaves with the report.
  EXPECT_EQ(report.header("token"), "");
  EXPECT_EQ(report.header("os"), "");

  // A local sign-out keeps the account text: the report still says signed in.
  NoteMachineTesting::state(*m).userInfo["phone"] = "138";
  m->logout(true);
  m->analysis();
  ASSERT_TRUE(waitFor([&] { return fake.requests().size() >= 2; }));
  EXPECT_EQ(fake.requests()[1].query.section('&', 0, 0), "isLogin=true");
}

TEST_F(WebTest, AFailedUsageReportLeavesNoTrace) {
  fake.script("/analysis", {Fault::html, 500, {}});
  QString closedUrl;
  {
    FakeService gone;
    ASSERT_TRUE(gone.listen());
    closedUrl = gone.url();
  }
  for (const QString &url : {closedUrl, fake.url()}) {
    SCOPED_TRACE(url.toStdString());
    auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
    const QString errorBefore = m->errorTxt();
    const QByteArray indexBefore = read("db.json");
    int notified = 0;
    for (auto signal : {&NoteMachine::listsChanged, &NoteMachine::settingsChanged, &NoteMachine::accountChanged,
                        &NoteMachine::syncStatusChanged, &NoteMachine::errorTextChanged})
      QObject::connect(m.get(), signal, [&] { ++notified; });
    QObject::connect(m.get(), &NoteMachine::notesChanged, [&] { ++notified; });
    QObject::connect(m.get(), &NoteMachine::currentEntityChanged, [&] { ++notified; });
    Deployment d;
    d.setSiteUrl(url);
    m->setDeployment(d);
    EXPECT_NO_THROW(m->analysis());
    EXPECT_TRUE(waitFor([&] { return m->webClient().manager()->findChildren<QNetworkReply *>().isEmpty(); }));
    ASSERT_TRUE(testenv::runQueued());
    EXPECT_EQ(m->errorTxt(), errorBefore);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(read("db.json"), indexBefore);
  }
  EXPECT_EQ(fake.requests().size(), 1);  // a failure is not retried
}

TEST_F(WebTest, SyncPreconditionAndTheStandInsAnswerLater) {
  auto m = machine();
  struct Case {
    bool cloud;
    const char *md5;
    QVariantMap answer;
  } cases[] = {{false, "", error("云同步未开启")},
               {false, "900150983cd24fb0d6963f7d28e17f72", error("云同步未开启")},
               {true, "", error(NoteMachine::noSyncPassword())},
               // A digest not in lower-case hex is a damaged index: no password.
               {true, "900150983CD24FB0D6963F7D28E17F72", error(NoteMachine::noSyncPassword())},
               {true, "900150983cd24fb0d6963f7d28e17f72", {{"status", "OK"}, {"msg", "验证通过"}}}};
  for (const auto &c : cases) {
    NoteMachineTesting::state(*m).userInfo["cloud"] = c.cloud;
    NoteMachineTesting::state(*m).md5key = c.md5;
    EXPECT_EQ(m->verifyCloud(), c.answer) << c.cloud << c.md5;
  }
  EXPECT_NE(NoteMachine::noSyncPassword(), "云同步未开启");
  NoteMachineTesting::state(*m).userInfo["cloud"] = false;
  const QVariantMap v = m->verifyCloud();
  const std::function<void(NoteMachine::ResultDone)> ops[] = {
      [&](auto d) { m->getDockNewApi("x", d); },         [&](auto d) { m->deleteDocApi("x", true, d); },
      [&](auto d) { m->favDocApi("x", true, d); },       [&](auto d) { m->docTagApi("x", "t", 1, d); },
      [&](auto d) { m->deleteForeverDocApi({"x"}, d); }, [&](auto d) { m->updateExtraApi("x", "title", "t", d); },
      [&](auto d) { m->checkDockApi("x", 1, d); },
  };
  for (const auto &op : ops) {
    bool answered = false;
    op([&](const QVariantMap &r) {
      answered = true;
      EXPECT_EQ(r, v);
    });
    EXPECT_FALSE(answered);  // never at once
    EXPECT_TRUE(waitFor([&] { return answered; }));
  }
  EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(WebTest, UserDataComesFromThePreferencesWithLargeFigures) {
  preferences::setString("user_name", "Li");
  preferences::setBool("user_cloud", true);
  preferences::setInt64("user_totalSpace", 10737418240LL);
  auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
  m->getUserFromLocal();
  EXPECT_EQ(m->userInfo().value("name").toString(), "Li");
  EXPECT_EQ(m->userInfo().value("phone").toString(), "");
  EXPECT_TRUE(m->userInfo().value("cloud").toBool());
  EXPECT_EQ(m->userInfo().value("totalSpace").toLongLong(), 10737418240LL);
  EXPECT_EQ(m->userInfo().value("useSpace").toLongLong(), 0);
  m->setUserInfo({{"phone", "139"}, {"cloud", false}, {"useSpace", qint64(5) << 32}});
  EXPECT_EQ(preferences::getString("user_phone"), "139");
  EXPECT_EQ(preferences::getBool("user_cloud"), false);
  EXPECT_EQ(preferences::getInt64("user_useSpace"), qint64(5) << 32);
}

TEST_F(WebTest, SignInRefreshAndSignOut) {
  fake.setAccount({.openSync = true, .useSpace = 3LL << 30, .totalSpace = 10LL << 30});
  auto m = machine();
  // Codes: one of mobile and email is the account, the other "".
  EXPECT_EQ(call([&](auto d) { m->getVerifyCodeApi("13800000000", d); }),
            (QVariantMap{{"status", "OK"}, {"msg", "发送成功"}}));
  EXPECT_EQ(call([&](auto d) { m->getVerifyCodeApi("a@b.cn", d); }),
            (QVariantMap{{"status", "OK"}, {"msg", "发送成功,如未收到,请注意检查垃圾邮件"}}));
  ASSERT_EQ(fake.requests().size(), 2);
  EXPECT_EQ(fake.requests()[0].body, R"({"mobile":"13800000000","email":""})");
  EXPECT_EQ(fake.requests()[1].body, R"({"mobile":"","email":"a@b.cn"})");

  // A wrong code stores nothing.
  EXPECT_EQ(call([&](auto d) { m->loginApi("13800000000", "000000", d); }), error("验证码错误"));
  EXPECT_EQ(m->tokenStore().token(), "");
  EXPECT_EQ(m->userInfo().value("phone"), "");

  EXPECT_EQ(signIn(*m), (QVariantMap{{"status", "OK"}}));
  EXPECT_EQ(fake.requests().last().body, R"({"mobile":"13800000000","email":"","captcha":"123456"})");
  const QString token = fake.tokenOf("13800000000");
  EXPECT_EQ(m->tokenStore().token(), token);
  EXPECT_EQ(m->getToken(), token);
  EXPECT_EQ(m->userInfo().value("phone"), "13800000000");
  EXPECT_EQ(preferences::getString("user_phone"), "13800000000");
  EXPECT_FALSE(preferences::getString("user_id").value_or("").isEmpty());

  EXPECT_EQ(call([&](auto d) { m->getUserInfoApi(d); }), (QVariantMap{{"status", "OK"}, {"cloud", true}}));
  EXPECT_EQ(fake.requests().last().header("token"), token.toUtf8());
  EXPECT_TRUE(m->userInfo().value("cloud").toBool());
  EXPECT_EQ(m->userInfo().value("totalSpace").toLongLong(), 10LL << 30);
  EXPECT_EQ(preferences::getInt64("user_totalSpace"), 10LL << 30);
  EXPECT_EQ(preferences::getInt64("user_useSpace"), 3LL << 30);

  // Sign-out: "/user/quit" with the token first, then the local part.
  bool done = false;
  m->logout(false, false, [&] { done = true; });
  EXPECT_FALSE(done);
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(fake.requests().last().path, "/api/user/quit");
  EXPECT_EQ(fake.requests().last().header("token"), token.toUtf8());
  EXPECT_EQ(fake.tokenOf("13800000000"), "");
  EXPECT_EQ(m->tokenStore().token(), "");
  EXPECT_EQ(m->userInfo().value("phone"), "13800000000");
  EXPECT_EQ(m->userInfo().value("cloud"), false);

  // Signed out: "/user/quit" is not sent, the sign-out still happens.
  fake.clearRequests();
  EXPECT_EQ(call([&](auto d) { m->logoutApi(d); }), error("请先登录"));
  done = false;
  m->logout(false, false, [&] { done = true; });
  EXPECT_TRUE(waitFor([&] { return done; }));
  EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(WebTest, AccountTextsThatCannotNameAnIndexFileAreRefusedBeforeSending) {
  auto m = machine();
  for (const char *account : {"../x", "a/b", "a\\b", "..", "13\n8", "13\t8", "a\x7f"}) {
    EXPECT_EQ(call([&](auto d) { m->loginApi(QString::fromUtf8(account), FakeService::code(), d); }),
              error("账号格式有误"))
        << account;
  }
  EXPECT_TRUE(fake.requests().isEmpty());
  EXPECT_EQ(m->userInfo().value("phone"), "");
}

TEST_F(WebTest, RefreshFailuresChangeNothingAndOnlyAnExpiredLoginSignsOut) {
  const QByteArray good = R"({"code":0,"data":{"name":"李","useSpace":5,"totalSpace":100,"openSync":true}})";
  struct Case {
    const char *what;
    FakeService::Reply reply;
    const char *msg;
    bool signsOut;
  } cases[] = {
      {"not found", {Fault::html, 404, {}}, "请求出错", false},
      {"server error", {Fault::none, 500, good}, "请求出错", false},
      {"http 401", {Fault::none, 401, R"({"code":401,"message":"登录过期"})"}, "请求出错", false},
      {"html page", {Fault::html, 200, {}}, "请求出错", false},
      {"not json", {Fault::none, 200, "{code:0"}, "请求出错", false},
      {"cut body", {Fault::cutBody, 200, good}, "请求出错", false},
      {"json array", {Fault::none, 200, "[1,2]"}, "请求出错", false},
      {"too deep", {Fault::none, 200, R"({"code":0,"data":)" + QByteArray(400, '[') + QByteArray(400, ']') + "}"},
       "请求出错", false},
      {"wrong field types", {Fault::none, 200, R"({"code":0,"data":{"name":5,"useSpace":"x"}})"}, "账号数据有误", false},
      {"missing field", {Fault::none, 200, R"({"code":0,"data":{"name":"李","useSpace":5,"totalSpace":100}})"},
       "账号数据有误", false},
      {"real for an integer", {Fault::none, 200, R"({"code":0,"data":{"name":"李","useSpace":5.5,"totalSpace":100,"openSync":true}})"},
       "账号数据有误", false},
      {"code 401, no message", {Fault::none, 200, R"({"code":401,"message":""})"}, "code:401", true},
      {"login expired", {Fault::none, 200, R"({"code":3,"message":"登录过期，请重新登录"})"}, "登录过期，请重新登录", true},
      {"other refusal", {Fault::none, 200, R"({"code":3,"message":"服务繁忙"})"}, "服务繁忙", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto m = machine();
    signIn(*m);
    const QVariantMap before = m->userInfo();
    fake.script("/api/user/info", c.reply);
    EXPECT_EQ(call([&](auto d) { m->getUserInfoApi(d); }), error(c.msg));
    if (c.signsOut) {
      EXPECT_EQ(m->tokenStore().token(), "");
      EXPECT_EQ(m->userInfo().value("phone"), before.value("phone"));
    } else {
      EXPECT_EQ(m->userInfo(), before);  // nothing half-filled
      EXPECT_FALSE(m->tokenStore().token().isEmpty());
    }
    m->logout(true);
  }
  // No token stored: nothing is sent, and the local sign-out runs.
  auto m = machine();
  fake.clearRequests();
  EXPECT_EQ(call([&](auto d) { m->getUserInfoApi(d); }), error("请先登录"));
  EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(WebTest, NoSecretReachesTheLog) {
  QStringList lines;
  static QStringList *sink = nullptr;
  sink = &lines;
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) { *sink << msg; });
  {
    auto m = machine();
    signIn(*m);
    call([&](auto d) { m->getUserInfoApi(d); });
    fake.script("/api/user/info", {Fault::none, 200, R"({"code":9,"message":"x"})"});
    call([&](auto d) { m->getUserInfoApi(d); });
    const QString token = m->tokenStore().token();
    ASSERT_FALSE(token.isEmpty());
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(lines.join('\n').contains("/user/info"));  // the request log is there
    for (const QString &line : lines) {
      EXPECT_FALSE(line.contains(token)) << line.toStdString();
      EXPECT_FALSE(line.contains(FakeService::code())) << line.toStdString();
      EXPECT_FALSE(line.contains("13800000000")) << line.toStdString();
    }
  }
  sink = nullptr;
}

TEST_F(WebTest, OnlyACompleteFontIsKept) {
  const QByteArray font = testenv::someFontFile();
  struct Case {
    const char *what;
    FakeService::Reply reply;
    bool ok;
  } cases[] = {
      {"not found", {Fault::html, 404, {}}, false},
      {"html page", {Fault::html, 200, {}}, false},
      {"empty", {Fault::none, 200, ""}, false},
      {"cut body", {Fault::cutBody, 200, font}, false},
      {"font", {Fault::none, 200, font}, true},
  };
  for (const Case &c : cases) {
    if (c.ok && font.isEmpty()) continue;  // no font file on this machine to serve
    auto m = machine();
    fake.script("/static/fonts/simfang.ttf", c.reply);
    QFile::remove(data + "/fonts/simfang.ttf");
    std::optional<bool> ok;
    m->downloadFontFromUrl("simfang", [&](bool good, const QString &) { ok = good; });
    EXPECT_TRUE(waitFor([&] { return ok.has_value(); })) << c.what;
    ASSERT_TRUE(ok) << c.what;
    EXPECT_EQ(*ok, c.ok) << c.what;
    EXPECT_EQ(QFile::exists(data + "/fonts/simfang.ttf"), c.ok) << c.what;
  }
  // No file host: nothing is asked.
  auto m = machine();
  m->setDeployment(Deployment());
  QFile::remove(data + "/fonts/simfang.ttf");
  fake.clearRequests();
  std::optional<bool> ok;
  m->downloadFontFromUrl("simfang", [&](bool good, const QString &) { ok = good; });
  EXPECT_TRUE(waitFor([&] { return ok.has_value(); }));
  EXPECT_FALSE(ok.value_or(true));
  EXPECT_TRUE(fake.requests().isEmpty());
}
