// The seam of tests and benchmarks into the note page controller: its state
// to seed directly (nothing is notified) and its shared timers. Nothing in
// the program includes this header.
#pragma once
#include "editor/editor_machine.h"

struct EditorMachineTesting {
  static EditorMachine::State &state(EditorMachine &m) { return m.s_; }
  // The timer shared by the layer tip and the canvas growth, and the snap-back timer.
  static QTimer *timer(EditorMachine &m) { return m.timer_; }
  static QTimer *autoMoveTimer(EditorMachine &m) { return m.autoMoveTimer_; }
};
