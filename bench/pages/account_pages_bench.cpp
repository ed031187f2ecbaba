// The account pages over the shell's generated store: "/login", "/account"
// and "/info" opened until painted; the account page brought up to date on a
// store notification; and a sign-in at the loopback fake service whose
// account store holds the generated notes, timed from the account data's
// answer to the home window's list showing them all, painted; a sign-out
// from the account menu that clears the local data of an account holding
// them, measured as the longest stretch the window's event loop was held.
#include "shell_bench.h"
#include "dataMachine/note_services.h"
#include "../store/generated_store.h"
#include "../sync/loop_watch.h"

#include "app/app_shell.h"
#include "app/app_root.h"
#include "dataMachine/machine.h"
#include "dataMachine/machine_testing.h"
#include "pages/account_steps.h"
#include "pages/account_sync_page.h"
#include "pages/home_page.h"
#include "support/fake_service.h"
#include "ui_kit/router.h"
#include "base/job.h"
#include "widgets/home_actions.h"
#include "widgets/home_layout.h"
#include "widgets/note_list.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

namespace {

void BM_LoginPageShown(benchmark::State &state) { pageShown(state, QStringLiteral("/login")); }
void BM_AccountPageShown(benchmark::State &state) { pageShown(state, QStringLiteral("/account")); }
void BM_InfoPageShown(benchmark::State &state) { pageShown(state, QStringLiteral("/info")); }

// With the account page on top: one change of the user map, then arg 0: the
// page's own refresh and repaint; 1: the store's notification with every
// listener (the home window beneath included) and the page repainted.
void BM_AccountPageRefresh(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  Router &router = *app->shell()->context().router;
  router.pushNamed(QStringLiteral("/account"));
  settle();
  auto *page = qobject_cast<AccountSyncPage *>(router.currentPage());
  if (!page) {
    state.SkipWithError("the account page did not open");
    return;
  }
  store_testing::setAccount(store, {{QStringLiteral("cloud"), true}});
  qint64 used = 0;
  for (auto _ : state) {
    // Stored and read back as the account refresh does, not timed.
    state.PauseTiming();
    store_testing::setAccount(store, {{QStringLiteral("useSpace"), ++used * 1024 * 1024}});
    state.ResumeTiming();
    if (state.range(0) == 0) {
      page->refresh();
      page->repaint();
    } else {
      store.refresh();
      settle();
      page->repaint();
    }
  }
  store_testing::setAccount(store, {{QStringLiteral("cloud"), false}, {QStringLiteral("useSpace"), 0}});
  router.pop();
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits for the loop until cond holds (at most 60 s).
template <class Cond> bool waitUntil(Cond cond) {
  QDeadlineTimer deadline(60000);
  while (!cond() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return cond();
}

// A sign-in with the fake service; the time from the account data's answer
// (the store's notification that fills the user name) to the list holding
// every note, painted. Signed out locally between the iterations (not timed).
void BM_SignInTo10000Notes(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  const AppContext &c = app->shell()->context();
  ListDrawer *list = home->view()->centre()->list();
  FakeService fake;
  if (!fake.listen()) {
    state.SkipWithError("no loopback service");
    return;
  }
  const Deployment before = NoteServices::of(store).deployment();
  Deployment d = before;
  d.setSiteUrl(fake.url());
  NoteServices::of(store).setDeployment(d);
  const int notes = store.state().allNoteList.size();
  QObject page;
  for (auto _ : state) {
    std::optional<QElapsedTimer> since;
    auto answered = QObject::connect(&store, &NoteMachine::accountChanged, [&] {
      if (!since && !NoteServices::of(store).account().userInfo().value(QStringLiteral("name")).toString().isEmpty()) since.emplace().start();
    });
    std::optional<account_steps::SignIn> how;
    account_steps::signIn(c, &page, QStringLiteral("13800000000"), FakeService::code(), true,
                          [&](account_steps::SignIn h) { how = h; });
    bool listed = waitUntil([&] { return how.has_value(); }) && how == account_steps::SignIn::signedIn;
    settle();
    listed = listed && waitUntil([&] { return list->listModel()->rowCount() == notes; });
    list->viewport()->repaint();
    const double seconds = since ? double(since->nsecsElapsed()) / 1e9 : 0;
    QObject::disconnect(answered);
    if (!listed || !since) {
      state.SkipWithError("the sign-in did not list the notes");
      break;
    }
    state.SetIterationTime(seconds);
    NoteServices::of(store).account().logout(true);
    settle();
  }
  NoteServices::of(store).setDeployment(before);
  state.counters["notes"] = notes;
}

// "退出并清空本地数据" from the account menu of an account holding the
// generated notes, the fake service answering "/user/quit": from the menu's
// action until the anonymous store is loaded again and the account's note
// files and stored files are gone; the counters hold the longest stretch the
// event loop was held (a 5 ms ticker measures the gaps) and how many were
// over 50 ms. The store and the account are made again before each
// iteration and the generated store written back at the end (not timed).
void BM_SignOutCleaning(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  FakeService fake;
  if (!fake.listen()) {
    state.SkipWithError("no loopback service");
    return;
  }
  const Deployment before = NoteServices::of(store).deployment();
  Deployment d = before;
  d.setSiteUrl(fake.url());
  NoteServices::of(store).setDeployment(d);
  const int notes = store.state().allNoteList.size();
  for (auto _ : state) {
    state.PauseTiming();
    // The generated notes (again after a cleaning), made a first account's
    // as a sign-in makes them.
    store.waitForWrites();
    if (store.state().allNoteList.size() < notes) {
      bench_store::generate(notes);
      store.init();
    }
    store_testing::setAccount(store, {{QStringLiteral("phone"), QStringLiteral("13800000000")},
                                      {QStringLiteral("name"), QStringLiteral("小明")},
                                      {QStringLiteral("token"), QStringLiteral("t")},
                                      {QStringLiteral("id"), QStringLiteral("u1")}});
    NoteServices::of(store).account().userChange(true);
    store.init();
    store.waitForWrites();
    settle();
    const int held = store.state().allNoteList.size();
    if (held < notes) {
      state.SkipWithError("the account does not hold the notes");
      break;
    }
    const QString firstNote = store.state().allNoteList.value(0);
    state.ResumeTiming();
    LoopWatch watch(file::localFile(QStringLiteral("13800000000-db.json")));
    home->actions()->signOut(true);
    const bool cleared = waitUntil([&] {
      return NoteServices::of(store).account().userInfo().value(QStringLiteral("phone")).toString().isEmpty() && store.state().isLoaded &&
             jobs::activeCount(jobs::Pool::storage) == 0 && !QFile::exists(file::localFile(Entity::filePathFor(firstNote)));
    });
    settle();
    watch.stop();
    if (!cleared) {
      state.SkipWithError("the sign-out did not clear the notes");
      break;
    }
    state.counters["notes"] = held;
    state.counters["longest_stretch_ms"] = double(watch.longestMs());
    state.counters["stretches_over_50ms"] = watch.over50();
  }
  NoteServices::of(store).setDeployment(before);
  // The generated store back for whatever runs next.
  store.waitForWrites();
  if (store.state().allNoteList.size() < notes) {
    bench_store::generate(notes);
    store.init();
  }
  home->rebuild();
  settle();
}

}  // namespace

BENCHMARK(BM_SignOutCleaning)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginPageShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccountPageShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoPageShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccountPageRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignInTo10000Notes)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
