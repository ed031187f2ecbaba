// Clearing the signed-in user's store: the records in memory, and an
// account's local notes with the stored files only they reference. The
// note files are read and the stored files deleted on jobs.
#include "base/file.h"
#include "base/guarded.h"
#include "base/job.h"
#include "dataMachine/machine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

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
  QStringList ids, paths;    // notes no other index lists, and their files
  QSet<QString> referenced;  // stored files they reference
  bool cancelled = false;    // the store goes (a quit): nothing is removed
};

// What a cleaning takes out of the store at once: freed on its job.
struct Dropped {
  EntityMap records;
  QList<SearchRow> rows;
  QStringList ids;  // the live and recycle-bin notes
};

// The removals a cleaning queues with the writer, a slice per turn of the
// event loop, and the wait for their answers.
struct Removals {
  QStringList ids, paths;
  qsizetype next = 0;
  int unanswered = 0;
  bool queued = false, answered = false;
  std::function<void()> then;  // once every removal is queued and answered
  void answer() {
    if (!queued || unanswered > 0 || answered) return;
    answered = true;
    if (then) then();
  }
};

// The removals queued with the writer at once.
constexpr qsizetype kRemovalChunk = 64;
}  // namespace

void NoteMachine::deleteAccountNotes(std::function<void()> removed, std::function<void()> done) {
  // The records, rows and ids go to the job as they are: choosing among
  // thousands of notes and freeing them is its work, not the window's.
  auto dropped = std::make_shared<std::optional<Dropped>>(
      Dropped{std::move(s_.entityMap), search_->clearRows(), s_.allNoteList + s_.recycleList});
  s_.entityMap.clear();
  const QString own = indexName();
  FolderSnapshot files = files_->snapshot();
  const QString folder = files.folder;
  // The index keeps the account's notes listed until their removals are queued.
  holdIndex();
  clearAll();
  apply({.place = StoreChange::Rows::keep, .lists = true});
  // Read afresh: what the other index files list now.
  files_->forgetOtherAccountIds();
  auto finish = std::make_shared<std::function<void()>>(std::move(done));
  jobs::start<Chosen>(
      {.pool = jobs::Pool::storage, .context = this},
      [dropped, files = std::move(files), own](jobs::Job &job) {
        Chosen out;
        const Dropped held = std::move(**dropped);
        dropped->reset();
        const DataFolderFiles::OtherAccountIds others = DataFolderFiles::readOtherAccountIds(files.folder, own);
        for (const QString &id : held.ids) {
          if (job.isCancelled()) return Chosen{.cancelled = true};
          const ConstEntityPtr e = held.records.value(id);
          const QString path = e ? e->filePath() : QString();
          if (path.isEmpty()) continue;
          // A note another account's index lists too (a guide note) stays.
          if (others.unreadable || others.ids.contains(id)) {
            qCInfo(lcUser) << "note" << id << "is kept: another account's index lists it";
            continue;
          }
          std::optional<file::ReadResult> stored = DataFolderFiles::queuedKeyRead(files.folder + u'/' + path);
          if (!stored && files.unsaved.contains(id))
            stored = file::ReadResult{file::ReadResult::Status::ok, files.unsaved.value(id)};
          if (!stored) stored = file::readResolved(file::resolveIn(files.folder, path), file::kMaxNoteFileBytes);
          if (stored->ok()) out.referenced += storedFileNames(stored->bytes);
          out.ids << id;
          out.paths << path;
        }
        return out;
      },
      [this, folder, finish, removed = std::move(removed)](Chosen chosen) {
        // Never released: the account's index stays as it was on disk.
        if (chosen.cancelled) return;
        auto r = std::make_shared<Removals>(Removals{.ids = std::move(chosen.ids), .paths = std::move(chosen.paths)});
        // Once the writer removed them: the next store's load does not look
        // through them, and the stored files go once no remaining note file
        // can still reference them.
        r->then = [this, folder, referenced = std::move(chosen.referenced), finish, removed] {
          if (removed) removed();
          clearFiles(folder, referenced, finish);
        };
        // Queued with the writer a chunk at a time (one wake of its thread
        // each), as many as fit a slice: the window's thread goes on between.
        auto step = std::make_shared<std::function<void()>>();
        *step = [this, r, self = std::weak_ptr(step)] {
          QElapsedTimer slice;
          slice.start();
          while (r->next < r->paths.size()) {
            const qsizetype from = r->next, n = std::min(kRemovalChunk, r->paths.size() - from);
            for (const QString &path : files_->removeNotes(r->ids.mid(from, n), r->paths.mid(from, n)))
              if (files_->whenWritten(path, this, [r](bool) {
                    --r->unanswered;
                    r->answer();
                  }))
                ++r->unanswered;
            r->next = from + n;
            if (slice.elapsed() >= delays().removalSlice) break;
          }
          if (r->next < r->paths.size()) {
            QTimer::singleShot(0, this, [next = self.lock()] { guarded(lcUser, "account notes removal", *next); });
            return;
          }
          releaseIndex();
          r->queued = true;
          r->answer();
        };
        (*step)();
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
