/*
 * Runs a full sync or a one-note exchange to its end and prints the outcome as one JSON line on
 * stdout. Both entry points start asynchronous work whose callback fills an optional local, then
 * turn the Qt event loop until that optional has a value or the time limit passes. The callbacks
 * depend on that loop, so nothing may read a result before its wait has returned true.
 */
#include "sync_command.h"
#include "dataMachine/note_services.h"

#include "dataMachine/machine.h"
#include "dataMachine/sync_run.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cstdio>

namespace sync_command {
namespace {
bool waitUntil(const std::function<bool()> &done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Asked once more after the loop, so a result that lands in the last pass still counts although
  // the deadline has passed by then.
  return done();
}

// Types without a case go through toString: a double 1.5 comes out as the JSON string "1.5", and
// an invalid variant as an empty string.
OJson toJson(const QVariant &v) {
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::QStringList: return jsonutil::fromStringList(v.toStringList());
    default: return jsonutil::toStd(v.toString());
  }
}

OJson mapJson(const QVariantMap &m) {
  OJson out = OJson::object();
  for (auto it = m.cbegin(); it != m.cend(); ++it) out[jsonutil::toStd(it.key())] = toJson(it.value());
  return out;
}

// The run's toasts and routes are in its result; nothing is shown here.
class SilentOutlet : public SyncRunOutlet {
public:
  void toast(bool, const QString &) override {}
  void openLater(const QString &, int) override {}
};

int usage() {
  std::fprintf(stderr, "usage: korvane-store sync [--as home|signin|account|import] | exchange ID\n");
  return 2;
}
}  // namespace

// waitMs limits each of the two waits separately, the run and then the file upload, so a call may
// last about twice that long.
int runSync(NoteMachine &m, const QStringList &args, int waitMs) {
  SyncCopy copy = SyncCopy::home;
  if (!args.isEmpty()) {
    if (args.size() != 2 || args[0] != QLatin1String("--as")) return usage();
    const std::optional<SyncCopy> named = syncCopyFromName(args[1]);
    if (!named) return usage();
    copy = *named;
  }
  std::optional<SyncRunResult> result;
  SyncRuns &runs = SyncRuns::of(m);
  // Connected before start, so an end signalled from inside start is caught too. The first end is
  // kept; a later run cannot replace it.
  QObject::connect(&runs, &SyncRuns::runFinished, [&](const SyncRunResult &r) {
    if (!result) result = r;
  });
  runs.start(copy, std::make_shared<SilentOutlet>());
  // Each request may take the whole time-out; the run ends once every batch did.
  if (!waitUntil([&] { return result.has_value(); }, waitMs)) {
    std::fprintf(stderr, "korvane-store: the run did not end in time\n");
    return 1;
  }
  // A run that ended well uploads the stored files without a cloud copy; the
  // tool ends after them.
  if (!waitUntil([&] { return !NoteServices::of(m).sync().isFileSyncing(); }, waitMs)) {
    std::fprintf(stderr, "korvane-store: the file upload did not end in time\n");
    return 1;
  }
  OJson out = OJson::object();
  out["status"] = result->ok ? "OK" : "ERROR";
  out["msg"] = jsonutil::toStd(result->msg);
  // A missing toast prints as null, while one that is present but empty prints as an empty string.
  out["toast"] = result->toast ? OJson(jsonutil::toStd(*result->toast)) : OJson();
  out["batches"] = result->batches;
  out["merged"] = result->merged;
  out["lastUpdateTime"] = result->lastUpdateTime;
  out["then"] = result->then.isEmpty() ? OJson() : OJson(jsonutil::toStd(result->then));
  std::printf("%s\n", out.dump().c_str());
  return result->ok ? 0 : 1;
}

int runExchange(NoteMachine &m, const QStringList &args, int waitMs) {
  if (args.size() != 1) return usage();
  const QString id = args[0];
  const ConstEntityPtr e = m.getEntityById(id);
  std::optional<QVariantMap> check, save;
  // An id the store does not hold is still checked, with 0 as its update time.
  NoteServices::of(m).sync().checkNoteVersion(id, e ? e->updateTime : 0, [&](const QVariantMap &r) { check = r; });
  if (!waitUntil([&] { return check.has_value(); }, waitMs)) return 1;
  const bool ok = check->value(QStringLiteral("status")) == QLatin1String("OK");
  // A missing "isNeedUpdate" reads as false, so no exchange is made and "save" prints as null.
  if (ok && check->value(QStringLiteral("isNeedUpdate")).toBool()) {
    NoteServices::of(m).sync().getDockNewApi(id, [&](const QVariantMap &r) { save = r; });
    if (!waitUntil([&] { return save.has_value(); }, waitMs)) return 1;
  }
  OJson out{{"check", mapJson(*check)}, {"save", save ? mapJson(*save) : OJson()}};
  std::printf("%s\n", out.dump().c_str());
  // && binds tighter than ?:, so the whole condition picks the code: check "OK" without a save
  // gives 0, check "OK" with a failed save gives 1.
  return ok && (!save || save->value(QStringLiteral("status")) == QLatin1String("OK")) ? 0 : 1;
}
}  // namespace sync_command
