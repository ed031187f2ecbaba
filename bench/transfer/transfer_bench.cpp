// Batch export and import at size: an export of 10,000 notes in 5 levels
// (50 MB of text) with 2,000 stored files (1 GB), and an import of a folder of
// 5,000 entries (4,000 notes in 200 folders, 1,000 pictures, 300 MB).
// KORVANE_TRANSFER_SCALE (default 1) scales the counts and sizes.
// Counters: peak_mb (resident memory above the loaded store), progress_gap_ms
// (longest time without a progress report), ui_stall_ms (longest time the UI
// thread did not come back to its event loop), notes.
#include "../bench_main.h"
#include "dataMachine/note_services.h"
#include "base/file.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_import.h"
#include "transfer/batch_export.h"
#include "transfer/batch_import.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {
double scale() {
  const double s = qEnvironmentVariable("KORVANE_TRANSFER_SCALE", "1").toDouble();
  return s > 0 ? s : 1;
}
int scaled(int n) { return std::max(1, int(n * scale())); }

double residentMb() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

QByteArray randomBytes(qsizetype n) {
  QByteArray b(n, Qt::Uninitialized);
  QRandomGenerator gen(42);
  gen.fillRange(reinterpret_cast<quint32 *>(b.data()), n / 4);
  return b;
}

// Watches the UI thread while `done` is false: a 10 ms timer's lateness, the
// resident memory, and the gaps between progress reports.
struct Watch {
  double baseMb = residentMb(), peakMb = 0, stallMs = 0, progressGapMs = 0;
  QElapsedTimer sinceTick, sinceProgress;
  void progressed() {
    progressGapMs = std::max(progressGapMs, double(sinceProgress.restart()));
  }
  void run(const std::function<bool()> &done) {
    QTimer tick;
    tick.setInterval(10);
    sinceTick.start();
    sinceProgress.start();
    QObject::connect(&tick, &QTimer::timeout, [&] {
      stallMs = std::max(stallMs, double(sinceTick.restart()) - 10);
      peakMb = std::max(peakMb, residentMb() - baseMb);
    });
    tick.start();
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    progressGapMs = std::max(progressGapMs, double(sinceProgress.elapsed()));
  }
  void report(benchmark::State &state) const {
    state.counters["peak_mb"] = peakMb;
    state.counters["ui_stall_ms"] = stallMs;
    state.counters["progress_gap_ms"] = progressGapMs;
  }
};

// 10,000 notes in 5 levels, 5 KB of text each; the first 2,000 link a 512 KB picture each.
void generateStore() {
  const int notes = scaled(10000), files = scaled(2000);
  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &m = *mOwned;
  QDir().mkpath(file::localFile("entity"));
  QDir().mkpath(file::localFile("file"));
  const QByteArray picture = randomBytes(512 * 1024);
  const QString text = QStringLiteral("第一段文字，some words and **markdown**.\n\n").repeated(100).left(5000);
  QList<EntityPtr> all;
  for (int i = 0; i < notes; ++i) {
    // Parents by breadth: note i hangs under note (i - 10) / 7, which keeps the tree 5 levels deep.
    const EntityPtr parent = i < 10 ? nullptr : all[(i - 10) / 7];
    auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                      Entity::NewArgs{.parent = parent ? parent->id : QString(),
                                                      .title = QStringLiteral("笔记 %1").arg(i)});
    QString content = text;
    if (i < files) {
      const QString name = QStringLiteral("pic-%1.jpg").arg(i);
      file::writeFileBytes(QStringLiteral("file/") + name, picture);
      content = QStringLiteral("![p::300x200::]({FILE}/%1||524288)\n\n").arg(name) + content;
    }
    e->update({.content = content});
    if (parent) parent->children << e->id;
    all << e;
  }
  // Taken in as an import takes its notes: files first, then the records.
  for (const EntityPtr &e : all) note_import::writeImportedNoteFile(*e, file::localPath(), m.files().noteFileLimit());
  m.adoptImportedNotes(all);
  for (const EntityPtr &e : all) e->clearContent();
  m.save();
}

