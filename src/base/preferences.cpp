#include "base/preferences.h"

#include <QSettings>

namespace preferences {
namespace {
QSettings &store() {
  static QSettings s(QSettings::NativeFormat, QSettings::UserScope, "korvane", "korvane");
  return s;
}
}  // namespace

std::optional<int> getInt(const QString &key) {
  const QVariant v = store().value(key);
  bool ok = false;
  const int i = v.toInt(&ok);
  if (!v.isValid() || !ok) return std::nullopt;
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
  return v.toBool();
}

void setInt(const QString &key, int value) { store().setValue(key, value); }
void setString(const QString &key, const QString &value) { store().setValue(key, value); }
void setBool(const QString &key, bool value) { store().setValue(key, value); }
void remove(const QString &key) { store().remove(key); }
void sync() { store().sync(); }
}  // namespace preferences
