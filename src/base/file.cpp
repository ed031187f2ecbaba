/*
 * Finds the data folder and does the file work in it: whole-file writes, size-limited reads,
 * copies, deletions and the removal of leftover temporary files. Paths relative to the folder go
 * through resolveIn(), which follows links and gives an empty string for what may not be used;
 * reads and whole-file writes then work on the path it returned. loadPath() chooses the folder
 * from base_data.json and leaves a notice when it had to fall back, and localPath() caches the
 * choice. Failed writes throw FileError, while reads report a status, an empty optional or a
 * marker text.
 */
#include "base/file.h"

#include "base/json_util.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <atomic>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFile, "base.file", QtWarningMsg)

namespace file {
namespace {
// Empty means not chosen yet: the next localPath() then runs loadPath().
QString &dataFolderCache() {
  static QString cache;
  return cache;
}
const QString kAppFolder = QStringLiteral("korvane");
PathNotice &lastNotice() {
  static PathNotice notice;
  return notice;
}
// Read by the writer's thread as well.
std::atomic_bool &writesFail() {
  static std::atomic_bool fail{false};
  return fail;
}
void refuseWhenWritesFail(const QString &path) {
  // A simulated failure, switched by testing::setWritesFail(). Callers run this before they change
  // anything on disk, so the existing file stays intact.
  if (writesFail()) throw FileError("read-only file system: " + path.toStdString());
}

// The path with links resolved as far as it exists; the missing rest is
// appended as written.
QString resolved(const QString &path) {
  // Cleaning comes first, so the missing rest holds no ".." that could climb out again once it is
  // appended.
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QString existing = clean;
  QString rest;
  while (true) {
    // Goes up one part at a time until something exists. With /data/link pointing to /mnt/x and no
    // "new" in it, "/data/link/new/a.json" moves "/a.json" and then "/new" into the rest and
    // returns "/mnt/x/new/a.json".
    const QFileInfo fi(existing);
    const QString canonical = fi.canonicalFilePath();
    if (!canonical.isEmpty()) return rest.isEmpty() ? canonical : canonical + rest;
    const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
    // No part below the root exists, so there is no link to resolve.
    if (slash <= 0) return clean;
    rest.prepend(existing.mid(slash));
    existing.truncate(slash);
  }
}

// Both paths must be resolved already. The added "/" keeps "/data/korvane2" from counting as
// inside "/data/korvane".
bool within(const QString &root, const QString &path) { return path == root || path.startsWith(root + "/"); }

constexpr QFile::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;

// Creates a folder with its missing parents; the folder itself ends owner-only.
bool makeOwnerFolder(const QString &abs) {
  // mkpath() also succeeds for a folder that exists, so an older folder has its mode tightened
  // too.
  return QDir().mkpath(abs) && QFile::setPermissions(abs, kOwnerFolder);
}
}  // namespace

bool makeOwnerOnly(const QString &absPath) {
  return QFile::setPermissions(absPath, QFileInfo(absPath).isDir() ? kOwnerFolder : kOwnerFile);
}

QString PathNotice::message() const {
  switch (kind) {
    case Kind::unreadable:
      return QStringLiteral("位置文件“base_data.json”无法读取，本次使用文档文件夹中的数据，该文件保持不变。");
    case Kind::relative:
      return QStringLiteral("数据文件夹的位置“%1”不是完整路径，本次使用文档文件夹中的数据，设置保持不变。").arg(stored);
    case Kind::missing:
      return QStringLiteral("找不到数据文件夹“%1”（磁盘是否已连接？），本次使用文档文件夹中的数据，设置保持不变。")
          .arg(stored);
    case Kind::none: break;
  }
  return QString();
}

// The outcome of the latest loadPath(); useDataFolder() does not change it.
PathNotice pathNotice() { return lastNotice(); }

namespace testing {
void setWritesFail(bool fail) { writesFail() = fail; }
}  // namespace testing

QString documentsDir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty()) dir = QDir::homePath() + "/Documents";
  return dir;
}

