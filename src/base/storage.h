// Moving the data folder to another base directory, and the save-dialog
// exports shared by several screens. The save dialog is an injectable
// interface: the widget layer installs its implementation, tests a fake;
// without one every dialog counts as cancelled. Nothing here runs a nested
// event loop: dialogs and moves answer through callbacks, each tied to a
// context object and dropped once that object is gone.
#pragma once
#include "base/file.h"
#include "base/job.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace file {

class SaveDialog {
public:
  using Done = std::function<void(std::optional<QString>)>;
  virtual ~SaveDialog() = default;
  // Asks for a file to write and returns at once. `done` gets the chosen path, or
  // std::nullopt when the user cancels; it runs at most once, on the UI thread (it may
  // run before the call returns), and not at all once `context` is destroyed.
  // `extensions` restricts the offered types when not empty (e.g. {"jpg", "png"}).
  virtual void askSaveFileName(const QString &title, const QString &proposedName, const QStringList &extensions,
                               const QObject *context, Done done) = 0;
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
// A new place that holds only a partial copy of this data folder left by a
// killed move is emptied first; any other file there that differs refuses the
// move.
// A target equal to or inside the current data folder is refused.
QString modifyStoragePath(const QString &newBase);

// The outcome of a move: the new data folder, or "" and what went wrong
// (`cancelled` when it was cancelled).
struct MoveResult {
  QString dataFolder;
  QString error;
  bool cancelled = false;
};

// Cancels the asynchronous move it was handed out for (the move's job token).
// The move checks it before every file it copies and once more before its
// folder switches; a cancelled move removes its partial copy (files and the
// folders it made) and leaves the old data folder and "base_data.json" as
// they were. A cancel after the switch changes nothing.
using CancelToken = jobs::CancelToken;

// The same move with the copying and the final comparison in jobs of the
// "storage" pool, so the window stays live. `progress(copied, total)` and
// `finished` run on the UI thread and are dropped once `context` is gone (the
// move still completes or rolls back). Files the program writes into the old
// folder while the copy runs are brought over before the old folder is given
// up: once the copy is done the note writer is held (its writes queue) while a
// job lists, compares and copies what changed; then, on the UI thread, the
// held writes are written, those files brought over and the folder switched.
// On success the cached data folder already names the new folder
// (updateBasePath ran) when `finished` is called; the old copies are then
// deleted on the worker, and the move counts as running until they are gone.
// A move started while another runs fails at once.
CancelToken modifyStoragePathAsync(const QString &newBase, const QObject *context,
                                   std::function<void(int copied, int total)> progress,
                                   std::function<void(const MoveResult &)> finished);
// At start: removes the partial copy a killed move of this data folder left
// in its new place (only when that place holds nothing else) and the move's
// marks.
void removeMoveLeftover();
// Whether an asynchronous move is running.
bool isMovingStorage();
// For the end of the program (UI thread): cancels the running move, if any,
// and blocks until its worker has stopped. A copy that has not switched yet is
// removed before this returns; a switched move finishes deleting the old copies.
void stopStorageMove();

// The data folder a base directory resolves to ("korvane" below it, or the
// base itself when it already ends with "korvane").
QString dataFolderForBase(const QString &base);
// Moves the entries of source into target (with isJson only the index files,
// names containing "db.json"). A listing error throws FileError.
void copyFile(const QString &target, const QString &source, bool isJson = false);
// Copies source to target, then deletes source; errors are swallowed.
void renameFile(const QString &target, const QString &source);

// Where an export went: the written path; "" when the user cancelled or the
// write failed (`error` then says why).
struct Exported {
  QString path;
  QString error;
};

// The export dialog's answer for a file named `name`: the chosen path, with
// "." + extension added when its file name has no extension; none when the
// user cancelled. Dropped once `context` is gone.
void askExportPath(const QString &name, const QString &extension, const QObject *context,
                   std::function<void(std::optional<QString>)> done);

// A copy failed because its source could not be read (the target side stays untouched).
class CopySourceError : public FileError {
public:
  using FileError::FileError;
};
// Copies a regular file to an absolute target in chunks through a temporary
// file beside the target, renamed over it at the end; any thread. A failure
// (or `cancelled` answering true between chunks) throws and leaves neither a
// temporary file nor a changed target: CopySourceError when the source is not
// a readable regular file, FileError when the target side fails (a full disk).
// Without flushToDisk the copy is not flushed before the rename (for many new
// files, followed by one syncFileSystem()). With ownerOnly the copy is mode
// 0600 (a file of the data folder).
void copyInChunks(const QString &source, const QString &target, const std::function<bool()> &cancelled = {},
                  bool flushToDisk = true, bool ownerOnly = false);
// An atomic whole-file write (temporary file beside it, then rename) that is
// not flushed to disk; mode 0600 (a file of the data folder); any thread;
// throws FileError and leaves nothing on failure.
void writeUnflushed(const QString &absPath, QByteArrayView bytes);
// Flushes the file system that holds a folder (after writes not flushed one by one).
void syncFileSystem(const QString &folder);

// Saves a copy of a file (copied in chunks, any size); `done` gets the written
// path or an "Error: ..." text.
void exportFile(const QString &sourcePath, const QString &name, const QString &extension,
                    const QObject *context, std::function<void(const QString &)> done);
// Saves a text as a file, at the chosen path as it was chosen.
void exportEntity(const QString &text, const QString &name, const QObject *context,
                      std::function<void(const Exported &)> done);
// Saves image bytes as a picture (".png" added unless the name has a picture extension).
void exportImage(const QByteArray &bytes, const QString &name, const QObject *context,
                      std::function<void(const Exported &)> done);

}  // namespace file
