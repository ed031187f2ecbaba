// The seam of tests and benchmarks into the note page controller: its state
// to seed directly (nothing is notified) and its shared timers. Nothing in
// the program includes this header.
#pragma once
#include "editor/editor_machine.h"

#include <QList>

struct EditorMachineTesting {
  static EditorMachine::State &state(EditorMachine &m) { return m.s_; }
  static ExportState &exported(EditorMachine &m) { return m.exports_->s_; }
  // The timer shared by the layer tip and the canvas growth, and the snap-back timer.
  static QTimer *timer(EditorMachine &m) { return m.timer_; }
  static QTimer *autoMoveTimer(EditorMachine &m) { return m.autoMoveTimer_; }
};

// Counts the group signals a controller emits while it lives: one per group
// a notification tells.
class EditorNotifications {
public:
  explicit EditorNotifications(EditorMachine *m) {
    for (auto signal : {&EditorMachine::noteLoaded, &EditorMachine::layerChanged, &EditorMachine::geometryChanged,
                        &EditorMachine::historyChanged, &EditorMachine::requestsChanged})
      connections_ << QObject::connect(m, signal, [this] { ++count_; });
  }
  ~EditorNotifications() {
    for (const QMetaObject::Connection &c : std::as_const(connections_)) QObject::disconnect(c);
  }
  EditorNotifications(const EditorNotifications &) = delete;
  EditorNotifications &operator=(const EditorNotifications &) = delete;
  int count() const { return count_; }

private:
  QList<QMetaObject::Connection> connections_;
  int count_ = 0;
};
