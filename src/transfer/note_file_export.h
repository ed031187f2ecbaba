// The single-note export ("导出为txt/markdown"): the note's text as one file
// in the form other markdown readers take, with the stored files it links
// copied into a folder beside it named after the file (as the batch export
// names a note's folder) and linked relatively.
#pragma once
#include <QObject>
#include <QString>
#include <functional>

class DataFolderFiles;

namespace transfer {

// Any thread: writes "# " + title, an empty line and the exported content at
// path, and copies the stored files its links name (read from filesDir) into
// the folder beside path named as the file without its extension; a link to a
// stored file that is missing stays as written. Returns the number of files
// copied; throws FileError when a write fails.
int writeNoteFile(const QString &path, const QString &title, const QString &content, const QString &filesDir);

// UI thread: asks where to save a file proposed as name + "." + extension,
// writes it on a worker and tells done(true) when written, done(false) when
// the user cancelled or the write failed (or the store's files went first);
// nothing once context is gone. The stored files the content names that the
// store is still writing are waited for first. The job reads the stored
// files of the data folder that files holds as it starts: a move finishing
// while it runs leaves it on the old folder.
void exportNoteFile(const DataFolderFiles &files, const QString &name, const QString &extension, const QString &title,
                    const QString &content, const QObject *context, std::function<void(bool)> done);

}  // namespace transfer