QString locationDir() { return documentsDir() + "/" + kAppFolder; }

// A location file that cannot be used leads to the documents folder for this run, and a notice
// tells why. The file is written only when it is missing or its stored path is empty; otherwise
// the user's setting is left alone.
QString loadPath() {
  const QString docs = documentsDir();
  const QString loc = locationDir();
  makeOwnerFolder(loc);
  const QString basePathFile = loc + "/base_data.json";
  PathNotice notice;
  QString base = docs;
  if (QFileInfo::exists(basePathFile)) {
    QFile f(basePathFile);
    bool usable = false;
    if (QFileInfo(basePathFile).isFile() && f.open(QIODevice::ReadOnly)) {
      // Reads at most 1 MiB, so an oversized file cannot fill the memory.
      OJson obj = jsonutil::tryParse(QString::fromUtf8(f.read(1 << 20)));
      f.close();
      if (obj.is_object() && obj.contains("basePath") && obj["basePath"].is_string()) {
        // Usable means only that "basePath" is a string; relative and missing folders get notices
        // of their own below. Broken JSON or a value of another type leaves this false and ends as
        // "unreadable".
        usable = true;
        const QString stored = jsonutil::fromStd(obj["basePath"].get<std::string>());
        if (stored.isEmpty()) {
          // Changes the parsed object rather than a new one, so the file's other keys survive the
          // rewrite.
          obj["basePath"] = jsonutil::toStd(docs);
          try {
            writeAbsolute(basePathFile, {QByteArrayView(jsonutil::dump(obj).toUtf8())}, true);
          } catch (const FileError &e) {
            qCWarning(lcFile) << "cannot rewrite base_data.json:" << e.what();
          }
        } else if (QDir::isRelativePath(stored)) {
          // A relative path would mean another store for every launch folder.
          notice = {PathNotice::Kind::relative, stored};
        } else {
          // "/mnt/disk" is checked as "/mnt/disk/korvane", while a path that already ends in the
          // folder name is checked as it stands.
          const QString folder = stored.endsWith(kAppFolder) ? stored : stored + "/" + kAppFolder;
          // A folder that is gone (an unplugged disk) is not made afresh behind the user's back.
          if (QFileInfo(folder).isDir()) base = stored;
          else notice = {PathNotice::Kind::missing, folder};
        }
      }
    }
    if (!usable) notice = {PathNotice::Kind::unreadable, basePathFile};
    if (notice.kind != PathNotice::Kind::none)
      qCWarning(lcFile) << "the stored data folder cannot be used; the documents folder serves this run and"
                           " base_data.json is kept";
  } else {
    OJson obj = OJson::object();
    obj["basePath"] = jsonutil::toStd(docs);
    obj["dbFile"] = "db.json";
    try {
      writeAbsolute(basePathFile, {QByteArrayView(jsonutil::dump(obj).toUtf8())}, true);
    } catch (const FileError &e) {
      qCWarning(lcFile) << "cannot write base_data.json:" << e.what();
    }
  }
  // Set on each load, so a good load clears the notice of an earlier one.
  lastNotice() = notice;
  // The same rule as in the check above, so the folder returned is the one that was tested.
  if (base.endsWith(kAppFolder)) return base;
  return base + "/" + kAppFolder;
}

QString localPath() {
  QString &cache = dataFolderCache();
  if (cache.isEmpty()) cache = loadPath();
  return cache;
}

QString getLocalPath() { return localPath(); }

// Reads base_data.json again at once, whereas resetCache() leaves that to the next localPath().
void updateBasePath() { dataFolderCache() = loadPath(); }

void resetCache() { dataFolderCache().clear(); }

// Bypasses base_data.json: the folder is neither checked nor created here, and it stays in use
// until the cache is cleared or reloaded.
void useDataFolder(const QString &absPath) { dataFolderCache() = QDir::cleanPath(QFileInfo(absPath).absoluteFilePath()); }

