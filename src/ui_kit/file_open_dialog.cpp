/*
 * Routes requests for files or a folder to one installed dialog object, and implements that object
 * with QFileDialog. The free functions forward to the installed dialog or answer nullopt before
 * they return. FileOpenDialog builds a dialog, connects its selected and rejected signals to one
 * shared answer function, and opens it without blocking. Each answer first updates the remembered
 * folder, which later dialogs start in, and then reaches the callback if the context still lives.
 */
#include "ui_kit/file_open_dialog.h"

#include "base/connect_guarded.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace file {
namespace {
// Holds a plain pointer without owning it, so an installed dialog has to be removed with
// setOpenDialog(nullptr) before it is destroyed.
OpenDialog *&slot() {
  static OpenDialog *dialog = nullptr;
  return dialog;
}

QString &lastFolder() {
  static QString folder;
  return folder;
}
}  // namespace

QString dialogFolder() {
  // The folder is checked again on each call, since it may have been deleted or unmounted since it
  // was remembered.
  if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir()) return lastFolder();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void rememberDialogFolder(const QString &path, bool isFolder) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  // For "/home/a/b.pdf" this keeps "/home/a". A chosen folder "/home/a" needs isFolder, or its
  // parent "/home" would be kept.
  lastFolder() = isFolder ? info.absoluteFilePath() : info.absolutePath();
}

namespace {
// A dialog of the desktop's kind, in the folder dialogs start in.
QFileDialog *newDialog(QWidget *parent, const QString &title, const QStringList &extensions) {
  QStringList patterns;
  // {"pdf", "png"} becomes the single filter "*.pdf *.png".
  for (const QString &ext : extensions) patterns << QStringLiteral("*.") + ext;
  auto *dialog = new QFileDialog(parent, title, dialogFolder(), patterns.join(QLatin1Char(' ')));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  return dialog;
}
}  // namespace

void setOpenDialog(OpenDialog *dialog) { slot() = dialog; }
OpenDialog *openDialog() { return slot(); }

void askOpenFileName(const QString &title, const QStringList &extensions, const QObject *context,
                     OpenDialog::Done done) {
  if (OpenDialog *d = openDialog()) {
    d->askOpenFileName(title, extensions, context, std::move(done));
    return;
  }
  // A null context gets no answer, which matches FileOpenDialog, where a null QPointer looks like
  // a destroyed context.
  if (context && done) done(std::nullopt);
}

void askDirectory(const QObject *context, OpenDialog::Done done) {
  if (OpenDialog *d = openDialog()) {
    d->askDirectory(context, std::move(done));
    return;
  }
  if (context && done) done(std::nullopt);
}
void askOpenFileNames(const QStringList &extensions, const QObject *context, OpenDialog::FilesDone done) {
  if (OpenDialog *d = openDialog()) {
    d->askOpenFileNames(extensions, context, std::move(done));
    return;
  }
  if (context && done) done(std::nullopt);
}
}  // namespace file

void FileOpenDialog::askOpenFileName(const QString &title, const QStringList &extensions, const QObject *context,
                                     Done done) {
  QFileDialog *dialog = file::newDialog(parent_, title, extensions);
  dialog->setFileMode(QFileDialog::ExistingFile);
  openAndAnswer(dialog, context, std::move(done));
}

void FileOpenDialog::askDirectory(const QObject *context, Done done) {
  QFileDialog *dialog = file::newDialog(parent_, QString(), {});
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  openAndAnswer(dialog, context, std::move(done));
}

void FileOpenDialog::askOpenFileNames(const QStringList &extensions, const QObject *context, FilesDone done) {
  QFileDialog *dialog = file::newDialog(parent_, QString(), extensions);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  QPointer<const QObject> alive(context);
  // The two connections hold separate copies of the lambda, so the flag is shared through a
  // pointer to keep the answer to one.
  auto answered = std::make_shared<bool>(false);
  auto answer = [alive, answered, done](const QStringList &paths) {
    if (*answered) return;
    *answered = true;
    // Runs before the context check, so the folder is remembered even when the caller is gone. The
    // empty test also guards first(), which must not be called on an empty list.
    if (!paths.isEmpty()) file::rememberDialogFolder(paths.first());
    if (!alive || !done) return;
    if (paths.isEmpty()) done(std::nullopt);
    else done(paths);
  };
  // The receiver is the dialog, not the context, so the handler still runs after the context is
  // destroyed and has to test alive itself.
  connectGuarded(dialog, &QFileDialog::filesSelected, dialog, answer);
  connectGuarded(dialog, &QFileDialog::rejected, dialog, [answer] { answer({}); });
  dialog->open();
}

// The file mode must be set before this call, because it decides whether the answer is remembered
// as a folder or as a file's path.
void FileOpenDialog::openAndAnswer(QFileDialog *dialog, const QObject *context, Done done) {
  QPointer<const QObject> alive(context);
  auto answered = std::make_shared<bool>(false);
  // "" stands for a cancelled dialog.
  const bool folders = dialog->fileMode() == QFileDialog::Directory;
  auto answer = [alive, answered, done, folders](const QString &path) {
    if (*answered) return;
    *answered = true;
    // A cancelled dialog passes an empty path, which leaves the remembered folder as it was.
    file::rememberDialogFolder(path, folders);
    if (!alive || !done) return;
    if (path.isEmpty()) done(std::nullopt);
    else done(path);
  };
  connectGuarded(dialog, &QFileDialog::fileSelected, dialog, answer);
  connectGuarded(dialog, &QFileDialog::rejected, dialog, [answer] { answer(QString()); });
  dialog->open();
}
