// The note list over a store of 10,000 notes: one saved note brought into the
// list's rows, by its named row (placeRows) and, for comparison, by comparing
// every row (refresh). A save of the note at the top (typing) changes its
// row in place; a save of the note at the bottom moves it to the top.
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"
#include "generated_store.h"
#include "widgets/note_list.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int kNotes = 10000;

template <typename Follow>
void savedNoteReachesTheRows(benchmark::State &state, Follow follow) {
  const bool bottom = state.range(0) != 0;
  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &m = *mOwned;
  m.init();
  NoteListModel model;
  model.refresh(m.search().rows(), m.state().curEntityId, false);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString id = bottom ? m.search().rows().last().id : m.search().rows().first().id;
    const ConstEntityPtr note = m.getEntityDetailById(id);
    m.saveEditedEntity(note, {.content = QStringLiteral("saved %1\n\n").arg(++n)});
    state.ResumeTiming();
    follow(m, model, id);
  }
  if (model.row(0).id != m.search().rows().first().id) state.SkipWithError("the rows are not in step");
}

void BM_NoteListPlacesOneRow(benchmark::State &state) {
  savedNoteReachesTheRows(state, [](const NoteMachine &m, NoteListModel &model, const QString &id) {
    model.placeRows(m.search().rows(), {id}, [&m](const QString &named) { return m.search().rowOf(named); });
  });
}

void BM_NoteListComparesEveryRow(benchmark::State &state) {
  savedNoteReachesTheRows(state, [](const NoteMachine &m, NoteListModel &model, const QString &) {
    model.refresh(m.search().rows(), m.state().curEntityId, false);
  });
}
}  // namespace

// Argument: 0 the note at the top, 1 the note at the bottom.
BENCHMARK(BM_NoteListPlacesOneRow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoteListComparesEveryRow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return bench_store::runOverGeneratedStore(argc, argv, kNotes); }
