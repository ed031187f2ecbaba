#include "base/device.h"

#include <gtest/gtest.h>

// The shell records the device only while "width" reads "", so the keys must
// read "" until setInfo runs; later records replace values and keep the key order.
TEST(Device, RecordsReplaceValuesAndKeepTheKeyOrder) {
  const QStringList order = Device::info().keys();
  for (const QString &key : order) EXPECT_EQ(Device::info().value(key).toString(), "") << key.toStdString();

  struct Case {
    double dpr, width, height;
    double widthOrigin;
  };
  const Case cases[] = {{1.0, 800, 600, 800}, {1.5, 1001, 700, 1501.5}, {2.0, 0, 0, 0}, {2.0, 1160, 720, 2320}};
  for (const Case &c : cases) {
    // Keys given in another order, plus one the record does not have.
    Device::setInfo({{"type", "Pc"}, {"height", c.height}, {"width", c.width}, {"dpr", c.dpr}, {"other", 1}});
    EXPECT_EQ(Device::info().keys(), order);
    EXPECT_DOUBLE_EQ(Device::info().value("widthOrigin").toDouble(), c.widthOrigin);
    EXPECT_DOUBLE_EQ(Device::info().value("width").toDouble(), c.width);
    EXPECT_DOUBLE_EQ(Device::info().value("height").toDouble(), c.height);
    EXPECT_EQ(Device::info().value("type").toString(), "Pc");
    EXPECT_FALSE(Device::info().value("other").isValid());
  }
}
