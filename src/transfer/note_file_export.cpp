#include "transfer/note_file_export.h"

#include "base/file.h"
#include "base/storage.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "transfer/export_links.h"
#include "base/job.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcNoteFileExport, "korvane.transfer.note", QtWarningMsg)

namespace transfer {

int writeNoteFile(const QString &path, const QString &title, const QString &content, const QString &filesDir) {
  const QFileInfo info(path);
  const QString folderName = info.completeBaseName();
  const QString extension = info.suffix();
  auto exists = [&filesDir](const QString &stored) {
    const QString source = filesDir + u'/' + stored;
    return QFileInfo(source).isFile() && file::isInside(filesDir, source);
  };
  const ExportedText text = rewriteExportLinks(markdown::exportMarkdown(content), folderName, extension, exists);
  if (!text.storedNames.isEmpty()) {
    const QString folder = info.absolutePath() + u'/' + folderName;
    if (!QDir().mkpath(folder)) throw file::FileError("cannot make " + folder.toStdString());
    for (const QString &stored : text.storedNames) file::copyInChunks(filesDir + u'/' + stored, folder + u'/' + stored);
  }
  file::writeAbsolute(path, (QStringLiteral("# ") + title + QStringLiteral("\n\n") + text.content).toUtf8());
  return int(text.storedNames.size());
}

void exportNoteFile(const QString &name, const QString &extension, const QString &title, const QString &content,
                    const QObject *context, std::function<void(bool)> done) {
  QString proposed = name + u'.' + extension;
  proposed.replace(u'/', u'-').replace(u'\\', u'-');
  const QString filesDir = file::localPath() + QStringLiteral("/file");
  file::askExportPath(proposed, extension, context,
                      [title, content, filesDir, context = QPointer<const QObject>(context),
                       done = std::move(done)](std::optional<QString> chosen) {
                        if (!context) return;
                        if (!chosen) {
                          if (done) done(false);
                          return;
                        }
                        // The file is written whole even when its asker goes meanwhile.
                        jobs::start<bool>(
                            {.pool = jobs::Pool::transfer, .context = context.data(), .cancelWithContext = false},
                            [path = *chosen, title, content, filesDir](jobs::Job &) {
                              try {
                                writeNoteFile(path, title, content, filesDir);
                              } catch (const std::exception &e) {
                                qCWarning(lcNoteFileExport) << "note export failed:" << e.what();
                                return false;
                              }
                              return true;
                            },
                            [done](bool ok) {
                              if (done) done(ok);
                            });
                      });
}

}  // namespace transfer
