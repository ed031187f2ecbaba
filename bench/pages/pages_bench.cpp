// The shell and the home window over a generated store of 10,000 notes (see
// noteCount()): what one store notification and one typed search character
// cost with everything built and shown (offscreen); the settings and shortcut
// pages built and painted; a theme-mode change and, with a 10,000-paragraph
// note open, a font-size change until the window has repainted. The account
// pages' benchmarks are in account_pages_bench.cpp.
#include "shell_bench.h"
#include "dataMachine/note_services.h"

#include "app/app_shell.h"
#include "app/app_root.h"
#include "base/file.h"
#include "dataMachine/machine.h"
#include "dataMachine/machine_testing.h"
#include "pages/home_page.h"
#include "ui_kit/app_bar_search.h"
#include "ui_kit/router.h"
#include "note_page/note_area.h"
#include "note_page/note_page.h"
#include "widgets/home_actions.h"
#include "widgets/home_layout.h"
#include "widgets/note_list.h"
#include "../store/generated_store.h"
#include "../temp_home.h"
#include "../../tests/support/file_opens.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Notes in the generated store: 10,000, or KORVANE_BENCH_NOTES (e.g. 5000 for the
// search target at 5,000 notes).
int noteCount() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("KORVANE_BENCH_NOTES", &ok);
  return ok && n > 0 ? n : 10000;
}
}  // namespace

