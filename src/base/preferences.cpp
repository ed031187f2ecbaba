/*
 * Reads and writes typed preferences through one process-wide QSettings object, which the first
 * call to any function here creates. Getters return nullopt for a missing key, so callers supply
 * their own defaults.
 */
#include "base/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace preferences {
namespace {
// The folder is made, or taken back, owner-only before the store writes
// into it: it may hold the login token.
QSettings &ownerOnlyFolder(QSettings &s) {
  const QString folder = QFileInfo(s.fileName()).absolutePath();
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return s;
}

QSettings &store() {
  static QSettings s(QSettings::NativeFormat, QSettings::UserScope, "korvane", "korvane");
  // This static's initializer runs once, so the folder is prepared before the first caller gets
  // the store and not again on later calls.
  static QSettings &made = ownerOnlyFolder(s);
  return made;
}
}  // namespace

std::optional<int> getInt(const QString &key) {
  const QVariant v = store().value(key);
  bool ok = false;
  const int i = v.toInt(&ok);
  if (!v.isValid() || !ok) return std::nullopt;
  return i;
}

std::optional<qint64> getInt64(const QString &key) {
  const QVariant v = store().value(key);
  if (!v.isValid()) return std::nullopt;
  bool ok = false;
  // Parsing the text form rejects a stored 2.5, which converting the variant directly would round.
  const qint64 i = v.toString().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return i;
}

std::optional<QString> getString(const QString &key) {
  const QVariant v = store().value(key);
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

std::optional<bool> getBool(const QString &key) {
  const QVariant v = store().value(key);
  if (!v.isValid()) return std::nullopt;
  // Text reads as true unless it is empty, "0" or "false", so odd values do not give nullopt.
  return v.toBool();
}

void setInt(const QString &key, int value) { store().setValue(key, value); }
void setString(const QString &key, const QString &value) { store().setValue(key, value); }
void setBool(const QString &key, bool value) { store().setValue(key, value); }
void setInt64(const QString &key, qint64 value) { store().setValue(key, value); }
void remove(const QString &key) { store().remove(key); }
void sync() { store().sync(); }
QString fileName() { return store().fileName(); }

bool syncPrivate() {
  // Syncing first can create the file, which must exist before its mode can be set.
  store().sync();
  QFile f(store().fileName());
  return f.exists() && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
}  // namespace preferences
