/*
 * Keeps the window's size and maximised flag in the preferences, prepares the window and records
 * its device data. Warmup runs two slow initialisations on threads: the constructor starts the
 * fonts, connectBus() starts the bus, and join() waits for both.
 */
#include "app/startup.h"

#include "base/device.h"
#include "base/file.h"
#include "base/preferences.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <fontconfig/fontconfig.h>

namespace startup {

void initLocalPath() { file::getLocalPath(); }

QSize storedWindowSize() {
  const int w = preferences::getInt("window_width").value_or(kDefaultWidth);
  const int h = preferences::getInt("window_height").value_or(kDefaultHeight);
  // The minimum applies to stored values too: 640 x 900 comes back as 800 x 900.
  return {std::max(w, kMinWidth), std::max(h, kMinHeight)};
}

void storeWindowSize(double width, double height) {
  preferences::setInt("window_width", int(width));
  preferences::setInt("window_height", int(height));
}

bool storedMaximized() { return preferences::getBool("window_maximized").value_or(false); }

void storeMaximized(bool maximized) { preferences::setBool("window_maximized", maximized); }

void showWindow(QWidget *window) {
  if (storedMaximized()) window->showMaximized();
  else window->show();
}

void recordDevice(QWidget *window) {
  // Without a window the primary screen is used, and without a screen the ratio is 1.0.
  QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const double dpr = screen ? screen->devicePixelRatio() : 1.0;
  const QSize size = window ? window->size() : QSize();
  Device::setInfo({{"dpr", dpr}, {"width", double(size.width())}, {"height", double(size.height())}, {"type", "Pc"}});
}

void applyWindowOptions(QWidget *window, QSize size) {
  window->setWindowFlag(Qt::FramelessWindowHint, true);
  window->setMinimumSize(kMinWidth, kMinHeight);
  QPalette pal = window->palette();
  pal.setColor(QPalette::Window, Qt::white);
  window->setPalette(pal);
  window->setAutoFillBackground(true);
  window->resize(size);
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect avail = screen->availableGeometry();
    // In a 1920 x 1040 area at the origin the centre is (959, 519), so 1160 x 720 goes to (379,
    // 159).
    window->move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
  }
}
Warmup::Warmup() : fonts_([] { FcInit(); }) {}

void Warmup::join() {
  waitFonts();
  if (bus_.joinable()) bus_.join();
}

void Warmup::waitFonts() {
  // A joined thread is no longer joinable, so join() may follow an earlier waitFonts().
  if (fonts_.joinable()) fonts_.join();
}

void Warmup::connectBus() {
  // Assigning to a std::thread that is still joinable would terminate the process.
  if (!bus_.joinable()) bus_ = std::thread([] { QDBusConnection::sessionBus(); });
}

}  // namespace startup
