// Test environment: every test process runs with a private temporary HOME.
#pragma once
#include <QByteArray>
#include <QString>

namespace testenv {
// The temporary home folder of this test process (HOME points here).
QString home();
// A fresh empty folder below the temporary home.
QString freshDir(const QString &name);
// The documents folder the program resolves under the temporary home.
QString documents();
// Runs the event loop until what is queued on it now (posted events,
// zero-delay timers) has run; false when that takes longer than ms.
bool runQueued(int ms = 30000);
// The same for the timers already started with at most delayMs: they expire
// before a marker started now with a longer delay.
bool runTimersUpTo(int delayMs, int ms = 5000);
// The bytes of any TrueType file of this machine below 4 MB, or empty.
QByteArray someFontFile();
}
