// The window thread's part of a first start: NoteMachine::init() on an empty
// data folder (the guide notes made, their files, pictures and index left to
// the writer). Each run has a fresh data folder below $KORVANE_BENCH_DIR (the
// temporary folder when unset, so a disk under load can be chosen); the
// writes are waited for outside the timing.
#include "../bench_main.h"
#include "dataMachine/note_services.h"
#include "base/file.h"
#include "dataMachine/machine.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
QString benchFolder() {
  const QString chosen = qEnvironmentVariable("KORVANE_BENCH_DIR");
  return (chosen.isEmpty() ? QDir::tempPath() : chosen) + QStringLiteral("/korvane-first-XXXXXX");
}

void BM_FirstStartInit(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<QTemporaryDir>(benchFolder());
    if (!dir->isValid()) return state.SkipWithError("no data folder");
    file::useDataFolder(dir->path());
    auto m = NoteServices::make(NoteMachine::Options{.startInit = false});
    state.ResumeTiming();
    m->init();
    state.PauseTiming();
    if (m->state().allNoteList.size() != 6) state.SkipWithError("guide notes not made");
    m->waitForWrites();
    m.reset();
    dir.reset();
    state.ResumeTiming();
  }
}
}  // namespace

BENCHMARK(BM_FirstStartInit)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
