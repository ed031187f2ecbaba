#include "base/storage.h"

#include "base/json_util.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStorage, "base.storage", QtWarningMsg)

namespace file {
namespace {
SaveDialog *&dialogSlot() {
  static SaveDialog *d = nullptr;
  return d;
}

std::optional<QString> askSavePath(const QString &proposed, const QStringList &extensions = {}) {
  SaveDialog *d = dialogSlot();
  if (!d) return std::nullopt;
  auto path = d->getSaveFileName(kExportDialogTitle, proposed, extensions);
  if (path && path->isEmpty()) return std::nullopt;
  return path;
}

[[noreturn]] void fail(const QString &msg) { throw FileError(msg.toStdString()); }

bool sameBytes(const QString &a, const QString &b) {
  QFile fa(a), fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
  if (fa.size() != fb.size()) return false;
  while (!fa.atEnd()) {
    if (fa.read(1 << 20) != fb.read(1 << 20)) return false;
  }
  return fa.error() == QFileDevice::NoError && fb.error() == QFileDevice::NoError;
}

// One file or folder to bring to the new place.
struct Item {
  QString from, to;
};

// Lists the files below dir (recursively) as items under target; a folder
// that cannot be listed fails the move.
void collect(const QString &dir, const QString &target, QList<Item> &items) {
  QDir d(dir);
  if (!d.exists()) return;
  if (!d.isReadable()) fail(QStringLiteral("cannot list %1").arg(dir));
  const QFileInfoList entries = d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo &fi : entries) {
    const QString to = target + "/" + fi.fileName();
    if (fi.isDir()) collect(fi.absoluteFilePath(), to, items);
    else items.append({fi.absoluteFilePath(), to});
  }
}
}  // namespace

void setSaveDialog(SaveDialog *dialog) { dialogSlot() = dialog; }
SaveDialog *saveDialog() { return dialogSlot(); }

QString dataFolderForBase(const QString &base) {
  const QString clean = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
  if (clean.endsWith(QLatin1String("korvane"))) return clean;
  return clean + "/korvane";
}

QString modifyStoragePath(const QString &newBase) {
  const QString baseFile = locationDir() + "/base_data.json";
  QFile bf(baseFile);
  if (!bf.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1").arg(baseFile));
  OJson base = jsonutil::tryParse(QString::fromUtf8(bf.readAll()));
  bf.close();
  if (!base.is_object() || !base.contains("basePath") || !base["basePath"].is_string())
    fail(QStringLiteral("%1 cannot be decoded").arg(baseFile));

  const QString oldData = QDir::cleanPath(QFileInfo(localPath()).absoluteFilePath());
  const QString newData = dataFolderForBase(newBase);
  if (isInside(oldData, newData)) fail(QStringLiteral("the new data folder lies inside the current one"));

  // What moves: the index files, "entity" and "file".
  QList<Item> items;
  QStringList indexFiles;
  for (const QFileInfo &fi : QDir(oldData).entryInfoList(QDir::Files | QDir::Hidden)) {
    if (fi.absoluteFilePath().contains(QLatin1String("db.json"))) {
      items.append({fi.absoluteFilePath(), newData + "/" + fi.fileName()});
      indexFiles << fi.absoluteFilePath();
    }
  }
  collect(oldData + "/entity", newData + "/entity", items);
  collect(oldData + "/file", newData + "/file", items);
  for (const Item &it : items) {
    if (QFileInfo::exists(it.to) && !sameBytes(it.from, it.to))
      fail(QStringLiteral("%1 already exists in the new data folder").arg(QFileInfo(it.to).fileName()));
  }

  if (!QDir().mkpath(newData + "/entity") || !QDir().mkpath(newData + "/file"))
    fail(QStringLiteral("cannot create the folders of %1").arg(newData));
  QStringList made;
  auto rollback = [&made] {
    for (const QString &p : made) QFile::remove(p);
  };
  for (const Item &it : items) {
    if (QFileInfo::exists(it.to)) continue;  // the same bytes are there already
    QDir().mkpath(QFileInfo(it.to).absolutePath());
    if (!QFile::copy(it.from, it.to) || !sameBytes(it.from, it.to)) {
      QFile::remove(it.to);
      rollback();
      fail(QStringLiteral("cannot copy %1 to %2").arg(it.from, it.to));
    }
    made << it.to;
  }

  base["basePath"] = jsonutil::toStd(newBase);
  try {
    writeAbsolute(baseFile, jsonutil::dump(base).toUtf8());
  } catch (...) {
    rollback();
    throw;
  }
  for (const QString &f : indexFiles) QFile::remove(f);
  if (!QDir(oldData + "/entity").removeRecursively()) qCWarning(lcStorage) << "old entity folder not fully removed";
  if (!QDir(oldData + "/file").removeRecursively()) qCWarning(lcStorage) << "old file folder not fully removed";
  return newData;
}

void renameFile(const QString &target, const QString &source) {
  QFile::remove(target);
  if (QFile::copy(source, target) && sameBytes(source, target)) QFile::remove(source);
}

void copyFile(const QString &target, const QString &source, bool isJson) {
  QDir d(source);
  if (!d.exists() || !d.isReadable()) fail(QStringLiteral("cannot list %1").arg(source));
  for (const QFileInfo &fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const QString path = fi.absoluteFilePath();
    if (isJson && !path.contains(QLatin1String("db.json"))) continue;
    const QString to = target + "/" + path.section(QLatin1Char('/'), -1);
    if (!QFile::rename(path, to)) renameFile(to, path);
  }
}

QString exportFileOnPc(const QString &sourcePath, const QString &name, const QString &extension) {
  auto chosen = askSavePath(name);
  if (!chosen) return QStringLiteral("Error: 您没有选择文件夹");
  QString path = *chosen;
  if (!QFileInfo(path).fileName().contains(QLatin1Char('.'))) path += "." + extension;
  try {
    const auto bytes = readFileAsBytesSync(sourcePath);
    if (!bytes) fail(QStringLiteral("cannot read %1").arg(sourcePath));
    writeAbsolute(path, *bytes);
  } catch (const std::exception &e) {
    return QStringLiteral("Error: ") + QString::fromUtf8(e.what());
  }
  return path;
}

QString exportEntityOnPc(const QString &text, const QString &name) {
  auto chosen = askSavePath(name);
  if (!chosen) return QString();
  writeAbsolute(*chosen, text.toUtf8());
  return *chosen;
}

QString exportImageOnMac(const QByteArray &bytes, const QString &name) {
  auto chosen = askSavePath(name + ".png", {QStringLiteral("jpg"), QStringLiteral("png")});
  if (!chosen) return QString();
  QString path = *chosen;
  static const QStringList pictures{"jpg", "jpeg", "png", "bmp", "webp", "gif", "tif", "tiff", "apng"};
  if (!pictures.contains(QFileInfo(path).suffix().toLower())) path += QStringLiteral(".png");
  writeAbsolute(path, bytes);
  return path;
}

}  // namespace file
