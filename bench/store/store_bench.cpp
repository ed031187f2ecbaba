// Loading and saving a generated store of 10,000 notes, and saving the index
// after one note changed.
#include "base/file.h"
#include "dataMachine/machine.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr int kNotes = 10000;

// Writes kNotes note files (a tree of 100 top-level notes with 99 children
// each) and their index into the current data folder.
void generateStore() {
  NoteMachine m(NoteMachine::Options{.startInit = false});
  QDir().mkpath(file::localFile("entity"));
  EntityPtr top;
  for (int i = 0; i < kNotes; ++i) {
    const bool isTop = i % 100 == 0;
    auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                      Entity::NewArgs{.parent = isTop ? QString() : top->id,
                                                      .title = QStringLiteral("笔记 %1 meeting notes").arg(i)});
    e->update({.content = QStringLiteral("第 %1 篇笔记的正文，包含一些文字和 **markdown** 格式。\n\n- item\n- item\n\n").arg(i).repeated(4),
               .tags = i % 7 == 0 ? QStringList{"work"} : QStringList{},
               .updateTime = 1700000000000LL + i});
    if (isTop) {
      top = e;
      m.foldList << e->id;
    } else {
      top->children << e->id;
    }
    m.allNoteList << e->id;
    m.entityMap.insert(e->id, e);
  }
  for (const QString &id : m.entityMap.keys()) m.entityMap.value(id)->save();
  m.curEntityId = m.allNoteList.first();
  for (const QString &id : m.entityMap.keys()) m.entityMap.value(id)->clearContent();
  m.save();
}

void BM_LoadStore(benchmark::State &state) {
  for (auto _ : state) {
    NoteMachine m(NoteMachine::Options{.startInit = false});
    m.init();
    benchmark::DoNotOptimize(m.searchList.size());
    if (m.allNoteList.size() != kNotes) state.SkipWithError("store not loaded");
  }
}

void BM_SaveIndexFirst(benchmark::State &state) {
  // The first save after a load serialises every summary record.
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
    m->init();
    state.ResumeTiming();
    m->save();
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
}

void BM_SaveIndexAfterOneChange(benchmark::State &state) {
  NoteMachine m(NoteMachine::Options{.startInit = false});
  m.init();
  m.save();
  int n = 0;
  for (auto _ : state) {
    const QString id = m.allNoteList[(n++ * 37) % m.allNoteList.size()];
    m.getEntityById(id)->update({.title = QStringLiteral("changed %1").arg(n)});
    m.save();
  }
}

// The text of the index alone, without the file write.
void BM_IndexTextAfterOneChange(benchmark::State &state) {
  NoteMachine m(NoteMachine::Options{.startInit = false});
  m.init();
  benchmark::DoNotOptimize(m.indexText());
  int n = 0;
  for (auto _ : state) {
    const QString id = m.allNoteList[(n++ * 37) % m.allNoteList.size()];
    m.getEntityById(id)->update({.title = QStringLiteral("changed %1").arg(n)});
    benchmark::DoNotOptimize(m.indexText());
  }
}
}  // namespace

BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveIndexFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveIndexAfterOneChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexTextAfterOneChange)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  file::useDataFolder(dir.path());
  generateStore();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
