// The worker half of a batch import: it walks a chosen folder (or takes the
// chosen files), reads the note files, copies the other files into the data
// folder's "file" folder under new names and rewrites the notes' links to
// them. A folder's notes are written once their texts and children are
// final (children before their parent), without flushing file by file; the
// walk flushes the file system once at its end, also after a stop. The notes
// written reach the UI thread as steps, in that order.
//
// Folder rules: a real directory is a folder (whatever its name), a regular
// file ending in ".md" or ".txt" a note, any other regular file a resource.
// A folder pairs with the note file of its level whose name without the
// ending is the folder's name: its notes become that note's children and its
// resources are linked from it; an "assets" folder serves every note of its
// level. Entries that are not regular files or directories, links leading out
// of the chosen folder, directories walked already, unreadable files and
// files over 128 MB are skipped and reported.
#pragma once
#include "base/file.h"
#include "dataMachine/entity_map.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace transfer {

// One change for the UI thread to make, in order.
struct ImportStep {
  enum class Kind {
    note,      // a note whose file is written: note
    resource,  // a stored file was copied: text = its reference, extension
    skipped,   // path and text = why
  };
  Kind kind = Kind::note;
  EntityPtr note;
  QString text, path, extension;
};

// Rewrites, in a note's content, every link that contains the plain or the
// encoded form of a resource's path into "!" + its "[text]" + "(" + target +
// ")" + a blank line. Links are matched one at a time.
QString rewriteResourceLinks(const QString &content, const QString &plain, const QString &encoded,
                             const QString &target);
// The encoded form of parent + "/" + name: each percent-encoded as UTF-8,
// letters, digits and - _ . ! ~ * ' ( ) kept.
QString encodedResourcePath(const QString &parent, const QString &name);

struct ImportWalkOptions {
  QString dataFolder;    // absolute: the notes go into its "entity", resources into its "file" folder
  QString version;       // of the new notes
  QString remotePrefix;  // cloud address of the stored files ("" without sync), the name follows
  qint64 noteFileLimit = file::kMaxNoteFileBytes;  // a larger note file is skipped (the store's)
  std::function<bool()> cancelled;
  std::function<void(QList<ImportStep> &&steps)> deliver;  // called with batches, in order
};

// The walk of one chosen folder, or the chosen files each as a top-level
// note. Returns "" when it ended, else why it stopped (a write into the data
// folder failed, or "cancelled"); what was delivered stays.
QString walkImportFolder(const QString &folder, const ImportWalkOptions &options);
QString importChosenFiles(const QStringList &paths, const ImportWalkOptions &options);

}  // namespace transfer