void BM_ExportArchive(benchmark::State &state) {
  QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/transfer-bench-XXXXXX"));
  file::useDataFolder(dir.path() + QStringLiteral("/data"));
  QDir().mkpath(dir.path() + QStringLiteral("/data"));
  generateStore();
  for (auto _ : state) {
    state.PauseTiming();
    NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
    NoteMachine &m = *mOwned;
    m.init();
    Watch watch;
    BatchExport e(&m);
    std::optional<BatchExport::Result> result;
    QObject::connect(&e, &BatchExport::progress, [&](int, int) { watch.progressed(); });
    QObject::connect(&e, &BatchExport::finished, [&](const BatchExport::Result &r) { result = r; });
    state.ResumeTiming();
    e.start(QStringLiteral("md"), dir.path() + QStringLiteral("/out.zip"));
    watch.run([&] { return result.has_value(); });
    state.PauseTiming();
    if (result->kind != BatchExport::Result::Kind::done) state.SkipWithError(qPrintable(result->error));
    watch.report(state);
    state.counters["notes"] = result->notes;
    state.counters["files"] = result->files;
    state.counters["archive_mb"] = double(QFileInfo(dir.path() + QStringLiteral("/out.zip")).size()) / (1 << 20);
    QFile::remove(dir.path() + QStringLiteral("/out.zip"));
    state.ResumeTiming();
  }
}

// 200 folders, each beside its note file and holding 19 notes and 5 pictures
// of 280 KB that the note links.
QString generateFolder(const QString &root) {
  const int folders = scaled(200);
  const QByteArray picture = randomBytes(280 * 1024);
  const QByteArray text = QStringLiteral("导入的文字 words\n").repeated(300).left(5000).toUtf8();
  for (int f = 0; f < folders; ++f) {
    const QString name = QStringLiteral("f%1").arg(f);
    QDir().mkpath(root + u'/' + name);
    QByteArray links;
    for (int p = 0; p < 5; ++p) {
      file::writeAbsolute(root + QStringLiteral("/%1/p%2.png").arg(name).arg(p), picture);
      links += QStringLiteral("![p](%1/p%2.png)\n").arg(name).arg(p).toUtf8();
    }
    file::writeAbsolute(root + u'/' + name + QStringLiteral(".md"), links + text);
    for (int n = 0; n < 19; ++n) file::writeAbsolute(root + QStringLiteral("/%1/n%2.md").arg(name).arg(n), text);
  }
  return root;
}

void BM_ImportFolder(benchmark::State &state) {
  QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/transfer-bench-XXXXXX"));
  const QString folder = generateFolder(dir.path() + QStringLiteral("/in"));
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString data = dir.path() + QStringLiteral("/data%1").arg(run++);
    QDir().mkpath(data);
    file::useDataFolder(data);
    NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
    NoteMachine &m = *mOwned;
    m.init();
    Watch watch;
    BatchImport i(&m);
    std::optional<BatchImport::Result> result;
    QObject::connect(&i, &BatchImport::progress, [&](int) { watch.progressed(); });
    QObject::connect(&i, &BatchImport::finished, [&](const BatchImport::Result &r) { result = r; });
    state.ResumeTiming();
    i.startDirectory(folder);
    watch.run([&] { return result.has_value(); });
    state.PauseTiming();
    if (result->kind != BatchImport::Result::Kind::done) state.SkipWithError(qPrintable(result->error));
    watch.report(state);
    state.counters["notes"] = double(result->notes.size());
    state.counters["resources"] = result->resources;
    QDir(data).removeRecursively();
    state.ResumeTiming();
  }
}
}  // namespace

BENCHMARK(BM_ExportArchive)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportFolder)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
