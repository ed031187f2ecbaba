// The shell and the home window over a generated store of 10,000 notes (see
// noteCount()): what one store notification and one typed search character
// cost with everything built and shown (offscreen).
#include "app/app_shell.h"
#include "app/my_app.h"
#include "base/file.h"
#include "dataMachine/machine.h"
#include "dataMachine/machine_testing.h"
#include "pages/home_page.h"
#include "ui_kit/app_bar_search.h"
#include "widgets/home_actions.h"
#include "widgets/home_layout.h"
#include "widgets/note_list.h"
#include "../store/generated_store.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
// Notes in the generated store: 10,000, or KORVANE_BENCH_NOTES (e.g. 5000 for the
// search target at 5,000 notes).
int noteCount() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("KORVANE_BENCH_NOTES", &ok);
  return ok && n > 0 ? n : 10000;
}
MyApp *app = nullptr;
HomePage *home = nullptr;

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// One record changed in memory, then the store's notification of that record
// alone: what every listener (shell, home window, navigation column, list)
// pays after an autosave's write, with the changed row repainted. arg 0: the
// open note (top of the list); 1: a note further down.
void BM_NotifyOneRecordChange(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  const QString id = state.range(0) == 0 ? store.curEntityId() : store.allNoteList()[store.allNoteList().size() / 2];
  const int builds = app->shell()->themeBuilds();
  int n = 0;
  for (auto _ : state) {
    NoteMachineTesting::changeRecord(store, id, {.title = QStringLiteral("title %1").arg(++n)});
    settle();
  }
  if (app->shell()->themeBuilds() != builds) state.SkipWithError("the shell rebuilt its themes");
}

// The autosave-sized operation (record, note file, index, notify), then the
// list brought up to date and its visible rows painted.
void BM_UpdateEntityAndPaintList(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  ListDrawer *list = home->view()->centre()->list();
  const int builds = app->shell()->themeBuilds();
  int n = 0;
  for (auto _ : state) {
    const QString id = store.allNoteList()[(n * 37) % store.allNoteList().size()];
    store.updateEntity(id, {.title = QStringLiteral("title %1").arg(++n)});
    settle();
    list->viewport()->repaint();
  }
  if (app->shell()->themeBuilds() != builds) state.SkipWithError("the shell rebuilt its themes");
}

// One typed character in the search field with every note held in memory
// (a first search has read them): callback, search, list refresh and paint.
void BM_TypeOneSearchCharacter(benchmark::State &state) {
  QLineEdit *field = home->view()->centre()->searchBar()->field()->lineEdit();
  ListDrawer *list = home->view()->centre()->list();
  field->setText(QStringLiteral("not in any note"));
  settle();
  field->clear();
  settle();
  bool typed = false;
  for (auto _ : state) {
    if (typed) field->backspace();
    else field->insert(QStringLiteral("9"));
    typed = !typed;
    settle();
    list->viewport()->repaint();
  }
  field->clear();
  settle();
}

// For comparison: a settings change, which rebuilds the themes.
void BM_NotifySettingsChange(benchmark::State &state) {
  NoteMachine &store = *app->noteMachine();
  int n = 0;
  for (auto _ : state) {
    NoteMachineTesting::state(store).fontSize = (++n % 2) ? 17.0 : 16.0;
    store.refresh();
    settle();
  }
}
}  // namespace

BENCHMARK(BM_NotifyOneRecordChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateEntityAndPaintList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeOneSearchCharacter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NotifySettingsChange)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  file::useDataFolder(dir.path());
  bench_store::generate(noteCount());
  NoteMachine::delays().newNoteUpload = 0;
  MyApp shellApp(MyApp::Options{false});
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
