// Shared main of every test executable: the offscreen platform and a temporary
// HOME with its own XDG folders, so no test sees the user's files or settings.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

#ifdef KORVANE_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QGuiApplication>
using TestApp = QGuiApplication;
#endif

namespace {
QByteArray homePath;
}

int main(int argc, char **argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home(QDir::tempPath() + "/korvane-test-XXXXXX");
  if (!home.isValid()) return 2;
  // Removed at exit, after the statics the tests made: the preferences write
  // their file when they go.
  home.setAutoRemove(false);
  homePath = home.path().toUtf8();
  std::atexit([] { QDir(QString::fromUtf8(homePath)).removeRecursively(); });
  const QByteArray &h = homePath;
  qputenv("HOME", h);
  qputenv("XDG_CONFIG_HOME", h + "/.config");
  qputenv("XDG_DATA_HOME", h + "/.local/share");
  qputenv("XDG_CACHE_HOME", h + "/.cache");
  // Never the session's keyring: tests that need one inject it.
  qputenv("KORVANE_KEYRING", "off");
  qputenv("XDG_RUNTIME_DIR", h + "/.runtime");
  QDir().mkpath(home.path() + "/.runtime");
  QFile::setPermissions(home.path() + "/.runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ::testing::InitGoogleTest(&argc, argv);
  TestApp app(argc, argv);
  return RUN_ALL_TESTS();
}
