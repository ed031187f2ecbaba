/*
 * Guards the single run with one process-wide atomic flag; whoever got true from beginRun must
 * call endRun, or later runs stay refused.
 */
#include "transfer/transfer_run.h"

#include <QUuid>
#include <atomic>

namespace transfer {
namespace {
std::atomic_bool running{false};
}  // namespace

bool isRunning() { return running.load(); }
bool beginRun() {
  bool expected = false;
  // Test and set are one step, so of two simultaneous callers only one gets true.
  return running.compare_exchange_strong(expected, true);
}
void endRun() { running.store(false); }

QString temporaryArchivePath(const QString &folder) {
  return folder + QStringLiteral("/.export-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".zip");
}

}  // namespace transfer