QString localFile(const QString &path) { return localPath() + "/" + path; }

void writeAbsolute(const QString &absPath, const QByteArray &bytes) { writeAbsolute(absPath, {QByteArrayView(bytes)}); }

void writeAbsolute(const QString &absPath, std::initializer_list<QByteArrayView> parts, bool ownerOnly) {
  // QSaveFile writes to a temporary file and commit() renames it over the target. A reader
  // therefore sees the old content or the new, and a throw before that point leaves the old file
  // in place.
  QSaveFile f(absPath);
  if (!f.open(QIODevice::WriteOnly)) throw FileError("cannot open " + absPath.toStdString() + ": " + f.errorString().toStdString());
  // Set on the temporary file, before anything is written into it.
  if (ownerOnly && !f.setPermissions(kOwnerFile)) {
    f.cancelWriting();
    throw FileError("cannot restrict " + absPath.toStdString() + " to its owner");
  }
  for (const QByteArrayView part : parts) {
    if (f.write(part.data(), part.size()) != part.size()) {
      f.cancelWriting();
      throw FileError("cannot write " + absPath.toStdString());
    }
  }
  // commit() also fails for an earlier write error, so its result must be checked even after
  // complete writes.
  if (!f.commit()) throw FileError("cannot save " + absPath.toStdString() + ": " + f.errorString().toStdString());
}

QString resolveInside(const QString &path, bool forWrite) { return resolveIn(localPath(), path, forWrite); }

QString resolveIn(const QString &folder, const QString &path, bool forWrite) {
  // The root is resolved as well, because a data folder reached through a link would otherwise
  // never match the canonical paths below.
  const QString root = resolved(folder);
  const QFileInfo fi(folder + u'/' + path);
  if (fi.exists()) {
    // exists() and isFile() follow links; a FIFO or device is not a file.
    if (!fi.isFile()) return QString();
    const QString target = fi.canonicalFilePath();
    // A link to a file elsewhere in the folder is accepted and its real path returned; a link that
    // leads outside gives an empty string.
    if (target.isEmpty() || !within(root, target)) return QString();
    return target;
  }
  if (!forWrite || fi.isSymLink()) return QString();  // a dangling link would be written through
  // A new file's parent must exist already, which checkDir() can see to. Checking the canonical
  // parent settles links and ".." in the path before the name is appended.
  const QString parent = QFileInfo(fi.absolutePath()).canonicalFilePath();
  if (parent.isEmpty() || !within(root, parent)) return QString();
  return parent + "/" + fi.fileName();
}

ReadResult readInside(const QString &path, qint64 maxBytes) { return readResolved(resolveInside(path), maxBytes); }

// Expects a path from resolveInside() or resolveIn(); for an empty one the result keeps its
// initial status.
ReadResult readResolved(const QString &abs, qint64 maxBytes) {
  ReadResult r;
  if (abs.isEmpty()) return r;
  QFile f(abs);
  if (f.size() > maxBytes) {
    r.status = ReadResult::Status::tooLarge;
    return r;
  }
  if (!f.open(QIODevice::ReadOnly)) {
    r.status = ReadResult::Status::failed;
    return r;
  }
  // readAll() allocates for the file's size; read(n) would reserve n bytes
  // (the whole limit) for every small file.
  r.bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    // A partial read is dropped, so bytes from a failed read never reach the caller.
    r.bytes.clear();
    r.status = ReadResult::Status::failed;
  } else if (r.bytes.size() > maxBytes) {
    // The file may have grown between the size check and the read.
    r.bytes.clear();
    r.status = ReadResult::Status::tooLarge;
  } else {
    r.status = ReadResult::Status::ok;
  }
  return r;
}

QString writeFile(const QString &path, const QString &text) { return writeFileBytes(path, text.toUtf8()); }

