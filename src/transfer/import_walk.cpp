#include "transfer/import_walk.h"

#include "base/file.h"
#include "base/storage.h"
#include "dataMachine/machine.h"
#include "transfer/export_links.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace transfer {

QString rewriteResourceLinks(const QString &content, const QString &plain, const QString &encoded,
                             const QString &target) {
  QString out;
  qsizetype copied = 0;
  QRegularExpressionMatchIterator it = linkPattern().globalMatch(content);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const QString link = m.captured(0);
    if (!link.contains(plain) && !link.contains(encoded)) continue;
    const qsizetype open = link.indexOf(u'[');
    const qsizetype close = link.indexOf(QStringLiteral("]("));
    out += QStringView(content).mid(copied, m.capturedStart() - copied);
    out += u'!' + link.mid(open, close - open + 1) + u'(' + target + QStringLiteral(")\n\n");
    copied = m.capturedEnd();
  }
  if (copied == 0) return content;
  out += QStringView(content).mid(copied);
  return out;
}

QString encodedResourcePath(const QString &parent, const QString &name) {
  const QByteArray keep("!~*'()");
  return QString::fromLatin1(QUrl::toPercentEncoding(parent, keep)) + u'/' +
         QString::fromLatin1(QUrl::toPercentEncoding(name, keep));
}

namespace {
constexpr qint64 kMaxImportBytes = file::kMaxNoteFileBytes;
constexpr int kBatchSteps = 64;
constexpr int kBatchMs = 100;

class Walker {
public:
  explicit Walker(const ImportWalkOptions &o) : o_(o) { since_.start(); }

  QString walkTop(const QString &folder) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
      skip(folder, QStringLiteral("not a folder"));
    } else {
      root_ = root;
      walked_.insert(root);
      walk(root, -1, nullptr);
    }
    flush();
    return stop_;
  }

  QString files(const QStringList &paths) {
    for (const QString &path : paths) {
      if (stopped()) break;
      const QFileInfo info(path);
      if (!info.isFile()) {
        skip(path, QStringLiteral("not a regular file"));
        continue;
      }
      if (auto text = readNote(path)) emitNote(info.fileName(), *text, -1);
    }
    flush();
    return stop_;
  }

