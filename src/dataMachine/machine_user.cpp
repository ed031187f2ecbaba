// Clearing the signed-in user's store: the records in memory, and an
// account's local notes with the stored files only they reference. The
// note files are read and the stored files deleted on jobs.
#include "base/file.h"
#include "base/guarded.h"
#include "base/job.h"
#include "dataMachine/machine.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcUser, "dataMachine.user", QtWarningMsg)

namespace {
// Names of stored files ("{FILE}/name") that a note file's text references.
QSet<QString> storedFileNames(const QByteArray &bytes) {
  static const QRegularExpression re(QStringLiteral(R"(\{FILE\}/([^)\s"'|\\]+))"));
  QSet<QString> names;
  const QString text = QString::fromUtf8(bytes);
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const QString name = it.next().captured(1);
    if (file::isSafeName(name)) names.insert(name);
  }
  return names;
}

// What the clearing's first job chose.
struct Chosen {
  QList<EntityPtr> removed;  // notes no other index lists
  QSet<QString> referenced;  // stored files they reference
  bool cancelled = false;    // the store goes (a quit): nothing is removed
};
}  // namespace

void NoteMachine::deleteAccountNotes(std::function<void()> removed, std::function<void()> done) {
  QList<EntityPtr> notes;
  for (const QString &id : s_.allNoteList + s_.recycleList)
    if (const EntityPtr e = s_.entityMap.value(id); e && !e->filePath().isEmpty()) notes << e;
  const QString own = indexName();
  FolderSnapshot files = files_->snapshot();
  const QString folder = files.folder;
  // The index keeps the account's notes listed until their removals are queued.
  holdIndex();
  clearAll();
  save();
  notify();
  // Read afresh: what the other index files list now.
  files_->forgetOtherAccountIds();
  auto finish = std::make_shared<std::function<void()>>(std::move(done));
  jobs::start<Chosen>(
      {.pool = jobs::Pool::storage, .context = this},
      [notes, files = std::move(files), own](jobs::Job &job) {
        Chosen out;
        const DataFolderFiles::OtherAccountIds others = DataFolderFiles::readOtherAccountIds(files.folder, own);
        for (const EntityPtr &e : notes) {
          if (job.isCancelled()) return Chosen{.cancelled = true};
          // A note another account's index lists too (a guide note) stays.
          if (others.unreadable || others.ids.contains(e->id)) {
            qCInfo(lcUser) << "note" << e->id << "is kept: another account's index lists it";
            continue;
          }
          const QString path = e->filePath();
          std::optional<file::ReadResult> stored = DataFolderFiles::queuedKeyRead(files.folder + u'/' + path);
          if (!stored && files.unsaved.contains(e->id))
            stored = file::ReadResult{file::ReadResult::Status::ok, files.unsaved.value(e->id)};
          if (!stored) stored = file::readResolved(file::resolveIn(files.folder, path), file::kMaxNoteFileBytes);
          if (stored->ok()) out.referenced += storedFileNames(stored->bytes);
          out.removed << e;
        }
        return out;
      },
      [this, folder, finish, removed = std::move(removed)](Chosen chosen) {
        // Never released: the account's index stays as it was on disk.
        if (chosen.cancelled) return;
        // Queued with the writer at once: thousands of removals cost one wake
        // of its thread.
        const QStringList paths = files_->removeNotes(chosen.removed);
        releaseIndex();
        // Once the writer removed them: the next store's load does not look
        // through them, and the stored files go once no remaining note file
        // can still reference them.
        auto clearStored = [this, folder, referenced = std::move(chosen.referenced), finish, removed] {
          if (removed) removed();
          clearFiles(folder, referenced, finish);
        };
        if (!files_->whenWritten(paths, this, clearStored)) clearStored();
      });
}

void NoteMachine::clearAll() {
  markLists();
  s_.favList.clear();
  s_.foldList.clear();
  search_->clearRows();
  s_.recycleList.clear();
  s_.deletedList.clear();
  s_.allNoteList.clear();
  s_.tagList.clear();
  s_.entityMap.clear();
  s_.totalCount = 0;
  s_.curEntityId.clear();
  s_.currentEntity.reset();
  s_.md5key.clear();
  s_.keyState.clear();
  s_.resendList.clear();
}

void NoteMachine::closeOpenNote() {
  markLists();
  s_.curEntityId.clear();
  s_.currentEntity.reset();
}

void NoteMachine::clearFiles(const QString &folder, const QSet<QString> &names,
                             std::shared_ptr<std::function<void()>> done) {
  jobs::start<bool>(
      {.pool = jobs::Pool::storage, .context = this},
      [folder, names](jobs::Job &) {
        // The "file" folder is shared by every account: a file goes only when
        // no remaining note file references it, as the queued writes leave them.
        QSet<QString> stillUsed;
        const QStringList entries = QDir(folder + QStringLiteral("/entity")).entryList({QStringLiteral("*.json")}, QDir::Files);
        for (const QString &name : entries) {
          const QString path = QStringLiteral("entity/") + name;
          std::optional<file::ReadResult> stored = DataFolderFiles::queuedKeyRead(folder + u'/' + path);
          if (!stored) stored = file::readResolved(file::resolveIn(folder, path), file::kMaxNoteFileBytes);
          if (stored->ok()) stillUsed += storedFileNames(stored->bytes);
        }
        for (const QString &name : names) {
          if (stillUsed.contains(name)) continue;
          try {
            file::removeIn(folder, QStringLiteral("file/") + name);
          } catch (const std::exception &ex) {
            qCWarning(lcUser) << "a stored file could not be deleted:" << ex.what();
          }
        }
        return true;
      },
      [done](bool) {
        if (done && *done) guarded(lcUser, "account notes cleared", [&] { (*done)(); });
      });
}
