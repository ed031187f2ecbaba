// The index and the note files at start, and what belongs to the loaded
// account: note files written after the index (an edit or a sync batch cut
// short by a kill) update their records; a live note the tree cannot reach
// (its parent never written) is placed where it shows; a note file another
// account's index lists is never adopted, merged or deleted by this one.
#include "base/file.h"
#include "base/job.h"
#include "dataMachine/machine.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <dirent.h>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcReconcile, "dataMachine.reconcile", QtWarningMsg)

namespace {
qint64 modifiedNs(const struct stat &st) { return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// Ids of note files in a data folder's "entity" folder modified at or after
// sinceNs (a coarse file-system clock gives the index and a later note one
// time).
QStringList noteFilesModifiedSince(const QString &dataFolder, qint64 sinceNs) {
  QStringList ids;
  const QByteArray folder = QFile::encodeName(dataFolder + QStringLiteral("/entity"));
  DIR *dir = ::opendir(folder.constData());
  if (!dir) return ids;
  const int fd = ::dirfd(dir);
  while (const dirent *entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (!name.endsWith(QLatin1String(".json"))) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode) || modifiedNs(st) < sinceNs) continue;
    ids << name.chopped(5);
  }
  ::closedir(dir);
  return ids;
}

}  // namespace

void NoteMachine::reconcileNoteFiles() {
  const QString indexAbs = file::resolveInside(indexName());
  struct stat ist {};
  if (indexAbs.isEmpty() || ::stat(QFile::encodeName(indexAbs).constData(), &ist) != 0) return;
  // The records' times as the index gives them: a note opened meanwhile
  // takes its file's.
  auto indexed = std::make_shared<QHash<QString, qint64>>();
  indexed->reserve(s_.entityMap.size());
  for (const EntityMap::Entry &entry : s_.entityMap.entries()) indexed->insert(entry.first, entry.second->updateTime);
  // Every note file is looked at on a job; those newer than the index are
  // read there too, and the other index files with them: whoever waits for
  // their ids (a sync) waits for this look too.
  struct Found {
    DataFolderFiles::OtherAccountIds others;
    QList<NoteFileRead> reads;
  };
  const quint64 load = files_->beginOtherAccountsRead();
  jobs::start<Found>(
      {.pool = jobs::Pool::noteRead, .context = this},
      [files = files_->snapshot(), own = indexName(), since = modifiedNs(ist), indexed](jobs::Job &job) {
        const QString &folder = files.folder;
        Found found{.others = DataFolderFiles::readOtherAccountIds(folder, own)};
        QList<NoteFileRead> &reads = found.reads;
        for (const QString &id : noteFilesModifiedSince(folder, since)) {
          if (job.isCancelled()) break;
          if (!file::isSafeId(id) || !indexed->contains(id)) continue;
          const QString path = Entity::filePathFor(id);
          // Bytes still queued with the writer: the store wrote the note since.
          if (DataFolderFiles::queuedKeyRead(folder + u'/' + path)) continue;
          NoteFileRead read = files.read(id);
          if (read.outcome == NoteFileRead::Outcome::read && read.entity->updateTime > indexed->value(id))
            reads << std::move(read);
        }
        return found;
      },
      [this, load, own = indexName()](Found found) {
        // Read for the store as it still is (no load or account change since).
        if (files_->takeOtherAccountIds(load, own, std::move(found.others))) {
          takeNewerNoteFiles(std::move(found.reads));
          // A folder an older version wrote may hold siblings whose places do
          // not follow the tree; they take places in its order before a sync
          // (which waits for this look) sorts them.
          if (!s_.indexSaveBlocked) placeSiblingsInOrder();
        }
        files_->tellOtherAccountIdsKnown();
      });
}

void NoteMachine::takeNewerNoteFiles(QList<NoteFileRead> reads) {
  StoreChange change{.place = StoreChange::Rows::place, .lists = true, .writeFiles = false};
  QStringList updated;
  const QString keepError = s_.errorTxt;
  for (NoteFileRead &read : reads) {
    const QString id = read.id;
    const EntityPtr known = s_.entityMap.value(id);
    // A note the store wrote since the read (or whose write failed) is newer than its file.
    if (!known || files_->isUnsaved(id) || files_->noteWriteSerial(id) != read.serial) continue;
    if (read.entity->updateTime < known->updateTime) continue;
    const bool wasLoaded = known->isContentLoaded();
    // Taken already when the note was opened meanwhile (the open note at start).
    const EntityPtr e = read.entity->updateTime == known->updateTime ? known : adoptNoteFile(std::move(read), false);
    if (!e) continue;
    dealWithStatus(e->status, id, e->parent);
    // Moved into a folder the store holds: no longer on the top level.
    if (!e->parent.isEmpty() && s_.entityMap.contains(e->parent)) s_.foldList.removeAll(id);
    if (!wasLoaded) unloadNote(e);
    change.notes << e;
    updated << id;
  }
  s_.errorTxt = keepError;
  if (updated.isEmpty()) return;
  qCInfo(lcReconcile) << "note files newer than the index taken into their records:" << updated;
  addCarriedTags(updated);
  s_.totalCount = s_.allNoteList.size();
  // A new lastUpdateTime (the index stamped): the next sync compares the
  // notes with the service.
  apply(change);
  placeUnreachableNotes();
}

void NoteMachine::placeUnreachableNotes() {
  // No record changes its time or parent: nothing of it is sent as an edit,
  // and a parent a later sync brings takes its child back.
  StoreChange change{.place = StoreChange::Rows::keep, .lists = true, .index = StoreChange::Index::write};
  bool placed = false;
  const QSet<QString> live(s_.allNoteList.cbegin(), s_.allNoteList.cend());
  for (const QString &id : std::as_const(s_.allNoteList)) {
    const EntityPtr e = s_.entityMap.value(id);
    if (!e || e->status != 0 || e->parent.isEmpty()) continue;
    const EntityPtr parent = s_.entityMap.value(e->parent);
    if (!parent) {
      // Its parent was never written (an import cut short) or is gone: shown on the top level.
      if (s_.foldList.contains(id)) continue;
      qCInfo(lcReconcile) << "note" << id << "shown on the top level: its parent" << e->parent << "is not in the store";
      s_.foldList.append(id);
      placed = true;
    } else if (parent->status == 0 && live.contains(parent->id)) {
      // Under its parent, and only there.
      if (s_.foldList.removeAll(id) > 0) placed = true;
      if (parent->children.contains(id)) continue;
      // Written before its parent's last write, which did not list it yet.
      parent->update({.children = parent->children + QStringList{id}, .updateTime = parent->updateTime});
      if (!change.notes.contains(parent)) change.notes << parent;
    }
  }
  if (placed || !change.notes.isEmpty()) apply(change);
}

bool NoteMachine::isOtherAccountsNote(const QString &id) {
  // The hash first: the lists are looked through only for an id another index names.
  return !s_.entityMap.contains(id) && files_->otherAccountIds().contains(id) && !s_.allNoteList.contains(id) &&
         !s_.recycleList.contains(id);
}
