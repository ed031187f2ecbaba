// Cloud copies and change sends against the in-process loopback fake: a
// 200 MB upload and download (throughput, memory growth of the process, how
// often the block's progress changes), the picture upload of a 10,000-paragraph
// note whose 200 pictures all have a cloud copy, and the UI-thread time of
// finding and sending one changed paragraph of that note.
// Runs in a temporary HOME and data folder: nothing touches the user's files.
#include "../large_note.h"
#include "dataMachine/note_services.h"
#include "../temp_home.h"
#include "base/file.h"
#include "dataMachine/machine_testing.h"
#include "support/fake_object_store.h"
#include "support/fake_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {
// 200 MiB, or 209,715,200 bytes. timeTransfer() works out its speed from a literal 200, so the two
// must change together.
constexpr qint64 kBigBytes = qint64(200) << 20;

// Counts the steps a progress display would see: a repeated value is ignored, and so is a first
// report of 0, the starting value. Reports of 0, 0.5, 0.5 and 1 count as 2 changes.
struct Counting : TransferWatch {
  double value = 0;
  int changes = 0;
  bool loading = true;
  double progress() const override { return value; }
  void setProgress(double v) override {
    if (v == value) return;
    value = v;
    ++changes;
  }
  void setIsLoading(bool v) override { loading = v; }
};

// Member order matters: fake is declared first, so it is destroyed last and outlives the services
// that talk to it, and store refers into storeOwned, which must therefore be made before it.
struct Fixture {
  FakeService fake;
  NoteServices::Owned storeOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &store = *storeOwned;

