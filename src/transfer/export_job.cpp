/*
 * Turns the note tree into a zip archive in two halves. takeExportSnapshot copies what is in
 * memory on the UI thread; writeExportArchive then works from that copy on a worker.
 * ArchiveBuilder walks the tree depth first and registers texts, folders and stored files with the
 * ZipWriter, and closing the writer produces the archive with progress. A run that is cancelled,
 * fails or finds nothing to list removes the archive file again.
 */
#include "transfer/export_job.h"

#include "base/file.h"
#include "base/note_writer.h"
#include "dataMachine/machine.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "transfer/export_links.h"
#include "transfer/zip_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace transfer {

ExportSnapshot takeExportSnapshot(const NoteMachine &machine, const QString &extension) {
  ExportSnapshot s;
  s.extension = extension;
  s.files = machine.files().snapshot();
  s.dataFolder = QFileInfo(s.files.folder).canonicalFilePath();
  s.top = machine.state().foldList;
  QSet<QString> seen;
  QStringList walk = s.top;
  // Goes by index because the list grows during the loop: children are appended and visited later,
  // level by level.
  for (qsizetype i = 0; i < walk.size(); ++i) {
    // A reference into walk, so it must not be used after the append at the end of the loop body.
    const QString &id = walk[i];
    if (seen.contains(id)) continue;
    seen.insert(id);
    const ConstEntityPtr e = machine.getEntityById(id);
    if (!e) {
      // The children of such a note are unknown here and so are not counted; the builder finds
      // them when it reads the file.
      ++s.total;  // read from its file; counted as live until then
      continue;
    }
    // Left out of the records, and its children are not followed. The builder then reads the
    // note's file and skips it by the status stored there.
    if (e->status != 0) continue;
    ++s.total;
    s.notes.insert(id, {e->title, e->status, e->children, e->content});
    walk << e->children;
  }
  return s;
}

namespace {
class ArchiveBuilder {
public:
  // Keeps references to all three arguments, so they must outlive the builder.
  ArchiveBuilder(const ExportSnapshot &s, const std::function<bool()> &cancelled,
                 const std::function<void(int, int)> &progress)
      : s_(s), cancelled_(cancelled), progress_(progress) {
    files_ = s.dataFolder + QStringLiteral("/file");
  }

  bool build(ZipWriter &zip, ExportOutcome &out) {
    zip_ = &zip;
    out_ = &out;
    walk(s_.top, QString());
    return !stopped_;
  }

private:
  // A stored file that may be read: a regular file inside the "file" folder.
  bool storedExists(const QString &name) {
    // Remembered by name, so a file linked from many notes is checked on disk once.
    auto it = exists_.constFind(name);
    if (it != exists_.cend()) return *it;
    const QString path = files_ + u'/' + name;
    const bool ok = QFileInfo(path).isFile() && file::isInside(files_, path);
    exists_.insert(name, ok);
    return ok;
  }

  // The record of a note whose file must be read; none when it cannot be.
  std::optional<ExportSnapshot::Note> readNote(const QString &id) {
    NoteFileRead read = s_.files.read(id);
    if (read.outcome != NoteFileRead::Outcome::read || !read.entity) return std::nullopt;
    const Entity &e = *read.entity;
    return ExportSnapshot::Note{e.title, e.status, e.children, e.content.value_or(QString())};
  }

  // Passes the writer's result through. The first failure sets stopped_, which ends the recursion
  // at every level, and saves the writer's error text.
  bool add(bool ok) {
    if (!ok) {
      stopped_ = true;
      out_->error = zip_->error();
    }
    return ok;
  }

