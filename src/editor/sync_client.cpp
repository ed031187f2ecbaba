/*
 * Forwards the change loop's questions and sends to the sync service of the note machine, turning
 * loosely typed change records into the service's line changes on the way. Without a machine the
 * questions answer false and the sends answer with an error map.
 */
#include "editor/sync_client.h"
#include "dataMachine/note_services.h"

#include "dataMachine/machine.h"

namespace {
QVariantMap noStore() {
  return {{QStringLiteral("status"), QStringLiteral("ERROR")}, {QStringLiteral("msg"), QStringLiteral("云同步服务暂不可用")}};
}
}  // namespace

bool StoreSyncClient::canSync() const {
  return machine_ && NoteServices::of(*machine_).sync().verifyCloud().value(QStringLiteral("status")) == QLatin1String("OK");
}

bool StoreSyncClient::isSyncing() const { return machine_ && NoteServices::of(*machine_).sync().isUpdating(); }

// Without a machine `done` runs before this method returns, so the caller's state must be ready
// for the answer by then. An empty `done` is allowed there.
void StoreSyncClient::updateExtra(const QString &id, const QString &attribute, const QVariant &value, Done done) {
  if (!machine_) {
    if (done) done(noStore());
    return;
  }
  NoteServices::of(*machine_).sync().updateExtraApi(id, attribute, value, std::move(done));
}

void StoreSyncClient::updateDockLines(const QString &id, const QString &kind, const QList<QVariantMap> &changes,
                                      Done done) {
  if (!machine_) {
    if (done) done(noStore());
    return;
  }
  LineChanges lines;
  lines.reserve(changes.size());
  // A record without "content" counts as null and becomes nullopt; a missing or non-numeric
  // "index" becomes 0.
  for (const QVariantMap &c : changes) {
    const QVariant content = c.value(QStringLiteral("content"));
    lines.append({c.value(QStringLiteral("index")).toInt(),
                  content.isNull() ? std::nullopt : std::optional<QString>(content.toString())});
  }
  // Any kind other than "paints" is sent as contents.
  NoteServices::of(*machine_).sync().updateDockLineApi(id, kind == QLatin1String("paints") ? LineKind::paints : LineKind::contents, lines,
                              std::move(done));
}
