/*
 * Folds update requests into one single-shot timer, which fires on the next turn of the event loop
 * unless a sync run is current and the last update is too recent.
 */
#include "widgets/refresh_pacer.h"

#include "dataMachine/machine.h"
#include "dataMachine/sync_run.h"

#include <algorithm>

int &RefreshPacer::syncIntervalMs() {
  static int ms = 500;
  return ms;
}

RefreshPacer::RefreshPacer(NoteMachine *store, std::function<void()> update, QObject *parent)
    : QObject(parent), store_(store), update_(std::move(update)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    last_.start();
    update_();
  });
  // What the run's last batches changed shows as it ends.
  if (store_)
    connect(&SyncRuns::of(*store_), &SyncRuns::runFinished, this, [this] {
      if (timer_.isActive()) timer_.start(0);
    });
}

void RefreshPacer::schedule() {
  if (timer_.isActive()) return;
  qint64 wait = 0;
  // Before the first update last_ is invalid and nothing waits. With an interval of 500 and 180 ms
  // elapsed the wait is 320; after 700 ms it is 0, not -200.
  if (store_ && last_.isValid() && SyncRuns::of(*store_).current())
    wait = std::max<qint64>(0, syncIntervalMs() - last_.elapsed());
  timer_.start(int(wait));
}