  // dir is empty or ends with "/". A note "A" with id 7 and a child "B" with id 8 give "A-7.md",
  // "A-7/" and "A-7/B-8.md".
  void walk(const QStringList &ids, const QString &dir) {
    for (const QString &id : ids) {
      if (stopped_ || (cancelled_ && cancelled_())) {
        stopped_ = true;
        return;
      }
      if (visited_.contains(id)) continue;  // a damaged tree that loops
      // Nothing is written before the archive is: the count stays 0 while the notes are read.
      if (progress_) progress_(0, s_.total);
      // Shared by the whole walk, so a note listed under two parents is exported under the one
      // reached first.
      visited_.insert(id);
      std::optional<ExportSnapshot::Note> note;
      auto known = s_.notes.constFind(id);
      if (known != s_.notes.cend()) {
        note = *known;
      } else {
        note = readNote(id);
        if (!note) {
          // Without a record the children are unknown too, so this branch ends here.
          ++out_->unreadable;
          continue;
        }
      }
      if (note->status != 0) continue;
      std::optional<QString> content = note->content;
      if (!content) {
        // Only the text is taken from the file; title, status and children stay as the snapshot
        // has them.
        if (std::optional<ExportSnapshot::Note> read = readNote(id)) content = read->content;
      }
      const QString name = exportName(note->title, id, s_.extension);
      const QString folder = dir + name;
      bool hasFolder = !note->children.isEmpty();
      if (content) {
        ExportedText text = rewriteExportLinks(markdown::exportMarkdown(*content), name, s_.extension,
                                               [this](const QString &stored) { return storedExists(stored); });
        if (!add(zip_->addText(folder + u'.' + s_.extension, text.content.toUtf8()))) return;
        ++out_->notes;
        // fileLinks also counts links whose file was not found, so such a note gets a folder even
        // if it stays empty.
        hasFolder = hasFolder || text.fileLinks > 0;
        if (hasFolder && !add(zip_->addFolder(folder + u'/'))) return;
        for (const QString &stored : std::as_const(text.storedNames)) {
          // Duplicates are checked on the name after entrySegment, since that is what has to be
          // unique in the archive.
          const QString entry = folder + u'/' + entrySegment(stored);
          if (entries_.contains(entry)) continue;
          entries_.insert(entry);
          if (!add(zip_->addFile(entry, files_ + u'/' + stored, isCompressedKind(stored.section(u'.', -1))))) return;
          ++out_->files;
        }
      } else {
        ++out_->unreadable;
        // The text is missing but the children are known, so the folder is still added and the
        // walk goes on below it.
        if (hasFolder && !add(zip_->addFolder(folder + u'/'))) return;
      }
      if (!note->children.isEmpty()) walk(note->children, folder + u'/');
    }
  }

  const ExportSnapshot &s_;
  const std::function<bool()> &cancelled_;
  const std::function<void(int, int)> &progress_;
  QString files_;
  ZipWriter *zip_ = nullptr;
  ExportOutcome *out_ = nullptr;
  QHash<QString, bool> exists_;
  QSet<QString> visited_, entries_;
  // Set by a cancel as well as by a write error; writeExportArchive tells them apart by asking the
  // cancel callback again.
  bool stopped_ = false;
};
}  // namespace

ExportOutcome writeExportArchive(const ExportSnapshot &snapshot, const QString &archivePath,
                                 const std::function<void(int, int)> &progress,
                                 const std::function<bool()> &cancelled) {
  ExportOutcome out;
  auto isCancelled = [&] { return cancelled && cancelled(); };
  ZipWriter zip;
  // Made owner-only first: the archive writer keeps the mode of the file it replaces.
  QFile(archivePath).open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Every unsuccessful exit after the file is created goes through here, so no partial archive is
  // left. The counts gathered so far stay in the outcome.
  auto unwritten = [&](ExportOutcome::Kind kind) {
    QFile::remove(archivePath);
    out.kind = kind;
    return out;
  };
  if (!zip.open(archivePath)) {
    out.error = zip.error();
    return unwritten(ExportOutcome::Kind::failed);
  }
  // Note files queued before the snapshot are read as written.
  NoteWriter::shared().waitUntilIdle();
  if (progress) progress(0, snapshot.total);
  ArchiveBuilder builder(snapshot, cancelled, progress);
  if (!builder.build(zip, out))
    return unwritten(isCancelled() ? ExportOutcome::Kind::cancelled : ExportOutcome::Kind::failed);
  // Checked before close(), so an export without entries ends as empty and not as an archive with
  // nothing in it.
  if (zip.entries() == 0) return unwritten(ExportOutcome::Kind::empty);
  const int total = snapshot.total;
  const bool closed = zip.close(
      [&](double fraction) {
        // Converts the written share into a note figure, rounded down: half of 7 notes is reported
        // as 3.
        if (progress) progress(std::min(total, int(fraction * total)), total);
      },
      cancelled);
  if (!closed) {
    out.error = zip.error();
    return unwritten(isCancelled() ? ExportOutcome::Kind::cancelled : ExportOutcome::Kind::failed);
  }
  out.kind = ExportOutcome::Kind::written;
  return out;
}

}  // namespace transfer
