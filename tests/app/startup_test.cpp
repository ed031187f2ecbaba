#include "app/my_app.h"
#include "app/startup.h"
#include "base/preferences.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(Startup, WindowSizeFromPreferences) {
  preferences::remove("window_width");
  preferences::remove("window_height");
  EXPECT_EQ(startup::storedWindowSize(), QSize(1160, 720));
  startup::storeWindowSize(1500, 900);
  EXPECT_EQ(startup::storedWindowSize(), QSize(1500, 900));
  startup::storeWindowSize(987.6, 654.3);
  EXPECT_EQ(preferences::getInt("window_width"), 987);
  EXPECT_EQ(preferences::getInt("window_height"), 654);
}

TEST(Startup, WindowIsFramelessWhiteAndNeverBelowMinimum) {
  MyApp window;
  startup::applyWindowOptions(&window, QSize(1160, 720));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window.size(), QSize(1160, 720));
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));
  window.resize(300, 200);
  EXPECT_EQ(window.size(), QSize(800, 500));
}

TEST(Startup, ResizeOfShownWindowStoresSize) {
  MyApp window;
  startup::applyWindowOptions(&window, QSize(1160, 720));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.resize(1000, 640);
  EXPECT_EQ(preferences::getInt("window_width"), 1000);
  EXPECT_EQ(preferences::getInt("window_height"), 640);
}
