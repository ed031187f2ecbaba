// A temporary HOME for benchmarks that touch preferences, the keyring or the
// data folder: nothing reaches the user's own files. Set before the
// application object is made; the folder goes when the returned value does.
#pragma once
#include <QDir>
#include <QTemporaryDir>

#include <memory>

inline std::unique_ptr<QTemporaryDir> useTemporaryHome() {
  auto home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/korvane-bench-XXXXXX"));
  qputenv("HOME", home->path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/.config")).toUtf8());
  qputenv("XDG_DATA_HOME", (home->path() + QStringLiteral("/.local/share")).toUtf8());
  qputenv("KORVANE_KEYRING", "off");
  return home;
}
