#include "app/app_root.h"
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
  AppRoot window;
  startup::applyWindowOptions(&window, QSize(1160, 720));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window.size(), QSize(1160, 720));
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));
  window.resize(300, 200);
  EXPECT_EQ(window.size(), QSize(800, 500));
}

TEST(Startup, ResizeOfShownWindowStoresSize) {
  AppRoot window;
  startup::applyWindowOptions(&window, QSize(1160, 720));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.resize(1000, 640);
  EXPECT_EQ(preferences::getInt("window_width"), 1000);
  EXPECT_EQ(preferences::getInt("window_height"), 640);
}

// A window closed maximised comes back maximised, and restoring it gives the size it had
// before it was maximised.
TEST(Startup, MaximisedWindowComesBackMaximisedOverItsNormalSize) {
  preferences::remove("window_maximized");
  startup::storeWindowSize(1000, 640);
  // A window started as the program starts it, from the stored options.
  auto start = [](AppRoot &window) {
    startup::applyWindowOptions(&window, startup::storedWindowSize());
    startup::showWindow(&window);
    return QTest::qWaitForWindowExposed(&window);
  };
  {
    AppRoot window;
    ASSERT_TRUE(start(window));
    EXPECT_FALSE(window.isMaximized());
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() != QSize(1000, 640); }, 5000));
  }
  EXPECT_EQ(preferences::getBool("window_maximized"), true);
  EXPECT_EQ(startup::storedWindowSize(), QSize(1000, 640));

  AppRoot next;
  ASSERT_TRUE(start(next));
  EXPECT_TRUE(next.isMaximized());
  next.showNormal();
  ASSERT_TRUE(QTest::qWaitFor([&] { return next.size() == QSize(1000, 640); }, 5000)) << next.size().width();
  EXPECT_EQ(preferences::getBool("window_maximized"), false);
}
