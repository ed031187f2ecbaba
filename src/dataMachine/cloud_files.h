// CloudFiles: the transfers of stored files to and from the cloud object
// store, owned by SyncService. Uploads are signed multipart forms whose file
// part streams from disk; downloads stream into a QSaveFile in the "file"
// folder, written on the copies job pool (the window's thread hands over the
// chunks), so a file appears only when it is complete. The object store's key
// pair lives here, in memory only: it is asked once (concurrent uploads
// wait for the same answer) and never logged.
//
// The helpers in cloud_files:: hold the rules the transfers follow (which
// links are pictures to upload, content types, progress steps, which
// addresses may be fetched); SyncService's members in sync_cloud.cpp put
// them together.
#pragma once
#include "dataMachine/transfer_watch.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SyncService;

namespace cloud_files {
// A markdown picture or link in a text: `!?\[[^\]\n]*\]\([^)\n]*\)`, one
// link per match (two on a line are two matches).
struct LinkMatch {
  QString whole;   // the whole link
  QString target;  // the text between its parentheses
};
QList<LinkMatch> pictureLinks(const QString &content);
// "image/" + type (lower case) for picture extensions, else "multipart/form-data".
QString contentTypeFor(const QString &type);
// host + "/" + key with exactly one "/" between them.
QString joinAddress(const QString &host, const QString &key);
// The host of a file host address as links carry it: the address without
// its scheme and "://".
QString hostName(const QString &fileHostUrl);
// An upload report: the block's new progress (none: unchanged) and whether
// the transfer is complete (isLoading then clears, progress returns to 0).
struct UploadStep {
  std::optional<double> progress;
  bool complete = false;
};
UploadStep uploadStep(double current, qint64 sent, qint64 total);
// A download report: the block's new (negative) progress, none when unchanged.
std::optional<double> downloadStep(double current, qint64 received, qint64 total);
// Whether an address may be fetched: a parsed https URL (plain http only to
// this machine) whose host is the domain or ends with "." + domain.
bool isDownloadAllowed(const QString &address, const QString &domain);
}  // namespace cloud_files

class CloudFiles : public QObject {
  Q_OBJECT
public:
  using Ready = std::function<void(bool ok)>;
  using UploadDone = std::function<void(bool uploaded)>;
  using DownloadDone = std::function<void(bool ok, const QString &path)>;

  explicit CloudFiles(SyncService &sync);
  ~CloudFiles() override;

  // The key pair, fetched when none is held; every caller waiting for one
  // answer hears it.
  void withKey(Ready ready);
  void clearKey();
  bool hasKey() const { return !keyId_.isEmpty(); }

  // Posts the file at localPath under key; done(true) only for HTTP 200.
  void upload(const QString &localPath, const QString &key, const QString &type, UploadDone done,
              std::shared_ptr<TransferWatch> watch);
  // Fetches address into targetPath (an allowed address and a place in the
  // file folder, checked by the caller). A target already being fetched
  // only adds done to its waiters.
  void download(const QString &address, const QString &targetPath, DownloadDone done,
                std::shared_ptr<TransferWatch> watch);
  bool isDownloading(const QString &targetPath) const { return downloads_.contains(targetPath); }

private:
  void answerUpload(UploadDone done, bool ok);
  // The manager (web/http.h), made with the first transfer.
  QObject *net();

  SyncService &sync_;
  QObject *net_ = nullptr;
  QString keyId_, keySecret_;
  QList<Ready> keyWaiters_;
  quint64 keyGeneration_ = 0;
  QHash<QString, QList<DownloadDone>> downloads_;
};
