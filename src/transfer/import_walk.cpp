#include "transfer/import_walk.h"

#include "base/file.h"
#include "base/storage.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_import.h"
#include "transfer/export_links.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <future>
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
      walk(root, nullptr, nullptr);
    }
    return end();
  }

  QString files(const QStringList &paths) {
    for (const QString &path : paths) {
      if (stopped()) break;
      const QFileInfo info(path);
      if (!info.isFile()) {
        skip(path, QStringLiteral("not a regular file"));
        continue;
      }
      if (auto text = readNote(path)) {
        if (EntityPtr e = makeNote(path, *text, nullptr)) settle({e}, nullptr);
      }
    }
    return end();
  }

private:
  struct FolderRecord {
    QString path, name;
    EntityPtr note;  // the note of this level that bears the folder's name
    bool paired = false;
  };

  // Flushes what the walk wrote, telling the UI thread it goes on meanwhile.
  QString end() {
    flush();
    auto synced = std::async(std::launch::async, [folder = o_.dataFolder] { file::syncFileSystem(folder); });
    while (synced.wait_for(std::chrono::milliseconds(kBatchMs)) != std::future_status::ready) o_.deliver({});
    return stop_;
  }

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
  QString tooLargeNote() const { return QStringLiteral("larger than %1 MB as a note").arg(o_.noteFileLimit >> 20); }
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
    return note_import::importContent(*bytes);
  }

  // A new note as the store's import makes it (title up to the name's first "."),
  // listed among its parent's children; written later by settle(). None (the
  // file skipped) when its note file would be larger than the store reads.
  EntityPtr makeNote(const QString &path, const QString &content, const EntityPtr &parent) {
    auto e = std::make_shared<Entity>(note_import::newNote(o_.version, parent ? parent->id : QString(),
                                                           path.section(u'/', -1).section(u'.', 0, 0), content));
    if (e->fileSize() > o_.noteFileLimit) {
      skip(path, tooLargeNote());
      return nullptr;
    }
    if (parent) {
      parent->children << e->id;
      e->askParentId = QString::number(parent->children.size());
    }
    return e;
  }

  // Rewrites the notes' links to one resource.
  static void rewrite(const QList<EntityPtr> &notes, const QString &plain, const QString &encoded, const QString &target) {
    for (const EntityPtr &e : notes) {
      const QString next = rewriteResourceLinks(*e->content, plain, encoded, target);
      if (next != *e->content) note_import::replaceContent(*e, next);
    }
  }

  // Writes the notes of a level whose texts and children are final and hands them over.
  void settle(const QList<EntityPtr> &notes, const EntityPtr &parent) {
    for (const EntityPtr &e : notes) {
      try {
        note_import::writeImportedNoteFile(*e, o_.dataFolder, o_.noteFileLimit);
      } catch (const file::TooLargeError &) {
        // Grown past the limit by its rewritten links: left out, the import goes on.
        skip(e->title, tooLargeNote());
        if (parent) parent->children.removeAll(e->id);
        continue;
      } catch (const std::exception &ex) {
        if (stop_.isEmpty() || stop_ == QLatin1String("cancelled")) stop_ = QString::fromUtf8(ex.what());
        if (parent) parent->children.removeAll(e->id);
        continue;
      }
      e->clearContent();  // the store loads it when the note is opened
      push({.kind = ImportStep::Kind::note, .note = e});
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
      file::copyInChunks(path, o_.dataFolder + QStringLiteral("/file/") + name, o_.cancelled, false, true);
    } catch (const file::CopySourceError &) {
      skip(path, QStringLiteral("cannot be read"));
      return std::nullopt;
    } catch (const std::exception &e) {
      if (!stopped()) stop_ = QString::fromUtf8(e.what());
      return std::nullopt;
    }
    QString reference = name;
    if (!o_.remotePrefix.isEmpty()) reference += QStringLiteral("||") + o_.remotePrefix + name;
    push({.kind = ImportStep::Kind::resource, .text = reference, .extension = extension});
    return reference;
  }

  // One folder: its notes (children of `parent`), its resources (linked from
  // `parent`, or from every note of `upNotes` for an "assets" folder), then its
  // folders. The level's notes are written at the end, also after a stop, so
  // that every note handed over has its parent.
  void walk(const QString &dir, const EntityPtr &parent, const QList<EntityPtr> *upNotes) {
    static const QRegularExpression noteName(QStringLiteral("\\.(md|txt)\\z"));
    QList<FolderRecord> folders;
    QStringList resources, notePaths;
    const QDir d(dir);
    const QFileInfoList entries =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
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
    QList<EntityPtr> level;
    for (const QString &path : std::as_const(notePaths)) {
      if (stopped()) break;
      const QString fileName = path.section(u'/', -1);
      const QString title = fileName.left(fileName.lastIndexOf(u'.'));
      EntityPtr e;
      if (auto text = readNote(path)) {
        e = makeNote(path, *text, parent);
        if (e) level << e;
      }
      for (FolderRecord &f : folders)
        if (f.name == title && !f.paired) {
          f.paired = true;
          f.note = e;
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
      const QString target = QStringLiteral("{FILE}/") + *reference;
      const QString plain = dirName + u'/' + name, encoded = encodedResourcePath(dirName, name);
      if (parent && dirName != QLatin1String("assets")) rewrite({parent}, plain, encoded, target);
      else if (upNotes) rewrite(*upNotes, plain, encoded, target);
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
      if (f.name == QLatin1String("assets")) walk(f.path, nullptr, &level);
      else walk(f.path, f.note, nullptr);
    }
    settle(level, parent);
  }

  const ImportWalkOptions &o_;
  QString root_, stop_;
  QSet<QString> walked_;
  QList<ImportStep> batch_;
  QElapsedTimer since_;
};
}  // namespace

QString walkImportFolder(const QString &folder, const ImportWalkOptions &options) {
  return Walker(options).walkTop(folder);
}

QString importChosenFiles(const QStringList &paths, const ImportWalkOptions &options) {
  return Walker(options).files(paths);
}

}  // namespace transfer
