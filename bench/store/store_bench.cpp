// Loading and saving a generated store of 10,000 notes, saving the index
// after one note changed (until it is on disk), and the window thread's cost
// of one typed character and of one stroke added to a note of many strokes.
#include "dataMachine/machine_testing.h"
#include "base/file.h"
#include "dataMachine/note_services.h"
#include "dataMachine/machine.h"
#include "generated_store.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int kNotes = 10000;

void BM_LoadStore(benchmark::State &state) {
  for (auto _ : state) {
    NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
    NoteMachine &m = *mOwned;
    m.init();
    benchmark::DoNotOptimize(m.search().rows().size());
    if (m.state().allNoteList.size() != kNotes) state.SkipWithError("store not loaded");
  }
}

void BM_SaveIndexFirst(benchmark::State &state) {
  // The first save after a load serialises every summary record.
  for (auto _ : state) {
    state.PauseTiming();
    auto m = NoteServices::make(NoteMachine::Options{.startInit = false});
    m->init();
    state.ResumeTiming();
    m->save();
    m->waitForWrites();
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
}

void BM_SaveIndexAfterOneChange(benchmark::State &state) {
  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &m = *mOwned;
  m.init();
  m.save();
  int n = 0;
  for (auto _ : state) {
    const QString id = m.state().allNoteList[(n++ * 37) % m.state().allNoteList.size()];
    NoteMachineTesting::record(m, id)->update({.title = QStringLiteral("changed %1").arg(n)});
    m.save();
    m.waitForWrites();
  }
}

// The text of the index alone, without the file write.
void BM_IndexTextAfterOneChange(benchmark::State &state) {
  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &m = *mOwned;
  m.init();
  benchmark::DoNotOptimize(m.indexText());
  int n = 0;
  for (auto _ : state) {
    const QString id = m.state().allNoteList[(n++ * 37) % m.state().allNoteList.size()];
    NoteMachineTesting::record(m, id)->update({.title = QStringLiteral("changed %1").arg(n)});
    benchmark::DoNotOptimize(m.indexText());
  }
}
// One typed character as the autosave's timer hands it to the store: the
// note's record updated, its file queued, its row refreshed and the index
// marked (the window thread's part of one keystroke; the writer's thread
// writes meanwhile).
void BM_TypedCharacter(benchmark::State &state) {
  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &m = *mOwned;
  m.init();
  const QString id = m.state().allNoteList[m.state().allNoteList.size() / 2];
  const ConstEntityPtr note = m.getEntityDetailById(id);
  if (!note || !note->content) return state.SkipWithError("note not loaded");
  QString text = *note->content;
  for (auto _ : state) {
    text.insert(text.size() - 2, QLatin1Char('x'));
    m.saveEditedEntity(note, {.content = text});
  }
}

// One stroke added to a note of 20,000 strokes (about 5 MB of stroke records,
// little text) as the change loop hands it to the store: the window thread's
// part of the save (the writer's thread writes untimed).
void BM_StrokeAddedToLargeDrawing(benchmark::State &state) {
  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &m = *mOwned;
  m.init();
  const ConstEntityPtr note = m.getEntityDetailById(m.state().allNoteList[m.state().allNoteList.size() / 3]);
  if (!note || !note->content) return state.SkipWithError("note not loaded");
  auto stroke = [](int i) {
    QString points;
    for (int k = 0; k < 16; ++k) points += QStringLiteral("%1[%2,%3]").arg(k ? "," : "").arg(i % 900 + k * 3).arg(i / 900 * 7 + k);
    return QStringLiteral(R"({"type":"pen","color":"#FF333333","width":2.0,"points":[%1]})").arg(points);
  };
  QStringList paint;
  for (int i = 0; i < 20000; ++i) paint << stroke(i);
  m.saveEditedEntity(note, {.paint = paint}, NoteWrite::layer);
  m.waitForWrites();
  int n = 20000;
  for (auto _ : state) {
    paint << stroke(n++);
    m.saveEditedEntity(note, {.paint = paint}, NoteWrite::layer);
    state.PauseTiming();
    m.waitForWrites();
    state.ResumeTiming();
  }
  state.counters["fileMB"] = double(note->fileSize()) / 1e6;
}
}  // namespace

BENCHMARK(BM_StrokeAddedToLargeDrawing)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TypedCharacter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveIndexFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveIndexAfterOneChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexTextAfterOneChange)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return bench_store::runOverGeneratedStore(argc, argv, kNotes); }
