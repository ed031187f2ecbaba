// korvane-fake-service: the tests' loopback stand-in of the web service as a
// program, for trying the developer tools (--server URL) from a shell.
//
//   korvane-fake-service [--port N] [--seconds S] [--log FILE] [--sync-on]
//
// Listens on 127.0.0.1 (port N, else a free one) and prints
// "url http://127.0.0.1:PORT"; any account signs in with the code "123456".
// It applies the change sends to the notes it holds (the other devices' next
// full sync fetches them), hands out object-store key pairs, takes signed
// uploads at "/upload" and serves the stored copies at "/files/" + key.
// Stops after S seconds (default 600). --log appends one line per request:
// method, path and status. --sync-on reports sync as switched on for every
// account; each account keeps its own notes, so data folders can sync.
#include "support/fake_service.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {
int usage() {
  std::fprintf(stderr, "usage: korvane-fake-service [--port N] [--seconds S] [--log FILE] [--sync-on]\n");
  return 2;
}
}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  int port = 0, seconds = 600;
  QString logFile;
  const bool syncOn = args.removeAll(QStringLiteral("--sync-on")) > 0;
  while (!args.isEmpty()) {
    const QString name = args.takeFirst();
    if (args.isEmpty()) return usage();
    const QString value = args.takeFirst();
    bool ok = true;
    if (name == QLatin1String("--port")) port = value.toInt(&ok);
    else if (name == QLatin1String("--seconds")) seconds = value.toInt(&ok);
    else if (name == QLatin1String("--log")) logFile = value;
    else return usage();
    if (!ok || port < 0 || port > 65535 || seconds <= 0) return usage();
  }
  FakeService service;
  if (syncOn) service.setAccount({.openSync = true});
  if (!service.listen(quint16(port))) {
    std::fprintf(stderr, "korvane-fake-service: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  if (!logFile.isEmpty() && !service.setLog(logFile)) {
    std::fprintf(stderr, "korvane-fake-service: cannot write %s\n", qPrintable(logFile));
    return 1;
  }
  std::printf("url %s\n", qPrintable(service.url()));
  std::fflush(stdout);
  QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
  return app.exec();
}
