// A zip archive written through libzip (the module zip_engine.h): entries are listed first (texts from
// memory, files by path: no working copies) and written by close(), which
// streams them into a temporary file beside the archive and renames it.
// Entry names are UTF-8 and flagged so. Any thread; one writer per thread.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace zip_engine {
class Archive;
}

namespace transfer {

class ZipWriter {
public:
  ZipWriter() = default;
  ~ZipWriter();  // discards an archive not closed
  ZipWriter(const ZipWriter &) = delete;
  ZipWriter &operator=(const ZipWriter &) = delete;

  // Starts a new archive at path (an existing file there is replaced on close).
  bool open(const QString &path);
  // A folder entry ("name/").
  bool addFolder(const QString &name);
  // A deflated text entry.
  bool addText(const QString &name, const QByteArray &bytes);
  // A file entry read from absPath when the archive is written; stored as it
  // is when `store`, else deflated.
  bool addFile(const QString &name, const QString &absPath, bool store);
  // Writes the archive. `progress(fraction)` and `cancelled()` are asked while
  // it is written; a cancel or error discards it (nothing stays at the path).
  bool close(const std::function<void(double)> &progress, const std::function<bool()> &cancelled);
  // The last error, for the user.
  const QString &error() const { return error_; }
  qint64 entries() const { return entries_; }

private:
  // Counts an added entry, or takes the archive's error.
  bool counted(bool added);
  // A call with no archive open (never opened, failed or closed): false.
  bool closedArchive();
  std::unique_ptr<zip_engine::Archive> archive_;
  QString error_;
  qint64 entries_ = 0;
};

// The entry names of an archive, in archive order; false (and why) when it cannot be read.
bool readEntryNames(const QString &path, QStringList *names, QString *error);

}  // namespace transfer
