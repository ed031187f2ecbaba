// The full sync of a store of 10,000 notes (KORVANE_SYNC_NOTES) against the
// in-process loopback fake service: a run that exchanges every note (1,000
// batches of ten), with the longest stretch the event loop was held (a 5 ms
// ticker measures the gaps; the fake answers on the same loop), the index
// writes it saw (the ticker watches the index file) and the peak memory
// above the loaded store; a run with nothing to sync; the "/doc/check-all"
// body of the notes; a "/doc/list" reply of 200,000 tags merged; and, last,
// a start-up sync bringing ten 8 MB notes and a reply of one note with a
// 150 MB title (sent from a file: only the program holds it), each with its
// window stretches and peak memory. Runs in a temporary HOME and
// data folder.
#include "../store/generated_store.h"
#include "dataMachine/note_services.h"
#include "dataMachine/sync_run.h"
#include "loop_watch.h"
#include "support/fake_service.h"
#include "web/encrypt_data.h"

#include <QTemporaryFile>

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
  NoteServices::Owned store;

  Fixture() {
    fake.listen();
    fake.setAccount({.openSync = true});
    store = NoteServices::make(NoteMachine::Options{.startInit = false});
    store->init();
    Deployment d;
    d.setSiteUrl(fake.url());
    NoteServices::of(*store).setDeployment(d);
    bool done = false;
    NoteServices::of(*store).account().loginApi(QStringLiteral("13800000000"), FakeService::code(), [&](const QVariantMap &) { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The account data say sync is on, as after a sign-in.
    done = false;
    NoteServices::of(*store).account().getUserInfoApi([&](const QVariantMap &) { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    store->setSyncDigest(QStringLiteral("0123456789abcdef0123456789abcdef"));
  }

  // One run of the home copy, waited for; the longest gap of a 5 ms ticker
  // and the index writes it saw.
  SyncRunResult run(qint64 *longestGapMs = nullptr, int *gapsOver50 = nullptr, int *indexWrites = nullptr,
                    int *gapsOver100 = nullptr) {
    std::optional<SyncRunResult> result;
    SyncRuns &runs = SyncRuns::of(*store);
    auto c = QObject::connect(&runs, &SyncRuns::runFinished, [&](const SyncRunResult &r) { result = r; });
    LoopWatch watch(file::localFile(store->indexName()));
    runs.start(SyncCopy::home);
    while (!result) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    watch.stopOnceWritten([&] { return store->files().isWriting(store->indexName()); });
    QObject::disconnect(c);
    if (longestGapMs) *longestGapMs = watch.longestMs();
    if (gapsOver50) *gapsOver50 = watch.over50();
    if (gapsOver100) *gapsOver100 = watch.over100();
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
      for (const auto &e : f.store->state().entityMap.entries()) n += e.second->isContentLoaded();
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
  for (auto _ : state) benchmark::DoNotOptimize(NoteServices::of(*f.store).sync().checkAllBody().dump());
  state.counters["notes"] = double(f.store->state().allNoteList.size() + f.store->state().recycleList.size());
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
  const QString id = f.store->state().allNoteList.first();
  for (auto _ : state) {
    f.fake.script(QStringLiteral("/api/doc/list"), {FakeService::Fault::none, 200, body});
    bool done = false;
    QElapsedTimer t;
    t.start();
    NoteServices::of(*f.store).sync().getNotesNewApi({id}, [&](const QVariantMap &) { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
  state.counters["tags"] = double(f.store->state().tagList.size());
}
BENCHMARK(BM_TagsOfOneReplyMerged)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A reply body written to a file piece by piece (the fake sends it from
// there): neither the benchmark nor the fake holds it.
class ReplyFile {
public:
  ReplyFile() {
    file_.open();
    write(R"({"code":0,"message":"","data":)");
  }
  void write(const std::string_view bytes) { file_.write(bytes.data(), qint64(bytes.size())); }
  // Ends the data and the reply.
  FakeService::Reply reply() {
    write("}");
    file_.flush();
    return {.fault = FakeService::Fault::none, .status = 200, .file = file_.fileName()};
  }
  qint64 size() const { return file_.size(); }

private:
  QTemporaryFile file_;
};

// One batch of a run whose reply is scripted: the run's window stretches
// (longest, over 50 and over 100 ms), its peak memory above the store as it
// was and the process's peak.
void runScriptedBatch(benchmark::State &state, const QStringList &ids, const FakeService::Reply &reply, qint64 replyBytes) {
  Fixture &f = fixture();
  FakeNotes::Json named = FakeNotes::Json::array();
  for (const QString &id : ids) named.push_back(FakeNotes::Json{{"id", id.toStdString()}});
  auto ok = [](const FakeNotes::Json &data) {
    return FakeService::Reply{FakeService::Fault::none, 200,
                              QByteArray::fromStdString(FakeNotes::Json{{"code", 0}, {"message", ""}, {"data", data}}.dump())};
  };
  f.fake.script(QStringLiteral("/api/doc/check-user"), ok(FakeNotes::Json{{"needSync", true}}));
  f.fake.script(QStringLiteral("/api/doc/check-all"), ok(named));
  f.fake.script(QStringLiteral("/api/doc/list"), reply);
  const double before = statusKb("VmRSS:");
  resetPeak();
  qint64 longest = 0;
  int over = 0, over100 = 0;
  QElapsedTimer t;
  t.start();
  const SyncRunResult r = f.run(&longest, &over, nullptr, &over100);
  state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  f.store->waitForWrites();
  const double peakKb = statusKb("VmHWM:");
  state.counters["ok"] = r.ok;
  state.counters["merged"] = r.merged;
  state.counters["longest_stretch_ms"] = double(longest);
  state.counters["stretches_over_50ms"] = over;
  state.counters["stretches_over_100ms"] = over100;
  state.counters["reply_mb"] = double(replyBytes) / double(1 << 20);
  state.counters["store_mb"] = before / 1024.0;
  state.counters["peak_mb"] = peakKb / 1024.0;
  state.counters["peak_over_store_mb"] = (peakKb - before) / 1024.0;
}

// A second device's start-up sync: one batch brings ten notes of 8 MB of
// text each (paragraphs of 2,000 characters, encrypted) that it does not hold.
void BM_StartUpSyncOfTenLargeNotes(benchmark::State &state) {
  Fixture &f = fixture();
  const QString key = f.store->state().md5key;
  QString paragraph;
  while (paragraph.size() < 2000) paragraph += QStringLiteral("一段很长的同步文字，");
  const std::string cipher = EncryptData::encryptAES(paragraph, key, Deployment::defaultCounterBlock()).toStdString();
  const int paragraphs = int((qint64(8) << 20) / paragraph.toUtf8().size());
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QStringList ids;
    ReplyFile file;
    file.write(R"({"docs":[)");
    for (int i = 0; i < 10; ++i) {
      ids << QStringLiteral("large-%1-%2").arg(round).arg(i);
      FakeNotes::Json head{{"docId", ids.last().toStdString()}, {"status", 0}, {"parentId", "0"},
                           {"title", "大笔记 " + std::to_string(i)}, {"syncTime", 1800000000000LL + round}};
      std::string text = head.dump();
      text.pop_back();
      file.write((i ? "," : "") + text + R"(,"contents":[)");
      for (int p = 0; p < paragraphs; ++p)
        file.write((p ? "," : "") + FakeNotes::Json{{"index", p}, {"content", cipher}}.dump());
      file.write("]}");
    }
    file.write(R"(],"syncTime":1800000000000})");
    ++round;
    const FakeService::Reply reply = file.reply();
    state.ResumeTiming();
    runScriptedBatch(state, ids, reply, file.size());
  }
}
BENCHMARK(BM_StartUpSyncOfTenLargeNotes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A reply of about 150 MB: one note with a 150 MB title.
void BM_ReplyWithAHugeTitle(benchmark::State &state) {
  Fixture &f = fixture();
  const QString id = f.store->state().allNoteList.last();
  for (auto _ : state) {
    ReplyFile file;
    file.write(R"({"docs":[{"docId":")" + id.toStdString() + R"(","status":0,"parentId":"0","title":")");
    const std::string piece(size_t(1) << 20, 'x');
    for (int i = 0; i < 150; ++i) file.write(piece);
    file.write(R"(","syncTime":1800000000001}]})");
    const FakeService::Reply reply = file.reply();
    runScriptedBatch(state, {id}, reply, file.size());
  }
}
BENCHMARK(BM_ReplyWithAHugeTitle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char **argv) { return bench_store::runOverGeneratedStore(argc, argv, notes()); }
