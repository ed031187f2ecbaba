// Account requests through the web client to the in-process loopback fake:
// the time of one "/user/info" refresh (request, reply rules, user map and
// preferences written), one after the other, and of the request through the
// client alone; and what the process holds
// (open descriptors, live replies, resident memory) after 100 and after
// 10,000 requests. Runs in a temporary HOME: nothing touches the user's files.
#include "../bench_main.h"
#include "dataMachine/note_services.h"
#include "dataMachine/machine.h"
#include "support/fake_service.h"
#include "web/web_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <benchmark/benchmark.h>

namespace {
struct Fixture {
  FakeService fake;
  NoteServices::Owned storeOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &store = *storeOwned;

  Fixture() {
    fake.listen();
    Deployment d;
    d.setSiteUrl(fake.url());
    NoteServices::of(store).setDeployment(d);
    bool done = false;
    NoteServices::of(store).account().loginApi(QStringLiteral("13800000000"), FakeService::code(), [&](const QVariantMap &) { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // One account refresh, waited for.
  bool refresh() {
    bool ok = false, done = false;
    NoteServices::of(store).account().getUserInfoApi([&](const QVariantMap &r) {
      ok = r.value(QStringLiteral("status")) == QLatin1String("OK");
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The finished reply is deleted on the loop; the fake forgets what it recorded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fake.clearRequests();
    return ok;
  }
  // The same request through the client alone: no user map, no preferences.
  bool post() {
    bool ok = false, done = false;
    QObject context;
    NoteServices::of(store).web().post(QStringLiteral("/user/info"), OJson(), &context, [&](const WebResult &r) {
      ok = r.ok();
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fake.clearRequests();
    return ok;
  }
  int liveReplies() const { return int(NoteServices::of(store).web().manager()->findChildren<QNetworkReply *>().size()); }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

double openDescriptors() { return double(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size()); }

double residentKb() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toDouble() * 4.0 : 0;
}

// One request after the other: the account operation, or the client alone.
void BM_Request(benchmark::State &state, bool accountOperation) {
  Fixture &f = fixture();
  int failed = 0;
  for (auto _ : state)
    if (!(accountOperation ? f.refresh() : f.post())) ++failed;
  state.counters["failed"] = failed;
}
BENCHMARK_CAPTURE(BM_Request, account, true)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Request, client, false)->Iterations(1000)->Unit(benchmark::kMillisecond);

// What stays after many requests: the same as after a few.
void BM_HeldAfterManyRequests(benchmark::State &state) {
  Fixture &f = fixture();
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) f.refresh();
    const double fds100 = openDescriptors(), rss100 = residentKb(), replies100 = f.liveReplies();
    for (int i = 100; i < 10000; ++i) f.refresh();
    state.counters["fds_after_100"] = fds100;
    state.counters["fds_after_10000"] = openDescriptors();
    state.counters["replies_after_100"] = replies100;
    state.counters["replies_after_10000"] = f.liveReplies();
    state.counters["rss_kb_after_100"] = rss100;
    state.counters["rss_kb_after_10000"] = residentKb();
    state.counters["fake_connections"] = f.fake.connections();
  }
}
BENCHMARK(BM_HeldAfterManyRequests)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
