#include "support/test_env.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

namespace testenv {
QString home() { return QDir::homePath(); }

QString freshDir(const QString &name) {
  const QString path = home() + "/" + name + "-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDir().mkpath(path);
  return path;
}

QString documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
}
