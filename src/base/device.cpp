/*
 * Keeps one process-wide ordered list of device values, searched by key. The constructor seeds the
 * keys, so that setInfo() later replaces values in place and the order holds.
 */
#include "base/device.h"

Device::Info::Info() {
  for (const char *k : {"dpr", "widthOrigin", "width", "height", "type"})
    entries_.append({QString::fromLatin1(k), QVariant(QString())});
}

QVariant Device::Info::value(const QString &key) const {
  for (const auto &e : entries_)
    if (e.first == key) return e.second;
  // An unknown key gives an invalid QVariant, unlike a seeded key, which holds an empty string.
  return {};
}

void Device::Info::set(const QString &key, const QVariant &v) {
  for (auto &e : entries_)
    if (e.first == key) {
      e.second = v;
      return;
    }
  entries_.append({key, v});
}

QStringList Device::Info::keys() const {
  QStringList out;
  for (const auto &e : entries_) out << e.first;
  return out;
}

Device::Info &Device::info() {
  static Info instance;
  return instance;
}

Device::Info &Device::setInfo(const QVariantMap &map) {
  Info &i = info();
  for (const char *k : {"dpr", "width", "height", "type"}) i.set(k, map.value(k));
  // A width of 1160 at dpr 1.5 gives 1740; a missing entry counts as 0.
  i.set("widthOrigin", map.value("width").toDouble() * map.value("dpr").toDouble());
  return i;
}
