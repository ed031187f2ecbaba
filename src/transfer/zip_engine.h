// The module korvane_zip: zip archives through libzip, loaded with the first
// archive written or read (base/lazy_module.h), so that starting the program
// loads neither libzip nor the libcrypto it brings.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace zip_engine {

inline constexpr char kModule[] = "korvane_zip";
inline constexpr char kEntry[] = "korvane_zip_engine";

// One archive being listed and written (see transfer::ZipWriter); gone before
// close(), it is discarded.
class Archive {
public:
  virtual ~Archive() = default;
  virtual bool addFolder(const QString &name) = 0;
  virtual bool addText(const QString &name, const QByteArray &bytes) = 0;
  virtual bool addFile(const QString &name, const QString &absPath, bool store) = 0;
  virtual bool close(const std::function<void(double)> &progress, const std::function<bool()> &cancelled) = 0;
  virtual const QString &error() const = 0;
};

struct Engine {
  // A new archive at path, or null with why in *error.
  std::unique_ptr<Archive> (*open)(const QString &path, QString *error);
  bool (*readEntryNames)(const QString &path, QStringList *names, QString *error);
};
using Entry = const Engine *(*)();

}  // namespace zip_engine
