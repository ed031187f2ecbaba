// The data folder and the file operations every other area uses inside it.
// Paths are relative to the data folder unless a function says "absolute".
// Operations run synchronously on the caller's thread; whole-file writes are
// atomic (temporary file, then rename), so a crash never leaves half a file.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace file {

// An I/O failure that "reaches the caller".
class FileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The text a failed readFile gives; callers compare against it.
inline const QString kReadError = QStringLiteral("Error");

// The user's documents directory.
QString documentsDir();
// Folder "korvane" of the documents directory (holds "base_data.json").
QString locationDir();

// Resolves the data folder from "base_data.json", creating the file on first start.
// A file that cannot be read or decoded is left untouched and the documents
// directory serves as the base for this run.
QString loadPath();
// The cached data folder; resolved on first use.
QString localPath();
QString getLocalPath();
// Re-resolves after the data folder moved.
void updateBasePath();
// Forgets the cached path (tests switch HOME between cases).
void resetCache();
// Data folder + "/" + path.
QString localFile(const QString &path);

QString writeFile(const QString &path, const QString &text);
QString writeFileBytes(const QString &path, const QByteArray &bytes);
// Atomic write to an absolute path; throws FileError.
void writeAbsolute(const QString &absPath, const QByteArray &bytes);
QString readFile(const QString &path);
std::optional<QByteArray> readImage(const QString &path);
std::optional<QString> checkDir(const QString &path);
bool checkFile(const QString &path);
bool isFileExit(const QString &absPath);
bool removeFile(const QString &path);
QStringList readDirList(const QString &path);
bool deleteDirectoryAndFile(const QString &absPath);
QString saveImage(const QString &name, const QByteArray &bytes);
void onlyCopyFile(const QString &target, const QString &source);
std::optional<QString> savePathFile(const QString &target, const QString &sourceAbsPath);
std::optional<QString> readPathFile(const QString &absPath);
std::optional<QByteArray> readFileAsBytesSync(const QString &absPath);

// Ids that name files (notes, stored attachments) come from outside: an id is
// letters, digits and '-'; a stored name has no separators, "..", or NUL.
bool isSafeId(const QString &id);
bool isSafeName(const QString &name);
// Whether absPath, once resolved, lies inside folder (or is it).
bool isInside(const QString &folder, const QString &absPath);

}  // namespace file

namespace file {
// Uses absPath as the data folder for the rest of the process (developer
// tools and benchmarks that work on a given folder).
void useDataFolder(const QString &absPath);
}  // namespace file