AppRoot *app = nullptr;
HomePage *home = nullptr;

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void pageShown(benchmark::State &state, const QString &route) {
  Router &router = *app->shell()->context().router;
  for (auto _ : state) {
    router.pushNamed(route);
    settle();
    app->repaint();
    state.PauseTiming();
    if (router.currentRoute() != route) state.SkipWithError("the page did not open");
    router.pop();
    settle();
    // The popped page goes now, not when an event loop would run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

namespace {

// One record changed through the store (its file and the index queued with
// the writer), then the store's notification of that record alone: what
// every listener (shell, home window, navigation column, list) pays after an
// autosave's write. arg 0: the open note (top of the list); 1: a note
// further down.
void BM_NotifyOneRecordChange(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  const QString id = state.range(0) == 0 ? store.state().curEntityId : store.state().allNoteList[store.state().allNoteList.size() / 2];
  const int builds = app->shell()->themeBuilds();
  int n = 0;
  for (auto _ : state) {
    store.updateEntity(id, {.title = QStringLiteral("title %1").arg(++n)});
    settle();
  }
  if (app->shell()->themeBuilds() != builds) state.SkipWithError("the shell rebuilt its themes");
}

// A tree change of one note (its row folded and unfolded: its record and the
// lists, as a sync batch notifies), nothing written: what the listeners pay.
void BM_NotifyTreeChange(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  const QString id = store.state().foldList.value(store.state().foldList.size() / 2);
  for (auto _ : state) {
    store.onToggleFold(id);
    settle();
  }
}

// The autosave-sized operation (record, note file, index, notify), then the
// list brought up to date and its visible rows painted.
void BM_UpdateEntityAndPaintList(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  ListDrawer *list = home->view()->centre()->list();
  const int builds = app->shell()->themeBuilds();
  int n = 0;
  for (auto _ : state) {
    const QString id = store.state().allNoteList[(n * 37) % store.state().allNoteList.size()];
    store.updateEntity(id, {.title = QStringLiteral("title %1").arg(++n)});
    settle();
    list->viewport()->repaint();
  }
  if (app->shell()->themeBuilds() != builds) state.SkipWithError("the shell rebuilt its themes");
}

// Runs the event loop until the search has finished and the list is painted;
// the window thread's processor time on the turns that took rows and on the
// paint.
double finishSearch(NoteMachine &store, ListDrawer *list) {
  double taken = 0;
  while (store.search().isRunning()) {
    const quint64 revision = store.search().revision();
    const double before = threadCpuMs();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (store.search().revision() != revision || !store.search().isRunning()) taken += threadCpuMs() - before;
  }
  const double before = threadCpuMs();
  settle();
  list->viewport()->repaint();
  return taken + threadCpuMs() - before;
}

// One typed character in the search field ("9" into an empty field, arg 0,
// or a second "9" after it, arg 1), until the search has finished and the
// list is painted. Timed in the window thread's own processor time spent on
// it: the key, the event-loop turns that took rows from the search job (the
// note files are read on that job) and the list's paint. `wallMs` is the
// time until the last row is in; `loopCpuMs` the thread's whole processor
// time meanwhile (the caret's blink and other timers included).
void BM_TypeOneSearchCharacter(benchmark::State &state) {
  QLineEdit *field = home->view()->centre()->searchBar()->field()->lineEdit();
  ListDrawer *list = home->view()->centre()->list();
  NoteMachine &store = *app->noteMachine();
  double taken = 0;
  const bool later = state.range(0) == 1;
  double wallMs = 0, loopCpuMs = 0;
  int rows = 0;
  for (auto _ : state) {
    field->clear();
    if (later) field->insert(QStringLiteral("9"));
    finishSearch(store, list);
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    field->insert(QStringLiteral("9"));
    taken = threadCpuMs() - cpu;
    taken += finishSearch(store, list);
    state.SetIterationTime(taken / 1000.0);
    loopCpuMs = threadCpuMs() - cpu;
    wallMs = double(wall.elapsed());
    rows = list->listModel()->rowCount();
  }
  field->clear();
  finishSearch(store, list);
  state.counters["wallMs"] = wallMs;
  state.counters["loopCpuMs"] = loopCpuMs;
  state.counters["rows"] = rows;
}

// Ten characters typed one after another into the search field, each until
// its search has finished and the list is painted, as BM_TypeOneSearchCharacter
// times one. The query ("9 篇笔记的正文，包") matches no title but for its first
// character, so the first search reads the note files of every note whose
// row does not match; the texts read are kept (nothing kept before the run).
// Counters: the window thread's processor time for the first character
// (`firstMs`) and the most any later one took (`laterMaxMs`), and the note
// files opened in all (`opens`, counted by the kernel).
void BM_TypeTenSearchCharacters(benchmark::State &state) {
  QLineEdit *field = home->view()->centre()->searchBar()->field()->lineEdit();
  ListDrawer *list = home->view()->centre()->list();
  NoteMachine &store = *app->noteMachine();
  const QString query = QStringLiteral("9 篇笔记的正文，包");
  double taken = 0;
  double firstMs = 0, laterMaxMs = 0, wallMs = 0;
  long opened = 0;
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    field->clear();
    finishSearch(store, list);
    NoteMachineTesting::setSearchTextLimit(store, SearchTexts::kDefaultChars);
    FileOpens opens(file::localFile(QStringLiteral("entity")));
    state.ResumeTiming();
    QElapsedTimer wall;
    wall.start();
    double all = 0;
    for (qsizetype i = 0; i < query.size(); ++i) {
      const double cpu = threadCpuMs();
      field->insert(query.mid(i, 1));
      taken = threadCpuMs() - cpu;
      taken += finishSearch(store, list);
      opens.count();  // read as it goes: the kernel's queue is bounded
      all += taken;
      if (i == 0) firstMs = taken;
      else laterMaxMs = std::max(laterMaxMs, taken);
    }
    state.SetIterationTime(all / 1000.0);
    wallMs = double(wall.elapsed());
    opened = opens.count();
    if (!opens.isValid()) state.SkipWithError("the file opens could not be counted");
    rows = list->listModel()->rowCount();
  }
  field->clear();
  finishSearch(store, list);
  state.counters["firstMs"] = firstMs;
  state.counters["laterMaxMs"] = laterMaxMs;
  state.counters["opens"] = double(opened);
  state.counters["wallMs"] = wallMs;
  state.counters["rows"] = rows;
}

// For comparison: a settings change, which rebuilds the themes.
void BM_NotifySettingsChange(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  int n = 0;
  for (auto _ : state) {
    NoteServices::of(store).settings().setFontSize((++n % 2) ? 17.0 : 16.0);
    settle();
  }
}

void BM_SettingsPageShown(benchmark::State &state) { pageShown(state, QStringLiteral("/settings")); }
void BM_KeymapPageShown(benchmark::State &state) { pageShown(state, QStringLiteral("/keymap")); }

// The theme mode set to dark (what the dialog's "提交" on "暗黑" calls) until
// the window has repainted; the way back to light is not timed. arg 0: the
// home window on top; 1: the settings page on top.
void BM_ChooseDarkToRepaint(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  Router &router = *app->shell()->context().router;
  if (state.range(0) == 1) router.pushNamed(QStringLiteral("/settings"));
  settle();
  const int builds = app->shell()->themeBuilds();
  for (auto _ : state) {
    NoteServices::of(store).settings().setThemeMode(ThemeMode::dark);
    settle();
    app->repaint();
    state.PauseTiming();
    NoteServices::of(store).settings().setThemeMode(ThemeMode::light);
    settle();
    app->repaint();
    state.ResumeTiming();
  }
  if (app->shell()->themeBuilds() - builds != 2 * int(state.iterations())) state.SkipWithError("themes not rebuilt");
  if (state.range(0) == 1) router.pop();
  settle();
}

// With a 10,000-paragraph note open: one font-size change until the window,
// the visible rows re-laid, has repainted.
void BM_FontSizeWithLargeNote(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  const QString id = QStringLiteral("large-note");
  home->actions()->openFromList(id);
  NoteArea *area = home->view()->right()->editor();
  QDeadlineTimer ready(60000);
  while (!(area->page() && area->page()->isVisible() && store.state().curEntityId == id) && !ready.hasExpired())
    QCoreApplication::processEvents();
  if (ready.hasExpired()) {
    state.SkipWithError("the large note did not open");
    return;
  }
  settle();
  app->repaint();
  const int builds = app->shell()->themeBuilds();
  // Each step differs from the size before it.
  const double sizes[2] = {NoteServices::of(store).settings().fontSize() == 17.0 ? 16.0 : 17.0, NoteServices::of(store).settings().fontSize()};
  int n = 0;
  for (auto _ : state) {
    NoteServices::of(store).settings().setFontSize(sizes[n++ % 2]);
    settle();
    app->repaint();
  }
  if (app->shell()->themeBuilds() - builds != int(state.iterations())) state.SkipWithError("themes not rebuilt");
  state.counters["paragraphs"] = 10000;
}

// A note of 10,000 paragraphs beside the generated ones; the store adopts it.
void writeLargeNote() {
  QString content;
  for (int i = 0; i < 10000; ++i)
    content += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
  Entity e(QStringLiteral("2.7.0"), {.id = QStringLiteral("large-note"), .title = QStringLiteral("大笔记")});
  e.update({.content = content});
  store_testing::writeNoteFile(e);
}
}  // namespace

BENCHMARK(BM_NotifyOneRecordChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NotifyTreeChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateEntityAndPaintList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeOneSearchCharacter)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TypeTenSearchCharacters)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NotifySettingsChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsPageShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeymapPageShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseDarkToRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontSizeWithLargeNote)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The sign-in writes preferences: a temporary HOME keeps them from the user's.
  const auto homeDir = useTemporaryHome();
  QApplication qapp(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  file::useDataFolder(dir.path());
  bench_store::generate(noteCount());
  writeLargeNote();
  NoteMachine::delays().newNoteUpload = 0;
  AppRoot shellApp(AppRoot::Options{false});
  app = &shellApp;
  shellApp.resize(1160, 720);
  shellApp.show();
  shellApp.noteMachine()->init();
  settle();
  home = shellApp.findChild<HomePage *>();
  if (!home) return 1;
  home->rebuild();
  settle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app = nullptr;
  home = nullptr;
  return 0;
}
