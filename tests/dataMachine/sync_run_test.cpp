/*
 * Runs whole syncs against the fixture's fake service and checks what a run leaves behind: its
 * result, its toasts, the pages it opens and the updating flag. Scripted replies steer the steps
 * of a run, first the check of the user, then the check of the notes, then the batches. A
 * recording outlet stands where the window would be and collects toasts and page openings. The
 * copy a run is started as decides which of these appear. Runs of one store go through a shared
 * SyncRuns, which holds the current run and a queue.
 */
#include "sync_fixture.h"
#include "dataMachine/note_services.h"

#include <QSignalSpy>

// Each copy goes through three runs in a row: nothing to sync, an exchange that names no notes,
// and a refused check. The outlet is shared by them, so its toasts are cleared before the failing
// run.
TEST_F(SyncTest, EachCopyShowsAndFollowsUpAsItsRulesSay) {
  const struct {
    SyncCopy copy;
    bool setsFlag;
    QStringList toastsOk;    // nothing to sync, then a completed exchange
    QStringList toastsFail;  // a check-user failure with message "维护中"
  } cases[] = {
      {SyncCopy::home, true, {"success:同步完成"}, {"error:维护中"}},
      {SyncCopy::signin, false, {"success:同步完成"}, {"error:维护中"}},
      {SyncCopy::account, true, {}, {"error:维护中"}},
      {SyncCopy::import, false, {"success:同步完成"}, {}},
  };
  auto m = machine();
  for (const auto &k : cases) {
    const std::string name = syncCopyName(k.copy);
    // Nothing to sync: no toast.
    auto outlet = std::make_shared<RecordingOutlet>();
    // The flag as it was, then each change (the signal covers the file uploads too).
    QList<bool> flags{NoteServices::of(*m).sync().isUpdating()};
    auto c = QObject::connect(&NoteServices::of(*m).sync(), &SyncService::statusChanged, [&] {
      // The signal can come without the flag having changed, so a value is kept only when it
      // differs from the last one.
      if (flags.last() != NoteServices::of(*m).sync().isUpdating()) flags << NoteServices::of(*m).sync().isUpdating();
    });
    fake.script("/api/doc/check-user", ok(Json{{"needSync", false}}));
    SyncRunResult r = run(*m, k.copy, outlet);
    EXPECT_TRUE(r.ok) << name;
    EXPECT_TRUE(outlet->toasts.isEmpty()) << name;
    // A copy that sets the flag gives false, true, false over the run; the other copies must leave
    // the single starting value.
    EXPECT_EQ(flags, k.setsFlag ? QList<bool>({false, true, false}) : QList<bool>({false})) << name;
    // A completed exchange of nothing: the success toast of the copy.
    fake.script("/api/doc/check-user", ok(Json{{"needSync", true}}));
    fake.script("/api/doc/check-all", ok(Json::array()));
    r = run(*m, k.copy, outlet);
    EXPECT_TRUE(r.ok) << name;
    EXPECT_EQ(outlet->toasts, k.toastsOk) << name;
    // A failure.
    outlet->toasts.clear();
    fake.script("/api/doc/check-user", {Fault::none, 200, R"({"code":3,"message":"维护中"})"});
    r = run(*m, k.copy, outlet);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(outlet->toasts, k.toastsFail) << name;
    EXPECT_EQ(r.toast.has_value(), !k.toastsFail.isEmpty()) << name;
    EXPECT_TRUE(outlet->opened.isEmpty()) << name;
    EXPECT_FALSE(NoteServices::of(*m).sync().isUpdating()) << name;
    // The slot refers to the flags list of this pass, so it must be disconnected before the list
    // goes out of scope.
    QObject::disconnect(c);
  }
}

