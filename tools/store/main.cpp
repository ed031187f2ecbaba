// korvane-store: a developer tool that loads a data folder through NoteMachine.
//
//   korvane-store [--data DIR] [load]
//
// prints the number of live notes, recycle-bin notes and search-list entries,
// the current note id and the load time in milliseconds, one per line. DIR is
// the data folder itself (the one holding "db.json" and "entity"); without it
// the program's own data folder is used.
#include "base/file.h"
#include "dataMachine/machine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

namespace {
int fail(const QString &msg, int code = 1) {
  std::fprintf(stderr, "korvane-store: %s\n", qPrintable(msg));
  return code;
}

void usage() {
  std::fprintf(stderr, "usage: korvane-store [--data DIR] [load]\n");
}
}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (const int i = args.indexOf("--data"); i >= 0) {
    if (i + 1 >= args.size()) return usage(), 2;
    const QString dir = args[i + 1];
    if (!QFileInfo(dir).isDir()) return fail(QStringLiteral("no such data folder: %1").arg(dir), 2);
    file::useDataFolder(dir);
    args.remove(i, 2);
  }
  const QString command = args.isEmpty() ? QStringLiteral("load") : args.takeFirst();
  if (command != QLatin1String("load") || !args.isEmpty()) return usage(), 2;

  QElapsedTimer timer;
  timer.start();
  NoteMachine m(NoteMachine::Options{.startInit = false});
  try {
    m.init();
  } catch (const std::exception &e) {
    return fail(QStringLiteral("the store could not be loaded: %1").arg(QString::fromUtf8(e.what())));
  }
  const qint64 ms = timer.elapsed();
  if (m.indexSaveBlocked) return fail(QStringLiteral("the index %1 could not be loaded: %2").arg(m.indexName(), m.indexError));
  std::printf("live: %lld\nrecycle: %lld\nsearch: %lld\ncurrent: %s\nload_ms: %lld\n", qlonglong(m.allNoteList.size()),
              qlonglong(m.recycleList.size()), qlonglong(m.searchList.size()), qPrintable(m.curEntityId), ms);
  return 0;
}
