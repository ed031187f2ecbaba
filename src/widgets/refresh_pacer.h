// When a view of the store takes the changes it was told of: on the next
// turn of the event loop, or, while a sync run lasts, at most once per
// interval, the changes told meanwhile taken together. A run merges a batch
// of notes many times a second; the note list and the tree follow it twice
// a second, and what the last batches changed shows when the run ends.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class NoteMachine;

class RefreshPacer : public QObject {
  Q_OBJECT
public:
  // The least time between two updates during a run (500 ms; tests change it).
  static int &syncIntervalMs();
  RefreshPacer(NoteMachine *store, std::function<void()> update, QObject *parent);
  // Asks for an update; one is pending at most.
  void schedule();
  bool pending() const { return timer_.isActive(); }

private:
  NoteMachine *store_;
  std::function<void()> update_;
  QTimer timer_;
  QElapsedTimer last_;
};
