// What batch exports and imports share: one run at a time across both (their
// work runs as jobs of the transfer pool, base/job.h).
#pragma once
#include <QString>

namespace transfer {

// Whether an export or import is running (also its last steps on the UI thread).
bool isRunning();
// Takes the one run; false when one is running already.
bool beginRun();
void endRun();

// The unique name of a run's temporary archive inside a folder.
QString temporaryArchivePath(const QString &folder);

}  // namespace transfer