  Fixture() {
    fake.listen();
    // The folder that bigFile() writes into and the download lands in; QFile::open creates a file
    // but no missing parent folders.
    QDir().mkpath(file::localPath() + QStringLiteral("/file"));
    store.init();
    Deployment d;
    Deployment::forServer(fake.url(), &d);
    NoteServices::of(store).setDeployment(d);
    NoteServices::of(store).account().setToken(fake.signIn(QStringLiteral("13800000000")));
    // The id u1 is also the path segment in the object keys and links below, so a change here must
    // be made there too.
    store_testing::setAccount(store, {{QStringLiteral("id"), QStringLiteral("u1")},
                                      {QStringLiteral("phone"), QStringLiteral("13800000000")},
                                      {QStringLiteral("cloud"), true}});
    NoteServices::of(store).sync().setMd5key(QStringLiteral("bench-password"));
  }
  // Runs this thread's events until cond holds, which lets callbacks delivered through the event
  // loop arrive. cond is tested first, so a callback that has already run costs no turn.
  template <class Cond> static void wait(Cond cond) {
    while (!cond()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
};

// Built on the first call, from inside a benchmark, and so after main() has set the data folder
// its constructor uses. The benchmarks share this one store and account.
Fixture &fixture() {
  static Fixture f;
  return f;
}

double rssMb() { return large_note::statusKb("VmRSS:") / 1024.0; }
// The kernel's high-water mark for the whole process: it does not fall when memory is freed, so it
// includes whatever ran before the reading.
double peakMb() { return large_note::statusKb("VmHWM:") / 1024.0; }

// The 200 MB stored file, written once in pieces.
QString bigFile() {
  static const QString name = [] {
    const QString n = QStringLiteral("big-upload.bin");
    QFile f(file::localPath() + QStringLiteral("/file/") + n);
    f.open(QIODevice::WriteOnly);
    const QByteArray chunk(1 << 20, 'b');
    // 209,715,200 / 1,048,576 gives 200 writes of the same 1 MiB chunk, so the whole file is never
    // held in memory.
    for (qint64 i = 0; i < kBigBytes / chunk.size(); ++i) f.write(chunk);
    return n;
  }();
  return name;
}

// One timed transfer of the 200 MB file: its speed, memory growth and progress steps.
using Done = std::function<void(bool)>;
// Starts one transfer and blocks until its callback reports. That wait keeps the captured
// reference to ok valid, and a callback that runs inside start() works as well. A failed transfer
// is still timed and shows as ok = 0. At 4 seconds the speed is 50 MB/s.
void timeTransfer(benchmark::State &state, const std::function<void(Done, const std::shared_ptr<Counting> &)> &start) {
  auto watch = std::make_shared<Counting>();
  const double before = rssMb();
  std::optional<bool> ok;
  QElapsedTimer t;
  t.start();
  start([&](bool r) { ok = r; }, watch);
  Fixture::wait([&] { return ok.has_value(); });
  const double seconds = t.nsecsElapsed() / 1e9;
  state.SetIterationTime(seconds);
  state.counters["ok"] = *ok;
  state.counters["MB_per_s"] = 200.0 / seconds;
  // The net change between start and end, not the peak in between; it can be negative if memory
  // was given back.
  state.counters["rss_growth_MB"] = rssMb() - before;
  state.counters["progress_changes"] = watch->changes;
}

void BM_Upload200MB(benchmark::State &state) {
  Fixture &f = fixture();
  const QString name = bigFile();
  // A link is the local file name, then "||", then the cloud address of the same file.
  const QString link = name + QStringLiteral("||") + NoteServices::of(f.store).deployment().fileHostUrl() + QStringLiteral("/u1/") + name;
  for (auto _ : state)
    timeTransfer(state, [&](Done done, const std::shared_ptr<Counting> &watch) {
      NoteServices::of(f.store).sync().uploadFile(link, QStringLiteral("bin"), std::move(done), watch);
    });
}
// Manual time makes the library use the value given to SetIterationTime(). The counters are
// overwritten on each pass, so with one iteration they describe exactly that transfer.
BENCHMARK(BM_Upload200MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Download200MB(benchmark::State &state) {
  Fixture &f = fixture();
  const QString name = bigFile();
  f.fake.objects().put(QStringLiteral("u1/big-download.bin"), QByteArray());
  {
    // The object: the big file itself.
    QFile::remove(f.fake.objects().pathOf(QStringLiteral("u1/big-download.bin")));
    // QFile::copy refuses to overwrite, so the empty object put under this key has to be removed
    // first.
    QFile::copy(file::localPath() + QStringLiteral("/file/") + name, f.fake.objects().pathOf(QStringLiteral("u1/big-download.bin")));
  }
  for (auto _ : state) {
    // Each pass starts without a local copy; the removal is untimed because the clock starts in
    // timeTransfer().
    QFile::remove(file::localPath() + QStringLiteral("/file/big-download.bin"));
    timeTransfer(state, [&](Done done, const std::shared_ptr<Counting> &watch) {
      NoteServices::of(f.store).sync().downloadFileFromUrl(NoteServices::of(f.store).deployment().fileHostUrl() + QStringLiteral("/u1/big-download.bin"),
                                  QStringLiteral("big-download.bin"),
                                  [done = std::move(done)](bool r, const QString &) { done(r); }, watch);
    });
    state.counters["peak_MB"] = peakMb();
  }
}
BENCHMARK(BM_Download200MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 10,000 paragraphs; every 50th holds a picture with a cloud copy.
QString bigContent(const QString &fileHost) {
  QString content;
  for (int i = 0; i < 10000; ++i) {
    // Picks i = 0, 50, ... 9950, which makes 200 pictures. Both %1 places take i before the host
    // fills %2.
    if (i % 50 == 0)
      content += QStringLiteral("![图 %1]({FILE}/p%1.png||%2/u1/p%1.png)\n\n").arg(i).arg(fileHost);
    else
      content += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
  }
  return content;
}

void BM_EntityFileSyncNothingToUpload(benchmark::State &state) {
  Fixture &f = fixture();
  ConstEntityPtr note = f.store.addEntity(-1, {.title = QStringLiteral("pictures")});
  NoteMachineTesting::inMemory(note).update({.content = bigContent(NoteServices::of(f.store).deployment().fileHostUrl())});
  int changed = -1;
  for (auto _ : state) {
    bool done = false;
    NoteServices::of(f.store).sync().entityFileSync(note, [&](int n) {
      changed = n;
      done = true;
    });
    // Inside the timed loop, so the result covers the sync up to its callback, and done stays
    // alive until then.
    Fixture::wait([&] { return done; });
  }
  state.counters["changed"] = changed;
}
BENCHMARK(BM_EntityFileSyncNothingToUpload)->Unit(benchmark::kMillisecond);

// One changed paragraph of a 10,000-paragraph note found and sent: the cut at
// blank lines, the comparison with the last state, the encryption and the
// request's start (the UI thread's part; the reply is waited for untimed).
void BM_SendOneChangedParagraph(benchmark::State &state) {
  Fixture &f = fixture();
  const QString content = bigContent(NoteServices::of(f.store).deployment().fileHostUrl());
  // The content ends with a blank line, so the split gives 10,001 entries, the last one empty.
  QStringList last = content.split(QStringLiteral("\n\n"));
  int n = 0, answered = 0, ok = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QString changed = content;
    changed.replace(QStringLiteral("第 5000 段"), QStringLiteral("第 5000 段（改 %1）").arg(++n));
    state.ResumeTiming();
    const QStringList now = changed.split(QStringLiteral("\n\n"));
    LineChanges changes;
    // Compares by position, with nullopt for an index past the new end: a, b, c becoming a, x
    // gives {1, x} and {2, nullopt}. A paragraph inserted early would shift those after it and
    // make them differ too.
    for (qsizetype i = 0; i < std::max(now.size(), last.size()); ++i) {
      if (i >= now.size()) changes.append({int(i), std::nullopt});
      else if (i >= last.size() || now[i] != last[i]) changes.append({int(i), now[i]});
    }
    // The next pass compares with the text of this one, not with the original content.
    last = now;
    NoteServices::of(f.store).sync().updateDockLineApi(QStringLiteral("note"), LineKind::contents, changes, [&](const QVariantMap &r) {
      ++answered;
      ok += r.value(QStringLiteral("status")) == QLatin1String("OK");
    });
    state.PauseTiming();
    // Passes never overlap: the next one starts only when the answers have caught up with n.
    Fixture::wait([&] { return answered == n; });
    state.ResumeTiming();
  }
  // Counts only answers whose status is OK; 30 means that every pass succeeded.
  state.counters["sent_ok"] = ok;
}
BENCHMARK(BM_SendOneChangedParagraph)->Unit(benchmark::kMillisecond)->Iterations(30);
}  // namespace

int main(int argc, char **argv) {
  // Qt picks its platform plugin when the application object is constructed, so this must come
  // first; a value already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const auto home = useTemporaryHome();
  QGuiApplication app(argc, argv);
  QDir().mkpath(home->path() + QStringLiteral("/data/entity"));
  // Must precede the benchmarks, since fixture() and bigFile() build their paths from
  // file::localPath().
  file::useDataFolder(home->path() + QStringLiteral("/data"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
