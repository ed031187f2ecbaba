// Moving the data folder to another base directory, and the save-dialog
// exports shared by several screens. The save dialog is an injectable
// interface: the widget layer installs its implementation, tests a fake;
// without one every dialog counts as cancelled.
#pragma once
#include "base/file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace file {

class SaveDialog {
public:
  virtual ~SaveDialog() = default;
  // Asks for a file to write; std::nullopt when the user cancels. `extensions`
  // restricts the offered types when not empty (e.g. {"jpg", "png"}).
  virtual std::optional<QString> getSaveFileName(const QString &title, const QString &proposedName,
                                                 const QStringList &extensions) = 0;
};
// Installs the dialog (not owned); nullptr removes it.
void setSaveDialog(SaveDialog *dialog);
SaveDialog *saveDialog();

// Title of every export dialog.
inline const QString kExportDialogTitle = QStringLiteral("请选择导出的文件夹");

// Moves the data folder into newBase and returns the new data folder path.
// Everything is copied and checked first; only then is "base_data.json"
// pointed at the new base and the old copies deleted. A failure throws
// FileError and leaves the old data folder and "base_data.json" as they were.
// A target equal to or inside the current data folder is refused.
QString modifyStoragePath(const QString &newBase);
// The data folder a base directory resolves to ("korvane" below it, or the
// base itself when it already ends with "korvane").
QString dataFolderForBase(const QString &base);
// Moves the entries of source into target (with isJson only the index files,
// names containing "db.json"). A listing error throws FileError.
void copyFile(const QString &target, const QString &source, bool isJson = false);
// Copies source to target, then deletes source; errors are swallowed.
void renameFile(const QString &target, const QString &source);

// Saves a copy of a file; the written path or "Error: ..." text.
QString exportFileOnPc(const QString &sourcePath, const QString &name, const QString &extension);
// Saves a text as a file; the written path, or "" when cancelled. A write
// error throws FileError.
QString exportEntityOnPc(const QString &text, const QString &name);
// Saves image bytes as a picture; the written path, or "" when cancelled.
QString exportImageOnMac(const QByteArray &bytes, const QString &name);

}  // namespace file
