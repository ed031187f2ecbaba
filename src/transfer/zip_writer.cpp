/*
 * Forwards each call to an archive object made by the separately loaded zip module, so this side
 * needs no libzip. open() must succeed before entries are added, and close() ends the archive
 * whether or not it was written; calls outside that span fail with an error text.
 */
#include "transfer/zip_writer.h"

#include "base/lazy_module.h"
#include "transfer/zip_engine.h"

namespace transfer {
namespace {
const zip_engine::Engine *engine(QString *error) {
  // Resolved once, on first use, and kept: a failed load is not tried again, and each later call
  // reports the missing library.
  static const zip_engine::Engine *const e = [] {
    auto entry = reinterpret_cast<zip_engine::Entry>(lazy_module::resolve(zip_engine::kModule, zip_engine::kEntry));
    return entry ? entry() : nullptr;
  }();
  if (!e && error) *error = QStringLiteral("the zip library is missing");
  return e;
}
}  // namespace

ZipWriter::~ZipWriter() = default;

bool ZipWriter::open(const QString &path) {
  const zip_engine::Engine *e = engine(&error_);
  archive_ = e ? e->open(path, &error_) : nullptr;
  return archive_ != nullptr;
}

bool ZipWriter::closedArchive() {
  error_ = QStringLiteral("no archive is open");
  return false;
}

// Must run with archive_ set, since a refused entry's reason is copied from it.
bool ZipWriter::counted(bool added) {
  if (added) ++entries_;
  else error_ = archive_->error();
  return added;
}

bool ZipWriter::addFolder(const QString &name) { return archive_ ? counted(archive_->addFolder(name)) : closedArchive(); }

bool ZipWriter::addText(const QString &name, const QByteArray &bytes) {
  return archive_ ? counted(archive_->addText(name, bytes)) : closedArchive();
}

bool ZipWriter::addFile(const QString &name, const QString &absPath, bool store) {
  return archive_ ? counted(archive_->addFile(name, absPath, store)) : closedArchive();
}

bool ZipWriter::close(const std::function<void(double)> &progress, const std::function<bool()> &cancelled) {
  if (!archive_) return closedArchive();
  const bool written = archive_->close(progress, cancelled);
  if (!written) error_ = archive_->error();
  // Dropped only after its error was copied; from here on adding or closing fails until the next
  // open().
  archive_.reset();
  return written;
}

bool readEntryNames(const QString &path, QStringList *names, QString *error) {
  const zip_engine::Engine *e = engine(error);
  return e && e->readEntryNames(path, names, error);
}

}  // namespace transfer