QString writeFileBytes(const QString &path, const QByteArray &bytes) { return writeFileParts(path, {QByteArrayView(bytes)}); }

QString writeIn(const QString &folder, const QString &path, std::initializer_list<QByteArrayView> parts) {
  const QString abs = resolveIn(folder, path, true);
  // Folders, devices, dangling links and paths leading outside all end here, before anything is
  // written.
  if (abs.isEmpty()) throw FileError("not a regular file inside the data folder: " + path.toStdString());
  refuseWhenWritesFail(abs);
  writeAbsolute(abs, parts, true);
  return abs;
}

QString writeFileParts(const QString &path, std::initializer_list<QByteArrayView> parts) {
  return writeIn(localPath(), path, parts);
}

QString readFile(const QString &path, qint64 maxBytes) {
  const ReadResult r = readInside(path, maxBytes);
  // A missing, oversized or unreadable file gives the same marker text; readInside() tells them
  // apart.
  if (!r.ok()) return kReadError;
  return QString::fromUtf8(r.bytes);
}

std::optional<QByteArray> readImage(const QString &path) {
  // Images may be four times as large as the limit for note files.
  ReadResult r = readInside(path, kMaxNoteFileBytes * 4);
  if (!r.ok()) return std::nullopt;
  return std::move(r.bytes);
}

std::optional<QString> checkDir(const QString &path) { return checkDirIn(localPath(), path); }

std::optional<QString> checkDirIn(const QString &folder, const QString &path) {
  const QString abs = folder + u'/' + path;
  // Despite its name this creates the folder, so callers use it before the first write, as
  // saveImage() does.
  if (!makeOwnerFolder(abs)) return std::nullopt;
  // mkpath() may just have made the data folder itself with the default mode. A failure here does
  // not change the result.
  QFile::setPermissions(folder, kOwnerFolder);
  return abs;
}

// False for a folder and for a link that leads outside, as well as for a missing file.
bool checkFile(const QString &path) { return !resolveInside(path).isEmpty(); }

bool isFileExists(const QString &absPath) { return QFileInfo(absPath).isFile(); }

bool removeFile(const QString &path) { return removeIn(localPath(), path); }

bool removeIn(const QString &folder, const QString &path) {
  // Only a regular file inside the data folder goes (a link to one: the link).
  if (resolveIn(folder, path).isEmpty()) return false;
  // Uses the path as given, since removing the resolved one would delete a link's target instead
  // of the link.
  QFile f(folder + u'/' + path);
  refuseWhenWritesFail(f.fileName());
  if (!f.remove()) throw FileError("cannot delete " + f.fileName().toStdString() + ": " + f.errorString().toStdString());
  return true;
}