TEST_F(SyncTest, TheHomeRunSendsTheUserWhereTheFailureCanBeMended) {
  auto m = machine();
  // No sync password: the account page a second later.
  m->setSyncDigest("");
  auto outlet = std::make_shared<RecordingOutlet>();
  SyncRunResult r = run(*m, SyncCopy::home, outlet);
  EXPECT_EQ(r.then, "account");
  EXPECT_EQ(outlet->toasts, QStringList{"error:" + SyncService::noSyncPassword()});
  // The outlet records a page as its path, "@" and the delay in milliseconds.
  EXPECT_EQ(outlet->opened, QStringList{"/account@1000"});
  // The same refusal in the account page's copy: the toast alone.
  outlet = std::make_shared<RecordingOutlet>();
  r = run(*m, SyncCopy::account, outlet);
  EXPECT_EQ(r.then, "");
  EXPECT_TRUE(outlet->opened.isEmpty());

  // An expired login: signed out here, "/login" after 1600 ms.
  NoteServices::of(*m).sync().setMd5key("secret1");
  fake.expireTokens();
  outlet = std::make_shared<RecordingOutlet>();
  r = run(*m, SyncCopy::home, outlet);
  EXPECT_EQ(r.msg, "登录过期");
  EXPECT_EQ(r.then, "login");
  EXPECT_EQ(outlet->opened, QStringList{"/login@1600"});
  // The token is cleared but the user's details stay, so the phone number is still there after the
  // sign-out.
  EXPECT_TRUE(NoteServices::of(*m).account().tokenStore().token().isEmpty());
  EXPECT_EQ(NoteServices::of(*m).account().userInfo().value("phone"), kAccount);
}

TEST_F(SyncTest, OneRunAtATime) {
  auto m = machine();
  SyncRuns &runs = SyncRuns::of(*m);
  QList<SyncCopy> started, finished;
  QObject::connect(&runs, &SyncRuns::runStarted, [&](SyncCopy c) { started << c; });
  QObject::connect(&runs, &SyncRuns::runFinished, [&](const SyncRunResult &r) { finished << r.copy; });
  // The first run hangs on a silent check until its time-out.
  NoteServices::of(*m).setTimeouts(2000, 1500);
  fake.script("/api/doc/check-user", {Fault::silence, 200, {}});
  EXPECT_EQ(runs.start(SyncCopy::home), SyncRuns::Start::started);
  // The copy already running is ignored, while other copies wait in order. Asking for signin a
  // second time still answers "queued" but adds nothing, so the queue holds two entries and three
  // runs finish in all.
  EXPECT_EQ(runs.start(SyncCopy::home), SyncRuns::Start::ignored);
  EXPECT_EQ(runs.start(SyncCopy::signin), SyncRuns::Start::queued);
  EXPECT_EQ(runs.start(SyncCopy::import), SyncRuns::Start::queued);
  EXPECT_EQ(runs.start(SyncCopy::signin), SyncRuns::Start::queued);
  EXPECT_EQ(runs.queued(), QList<SyncCopy>({SyncCopy::signin, SyncCopy::import}));
  ASSERT_TRUE(waitFor([&] { return finished.size() == 3; }, 30000));
  EXPECT_EQ(started, QList<SyncCopy>({SyncCopy::home, SyncCopy::signin, SyncCopy::import}));
  EXPECT_EQ(finished, started);
  EXPECT_EQ(fake.requestsTo("/api/doc/check-user").size(), 3);
  EXPECT_EQ(runs.current(), nullptr);
  EXPECT_FALSE(NoteServices::of(*m).sync().isUpdating());
}

TEST_F(SyncTest, ARunEndsAndClearsItsFlagWhenTheStoreThrows) {
  const Entity a = note("a", "A");
  writeJson("db.json", index({a}));
  auto m = machine();
  fake.script("/api/doc/check-user", ok(Json{{"needSync", true}}));
  fake.script("/api/doc/check-all", ok(Json::array({Json{{"id", "a"}}})));
  // A listener of the store that fails while the batch is merged (its second call).
  int calls = 0;
  bool armed = true;
  // The first call comes before the note's record is made and the second before the merge, so the
  // throw lands after the reply has arrived.
  QObject::connect(&NoteServices::of(*m).sync(), &SyncService::aboutToExchange, [&](const QString &) {
    if (armed && ++calls == 2) throw std::runtime_error("listener failed");
  });
  m->switchEntityOnly("a");
  auto outlet = std::make_shared<RecordingOutlet>();
  const SyncRunResult r = run(*m, SyncCopy::home, outlet);
  // With armed off the condition stops before ++calls, so the count checked below is that of the
  // run alone.
  armed = false;
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(outlet->toasts.size(), 1);
  EXPECT_FALSE(NoteServices::of(*m).sync().isUpdating());
  EXPECT_EQ(SyncRuns::of(*m).current(), nullptr);
}

TEST_F(SyncTest, CopyNamesReadBack) {
  for (SyncCopy c : {SyncCopy::home, SyncCopy::signin, SyncCopy::account, SyncCopy::import})
    EXPECT_EQ(syncCopyFromName(syncCopyName(c)), c);
  // Names are matched with their case, and an unknown one gives no copy rather than a default.
  EXPECT_EQ(syncCopyFromName("Home"), std::nullopt);
}
