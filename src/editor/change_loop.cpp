#include "editor/change_loop.h"

namespace timer {
namespace {
int &started() {
  static int n = 0;
  return n;
}
}  // namespace

void initCurrentEntityUpdateCheck(NoteMachine *, EditorMachine *) {
  if (started() > 0) return;
  ++started();
}

int startCount() { return started(); }
}  // namespace timer