QStringList readDirList(const QString &path) {
  QStringList out;
  // Lists one level only, hidden entries included; next() gives paths that begin with the data
  // folder.
  QDirIterator it(localFile(path), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  while (it.hasNext()) out << it.next();
  return out;
}

// Must run while no write or copy into these folders is under way, because their live temporary
// files have the same names as leftovers. Returns what was removed, relative to the data folder.
QStringList removeLeftovers() {
  // The temporary names the program makes: a whole-file write's "<name>.XXXXXX"
  // (six of [0-9A-Za-z]), an unflushed copy's "<name>.part-" + 12 hex digits,
  // a plain copy's "qt_temp.XXXXXX" and the export's ".export-<32 hex>.zip"
  // with the archive writer's own "<archive>.XXXXXX".
  static const QString six = QStringLiteral("[0-9A-Za-z]{6}");
  static const QString part = QStringLiteral("\\.part-[0-9a-f]{12}");
  static const QString uuid = QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
  static const QString copy = QStringLiteral("qt_temp\\.") + six;
  // One pattern for each folder, anchored at both ends so that the whole name must match:
  // "db.json.a1B2c3" goes and "db.json" stays. A looser pattern could delete the user's own files.
  static const struct {
    QString folder;
    QRegularExpression names;
  } kForms[] = {
      {QString(), QRegularExpression(QStringLiteral("\\A(?:.+\\.json\\.%1|%2|\\.export-[0-9a-f]{32}\\.zip(?:\\.%1)?)\\z")
                                         .arg(six, copy))},
      {QStringLiteral("entity"),
       QRegularExpression(QStringLiteral("\\A(?:.+\\.json\\.%1|[0-9A-Za-z-]+\\.json%2|%3)\\z").arg(six, part, copy))},
      // Stored names are a UUID, "." and an extension without dots.
      {QStringLiteral("file"),
       QRegularExpression(QStringLiteral("\\A(?:%1\\.[^./]+(?:\\.%2|%3)|%4)\\z").arg(uuid, six, part, copy))},
  };
  QStringList removed;
  const QString root = resolved(localPath());
  for (const auto &form : kForms) {
    const QDir dir(form.folder.isEmpty() ? localPath() : localFile(form.folder));
    // Skips a subfolder that is a link out of the data folder, whose files are not the program's.
    if (!dir.exists() || !within(root, resolved(dir.absolutePath()))) continue;
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System)) {
      if (fi.isSymLink() || !fi.isFile() || !form.names.match(fi.fileName()).hasMatch()) continue;
      if (writesFail() || !QFile::remove(fi.absoluteFilePath())) {
        // A leftover that cannot be removed is logged and left out of the result, and the loop
        // goes on.
        qCWarning(lcFile) << "cannot remove the leftover" << fi.absoluteFilePath();
        continue;
      }
      removed << (form.folder.isEmpty() ? fi.fileName() : form.folder + u'/' + fi.fileName());
    }
  }
  return removed;
}

bool deleteDirectoryAndFile(const QString &absPath) {
  QDir d(absPath);
  if (!d.exists()) return false;
  // Keeps going past entries it cannot remove, so false may mean that part of the folder is gone.
  return d.removeRecursively();
}

QString saveImage(const QString &name, const QByteArray &bytes) {
  // Checked before the name is joined to a path, so it cannot name another folder.
  if (!isSafeName(name)) throw FileError("unsafe file name");
  checkDir(QStringLiteral("file"));
  writeFileBytes("file/" + name, bytes);
  // The reference holds a placeholder instead of the folder's path, so it does not depend on where
  // the data folder lies.
  return "{FILE}/" + name;
}

void onlyCopyFile(const QString &target, const QString &source) {
  const QString from = resolveInside(source);
  const QString to = resolveInside(target, true);
  if (from.isEmpty() || to.isEmpty())
    throw FileError("cannot copy " + source.toStdString() + " to " + target.toStdString());
  refuseWhenWritesFail(to);
  // QFile::copy() does not overwrite, so an existing target has to go first.
  QFile::remove(to);
  // A copy takes the source's mode; the data folder's own files are its owner's alone.
  if (!QFile::copy(from, to) || !makeOwnerOnly(to))
    throw FileError("cannot copy " + from.toStdString() + " to " + to.toStdString());
}

std::optional<QString> savePathFile(const QString &target, const QString &sourceAbsPath) {
  // nullopt means the target is taken. exists() follows links and is false for a dangling one,
  // hence the second test.
  if (QFileInfo::exists(localFile(target)) || QFileInfo(localFile(target)).isSymLink()) return std::nullopt;
  const QString to = resolveInside(target, true);
  // Only the target must lie in the data folder; the source may come from anywhere.
  if (to.isEmpty() || !QFileInfo(sourceAbsPath).isFile())
    throw FileError("cannot copy " + sourceAbsPath.toStdString() + " to " + target.toStdString());
  refuseWhenWritesFail(to);
  if (!QFile::copy(sourceAbsPath, to) || !makeOwnerOnly(to))
    throw FileError("cannot copy " + sourceAbsPath.toStdString() + " to " + to.toStdString());
  return to;
}

