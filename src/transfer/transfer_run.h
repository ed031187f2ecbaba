// What batch exports and imports share: one run at a time across both, and
// the worker threads they run on. A worker is told to stop and waited for
// when the application quits, so no thread outlives the objects it uses.
#pragma once
#include <QString>
#include <functional>

namespace transfer {

// Whether an export or import is running (also its last steps on the UI thread).
bool isRunning();
// Takes the one run; false when one is running already.
bool beginRun();
void endRun();

// Runs work on a new thread. `cancel` is called (any thread) when the
// application quits before the work ended; the quit then waits for it.
void runOnWorker(std::function<void()> work, std::function<void()> cancel);

// The unique name of a run's temporary archive inside a folder.
QString temporaryArchivePath(const QString &folder);

}  // namespace transfer
