// The module korvane_zip: the archives of zip_engine.h over libzip.
#include "transfer/zip_engine.h"

#include <cstdlib>
#include <cstring>
#include <zip.h>

namespace {
// Borrows the two callbacks of one close() call as libzip's state pointer. It lives on close()'s
// stack, which holds because the archive is closed or discarded before close() returns.
struct CloseHooks {
  const std::function<void(double)> *progress;
  const std::function<bool()> *cancelled;
};

void onProgress(zip_t *, double fraction, void *state) {
  auto *hooks = static_cast<CloseHooks *>(state);
  if (*hooks->progress) (*hooks->progress)(fraction);
}

// A result other than 0 makes zip_close stop and fail; an empty function counts as no cancel.
int onCancel(zip_t *, void *state) {
  auto *hooks = static_cast<CloseHooks *>(state);
  return *hooks->cancelled && (*hooks->cancelled)() ? 1 : 0;
}

QString openError(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  QString text = QString::fromUtf8(zip_error_strerror(&err));
  zip_error_fini(&err);
  return text;
}

class LibzipArchive : public zip_engine::Archive {
public:
  explicit LibzipArchive(zip_t *archive) : archive_(archive) {}
  ~LibzipArchive() override {
    if (archive_) zip_discard(archive_);
  }

  bool addFolder(const QString &name) override {
    // The call gives the new entry's index, so 0 is a success; only a negative result goes on to
    // failed(), which notes the error and yields false.
    return zip_dir_add(archive_, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8) >= 0 || failed(name);
  }

  bool addText(const QString &name, const QByteArray &bytes) override {
    // libzip frees the copy once the archive is written or discarded.
    void *copy = std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
    // At least one byte is requested because malloc(0) may return null, which would turn an empty
    // text into a failure; the source below still gets the true length 0.
    if (!copy) return failed(name);
    std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
    zip_source_t *source = zip_source_buffer(archive_, copy, zip_uint64_t(bytes.size()), 1);
    if (!source) {
      // The source takes over the copy only when it was created, so here it is still ours to free.
      std::free(copy);
      return failed(name);
    }
    return add(name, source, ZIP_CM_DEFLATE);
  }

  bool addFile(const QString &name, const QString &absPath, bool store) override {
    // Start 0 and length 0 mean the whole file. Its data is read during close(), so the file must
    // stay in place until then.
    zip_source_t *source = zip_source_file(archive_, absPath.toLocal8Bit().constData(), 0, 0);
    if (!source) return failed(name);
    return add(name, source, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
  }

  bool close(const std::function<void(double)> &progress, const std::function<bool()> &cancelled) override {
    CloseHooks hooks{&progress, &cancelled};
    // The precision 0.001 limits progress calls to steps of a thousandth, about 1000 for an
    // archive.
    zip_register_progress_callback_with_state(archive_, 0.001, &onProgress, nullptr, &hooks);
    zip_register_cancel_callback_with_state(archive_, &onCancel, nullptr, &hooks);
    if (zip_close(archive_) < 0) {
      // A failed zip_close leaves the handle open. Its error text is therefore read first,
      // replaced by "cancelled" when the caller's function says so, and only then is the handle
      // discarded.
      const bool wasCancelled = cancelled && cancelled();
      failed(QStringLiteral("cannot write the archive"));
      if (wasCancelled) error_ = QStringLiteral("cancelled");
      zip_discard(archive_);
      archive_ = nullptr;
      return false;
    }
    // zip_close has freed the handle; null keeps the destructor from discarding it again.
    archive_ = nullptr;
    return true;
  }

  const QString &error() const override { return error_; }

private:
  // Shared end of addText and addFile. libzip owns the source once zip_file_add succeeds; on
  // failure it must be freed here.
  bool add(const QString &name, zip_source_t *source, zip_int32_t method) {
    const zip_int64_t index = zip_file_add(archive_, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return failed(name);
    }
    zip_set_file_compression(archive_, zip_uint64_t(index), method, 0);
    return true;
  }

  // Returns false in every case so callers can return it directly. Needs a live archive_, as the
  // reason is read from it.
  bool failed(const QString &what) {
    error_ = what + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(archive_));
    return false;
  }

  zip_t *archive_;
  QString error_;
};

std::unique_ptr<zip_engine::Archive> open(const QString &path, QString *error) {
  int code = 0;
  zip_t *archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    if (error) *error = openError(code);
    return nullptr;
  }
  return std::make_unique<LibzipArchive>(archive);
}

// Names are appended to what the list already holds; an entry whose name cannot be read is left
// out, so fewer names than entries may come back.
bool readEntryNames(const QString &path, QStringList *names, QString *error) {
  int code = 0;
  zip_t *archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &code);
  if (!archive) {
    if (error) *error = openError(code);
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i)
    if (const char *name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS)) names->append(QString::fromUtf8(name));
  // Nothing was changed, so the handle is dropped without writing.
  zip_discard(archive);
  return true;
}

const zip_engine::Engine kEngine{open, readEntryNames};
}  // namespace

// C linkage keeps the symbol's name unmangled; it must equal kEntry, by which the loader looks it
// up. The table is static and outlives every caller.
extern "C" Q_DECL_EXPORT const zip_engine::Engine *korvane_zip_engine() { return &kEngine; }