private:
  struct NoteRecord {
    QString title;
    int key = -1;
  };
  struct FolderRecord {
    QString path, name;
    int key = -1;
  };

  bool stopped() {
    if (stop_.isEmpty() && o_.cancelled && o_.cancelled()) stop_ = QStringLiteral("cancelled");
    return !stop_.isEmpty();
  }

  void push(ImportStep step) {
    batch_ << std::move(step);
    if (batch_.size() >= kBatchSteps || since_.elapsed() >= kBatchMs) flush();
  }
  void flush() {
    since_.restart();
    if (batch_.isEmpty()) return;
    o_.deliver(std::move(batch_));
    batch_.clear();
  }
  void skip(const QString &path, const QString &why) {
    push({.kind = ImportStep::Kind::skipped, .text = why, .path = path});
  }

  std::optional<QString> readNote(const QString &path) {
    if (QFileInfo(path).size() > kMaxImportBytes) {
      skip(path, QStringLiteral("larger than 128 MB"));
      return std::nullopt;
    }
    const std::optional<QByteArray> bytes = file::readFileAsBytesSync(path, kMaxImportBytes);
    if (!bytes) {
      skip(path, QStringLiteral("cannot be read"));
      return std::nullopt;
    }
    return NoteMachine::importContent(*bytes);
  }

  int emitNote(const QString &fileName, const QString &content, int parentKey) {
    const int key = nextKey_++;
    texts_.insert(key, content);
    push({.kind = ImportStep::Kind::note, .key = key, .parentKey = parentKey,
          .title = fileName.section(u'.', 0, 0), .text = content});
    return key;
  }

  // Rewrites the notes' links to one resource (their texts stay here until their level is done).
  void rewrite(const QList<int> &keys, const QString &plain, const QString &encoded, const QString &target) {
    for (int key : keys) {
      auto it = texts_.find(key);
      if (it == texts_.end()) continue;
      const QString next = rewriteResourceLinks(*it, plain, encoded, target);
      if (next != *it) {
        *it = next;
        changed_.insert(key);
      }
    }
  }
  void settle(const QList<int> &keys) {
    for (int key : keys) {
      if (changed_.remove(key)) push({.kind = ImportStep::Kind::rewrite, .key = key, .text = texts_.value(key)});
      texts_.remove(key);
    }
  }

  // Copies a resource into the data folder; its reference, or none (skipped or stopped).
  std::optional<QString> store(const QString &path, const QString &extension) {
    if (QFileInfo(path).size() > kMaxImportBytes) {
      skip(path, QStringLiteral("larger than 128 MB"));
      return std::nullopt;
    }
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + extension;
    if (!file::isSafeName(name)) {
      skip(path, QStringLiteral("no usable extension"));
      return std::nullopt;
    }
    try {
      file::copyInChunks(path, o_.dataFolder + QStringLiteral("/file/") + name, o_.cancelled);
    } catch (const file::CopySourceError &) {
      skip(path, QStringLiteral("cannot be read"));
      return std::nullopt;
    } catch (const std::exception &e) {
      if (stop_.isEmpty()) stop_ = stopped() ? stop_ : QString::fromUtf8(e.what());
      return std::nullopt;
    }
    QString reference = name;
    if (!o_.remotePrefix.isEmpty()) reference += QStringLiteral("||") + o_.remotePrefix + name;
    push({.kind = ImportStep::Kind::resource, .text = reference, .extension = extension});
    return reference;
  }

  void walk(const QString &dir, int parentKey, const QList<int> *upKeys) {
    static const QRegularExpression noteName(QStringLiteral("\\.(md|txt)$"));
    QList<NoteRecord> notes;
    QList<FolderRecord> folders;
    QStringList resources;
    const QDir d(dir);
    const QFileInfoList entries =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList notePaths;
    for (const QFileInfo &entry : entries) {
      const QString path = entry.absoluteFilePath();
      const QString real = entry.canonicalFilePath();
      if (real.isEmpty()) {
        skip(path, QStringLiteral("a link that leads nowhere"));
        continue;
      }
      if (!file::isInside(root_, real)) {
        skip(path, QStringLiteral("outside the chosen folder"));
        continue;
      }
      if (entry.isDir()) {
        if (walked_.contains(real)) {
          skip(path, QStringLiteral("a folder walked already"));
          continue;
        }
        folders << FolderRecord{path, entry.fileName()};
      } else if (entry.isFile()) {
        if (noteName.match(entry.fileName()).hasMatch()) notePaths << path;
        else resources << path;
      } else {
        skip(path, QStringLiteral("not a regular file"));
      }
    }
    // Notes of this level, each paired with the first folder of its name.
    QList<int> levelKeys;
    for (const QString &path : std::as_const(notePaths)) {
      if (stopped()) return;
      const QString fileName = path.section(u'/', -1);
      const QString title = fileName.left(fileName.lastIndexOf(u'.'));
      NoteRecord record{title};
      if (auto text = readNote(path)) {
        record.key = emitNote(fileName, *text, parentKey);
        levelKeys << record.key;
      }
      notes << record;
      for (FolderRecord &f : folders)
        if (f.name == title && f.key < 0) {
          f.key = record.key;
          break;
        }
    }
    // Resources: linked from the parent note, or from every note of the level above (assets).
    const QString dirName = dir.section(u'/', -1);
    for (const QString &path : std::as_const(resources)) {
      if (stopped()) break;
      const QString name = path.section(u'/', -1);
      const QString extension = name.section(u'.', -1);
      const std::optional<QString> reference = store(path, extension);
      if (!reference) continue;
      const QString plain = dirName.isEmpty() ? name : dirName + u'/' + name;
      const QString encoded = dirName.isEmpty() ? encodedResourcePath(QString(), name).mid(1) : encodedResourcePath(dirName, name);
      const QString target = QStringLiteral("{FILE}/") + *reference;
      if (parentKey >= 0 && dirName != QLatin1String("assets")) rewrite({parentKey}, plain, encoded, target);
      else if (upKeys) rewrite(*upKeys, plain, encoded, target);
    }
    // Folders, each walked once.
    for (const FolderRecord &f : std::as_const(folders)) {
      if (stopped()) break;
      const QString real = QFileInfo(f.path).canonicalFilePath();
      if (walked_.contains(real)) {
        skip(f.path, QStringLiteral("a folder walked already"));
        continue;
      }
      walked_.insert(real);
      if (f.name == QLatin1String("assets")) walk(f.path, -1, &levelKeys);
      else walk(f.path, f.key, nullptr);
    }
    settle(levelKeys);
  }

  const ImportWalkOptions &o_;
  QString root_, stop_;
  QSet<QString> walked_;
  QHash<int, QString> texts_;
  QSet<int> changed_;
  QList<ImportStep> batch_;
  QElapsedTimer since_;
  int nextKey_ = 0;
};
}  // namespace

QString walkImportFolder(const QString &folder, const ImportWalkOptions &options) {
  return Walker(options).walkTop(folder);
}

QString importChosenFiles(const QStringList &paths, const ImportWalkOptions &options) {
  return Walker(options).files(paths);
}

}  // namespace transfer
