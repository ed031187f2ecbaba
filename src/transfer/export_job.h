// The worker half of a batch export. The UI thread takes a snapshot of the
// live tree (titles, status, children, the text of notes loaded in memory);
// the worker then reads the other note files one by one, rewrites their links
// and lists every entry in a zip archive, which is written in one streaming
// pass with progress and cancel.
#pragma once
#include "dataMachine/note_reads.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class NoteMachine;

namespace transfer {

struct ExportSnapshot {
  struct Note {
    QString title;
    int status = 0;
    QStringList children;
    std::optional<QString> content;  // none: read from the note file
  };
  QHash<QString, Note> notes;  // records in memory; other ids are read from their files
  QStringList top;             // the top-level ids, in tree order
  FolderSnapshot files;        // the note files as the store holds them
  QString dataFolder;          // absolute, links resolved
  QString extension;           // "md" or "txt"
  int total = 0;               // live notes reachable from the top
};

// UI thread: the snapshot of the store's live tree for an export as `extension`.
ExportSnapshot takeExportSnapshot(const NoteMachine &machine, const QString &extension);

struct ExportOutcome {
  enum class Kind { written, empty, cancelled, failed };
  Kind kind = Kind::failed;
  QString error;
  int notes = 0;       // note files in the archive
  int files = 0;       // stored files in the archive
  int unreadable = 0;  // notes whose file could not be read (their children are exported)
};

// Worker: writes the archive of the snapshot at archivePath. `progress(done,
// total)` runs on the worker; `cancelled` is polled. Nothing stays at
// archivePath unless the outcome is `written`.
ExportOutcome writeExportArchive(const ExportSnapshot &snapshot, const QString &archivePath,
                                 const std::function<void(int done, int total)> &progress,
                                 const std::function<bool()> &cancelled);

}  // namespace transfer
