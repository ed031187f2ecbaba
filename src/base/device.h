// Device data recorded at start-up: pixel ratio, logical size and the device type.
// A holder of static data; the keys keep their order and read "" until setInfo runs.
#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class Device {
public:
  // Ordered map "dpr", "widthOrigin", "width", "height", "type".
  class Info {
  public:
    Info();
    QVariant value(const QString &key) const;
    void set(const QString &key, const QVariant &v);
    QStringList keys() const;

  private:
    QList<QPair<QString, QVariant>> entries_;
  };

  static Info &info();
  // Copies dpr, width, height and type; widthOrigin = width * dpr.
  static Info &setInfo(const QVariantMap &map);

  static constexpr bool isLinux = true;
  static constexpr bool isWindows = false;
  static constexpr bool isMacOS = false;
  static constexpr bool isIOS = false;
  static constexpr bool isAndroid = false;
};
