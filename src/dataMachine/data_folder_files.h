// DataFolderFiles: the one owner of the note store's files in its data
// folder. It queues every file the store writes or removes with the writer
// (NoteWriter) and hears its answers, keeps the bytes of a note whose write
// failed and tells the failure once, counts each note file's writes (its
// write serial), answers what a file holds now (bytes still queued, bytes
// kept after a failure, else the disk) and reads the ids the folder's other
// index files list. Jobs read through one value taken on the window's thread
// (FolderSnapshot, note_reads.h); a read is stale once the note's write
// serial moved on.
//
// It holds the data folder as a value: given when built and set again at a
// load or a move (setFolder); nothing here reads the global folder for a
// job. Everything runs on the window's thread but the snapshot's reads and
// readOtherAccountIds.
#pragma once

#include "base/file.h"
#include "dataMachine/entity_map.h"
#include "dataMachine/note_reads.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// An index write whose text the writer's thread makes (machine_store.cpp).
struct IndexWrite;

class DataFolderFiles : public QObject {
  Q_OBJECT
public:
  // How a failed write is told: every time, once per note until a write of
  // it works (the edits that come without the user asking), or only logged.
  enum class Report { always, oncePerNote, quiet };
  // A file queued with the writer: what its answer is about.
  struct PendingWrite {
    enum class Kind { note, removal, index, picture, file };
    Kind kind = Kind::note;
    QString path;   // relative to the data folder
    QString id;     // of a note
    QString label;  // of a note, for the user
    QByteArray bytes;
    Report report = Report::always;
    int count = 0;  // answers still to come
    // Bytes the writer makes instead (a large note, the index), and that index write.
    std::function<QByteArray()> make;
    std::shared_ptr<IndexWrite> index;
  };
  // What the store does with what it hears.
  struct Hooks {
    // A failed write to tell the user of: what (a file or a note) could not be written.
    std::function<void(const QString &what, const std::exception &error)> failed;
    // The writer answered for an index write (quiet: its failure is not to be told).
    std::function<void(const PendingWrite &write, bool ok, const QString &reason, bool quiet)> indexAnswered;
    // The name of the store's own index file ("db.json", "<phone>-db.json").
    std::function<QString()> indexName;
  };

  DataFolderFiles(const QString &folder, Hooks hooks, QObject *parent = nullptr);

  // ---- the data folder ----------------------------------------------------------
  const QString &folder() const { return folder_; }
  // A load or a move: every file is written to and read from there from now on.
  void setFolder(const QString &folder) { folder_ = folder; }
  // Makes a folder of the data folder ("entity", "file") owner-only; false
  // when it cannot be made.
  bool makeFolder(const QString &name) const { return file::checkDirIn(folder_, name).has_value(); }

  // ---- writing ----------------------------------------------------------------------
  // Queues a note's file: its bytes built here from the record (a summary
  // record from its stored file), or on the writer's thread from a copy of a
  // large record, or `built`; counts a write of it. False (told as report
  // says) when they cannot be built or the place cannot take them; also
  // while the note's last write failed (this one is queued: the writer's
  // answer tells whether the folder takes it again). Never throws.
  bool queueNote(const EntityPtr &e, Report report, const QByteArray *built = nullptr);
  // Queues the removal of a note's file; a failed write of it is no longer
  // wanted. False when the note has no file.
  bool removeNote(const EntityPtr &e);
  // The same for many notes at once (one wake of the writer's thread): the
  // notes' ids and their files' paths, in the same order; the paths.
  QStringList removeNotes(const QStringList &ids, const QStringList &paths);
  // Queues a file with the writer; newer bytes for a path replace older ones.
  void queue(PendingWrite write);
  // The notes whose writes or removals failed go again, quietly: a record
  // the store holds from itself, else the bytes kept. The ids of the
  // records written again.
  QStringList retryFailed(EntityMap &records);
  bool hasFailedNotes() const { return !writes_.unsaved.isEmpty() || !writes_.unremoved.isEmpty(); }
  // Queues a file of a folder of the data folder ("file/" + name, "fonts/" +
  // name; the folder is made): done(ok) comes on this thread once it is
  // written, unless context is gone by then; a failure is told once. False,
  // and done is never called, when the path cannot name a file of the data
  // folder (told).
  bool writeDataFile(const QString &path, QByteArray bytes, const QObject *context = nullptr,
                     std::function<void(bool ok)> done = {});
  // Calls done(ok) on this thread once the writer has answered for a file of
  // the data folder (path relative) queued here, unless context is gone by
  // then; false, and done is never called, when nothing of it is queued.
  bool whenWritten(const QString &path, const QObject *context, std::function<void(bool ok)> done) const;
  // The same for several files: done() once the last of those still queued
  // is answered (well or not); false when none of them is queued.
  bool whenWritten(const QStringList &paths, const QObject *context, std::function<void()> done) const;
  // Whether the writer still has to answer for such a file.
  bool isWriting(const QString &path) const;
  // The stored files ("file/" + name) the writer still has to answer for
  // whose "{FILE}/" + name the text holds (a first start's guide pictures).
  QStringList storedFilesWriting(const QString &text) const;
  // Waits until the writer has written everything and takes its answers;
  // true when no note's write or removal is left failed.
  bool drain();

