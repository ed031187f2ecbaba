// The open-file dialog as an injectable service: the program installs the
// desktop's dialog, tests a fake; without one every request counts as
// cancelled. It answers through a callback tied to a context object; no
// nested event loop runs while it is shown.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace file {

class OpenDialog {
public:
  using Done = std::function<void(std::optional<QString>)>;
  virtual ~OpenDialog() = default;
  // Asks for one existing file and returns at once. `done` gets its path, or
  // std::nullopt when the user cancels; it runs at most once, on the UI thread,
  // and not at all once `context` is destroyed. `extensions` restricts the
  // offered files (e.g. {"pdf"}).
  virtual void askOpenFileName(const QString &title, const QStringList &extensions, const QObject *context,
                               Done done) = 0;
  // Asks for one existing directory, with the same answering rules. A dialog
  // that offers no directories answers std::nullopt.
  virtual void askDirectory(const QObject *context, Done done) {
    if (context && done) done(std::nullopt);
  }
  // Asks for several existing files of the extensions, with the same
  // answering rules; none chosen counts as cancelled. A dialog that offers
  // no such choice answers std::nullopt.
  using FilesDone = std::function<void(std::optional<QStringList>)>;
  virtual void askOpenFileNames(const QStringList &extensions, const QObject *context, FilesDone done) {
    Q_UNUSED(extensions);
    if (context && done) done(std::nullopt);
  }
};
// Installs the dialog (not owned); nullptr removes it.
void setOpenDialog(OpenDialog *dialog);
OpenDialog *openDialog();
// Asks the installed dialog; without one `done` gets std::nullopt at once.
void askOpenFileName(const QString &title, const QStringList &extensions, const QObject *context,
                     OpenDialog::Done done);
// Asks the installed dialog for a directory; without one `done` gets std::nullopt at once.
void askDirectory(const QObject *context, OpenDialog::Done done);
// Asks the installed dialog for several files; without one `done` gets std::nullopt at once.
void askOpenFileNames(const QStringList &extensions, const QObject *context, OpenDialog::FilesDone done);

// The folder the desktop's open and save dialogs start in: the folder of the
// last path one of them gave in this run, else the user's documents folder
// (the home folder when there is none).
QString dialogFolder();
// Remembers where a dialog's answer lies: the folder of a file, or a folder.
void rememberDialogFolder(const QString &path, bool isFolder = false);

}  // namespace file

// The desktop's open-file dialog, window-modal over `parent`.
class FileOpenDialog : public file::OpenDialog {
public:
  explicit FileOpenDialog(QWidget *parent = nullptr) : parent_(parent) {}
  void askOpenFileName(const QString &title, const QStringList &extensions, const QObject *context,
                       Done done) override;
  // A directory-mode dialog without a title.
  void askDirectory(const QObject *context, Done done) override;
  void askOpenFileNames(const QStringList &extensions, const QObject *context, FilesDone done) override;

private:
  // Opens the dialog and answers once: the selected path, or none when rejected.
  static void openAndAnswer(QFileDialog *dialog, const QObject *context, Done done);
  QPointer<QWidget> parent_;
};
