// StoredFiles: the files notes link to (pictures, recordings, attachments),
// copied into the data folder's "file" folder under new names, and the link
// texts that name them: the name, a size, and the cloud address when the
// store can sync. The cloud copies are SyncService's (sync_cloud.cpp). One
// per store (NoteServices::storedFiles()).
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class NoteMachine;
class NoteServices;

class StoredFiles : public QObject {
public:
  explicit StoredFiles(NoteServices &services);

  // Copies a file into the data folder's "file" folder under a new name (a
  // UUID, "." and the extension) and returns its link text: the name, then
  // "||" + size when given, then "||" + the cloud address when sync is
  // possible. "" when nothing was copied; *error then says why, for the user.
  QString saveFileLocal(std::optional<qint64> size, const QString &source, const QString &extension,
                        QString *error = nullptr);
  // saveFileLocal with the extension taken from the path's file name.
  QString saveWithoutUploadFile(const QString &path, std::optional<qint64> fileSize = std::nullopt,
                                QString *error = nullptr);
  // saveFileLocal with the copy on a worker thread: done(link, error) comes
  // on the window's thread when the file is whole under its final name (link
  // "" and error set when nothing was copied). progress(copied, total) is
  // heard for files over largeCopyBytes(). When `context` or the store goes
  // first the copy stops, leaves nothing and done is not called.
  using CopyProgress = std::function<void(qint64 copied, qint64 total)>;
  using CopyDone = std::function<void(const QString &link, const QString &error)>;
  void saveFileLocalAsync(std::optional<qint64> size, const QString &source, const QString &extension,
                          QObject *context, CopyDone done, CopyProgress progress = {});
  // saveFileLocalAsync with the extension taken from the path's file name.
  void saveFileAsync(const QString &path, std::optional<qint64> fileSize, QObject *context, CopyDone done,
                     CopyProgress progress = {});
  // The size above which a copy reports its progress (tests lower it).
  static qint64 &largeCopyBytes();
  // Copies asked for and not yet answered (the developer tools wait for them).
  static int pendingCopies();
  // A new empty recording file in the "file" folder (a UUID and ".m4a") and
  // its link text: the name, then "||" + the cloud address when sync is
  // possible. "" when the file could not be made; *error then says why.
  QString newRecordingFile(QString *error = nullptr);
  // The link text of a new picture file (a time-based UUID and ".png", then
  // "||" + the cloud address when sync is possible); nothing is made.
  QString newPictureLink() const;
  // The text of an existing stored file: name "." extension, "||" + size when
  // given, "||" + its cloud address when sync is possible (name alone when
  // sync is possible but no user id is known).
  QString getOldFilePath(const QString &base, const QString &extension, std::optional<qint64> fileSize = std::nullopt) const;
  // The cloud address of a new stored file, "" when sync is not possible.
  QString remoteFileAddress(const QString &name) const;
  // A stored file's link text: the name, "||" + size when given, "||" + the
  // cloud address when sync is possible.
  QString storedFileLink(const QString &name, std::optional<qint64> size) const;

private:
  NoteMachine &store() const;
  NoteServices &services_;
};