void copyWhole(const QString &sourceAbs, const QString &targetAbs, const std::atomic_bool &cancel,
               const std::function<void(qint64 copied)> &progress) {
  // The random 48 bits are padded to 12 digits, so 0xabc becomes "000000000abc". removeLeftovers()
  // looks for exactly this form, so the two must change together.
  const QString part = targetAbs + QStringLiteral(".part-") +
                       QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFULL, 16)
                           .rightJustified(12, u'0');
  QFile out(part);
  // Always throws, so no code after a call to it runs; the part file is closed and removed first.
  auto fail = [&](const std::string &why) {
    out.close();
    QFile::remove(part);
    throw FileError(why + ": " + sourceAbs.toStdString() + " to " + targetAbs.toStdString());
  };
  refuseWhenWritesFail(targetAbs);
  QFile in(sourceAbs);
  // Throws directly, because no part file exists yet.
  if (!QFileInfo(sourceAbs).isFile() || !in.open(QIODevice::ReadOnly)) throw FileError("cannot read " + sourceAbs.toStdString());
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !out.setPermissions(kOwnerFile)) fail("cannot create");
  QByteArray chunk(qsizetype(4) << 20, Qt::Uninitialized);
  qint64 copied = 0;
  while (true) {
    // Asked once per 4 MiB chunk, so a cancel takes effect after the chunk in hand, and once more
    // before the rename.
    if (cancel) fail("cancelled");
    const qint64 n = in.read(chunk.data(), chunk.size());
    if (n < 0) fail("cannot read");
    if (n == 0) break;
    if (out.write(chunk.constData(), n) != n) fail("cannot write");
    copied += n;
    // Called on the copying thread with the running total, not the size of the last chunk.
    if (progress) progress(copied);
  }
  // flush() hands Qt's buffer to the system and fdatasync() puts it on the disk. Both come before
  // the rename, so that a crash does not leave the final name on incomplete data.
  if (!out.flush() || ::fdatasync(out.handle()) != 0) fail("cannot flush");
  out.close();
  // QFile::rename() refuses an existing target, so a file already there is kept and the copy
  // fails.
  if (cancel || !QFile::rename(part, targetAbs)) fail("cannot rename");
}

std::optional<QString> readPathFile(const QString &absPath) {
  // Only an empty path is turned down; the disk is not asked.
  if (absPath.isEmpty()) return std::nullopt;
  return absPath;
}

std::optional<QByteArray> readFileAsBytesSync(const QString &absPath, qint64 maxBytes) {
  if (!QFileInfo(absPath).isFile()) return std::nullopt;
  QFile f(absPath);
  if (f.size() > maxBytes || !f.open(QIODevice::ReadOnly)) return std::nullopt;
  // Asks for one byte more than allowed, so a file that grew after the size check shows itself:
  // with a limit of 10, an eleventh byte means refusal.
  QByteArray bytes = f.read(maxBytes + 1);
  if (f.error() != QFileDevice::NoError || bytes.size() > maxBytes) return std::nullopt;
  return bytes;
}

bool isSafeId(const QString &id) {
  if (id.isEmpty() || id.size() > 200) return false;
  for (QChar c : id) {
    const ushort u = c.unicode();
    // Plain ASCII only, with no dot or slash, so an id can serve as one part of a path.
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
    if (!ok) return false;
  }
  return true;
}

bool isSafeName(const QString &name) {
  if (name.isEmpty() || name == "." || name == "..") return false;
  // ".." is refused anywhere in the name, so "a..png" fails too.
  if (name.contains('/') || name.contains('\\') || name.contains(QChar(0)) || name.contains("..")) return false;
  return true;
}

// Works for paths that do not exist yet, as resolved() keeps their missing rest; the folder itself
// counts as inside.
bool isInside(const QString &folder, const QString &absPath) { return within(resolved(folder), resolved(absPath)); }

}  // namespace file
