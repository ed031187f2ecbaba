// The account: the user map, sign-in, refresh and sign-out over the fake service.
#include "web_fixture.h"
#include "dataMachine/note_services.h"

#include <QLoggingCategory>
#include <QSignalSpy>

namespace {
using Fault = FakeService::Fault;
// Adds nothing to WebTest; it gives these tests their own suite name.
class AccountTest : public WebTest {};
}  // namespace

TEST_F(AccountTest, UserDataComesFromThePreferencesWithLargeFigures) {
  preferences::setString("user_name", "Li");
  preferences::setBool("user_cloud", true);
  // 10737418240 is 10 * 2^30, more than 32 bits hold, so a narrowing between the preference and
  // the map would show.
  preferences::setInt64("user_totalSpace", 10737418240LL);
  // With startInit off, the test calls getUserFromLocal() itself, once the preferences are set.
  auto m = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteServices::of(*m).account().getUserFromLocal();
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("name").toString(), "Li");
  // No phone or used space was stored: a missing text reads as "" and a missing figure as 0.
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("phone").toString(), "");
  EXPECT_TRUE(NoteServices::of(*m).account().userInfo().value("cloud").toBool());
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("totalSpace").toLongLong(), 10737418240LL);
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("useSpace").toLongLong(), 0);
  // setUserInfo() must write through to the preferences. 5 * 2^32 has only zeros in its low 32
  // bits, so a truncated copy would read back as 0.
  NoteServices::of(*m).account().setUserInfo({{"phone", "139"}, {"cloud", false}, {"useSpace", qint64(5) << 32}});
  EXPECT_EQ(preferences::getString("user_phone"), "139");
  EXPECT_EQ(preferences::getBool("user_cloud"), false);
  EXPECT_EQ(preferences::getInt64("user_useSpace"), qint64(5) << 32);
}

TEST_F(AccountTest, SignInRefreshAndSignOut) {
  fake.setAccount({.openSync = true, .useSpace = 3LL << 30, .totalSpace = 10LL << 30});
  auto m = machine();
  // Codes: one of mobile and email is the account, the other "".
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).account().getVerifyCodeApi("13800000000", d); }),
            (QVariantMap{{"status", "OK"}, {"msg", "发送成功"}}));
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).account().getVerifyCodeApi("a@b.cn", d); }),
            (QVariantMap{{"status", "OK"}, {"msg", "发送成功,如未收到,请注意检查垃圾邮件"}}));
  // Stops the test here on a wrong count, since the next lines index into the list.
  ASSERT_EQ(fake.requests().size(), 2);
  EXPECT_EQ(fake.requests()[0].body, R"({"mobile":"13800000000","email":""})");
  EXPECT_EQ(fake.requests()[1].body, R"({"mobile":"","email":"a@b.cn"})");

  // A wrong code stores nothing.
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).account().loginApi("13800000000", "000000", d); }), error("验证码错误"));
  EXPECT_EQ(NoteServices::of(*m).account().tokenStore().token(), "");
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("phone"), "");

  EXPECT_EQ(signIn(*m), (QVariantMap{{"status", "OK"}}));
  EXPECT_EQ(fake.requests().last().body, R"({"mobile":"13800000000","email":"","captcha":"123456"})");
  const QString token = fake.tokenOf("13800000000");
  EXPECT_EQ(NoteServices::of(*m).account().tokenStore().token(), token);
  EXPECT_EQ(NoteServices::of(*m).account().getToken(), token);
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("phone"), "13800000000");
  EXPECT_EQ(preferences::getString("user_phone"), "13800000000");
  // value_or turns an absent preference into "", so a missing id fails like an empty one.
  EXPECT_FALSE(preferences::getString("user_id").value_or("").isEmpty());

  // The service's openSync flag arrives in the user map, and in this answer, as "cloud".
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).account().getUserInfoApi(d); }), (QVariantMap{{"status", "OK"}, {"cloud", true}}));
  EXPECT_EQ(fake.requests().last().header("token"), token.toUtf8());
  EXPECT_TRUE(NoteServices::of(*m).account().userInfo().value("cloud").toBool());
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("totalSpace").toLongLong(), 10LL << 30);
  EXPECT_EQ(preferences::getInt64("user_totalSpace"), 10LL << 30);
  EXPECT_EQ(preferences::getInt64("user_useSpace"), 3LL << 30);

  // Sign-out: "/user/quit" with the token first, then the local part.
  bool done = false;
  NoteServices::of(*m).account().logout(false, false, [&] { done = true; });
  // The sign-out must not finish inside the call: it still has to send the quit request while the
  // token is there.
  EXPECT_FALSE(done);
  ASSERT_TRUE(waitFor([&] { return done; }));
  // (The usage report may come between on a busy machine.)
  ASSERT_EQ(fake.requestsTo("/api/user/quit").size(), 1);
  // The header shows that the token was still stored when the request was built; the local part
  // clears it afterwards.
  EXPECT_EQ(fake.requestsTo("/api/user/quit")[0].header("token"), token.toUtf8());
  EXPECT_EQ(fake.tokenOf("13800000000"), "");
  EXPECT_EQ(NoteServices::of(*m).account().tokenStore().token(), "");
  // The phone outlives the sign-out, while the token is emptied and cloud falls back to false.
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("phone"), "13800000000");
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("cloud"), false);

  // Signed out: "/user/quit" is not sent, the sign-out still happens.
  fake.clearRequests();
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).account().logoutApi(d); }), error("请先登录"));
  // Reset, as the first sign-out left it true and the wait below would pass at once.
  done = false;
  NoteServices::of(*m).account().logout(false, false, [&] { done = true; });
  EXPECT_TRUE(waitFor([&] { return done; }));
  EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(AccountTest, AccountTextsThatCannotNameAnIndexFileAreRefusedBeforeSending) {
  auto m = machine();
  // Covers both path separators, the parent folder name, and the control characters newline, tab
  // and 0x7f. The fake's own code goes with each, so the refusal comes from the account text and
  // not from a wrong code.
  for (const char *account : {"../x", "a/b", "a\\b", "..", "13\n8", "13\t8", "a\x7f"}) {
    EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).account().loginApi(QString::fromUtf8(account), FakeService::code(), d); }),
              error("账号格式有误"))
        << account;
  }
  EXPECT_TRUE(fake.requests().isEmpty());
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("phone"), "");
}

