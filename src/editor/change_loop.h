// The process-wide periodic change loop of the open note. Starting it is
// idempotent: the first call starts it, later calls do nothing. Until the loop
// has its work it only records that it was started.
#pragma once

class NoteMachine;
class EditorMachine;

namespace timer {
void initCurrentEntityUpdateCheck(NoteMachine *store, EditorMachine *controller);
// How many times the loop was started (0 or 1).
int startCount();
}  // namespace timer
