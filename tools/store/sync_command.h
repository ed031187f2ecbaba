// korvane-store sync and exchange: one full sync run of a chosen copy, or the
// single-note exchange of one note, against the configured web service.
#pragma once
#include <QStringList>

class NoteMachine;

namespace sync_command {
// "sync [--as home|signin|account|import]": prints {"status", "msg", "toast",
// "batches", "merged", "lastUpdateTime", "then"}; 0 for "OK", 1 for "ERROR",
// 2 for bad arguments.
int runSync(NoteMachine &m, const QStringList &args, int waitMs);
// "exchange ID": prints {"check": map, "save": map or null}; 0 when both
// answered "OK" (or no save was needed), else 1.
int runExchange(NoteMachine &m, const QStringList &args, int waitMs);
}  // namespace sync_command
