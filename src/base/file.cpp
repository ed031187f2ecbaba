#include "base/file.h"

#include "base/json_util.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcFile, "base.file", QtWarningMsg)

namespace file {
namespace {
QString &dataFolderCache() {
  static QString cache;
  return cache;
}
const QString kAppFolder = QStringLiteral("korvane");
}  // namespace

QString documentsDir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty()) dir = QDir::homePath() + "/Documents";
  return dir;
}

QString locationDir() { return documentsDir() + "/" + kAppFolder; }

QString loadPath() {
  const QString docs = documentsDir();
  const QString loc = locationDir();
  QDir().mkpath(loc);
  const QString basePathFile = loc + "/base_data.json";
  QString base = docs;
  if (QFileInfo::exists(basePathFile)) {
    QFile f(basePathFile);
    bool usable = false;
    if (f.open(QIODevice::ReadOnly)) {
      OJson obj = jsonutil::tryParse(QString::fromUtf8(f.readAll()));
      f.close();
      if (obj.is_object() && obj.contains("basePath") && obj["basePath"].is_string()) {
        usable = true;
        const QString stored = jsonutil::fromStd(obj["basePath"].get<std::string>());
        if (!stored.isEmpty()) {
          base = stored;
        } else {
          obj["basePath"] = jsonutil::toStd(docs);
          try {
            writeAbsolute(basePathFile, jsonutil::dump(obj).toUtf8());
          } catch (const FileError &e) {
            qCWarning(lcFile) << "cannot rewrite base_data.json:" << e.what();
          }
        }
      }
    }
    if (!usable)
      qCWarning(lcFile) << "base_data.json cannot be read or has no text basePath; "
                           "using the documents folder for this run and keeping the file";
  } else {
    OJson obj = OJson::object();
    obj["basePath"] = jsonutil::toStd(docs);
    obj["dbFile"] = "db.json";
    try {
      writeAbsolute(basePathFile, jsonutil::dump(obj).toUtf8());
    } catch (const FileError &e) {
      qCWarning(lcFile) << "cannot write base_data.json:" << e.what();
    }
  }
  if (base.endsWith(kAppFolder)) return base;
  return base + "/" + kAppFolder;
}

QString localPath() {
  QString &cache = dataFolderCache();
  if (cache.isEmpty()) cache = loadPath();
  return cache;
}

QString getLocalPath() { return localPath(); }

void updateBasePath() { dataFolderCache() = loadPath(); }

void resetCache() { dataFolderCache().clear(); }

void useDataFolder(const QString &absPath) { dataFolderCache() = QDir::cleanPath(QFileInfo(absPath).absoluteFilePath()); }

QString localFile(const QString &path) { return localPath() + "/" + path; }

void writeAbsolute(const QString &absPath, const QByteArray &bytes) {
  QSaveFile f(absPath);
  if (!f.open(QIODevice::WriteOnly)) throw FileError("cannot open " + absPath.toStdString() + ": " + f.errorString().toStdString());
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    throw FileError("cannot write " + absPath.toStdString());
  }
  if (!f.commit()) throw FileError("cannot save " + absPath.toStdString() + ": " + f.errorString().toStdString());
}

QString writeFile(const QString &path, const QString &text) { return writeFileBytes(path, text.toUtf8()); }

QString writeFileBytes(const QString &path, const QByteArray &bytes) {
  const QString abs = localFile(path);
  writeAbsolute(abs, bytes);
  return abs;
}

QString readFile(const QString &path) {
  QFile f(localFile(path));
  if (!f.open(QIODevice::ReadOnly)) return kReadError;
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return kReadError;
  return QString::fromUtf8(bytes);
}

std::optional<QByteArray> readImage(const QString &path) { return readFileAsBytesSync(localFile(path)); }

std::optional<QString> checkDir(const QString &path) {
  const QString abs = localFile(path);
  if (!QDir().mkpath(abs)) return std::nullopt;
  return abs;
}

bool checkFile(const QString &path) { return QFileInfo(localFile(path)).isFile(); }

bool isFileExit(const QString &absPath) { return QFileInfo(absPath).isFile(); }

bool removeFile(const QString &path) {
  QFile f(localFile(path));
  if (!f.exists()) return false;
  if (!f.remove()) throw FileError("cannot delete " + f.fileName().toStdString() + ": " + f.errorString().toStdString());
  return true;
}

QStringList readDirList(const QString &path) {
  QStringList out;
  QDirIterator it(localFile(path), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  while (it.hasNext()) out << it.next();
  return out;
}

bool deleteDirectoryAndFile(const QString &absPath) {
  QDir d(absPath);
  if (!d.exists()) return false;
  return d.removeRecursively();
}

QString saveImage(const QString &name, const QByteArray &bytes) {
  if (!isSafeName(name)) throw FileError("unsafe file name");
  QDir().mkpath(localFile("file"));
  writeFileBytes("file/" + name, bytes);
  return "{FILE}/" + name;
}

void onlyCopyFile(const QString &target, const QString &source) {
  const QString from = localFile(source);
  const QString to = localFile(target);
  QFile::remove(to);
  if (!QFile::copy(from, to)) throw FileError("cannot copy " + from.toStdString() + " to " + to.toStdString());
}

std::optional<QString> savePathFile(const QString &target, const QString &sourceAbsPath) {
  const QString to = localFile(target);
  if (QFileInfo::exists(to)) return std::nullopt;
  if (!QFile::copy(sourceAbsPath, to)) throw FileError("cannot copy " + sourceAbsPath.toStdString() + " to " + to.toStdString());
  return to;
}

std::optional<QString> readPathFile(const QString &absPath) {
  if (absPath.isEmpty()) return std::nullopt;
  return absPath;
}

std::optional<QByteArray> readFileAsBytesSync(const QString &absPath) {
  QFile f(absPath);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

bool isSafeId(const QString &id) {
  if (id.isEmpty() || id.size() > 200) return false;
  for (QChar c : id) {
    const ushort u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
    if (!ok) return false;
  }
  return true;
}

bool isSafeName(const QString &name) {
  if (name.isEmpty() || name == "." || name == "..") return false;
  if (name.contains('/') || name.contains('\\') || name.contains(QChar(0)) || name.contains("..")) return false;
  return true;
}

bool isInside(const QString &folder, const QString &absPath) {
  const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  const QString p = QDir::cleanPath(QFileInfo(absPath).absoluteFilePath());
  return p == f || p.startsWith(f + "/");
}

}  // namespace file
