// korvane-store send and file: the change sends and the cloud copies of
// stored files from a shell, through the store's own members.
#pragma once
#include <QStringList>

class NoteMachine;

namespace cloud_command {
// "send ..." and "file ...": the exit code (0 done, 1 the work failed, 2 bad
// arguments); one JSON line on stdout.
int runSend(NoteMachine &m, QStringList args, int waitMs);
int runFile(NoteMachine &m, QStringList args, int waitMs);
}  // namespace cloud_command
