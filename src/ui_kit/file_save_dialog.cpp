/*
 * Shows a save dialog in the folder shared with the open dialogs and turns its finished signal
 * into one callback, with nullopt for a cancel. Unlike the open dialogs, it also answers when the
 * context is null.
 */
#include "ui_kit/file_save_dialog.h"

#include "base/connect_guarded.h"
#include "ui_kit/file_open_dialog.h"

#include <QFileDialog>

void FileSaveDialog::askSaveFileName(const QString &title, const QString &proposedName,
                                     const QStringList &extensions, const QObject *context, Done done) {
  QStringList patterns;
  for (const QString &ext : extensions) patterns << "*." + ext;
  auto *dialog = new QFileDialog(parent_, title, file::dialogFolder());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  if (!patterns.isEmpty()) dialog->setNameFilter(patterns.join(' '));
  dialog->selectFile(proposedName);
  // Tied to the context: a caller that is gone gets no answer, and the dialog closes.
  const QObject *receiver = context ? context : dialog;
  const auto answer = connectGuarded(dialog, &QFileDialog::finished, receiver, [dialog, done = std::move(done)](int result) {
    // The selection is read only on acceptance, since a cancelled dialog may still report the
    // proposed name.
    const QString chosen = result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    file::rememberDialogFolder(chosen);
    if (done) done(chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen));
  });
  if (context) {
    connectGuarded(context, &QObject::destroyed, dialog, [dialog, answer] {
      // Must come before close(), which finishes the dialog and would otherwise run the callback
      // for a dying context.
      QObject::disconnect(answer);
      dialog->close();
    });
  }
  dialog->open();
}
