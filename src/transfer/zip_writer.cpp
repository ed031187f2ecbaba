#include "transfer/zip_writer.h"

#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <zip.h>

namespace transfer {
namespace {
struct CloseHooks {
  const std::function<void(double)> *progress;
  const std::function<bool()> *cancelled;
};

void onProgress(zip_t *, double fraction, void *state) {
  auto *hooks = static_cast<CloseHooks *>(state);
  if (*hooks->progress) (*hooks->progress)(fraction);
}

int onCancel(zip_t *, void *state) {
  auto *hooks = static_cast<CloseHooks *>(state);
  return *hooks->cancelled && (*hooks->cancelled)() ? 1 : 0;
}
}  // namespace

ZipWriter::~ZipWriter() {
  if (archive_) zip_discard(archive_);
}

bool ZipWriter::failed(const QString &what) {
  error_ = what + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(archive_));
  return false;
}

bool ZipWriter::open(const QString &path) {
  int code = 0;
  archive_ = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive_) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    error_ = QString::fromUtf8(zip_error_strerror(&err));
    zip_error_fini(&err);
    return false;
  }
  return true;
}

bool ZipWriter::addFolder(const QString &name) {
  if (zip_dir_add(archive_, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0) return failed(name);
  ++entries_;
  return true;
}

bool ZipWriter::addText(const QString &name, const QByteArray &bytes) {
  // libzip frees the copy once the archive is written or discarded.
  void *copy = std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
  if (!copy) return failed(name);
  std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
  zip_source_t *source = zip_source_buffer(archive_, copy, zip_uint64_t(bytes.size()), 1);
  if (!source) {
    std::free(copy);
    return failed(name);
  }
  const zip_int64_t index = zip_file_add(archive_, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return failed(name);
  }
  zip_set_file_compression(archive_, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
  ++entries_;
  return true;
}

bool ZipWriter::addFile(const QString &name, const QString &absPath, bool store) {
  zip_source_t *source = zip_source_file(archive_, absPath.toLocal8Bit().constData(), 0, 0);
  if (!source) return failed(name);
  const zip_int64_t index = zip_file_add(archive_, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return failed(name);
  }
  zip_set_file_compression(archive_, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  ++entries_;
  return true;
}

bool ZipWriter::close(const std::function<void(double)> &progress, const std::function<bool()> &cancelled) {
  CloseHooks hooks{&progress, &cancelled};
  zip_register_progress_callback_with_state(archive_, 0.001, &onProgress, nullptr, &hooks);
  zip_register_cancel_callback_with_state(archive_, &onCancel, nullptr, &hooks);
  if (zip_close(archive_) < 0) {
    const bool wasCancelled = cancelled && cancelled();
    failed(QStringLiteral("cannot write the archive"));
    if (wasCancelled) error_ = QStringLiteral("cancelled");
    zip_discard(archive_);
    archive_ = nullptr;
    return false;
  }
  archive_ = nullptr;
  return true;
}

bool readEntryNames(const QString &path, QStringList *names, QString *error) {
  int code = 0;
  zip_t *archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &code);
  if (!archive) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    if (error) *error = QString::fromUtf8(zip_error_strerror(&err));
    zip_error_fini(&err);
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i)
    if (const char *name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS)) names->append(QString::fromUtf8(name));
  zip_discard(archive);
  return true;
}

}  // namespace transfer