  // What became of the notes' writes: a failed write (its record is newer
  // than its file), a failed removal, a failure told and not worked since.
  bool isUnsaved(const QString &id) const { return writes_.unsaved.contains(id); }
  bool isUnremoved(const QString &id) const { return writes_.unremoved.contains(id); }
  bool anyFailureTold() const { return !writes_.reported.isEmpty(); }
  // The bytes a failed write of a note kept ("" when its record is written afresh).
  QByteArray keptBytes(const QString &id) const { return writes_.unsaved.value(id); }
  // Counts the writes and removals of a note's file queued here (0 for a
  // note never written): unchanged, the file is as it was.
  quint64 noteWriteSerial(const QString &id) const { return writes_.serials.value(id); }

  // The largest note file written or taken from the service or an import
  // (file::kMaxNoteFileBytes, what is read back; tests lower it).
  qint64 noteFileLimit() const { return noteFileLimit_; }
  void setNoteFileLimit(qint64 bytes) { noteFileLimit_ = std::clamp<qint64>(bytes, 1, file::kMaxNoteFileBytes); }
  // A loaded record of this many characters of text and layers (its strokes
  // among them) or more has its file's bytes made on the writer's thread.
  static constexpr qsizetype kLargeNoteChars = qsizetype(1) << 20;
  static bool isLargeNote(const Entity &e);

  // ---- reading ----------------------------------------------------------------------
  // What the store holds of the folder now, for reads on any thread.
  FolderSnapshot snapshot() const { return {folder_, writes_.unsaved, writes_.unremoved, writes_.serials}; }
  // One note's file as the store leaves it, read here.
  NoteFileRead readNote(const QString &id) const { return snapshot().read(id); }
  // A file of the data folder as the store leaves it: queued bytes, failed
  // bytes kept in memory, else the disk.
  file::ReadResult readStored(const QString &path) const;
  // What the writer still holds for a file of the data folder (a removal
  // reads as not found). A job asks by the writer's key (folder + "/" +
  // path) with the folder it was handed.
  std::optional<file::ReadResult> queuedRead(const QString &path) const;
  static std::optional<file::ReadResult> queuedKeyRead(const QString &key);
  // Where a note's file is in the folder ("" when it cannot be there).
  QString noteLocation(const QString &id) const;

  // ---- the other accounts' ids ----------------------------------------------------------
  // The ids the data folder's other index files list (other accounts, or
  // the anonymous store), read once per load; mayBeOtherAccountsNote also
  // answers true for every id while one of them cannot be read.
  struct OtherAccountIds {
    QSet<QString> ids;
    bool unreadable = false;
  };
  // Those ids as read on any thread (bytes still queued with the writer first).
  static OtherAccountIds readOtherAccountIds(const QString &folder, const QString &ownIndex);
  const QSet<QString> &otherAccountIds();
  bool mayBeOtherAccountsNote(const QString &id);
  // Drops them, to be read afresh (a load, a clean-up).
  void forgetOtherAccountIds();
  // Calls done() on this thread once they are known (at once when they
  // are; a merge never takes a note they list) and the start's look at the
  // note files has answered, unless context is gone by then. They are read
  // on a job, so a sync's merges do not read them on the window's thread.
  void whenOtherAccountIdsKnown(const QObject *context, std::function<void()> done);
  // A read of them by another job of the store (the start's look at the
  // note files): begun, its result taken (false when the store loaded again
  // or changed account since), then whoever waited is told.
  quint64 beginOtherAccountsRead();
  bool takeOtherAccountIds(quint64 epoch, const QString &ownIndex, OtherAccountIds read);
  void tellOtherAccountIdsKnown();

private:
  struct WriteWaiter {
    QPointer<const QObject> context;
    std::function<void(bool ok)> done;
  };
  void onWritten(const QString &key, bool ok, const QString &reason);
  void noteAnswered(const PendingWrite &f, bool ok, bool quiet);
  // The store's bytes of a file not yet on disk: queued, else a note's
  // failed write kept in memory.
  std::optional<file::ReadResult> heldRead(const QString &path) const;

  QString folder_;
  Hooks hooks_;
  // What was queued with the writer and what became of it.
  struct Writes {
    // Counts the writes and removals of each note's file (noteWriteSerial).
    QHash<QString, quint64> serials;
    quint64 lastSerial = 0;
    QHash<QString, PendingWrite> pending;  // by the writer's key
    // Who waits for a write's last answer (whenWritten), by the writer's key.
    mutable QHash<QString, QList<WriteWaiter>> waiters;
    // Note files whose write or deletion failed; retried after the next
    // index save. A failed note keeps the bytes of its last write when its
    // record may have been unloaded since ("" when the record is written
    // afresh).
    QHash<QString, QByteArray> unsaved;
    QSet<QString> unremoved;
    // Notes whose failed write was told and has not worked since.
    QSet<QString> reported;
  };
  Writes writes_;
  // The ids the data folder's other index files list, and their reading.
  struct OtherAccounts {
    std::optional<QSet<QString>> ids;
    bool unreadable = false;
    quint64 epoch = 0;
    bool reading = false;
    QList<WriteWaiter> waiters;
  };
  OtherAccounts others_;
  qint64 noteFileLimit_ = file::kMaxNoteFileBytes;
};
