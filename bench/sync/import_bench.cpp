// An import of 2,000 markdown files (KORVANE_IMPORT_FILES) into a store of
// 10,000 notes, in a temporary HOME and data folder: the longest stretch the
// event loop was held (a 5 ms ticker measures the gaps) and the index writes
// the ticker saw (a write replaces the index file's inode).
#include "../store/generated_store.h"
#include "dataMachine/note_services.h"
#include "loop_watch.h"
#include "transfer/batch_import.h"

namespace {
int files() {
  const int n = qEnvironmentVariableIntValue("KORVANE_IMPORT_FILES");
  return n > 0 ? n : 2000;
}

void BM_ImportMarkdownFiles(benchmark::State &state) {
  QTemporaryDir in;
  for (int i = 0; i < files(); ++i)
    file::writeAbsolute(in.path() + QStringLiteral("/note%1.md").arg(i),
                        QStringLiteral("# 第 %1 篇\n\n一段文字，**加粗**与 `code`。\n\n- 一\n- 二\n\n").arg(i).repeated(8).toUtf8());
  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &m = *mOwned;
  m.init();
  for (auto _ : state) {
    BatchImport run(&m);
    std::optional<BatchImport::Result> result;
    QObject::connect(&run, &BatchImport::finished, [&](const BatchImport::Result &r) { result = r; });
    LoopWatch watch(file::localFile(m.indexName()));
    QStringList paths;
    for (const QString &name : QDir(in.path()).entryList({QStringLiteral("*.md")}, QDir::Files))
      paths << in.path() + QLatin1Char('/') + name;
    if (!run.startFiles(paths)) state.SkipWithError("the import did not start");
    while (!result && run.isRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    watch.stopOnceWritten([&] { return m.files().isWriting(m.indexName()); });
    if (!result || result->kind != BatchImport::Result::Kind::done) state.SkipWithError("the import failed");
    state.counters["notes"] = result ? double(result->notes.size()) : 0;
    state.counters["index_writes"] = watch.writes();
    state.counters["longest_stretch_ms"] = double(watch.longestMs());
    state.counters["stretches_over_50ms"] = watch.over50();
  }
}
BENCHMARK(BM_ImportMarkdownFiles)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char **argv) { return bench_store::runOverGeneratedStore(argc, argv, 10000); }
