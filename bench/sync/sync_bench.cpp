// The full sync of a store of 10,000 notes (KORVANE_SYNC_NOTES) against the
// in-process loopback fake service: a run that exchanges every note (1,000
// batches of ten), with the longest stretch the event loop was held (a 5 ms
// ticker measures the gaps; the fake answers on the same loop), the index
// writes it saw (the ticker watches the index file) and the peak memory
// above the loaded store; a run with nothing to sync; the "/doc/check-all"
// body of the notes; and a "/doc/list" reply of 200,000 tags merged. Runs in
// a temporary HOME and data folder.
#include "../store/generated_store.h"
#include "dataMachine/sync_run.h"
#include "loop_watch.h"
#include "support/fake_service.h"

namespace {
int notes() {
  const int n = qEnvironmentVariableIntValue("KORVANE_SYNC_NOTES");
  return n > 0 ? n : 10000;
}

double statusKb(const char *field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toDouble();
  return 0;
}

// Sets the peak resident size back to the current one.
void resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

struct Fixture {
  FakeService fake;
  std::unique_ptr<NoteMachine> store;

  Fixture() {
    fake.listen();
    fake.setAccount({.openSync = true});
    store = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
    store->init();
    Deployment d;
    d.setSiteUrl(fake.url());
    store->setDeployment(d);
    bool done = false;
    store->account().loginApi(QStringLiteral("13800000000"), FakeService::code(), [&](const QVariantMap &) { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The account data say sync is on, as after a sign-in.
    done = false;
    store->account().getUserInfoApi([&](const QVariantMap &) { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    store->setSyncDigest(QStringLiteral("0123456789abcdef0123456789abcdef"));
  }

  // One run of the home copy, waited for; the longest gap of a 5 ms ticker
  // and the index writes it saw.
  SyncRunResult run(qint64 *longestGapMs = nullptr, int *gapsOver50 = nullptr, int *indexWrites = nullptr) {
    std::optional<SyncRunResult> result;
    SyncRuns &runs = SyncRuns::of(*store);
    auto c = QObject::connect(&runs, &SyncRuns::runFinished, [&](const SyncRunResult &r) { result = r; });
    LoopWatch watch(file::localFile(store->indexName()));
    runs.start(SyncCopy::home);
    while (!result) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    watch.stop();
    QObject::disconnect(c);
    if (longestGapMs) *longestGapMs = watch.longestMs();
    if (gapsOver50) *gapsOver50 = watch.over50();
    if (indexWrites) *indexWrites = watch.writes();
    fake.clearRequests();
    return *result;
  }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

void BM_FullSyncOfEveryNote(benchmark::State &state) {
  Fixture &f = fixture();
  for (auto _ : state) {
    const double before = statusKb("VmRSS:");
    resetPeak();
    qint64 longest = 0;
    int over = 0, writes = 0;
    const SyncRunResult r = f.run(&longest, &over, &writes);
    state.counters["stretches_over_50ms"] = over;
    state.counters["index_writes"] = writes;
    state.counters["ok"] = r.ok;
    state.counters["batches"] = r.batches;
    state.counters["merged"] = r.merged;
    state.counters["longest_stretch_ms"] = double(longest);
    state.counters["peak_over_loaded_mb"] = (statusKb("VmHWM:") - before) / 1024.0;
    state.counters["loaded_notes"] = [&] {
      int n = 0;
      for (const auto &e : f.store->entityMap().entries()) n += e.second->isContentLoaded();
      return n;
    }();
  }
}
BENCHMARK(BM_FullSyncOfEveryNote)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RunWithNothingToSync(benchmark::State &state) {
  Fixture &f = fixture();
  int failed = 0;
  for (auto _ : state)
    if (const SyncRunResult r = f.run(); !r.ok || r.batches != 0) ++failed;
  state.counters["failed"] = failed;
}
BENCHMARK(BM_RunWithNothingToSync)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_CheckAllBody(benchmark::State &state) {
  Fixture &f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.store->sync().checkAllBody().dump());
  state.counters["notes"] = double(f.store->allNoteList().size() + f.store->recycleList().size());
}
BENCHMARK(BM_CheckAllBody)->Iterations(20)->Unit(benchmark::kMillisecond);

// A batch reply naming 200,000 tags (half of them twice): the time from the
// request to the answer, the reply's transfer and parse included.
void BM_TagsOfOneReplyMerged(benchmark::State &state) {
  Fixture &f = fixture();
  constexpr int kTags = 200000;
  FakeNotes::Json tags = FakeNotes::Json::array();
  for (int i = 0; i < kTags; ++i) tags.push_back("标签-" + std::to_string(i));
  for (int i = 0; i < kTags; i += 2) tags.push_back("标签-" + std::to_string(i));
  const FakeNotes::Json data{{"docs", FakeNotes::Json::array()}, {"tags", tags}, {"syncTime", 1}};
  const QByteArray body = QByteArray::fromStdString(FakeNotes::Json{{"code", 0}, {"message", ""}, {"data", data}}.dump());
  const QString id = f.store->allNoteList().first();
  for (auto _ : state) {
    f.fake.script(QStringLiteral("/api/doc/list"), {FakeService::Fault::none, 200, body});
    bool done = false;
    QElapsedTimer t;
    t.start();
    f.store->sync().getNotesNewApi({id}, [&](const QVariantMap &) { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
  state.counters["tags"] = double(f.store->tagList().size());
}
BENCHMARK(BM_TagsOfOneReplyMerged)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char **argv) { return bench_store::runOverGeneratedStore(argc, argv, notes()); }
