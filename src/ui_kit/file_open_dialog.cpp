#include "ui_kit/file_open_dialog.h"

#include "base/connect_guarded.h"

#include <QFileDialog>

namespace file {
namespace {
OpenDialog *&slot() {
  static OpenDialog *dialog = nullptr;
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
  QStringList patterns;
  for (const QString &ext : extensions) patterns << QStringLiteral("*.") + ext;
  auto *dialog = new QFileDialog(parent_, title, QString(), patterns.join(QLatin1Char(' ')));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  openAndAnswer(dialog, context, std::move(done));
}

void FileOpenDialog::askDirectory(const QObject *context, Done done) {
  auto *dialog = new QFileDialog(parent_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  openAndAnswer(dialog, context, std::move(done));
}

void FileOpenDialog::askOpenFileNames(const QStringList &extensions, const QObject *context, FilesDone done) {
  QStringList patterns;
  for (const QString &ext : extensions) patterns << QStringLiteral("*.") + ext;
  auto *dialog = new QFileDialog(parent_, QString(), QString(), patterns.join(QLatin1Char(' ')));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  QPointer<const QObject> alive(context);
  auto answered = std::make_shared<bool>(false);
  auto answer = [alive, answered, done](const QStringList &paths) {
    if (*answered) return;
    *answered = true;
    if (!alive || !done) return;
    if (paths.isEmpty()) done(std::nullopt);
    else done(paths);
  };
  connectGuarded(dialog, &QFileDialog::filesSelected, dialog, answer);
  connectGuarded(dialog, &QFileDialog::rejected, dialog, [answer] { answer({}); });
  dialog->open();
}

void FileOpenDialog::openAndAnswer(QFileDialog *dialog, const QObject *context, Done done) {
  QPointer<const QObject> alive(context);
  auto answered = std::make_shared<bool>(false);
  // "" stands for a cancelled dialog.
  auto answer = [alive, answered, done](const QString &path) {
    if (*answered) return;
    *answered = true;
    if (!alive || !done) return;
    if (path.isEmpty()) done(std::nullopt);
    else done(path);
  };
  connectGuarded(dialog, &QFileDialog::fileSelected, dialog, answer);
  connectGuarded(dialog, &QFileDialog::rejected, dialog, [answer] { answer(QString()); });
  dialog->open();
}
