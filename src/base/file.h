// The data folder and the file operations every other area uses inside it.
// Paths are relative to the data folder unless a function says "absolute".
// Operations run synchronously on the caller's thread; whole-file writes are
// atomic (temporary file, then rename), so a crash never leaves half a file.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>

namespace file {

// An I/O failure that "reaches the caller".
class FileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
// A file refused before anything was written: it would exceed what the
// store reads back (kMaxNoteFileBytes, kMaxIndexBytes).
class TooLargeError : public FileError {
public:
  TooLargeError(const std::string &what, qint64 limit) : FileError(what), limit_(limit) {}
  qint64 limit() const { return limit_; }

private:
  qint64 limit_;
};

// The text a failed readFile gives; callers compare against it.
inline const QString kReadError = QStringLiteral("Error");

// The user's documents directory.
QString documentsDir();
// Folder "korvane" of the documents directory (holds "base_data.json").
QString locationDir();

// Resolves the data folder from "base_data.json", creating the file on first start.
// A file that cannot be read or decoded, a relative "basePath" and a stored
// data folder that does not exist (an unplugged disk) are left untouched: the
// documents directory serves as the base for this run and pathNotice() says why.
QString loadPath();

// What the last resolution of the data folder had to work around.
struct PathNotice {
  enum class Kind { none, unreadable, relative, missing };
  Kind kind = Kind::none;
  QString stored;  // the stored base path, or the missing data folder
  // A sentence for the user ("" for none).
  QString message() const;
};
PathNotice pathNotice();
// The cached data folder; resolved on first use.
QString localPath();
QString getLocalPath();
// Re-resolves after the data folder moved.
void updateBasePath();
// Forgets the cached path (tests switch HOME between cases).
void resetCache();
// Data folder + "/" + path.
QString localFile(const QString &path);

// Caps of whole-file reads: note files and everything else read through
// readFile, and the index.
inline constexpr qint64 kMaxNoteFileBytes = qint64(128) << 20;
inline constexpr qint64 kMaxIndexBytes = qint64(512) << 20;

// A whole-file read inside the data folder.
struct ReadResult {
  enum class Status { ok, notFound, tooLarge, failed };
  Status status = Status::notFound;
  QByteArray bytes;
  bool ok() const { return status == Status::ok; }
};
// Reads a regular file inside the data folder (links resolved) of at most
// maxBytes. Anything else (a folder, a FIFO, a device, a link leading out of
// the data folder) is notFound and left alone.
ReadResult readInside(const QString &path, qint64 maxBytes = kMaxNoteFileBytes);
// readInside of a path resolveInside() gave (on any thread); "" is notFound.
ReadResult readResolved(const QString &absPath, qint64 maxBytes = kMaxNoteFileBytes);
// The resolved absolute path of a regular file inside the data folder, or of
// a place inside it where a new file may be written; "" otherwise.
QString resolveInside(const QString &path, bool forWrite = false);
// The same inside a given data folder (any thread).
QString resolveIn(const QString &folder, const QString &path, bool forWrite = false);

// Writes refuse (FileError) anything resolveInside(path, true) does not give.
// Every file of the data folder is its owner's alone (mode 0600, folders
// 0700), whatever mode an earlier copy had.
QString writeFile(const QString &path, const QString &text);
QString writeFileBytes(const QString &path, const QByteArray &bytes);
// The same for a file given in parts, written one after another (a large
// part need not be copied into one array first).
QString writeFileParts(const QString &path, std::initializer_list<QByteArrayView> parts);
// writeFileParts and removeFile inside a given data folder (any thread).
QString writeIn(const QString &folder, const QString &path, std::initializer_list<QByteArrayView> parts);
bool removeIn(const QString &folder, const QString &path);
// Atomic write to an absolute path; throws FileError. With ownerOnly the
// file is made mode 0600 before it takes the place of the old one.
void writeAbsolute(const QString &absPath, const QByteArray &bytes);
void writeAbsolute(const QString &absPath, std::initializer_list<QByteArrayView> parts, bool ownerOnly = false);
// kReadError for anything readInside() does not read.
QString readFile(const QString &path, qint64 maxBytes = kMaxNoteFileBytes);
std::optional<QByteArray> readImage(const QString &path);
// Creates a folder of the data folder (and the data folder) owner-only; its
// absolute path, none when it cannot be made.
std::optional<QString> checkDir(const QString &path);
// The same inside the given data folder.
std::optional<QString> checkDirIn(const QString &folder, const QString &path);
// Makes a file mode 0600, a folder 0700.
bool makeOwnerOnly(const QString &absPath);
bool checkFile(const QString &path);
bool isFileExists(const QString &absPath);
bool removeFile(const QString &path);
QStringList readDirList(const QString &path);
// Removes what interrupted writes, copies and exports left in the data folder,
// its "entity" and its "file" folder: regular files (not links) of the
// program's temporary name forms only. Gives the names removed (relative).
QStringList removeLeftovers();
bool deleteDirectoryAndFile(const QString &absPath);
QString saveImage(const QString &name, const QByteArray &bytes);
void onlyCopyFile(const QString &target, const QString &source);
std::optional<QString> savePathFile(const QString &target, const QString &sourceAbsPath);
std::optional<QString> readPathFile(const QString &absPath);
// Copies a file to `targetAbs` (a place resolveInside(path, true) gave) on the
// calling thread: into "<target>.part-" + 12 hex digits, one flush, then a
// rename that never replaces a file, so the target exists only when whole.
// `progress` hears the bytes copied after each chunk; a true `cancel` stops
// the copy. A failed or cancelled copy leaves nothing. Throws FileError.
void copyWhole(const QString &sourceAbs, const QString &targetAbs, const std::atomic_bool &cancel,
               const std::function<void(qint64 copied)> &progress = {});
// Only regular files are read (a FIFO or a device would block or never end).
std::optional<QByteArray> readFileAsBytesSync(const QString &absPath, qint64 maxBytes = kMaxNoteFileBytes);

// Ids that name files (notes, stored attachments) come from outside: an id is
// letters, digits and '-'; a stored name has no separators, "..", or NUL.
bool isSafeId(const QString &id);
bool isSafeName(const QString &name);
// Whether absPath, with links resolved as far as it exists, lies inside
// folder (or is it).
bool isInside(const QString &folder, const QString &absPath);

}  // namespace file

namespace file {
// Uses absPath as the data folder for the rest of the process (developer
// tools and benchmarks that work on a given folder).
void useDataFolder(const QString &absPath);

namespace testing {
// Makes every write and delete in the data folder fail as on a read-only
// file system (tests run as a user whom file modes do not stop).
void setWritesFail(bool fail);
}  // namespace testing
}  // namespace file
