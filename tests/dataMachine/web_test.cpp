/*
 * Runs the store's web operations against a loopback fake service and checks what is sent, what is
 * held back and what the caller is told. A test points a store at the fake through a Deployment,
 * triggers an operation, then reads the requests the fake recorded. Network replies come through
 * the event loop, so waitFor stands between an operation and the checks on its outcome.
 */
#include "web_fixture.h"
#include "dataMachine/note_services.h"
#include "user_fields.h"
#include "web/web_client.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {
using Fault = FakeService::Fault;
}  // namespace

TEST_F(WebTest, UsageReportReachesTheSiteOnceWithoutTheServiceHeaders) {
  NoteMachine::delays().analysis = 1;
  // A stored token gives the header check below something to catch. It also shows that isLogin
  // does not follow the token, since the first report still says false.
  preferences::setString("user_token", "secret-token");
  auto m = NoteServices::make(NoteMachine::Options{.startInit = false});
  // Set before init(), unlike in machine(): with a delay of 1 the report must already find the
  // fake's address.
  Deployment d;
  d.setSiteUrl(fake.url());
  NoteServices::of(*m).setDeployment(d);
  m->init();
  ASSERT_TRUE(waitFor([&] { return !fake.requests().isEmpty(); }));
  // Qt makes a reply the child of its manager, so an empty list means the exchange is over and its
  // reply deleted.
  EXPECT_TRUE(waitFor([&] { return NoteServices::of(*m).web().manager()->findChildren<QNetworkReply *>().isEmpty(); }));
  ASSERT_EQ(fake.requests().size(), 1);
  const FakeService::Request report = fake.requests().first();
  EXPECT_EQ(report.method, "GET");
  EXPECT_EQ(report.path + "?" + report.query, "/analysis?isLogin=false&device=pc&platform=linux&version=2.7.0");
  // Neither the login token nor the web service's "os" header leaves with the report.
  EXPECT_EQ(report.header("token"), "");
  EXPECT_EQ(report.header("os"), "");

  // A local sign-out keeps the account text: the report still says signed in.
  setUserFields(*m, {{"phone", "138"}});
  NoteServices::of(*m).account().logout(true);
  m->analysis();
  ASSERT_TRUE(waitFor([&] { return fake.requests().size() >= 2; }));
  EXPECT_EQ(fake.requests()[1].query.section('&', 0, 0), "isLogin=true");
}

TEST_F(WebTest, AFailedUsageReportLeavesNoTrace) {
  // The loop below meets two kinds of failure: an address where nothing listens any more, and an
  // HTML answer with status 500.
  fake.script("/analysis", {Fault::html, 500, {}});
  QString closedUrl;
  {
    FakeService gone;
    ASSERT_TRUE(gone.listen());
    closedUrl = gone.url();
  }
  for (const QString &url : {closedUrl, fake.url()}) {
    SCOPED_TRACE(url.toStdString());
    auto m = NoteServices::make(NoteMachine::Options{.startInit = false});
    const QString errorBefore = m->state().errorTxt;
    const QByteArray indexBefore = read("db.json");
    int notified = 0;
    // Every connection feeds one counter, so a single signal from any of them fails the test.
    for (auto signal : {&NoteMachine::listsChanged, &NoteMachine::settingsChanged, &NoteMachine::accountChanged,
                        &NoteMachine::errorTextChanged})
      QObject::connect(m.get(), signal, [&] { ++notified; });
    QObject::connect(&NoteServices::of(*m).sync(), &SyncService::statusChanged, [&] { ++notified; });
    QObject::connect(m.get(), &NoteMachine::notesChanged, [&] { ++notified; });
    QObject::connect(m.get(), &NoteMachine::currentEntityChanged, [&] { ++notified; });
    Deployment d;
    d.setSiteUrl(url);
    NoteServices::of(*m).setDeployment(d);
    EXPECT_NO_THROW(m->analysis());
    EXPECT_TRUE(waitFor([&] { return NoteServices::of(*m).web().manager()->findChildren<QNetworkReply *>().isEmpty(); }));
    // Work queued while the reply was handled could still signal, so it runs before the counter is
    // read.
    ASSERT_TRUE(testenv::runQueued());
    EXPECT_EQ(m->state().errorTxt, errorBefore);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(read("db.json"), indexBefore);
  }
  // The pass with the closed address never reached this fake, so the one request belongs to the
  // second pass.
  EXPECT_EQ(fake.requests().size(), 1);  // a failure is not retried
}

TEST_F(WebTest, SyncPreconditionAndTheStandInsAnswerLater) {
  auto m = machine();
  // The rows also fix the order of the checks: with cloud off, even a well-formed digest gets the
  // answer that sync is off.
  struct Case {
    bool cloud;
    const char *md5;
    QVariantMap answer;
  } cases[] = {{false, "", error("云同步未开启")},
               {false, "900150983cd24fb0d6963f7d28e17f72", error("云同步未开启")},
               {true, "", error(SyncService::noSyncPassword())},
               // A digest not in lower-case hex is a damaged index: no password.
               {true, "90DAD17FCFF9DC007EECF3757E79146E", error(SyncService::noSyncPassword())},
               // A digest never checked against the account's notes: not yet.
               {true, "900150983cd24fb0d6963f7d28e17f72", error(SyncService::keyUncheckedText())}};
  for (const auto &c : cases) {
    setUserFields(*m, {{"cloud", c.cloud}});
    m->setSyncDigest(c.md5);
    EXPECT_EQ(NoteServices::of(*m).sync().verifyCloud(), c.answer) << c.cloud << c.md5;
  }
  // A password set through the account page was checked first.
  NoteServices::of(*m).sync().setMd5key("abc");
  // The cloud switch is still on from the last row, so only the password's state separates that
  // refusal from this OK.
  EXPECT_EQ(NoteServices::of(*m).sync().verifyCloud(), (QVariantMap{{"status", "OK"}, {"msg", "验证通过"}}));
  EXPECT_NE(SyncService::noSyncPassword(), "云同步未开启");
  setUserFields(*m, {{"cloud", false}});
  // Taken from verifyCloud() itself, so the loop proves that each operation hands on this same
  // refusal.
  const QVariantMap v = NoteServices::of(*m).sync().verifyCloud();
  const std::function<void(NoteMachine::ResultDone)> ops[] = {
      [&](auto d) { NoteServices::of(*m).sync().getDockNewApi("x", d); },         [&](auto d) { NoteServices::of(*m).sync().deleteDocApi("x", true, d); },
      [&](auto d) { NoteServices::of(*m).sync().favDocApi("x", true, d); },       [&](auto d) { NoteServices::of(*m).sync().docTagApi("x", "t", 1, d); },
      [&](auto d) { NoteServices::of(*m).sync().deleteForeverDocApi({"x"}, d); }, [&](auto d) { NoteServices::of(*m).sync().updateExtraApi("x", "title", "t", d); },
      [&](auto d) { NoteServices::of(*m).sync().checkNoteVersion("x", 1, d); },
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
  // The store does point at the fake, so an empty list shows the refusals were made without the
  // network.
  EXPECT_TRUE(fake.requests().isEmpty());
}
