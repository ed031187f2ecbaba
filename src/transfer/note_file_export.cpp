/*
 * Exports one note in two stages. On the UI thread exportNoteFile asks for a path, waits for
 * stored files still being written and takes the data folder's location; a job of the transfer
 * pool then runs writeNoteFile, which rewrites the links, copies the linked files and writes the
 * note last. Failures travel as exceptions inside the job and become one bool at its edge, which
 * reaches done back with the asker.
 */
#include "transfer/note_file_export.h"

#include "base/file.h"
#include "base/guarded.h"
#include "base/job.h"
#include "base/storage.h"
#include "dataMachine/data_folder_files.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "transfer/export_links.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcNoteFileExport, "korvane.transfer.note", QtWarningMsg)

namespace transfer {

int writeNoteFile(const QString &path, const QString &title, const QString &content, const QString &filesDir) {
  const QFileInfo info(path);
  // Only the last ending is cut: "/out/a.b.md" gives the folder "a.b" and the extension "md".
  const QString folderName = info.completeBaseName();
  const QString extension = info.suffix();
  // Decides which links are rewritten and copied: the stored name must be a regular file and lie
  // inside filesDir, so a name that climbs out of it stays a plain link.
  auto exists = [&filesDir](const QString &stored) {
    const QString source = filesDir + u'/' + stored;
    return QFileInfo(source).isFile() && file::isInside(filesDir, source);
  };
  const ExportedText text = rewriteExportLinks(markdown::exportMarkdown(content), folderName, extension, exists);
  // A note without stored files gets no folder beside it.
  if (!text.storedNames.isEmpty()) {
    const QString folder = info.absolutePath() + u'/' + folderName;
    if (!QDir().mkpath(folder)) throw file::FileError("cannot make " + folder.toStdString());
    // The copies come before the note: when one throws, the note file is not written, though the
    // files copied so far stay in the folder.
    for (const QString &stored : text.storedNames) file::copyInChunks(filesDir + u'/' + stored, folder + u'/' + stored);
  }
  file::writeAbsolute(path, (QStringLiteral("# ") + title + QStringLiteral("\n\n") + text.content).toUtf8());
  return int(text.storedNames.size());
}

namespace {
// Writes the file on a worker, whole even when its asker goes meanwhile; done
// hears of it while the asker lives.
void writeOnWorker(const QString &path, const QString &title, const QString &content, const QString &filesDir,
                   const QPointer<const QObject> &context, const std::function<void(bool)> &done) {
  jobs::start<bool>(
      {.pool = jobs::Pool::transfer, .context = context.data(), .cancelWithContext = false},
      [path, title, content, filesDir](jobs::Job &) {
        try {
          writeNoteFile(path, title, content, filesDir);
        } catch (const std::exception &e) {
          // Every std::exception ends here as false, so the asker hears of a failed write through
          // done and not through the job.
          qCWarning(lcNoteFileExport) << "note export failed:" << e.what();
          return false;
        }
        return true;
      },
      [context, done](bool ok) {
        // Looked at again on delivery, since the job outlives its context and the asker may have
        // gone while it wrote.
        if (context && done) done(ok);
      });
}
}  // namespace

void exportNoteFile(const DataFolderFiles &files, const QString &name, const QString &extension, const QString &title,
                    const QString &content, const QObject *context, std::function<void(bool)> done) {
  QString proposed = name + u'.' + extension;
  // Separators in a note's name would read as folders in the proposed path: "a/b" with "md" is
  // proposed as "a-b.md".
  proposed.replace(u'/', u'-').replace(u'\\', u'-');
  file::askExportPath(proposed, extension, context,
                      [files = QPointer<const DataFolderFiles>(&files), title, content,
                       context = QPointer<const QObject>(context), done = std::move(done)](std::optional<QString> chosen) {
                        // A vanished asker is told nothing, so this test comes before the one that
                        // reports false.
                        if (!context) return;
                        if (!chosen || !files) {
                          if (done) done(false);
                          return;
                        }
                        // The folder as its owner holds it when the job starts.
                        auto write = [path = *chosen, title, content, files, context, done] {
                          writeOnWorker(path, title, content, files->folder() + QStringLiteral("/file"), context, done);
                        };
                        // A stored file still queued with the store's writer (a first
                        // start's guide pictures) is copied once it is on disk.
                        if (files->whenWritten(files->storedFilesWriting(content), files.data(),
                                               guard(lcNoteFileExport, "note export", write)))
                          return;
                        // Reached only when whenWritten returned false and so did not take the
                        // callback; together with the return above, the write is started by one
                        // path, not both.
                        write();
                      });
}

}  // namespace transfer
