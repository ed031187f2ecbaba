/*
 * Gives tests paths below the process's home folder and waits on the event loop, where runQueued
 * is runTimersUpTo with its marker timer brought down to zero delay.
 */
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QtCore/qtestsupport_core.h>

#include <memory>

namespace testenv {
QString home() { return QDir::homePath(); }

QString freshDir(const QString &name) {
  const QString path = home() + "/" + name + "-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDir().mkpath(path);
  return path;
}

QString documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

bool runQueued(int ms) { return runTimersUpTo(-1, ms); }

bool runTimersUpTo(int delayMs, int ms) {
  // Shared: the marker may still run after a wait that gave up.
  auto reached = std::make_shared<bool>(false);
  // With delayMs 20 the marker waits 21 ms, so started timers of up to 20 ms are due first;
  // runQueued's -1 makes it 0. A coarse marker could fire early and break that order.
  QTimer::singleShot(delayMs + 1, Qt::PreciseTimer, [reached] { *reached = true; });
  return QTest::qWaitFor([&] { return *reached; }, ms);
}

QByteArray someFontFile() {
  QDirIterator it(QStringLiteral("/usr/share/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.size() < 4'000'000 && f.open(QIODevice::ReadOnly)) return f.readAll();
  }
  return {};
}
}
