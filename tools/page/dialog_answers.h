// korvane-page's answers to the file dialogs of the run, installed in place
// of the desktop's:
//   --save-to PATH|cancel          every save dialog of the run gets PATH, or
//                                  is cancelled
//   --open-file PATH[,PATH...]|cancel   the next open-file dialogs get these
//                                  paths, one each in order; a dialog after
//                                  them, or any with "cancel", is cancelled
// Without the flag a dialog of that kind is cancelled. Answers arrive on the
// event loop, as a closing dialog's would.
#pragma once
#include "base/storage.h"
#include "ui_kit/file_open_dialog.h"

#include <QStringList>

class DialogAnswers : public file::SaveDialog, public file::OpenDialog {
public:
  // Reads one of the two flags; false when the flag is another (`error`
  // names a bad value).
  bool parse(const QString &flag, const QString &value, QString &error);
  // Becomes the process's save and open dialog.
  void install();

  void askSaveFileName(const QString &title, const QString &proposedName, const QStringList &extensions,
                       const QObject *context, file::SaveDialog::Done done) override;
  void askOpenFileName(const QString &title, const QStringList &extensions, const QObject *context,
                       file::OpenDialog::Done done) override;

private:
  std::optional<QString> saveTo_;
  QStringList openFiles_;
};
