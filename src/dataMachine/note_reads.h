// What a read of a note off the window's thread works from and gives: what
// the store holds of its data folder (FolderSnapshot, taken on the window's
// thread and read on any), a note file read from it (NoteFileRead), a note to
// send as the store holds it (ExchangeSource) and a returned note merged off
// the window's thread (PreparedMerge). Whether a read is stale by the time it
// comes back is told by the note's write serial
// (DataFolderFiles::noteWriteSerial) taken with it.
#pragma once

#include "base/file.h"
#include "dataMachine/entity_map.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <optional>

// One note file read off the store (FolderSnapshot::read).
struct NoteFileRead {
  enum class Outcome {
    read,        // entity holds the note
    unreadable,  // missing or not a regular file inside the data folder
    tooLarge,    // beyond the read limit
    refused,     // nested too deep, or another note's id: left as it is
    skipped,     // not a note record
  };
  // What identifies the file's version on disk (none for bytes the store
  // held): a file changed outside the store since the read differs.
  struct Stamp {
    quint64 inode = 0;
    qint64 size = -1, modified = 0;
    bool operator==(const Stamp &) const = default;
  };
  QString id;
  Outcome outcome = Outcome::unreadable;
  Stamp stamp;
  quint64 serial = 0;  // the note's write serial when it was read
  EntityPtr entity;

  // Decodes one note file's bytes (no stamp).
  static NoteFileRead fromBytes(const QString &id, file::ReadResult loaded);
  // Reads the file at a place found in the data folder ("" for none), stamped.
  static NoteFileRead at(const QString &id, const QString &location);
  // The stamp of the file at that place (inode, size, modification time).
  static Stamp stampAt(const QString &location);
};

// A note record's status ("status" of a note file or the index): the text
// form of the value parsed as a decimal integer.
std::optional<int> parseNoteStatus(const OJson &v);

// What the store holds of its data folder, taken on the window's thread
// (DataFolderFiles::snapshot) and read on any thread: the folder, the bytes
// kept after failed writes, the notes whose removal failed and each note's
// write serial. Copies share the store's tables until it changes them.
struct FolderSnapshot {
  QString folder;
  QHash<QString, QByteArray> unsaved;
  QSet<QString> unremoved;
  QHash<QString, quint64> serials;

  // A note's file as the store left it: bytes still queued with the writer,
  // else those of a failed write, else the file in the folder; with the
  // note's write serial at the snapshot.
  NoteFileRead read(const QString &id) const;
};

// The full record a note file read gives a summary record the store holds:
// a record newer than its file (unsaved) keeps all but its layers; else the
// file's, with the record's expanded state and a newer sibling place.
Entity fullRecord(const Entity &summary, bool unsaved, Entity fresh);

// A returned note merged off the window's thread into the note as it was
// sent: the record the merge gives and its note file's bytes.
struct PreparedMerge {
  Entity merged;
  QByteArray bytes;        // none when tooLarge
  bool tooLarge = false;   // the file would exceed the read limit
  quint64 serial = 0;      // the note's write serial when it was read
  // The children the merge was made with (NoteMachine::serviceUpdate).
  std::optional<QStringList> children;
};

// A note as the sync service reads it off the window's thread
// (NoteMachine::exchangeSource, then read() on any thread).
struct ExchangeSource {
  QString id;
  // The loaded record (a copy), or the summary record its file completes.
  std::optional<Entity> record;
  bool loaded = false;
  bool unsaved = false;  // the record is newer than its file (a failed write)
  bool gone = false;     // deleted for ever, its file not yet removed
  FolderSnapshot files;
  quint64 serial = 0;    // the note's write serial when taken

  // The full record it gives; none when no record can be had.
  EntityPtr read() const;
};