TEST_F(AccountTest, RefreshFailuresChangeNothingAndOnlyAnExpiredLoginSignsOut) {
  // A complete, valid reply. The cases that pair it with status 500 or a cut body show that good
  // content does not rescue a failed transfer.
  const QByteArray good = R"({"code":0,"data":{"name":"李","useSpace":5,"totalSpace":100,"openSync":true}})";
  // Each case holds a scripted reply, the message the caller must get and whether the login ends.
  // Status 401 from HTTP does not sign out, even with code 401 in its body, but code 401 under
  // status 200 does. Code 3 depends on its text: the expired-login message signs out, the
  // busy-service one does not. An empty message is replaced by the code, as in "code:401".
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
    // A new machine and a new sign-in for each case, so a case that signs out does not leave the
    // next one without a token.
    auto m = machine();
    signIn(*m);
    // Taken after the sign-in and before the bad reply, so it holds what a failed refresh must
    // leave as it is.
    const QVariantMap before = NoteServices::of(*m).account().userInfo();
    fake.script("/api/user/info", c.reply);
    EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).account().getUserInfoApi(d); }), error(c.msg));
    if (c.signsOut) {
      EXPECT_EQ(NoteServices::of(*m).account().tokenStore().token(), "");
      // Even a forced sign-out keeps the phone.
      EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("phone"), before.value("phone"));
    } else {
      EXPECT_EQ(NoteServices::of(*m).account().userInfo(), before);  // nothing half-filled
      EXPECT_FALSE(NoteServices::of(*m).account().tokenStore().token().isEmpty());
    }
    NoteServices::of(*m).account().logout(true);
  }
  // No token stored: nothing is sent, and the local sign-out runs.
  auto m = machine();
  // Drops the requests of the cases above, so that the empty list below speaks for this refresh
  // alone.
  fake.clearRequests();
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).account().getUserInfoApi(d); }), error("请先登录"));
  EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(AccountTest, NoSecretReachesTheLog) {
  QStringList lines;
  // A message handler is a plain function pointer, so its lambda cannot capture lines. It reaches
  // them through this static pointer, which is cleared at the end because lines is local.
  static QStringList *sink = nullptr;
  sink = &lines;
  // Turns debug output on for all categories, so that the most detailed lines are searched too.
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) { *sink << msg; });
  {
    auto m = machine();
    signIn(*m);
    call([&](auto d) { NoteServices::of(*m).account().getUserInfoApi(d); });
    // A refused refresh takes another path than the successful one before it, so its log lines are
    // checked as well. Code 9 with this message does not end the login, which leaves the token to
    // be read below.
    fake.script("/api/user/info", {Fault::none, 200, R"({"code":9,"message":"x"})"});
    call([&](auto d) { NoteServices::of(*m).account().getUserInfoApi(d); });
    const QString token = NoteServices::of(*m).account().tokenStore().token();
    ASSERT_FALSE(token.isEmpty());
    // The previous handler returns before the checks, so nothing is appended to lines while the
    // loop walks it.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // Without this, an empty log would pass the loop below with nothing checked.
    EXPECT_TRUE(lines.join('\n').contains("/user/info"));  // the request log is there
    for (const QString &line : lines) {
      EXPECT_FALSE(line.contains(token)) << line.toStdString();
      EXPECT_FALSE(line.contains(FakeService::code())) << line.toStdString();
      EXPECT_FALSE(line.contains("13800000000")) << line.toStdString();
    }
  }
  sink = nullptr;
}


TEST_F(AccountTest, ChangedIsToldWhenTheUserMapDiffers) {
  fake.setAccount({.openSync = true, .useSpace = 1, .totalSpace = 10});
  auto m = machine();
  // Attached after the machine is made, so signals from its start are not counted.
  QSignalSpy told(&NoteServices::of(*m).account(), &Account::changed);
  signIn(*m);
  call([&](auto d) { NoteServices::of(*m).account().getUserInfoApi(d); });
  // One signal for the sign-in and the first refresh together.
  EXPECT_EQ(told.count(), 1);
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("totalSpace").toLongLong(), 10);
  call([&](auto d) { NoteServices::of(*m).account().getUserInfoApi(d); });  // the same figures again
  EXPECT_EQ(told.count(), 1);
  NoteServices::of(*m).account().logout(true);
  // The sign-out sets cloud from true back to false, so the map differs again. The count is read
  // without waiting: logout(true) has done its local part when it returns.
  EXPECT_EQ(told.count(), 2);
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("cloud"), false);
}
