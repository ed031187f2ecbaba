#include "base/device.h"

#include <gtest/gtest.h>

TEST(Device, InfoKeysStartEmptyAndSetInfoComputesWidthOrigin) {
  EXPECT_EQ(Device::info().keys(), QStringList({"dpr", "widthOrigin", "width", "height", "type"}));
  Device::setInfo({{"dpr", 2.0}, {"width", 800.0}, {"height", 600.0}, {"type", "Pc"}});
  EXPECT_DOUBLE_EQ(Device::info().value("widthOrigin").toDouble(), 1600.0);
  EXPECT_EQ(Device::info().value("type").toString(), "Pc");
  EXPECT_TRUE(Device::isLinux);
  EXPECT_FALSE(Device::isWindows);
}
