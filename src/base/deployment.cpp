#include "base/deployment.h"

#include <QSettings>
#include <QStandardPaths>

namespace deployment {
namespace {
QString value(const char *envName, const char *key) {
  const QByteArray env = qgetenv(envName);
  QString v;
  if (!env.isEmpty()) {
    v = QString::fromUtf8(env);
  } else {
    QSettings s(settingsFile(), QSettings::IniFormat);
    v = s.value(QLatin1String(key)).toString();
  }
  v = v.trimmed();
  while (v.endsWith(QLatin1Char('/'))) v.chop(1);
  return v;
}
}  // namespace

QString settingsFile() {
  const QByteArray env = qgetenv("KORVANE_DEPLOYMENT_FILE");
  if (!env.isEmpty()) return QString::fromUtf8(env);
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/korvane/deployment.ini";
}

QString siteUrl() { return value("KORVANE_SITE_URL", "siteUrl"); }
QString cloudUrl() { return value("KORVANE_CLOUD_URL", "cloudUrl"); }
QString fileHostUrl() { return value("KORVANE_FILE_HOST_URL", "fileHostUrl"); }
QString serviceDomain() { return value("KORVANE_SERVICE_DOMAIN", "serviceDomain"); }
QString imageHostUrl() { return value("KORVANE_IMAGE_HOST_URL", "imageHostUrl"); }
}  // namespace deployment
