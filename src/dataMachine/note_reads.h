// What a read of a note off the window's thread works from and gives: a note
// file read (NoteFileRead), the file as the store holds it (StoredNoteFile,
// StoredNoteFiles), a note to send as the store holds it (ExchangeSource) and
// a returned note merged off the window's thread (PreparedMerge). Whether a
// read is stale by the time it comes back is told by the note's write serial
// (NoteMachine::noteWriteSerial) taken with it; a file read offered as a
// record (NoteMachine::offerNoteFile) is told by its file's stamp.
#pragma once

#include "base/file.h"
#include "dataMachine/entity.h"

#include <QHash>
#include <QStringList>
#include <optional>

// One note file read off the store (NoteMachine::readNoteFile).
struct NoteFileRead {
  enum class Outcome {
    read,        // entity holds the note
    unreadable,  // missing or not a regular file inside the data folder
    tooLarge,    // beyond the read limit
    refused,     // nested too deep, or another note's id: left as it is
    skipped,     // not a note record
  };
  // What identifies the file's version on disk.
  struct Stamp {
    quint64 inode = 0;
    qint64 size = -1, modified = 0;
    bool operator==(const Stamp &) const = default;
  };
  QString id;
  Outcome outcome = Outcome::unreadable;
  Stamp stamp;
  EntityPtr entity;
};

// What the store holds of a note's file, for a read off the window's thread
// (NoteMachine::storedNoteFile, then readStoredNoteFile).
struct StoredNoteFile {
  QString id;
  QString folder;                        // the data folder; the file is found in it by the read
  std::optional<file::ReadResult> held;  // bytes still queued, or kept after a failed write
};

// What reads of many notes' files off the window's thread need of the
// store, taken at once (NoteMachine::storedNoteFiles): the data folder and
// the bytes kept after failed writes; each note's StoredNoteFile is then
// found on the reading thread.
struct StoredNoteFiles {
  QString folder;
  QHash<QString, QByteArray> unsaved;
};
// A returned note merged off the window's thread into the note as it was
// sent: the record the merge gives and its note file's bytes.
struct PreparedMerge {
  Entity merged;
  QByteArray bytes;        // none when tooLarge
  bool tooLarge = false;   // the file would exceed the read limit
  quint64 serial = 0;      // NoteMachine::noteWriteSerial when the note was read
  // The children the merge was made with (NoteMachine::serviceUpdate).
  std::optional<QStringList> children;
};

// A note as the sync service reads it off the window's thread
// (NoteMachine::exchangeSource, then readExchangeSource on any thread).
struct ExchangeSource {
  QString id;
  // The loaded record (a copy), or the summary record its file completes.
  std::optional<Entity> record;
  bool loaded = false;
  bool unsaved = false;  // the record is newer than its file (a failed write)
  bool gone = false;     // deleted for ever, its file not yet removed
  StoredNoteFile file;
  quint64 serial = 0;    // NoteMachine::noteWriteSerial when taken
};
