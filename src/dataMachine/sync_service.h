// SyncService: the note store's exchange with the web service. The full
// sync's operations and the single-note exchange, the change sends, the note
// encryption under the sync password and the cloud copies of stored files.
// One per store (NoteServices::sync()); the views reach it through the
// application context. It reads the store through its accessors and changes
// it through the store's operations (apply, mergeServiceNotes, ...).
//
// Web operations answer later, on the event loop, through a ResultDone
// callback with a result map ({"status": "OK" or "ERROR", "msg", ...}); they
// never throw and nothing is retried.
//
// Implementation by concern: sync_service.cpp (precondition, full sync and
// single-note exchange; the run is SyncRun), sync_send.cpp (change sends),
// sync_crypt.cpp (sync password, note encryption, the decryption retry),
// sync_cloud.cpp and cloud_files.cpp (cloud copies of stored files).
#pragma once

#include "base/json_util.h"
#include "dataMachine/entity_map.h"
#include "dataMachine/note_cipher.h"
#include "dataMachine/transfer_watch.h"

#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class NoteMachine;
class NoteServices;
class CloudFiles;
namespace sync_batch {
struct Upload;
struct Reply;
}  // namespace sync_batch
struct ServiceNote;

// One changed paragraph or stroke as the change loop finds it: its index and
// its new text, none when the index lies beyond the new end.
struct LineChange {
  int index = 0;
  std::optional<QString> content;
  bool operator==(const LineChange &) const = default;
};
using LineChanges = QList<LineChange>;
enum class LineKind { contents, paints };

class SyncService : public QObject {
  Q_OBJECT
public:
  using ResultDone = std::function<void(const QVariantMap &)>;
  explicit SyncService(NoteServices &services);
  ~SyncService() override;

  // ---- precondition ------------------------------------------------------------
  // "云同步未开启" when sync is off for the account, then noSyncPassword()
  // when no sync password is set, else "验证通过".
  QVariantMap verifyCloud() const;
  // verifyCloud() answered "OK".
  bool canSync() const;
  // The refusal of verifyCloud when no sync password is set; callers
  // recognise it by this text.
  static const QString &noSyncPassword();
  // The answer to a reply that lacks what an operation reads: "服务异常".
  static const QString &syncServiceError();

  // ---- full sync and single-note exchange (sync_service.cpp) --------------------
  // Each first asks verifyCloud and answers its refusal unchanged. A reply
  // that lacks a field an operation reads answers {"status": "ERROR", "msg":
  // syncServiceError()} and changes nothing. Ids from the service that cannot
  // name a note are skipped (logged by position), and so is a returned note
  // that was not sent. A sign-out or account change between request and reply
  // ends the operation before anything is merged.
  //
  // POST "/doc/check-user" with lastUpdateTime: {"status": "OK", "isNeedUpdate"}.
  void checkUpdateApi(ResultDone done);
  // POST "/doc/check-all" with id, updateTime and status of every known note:
  // {"status": "OK", "docs": QStringList of the ids to exchange}.
  void checkNotesUpdateApi(ResultDone done);
  // The "/doc/check-all" body (live, recycle-bin, then deleted ids).
  OJson checkAllBody() const;
  // The updateTime the service is told of a note, in summaries and upload
  // records: 0 for a guide note a first start made and nobody edited, so
  // the account's copy replaces it and it never replaces the account's.
  qint64 reportedTime(const Entity &e) const;
  // Exchanges one batch (at most 10 ids) through "/doc/list" and merges the
  // returned notes: all of them or, when the reply is malformed, none. A
  // returned note of a status other than 0, 1 or 2, and every version of a
  // note the reply names more than once, is skipped (logged); the rest is
  // merged.
  // {"status": "OK", "isCurrentUpdate", "merged": count}. A note edited after
  // its record was made keeps its newest state (it goes again next run). A
  // note with unsent changes goes as older than the service's copy, so that
  // copy comes back and the changes are merged into it (keepUnsent).
  void getNotesNewApi(const QStringList &ids, ResultDone done);
  // The limits a "/doc/list" or "/doc/save" reply is read within: the whole
  // reply and every text in it (0: the defaults of sync_batch::Limits). A
  // reply over either is refused, nothing of it merged. For tests.
  void setReplyLimits(qint64 replyBytes, qint64 textBytes) { replyLimits_ = {replyBytes, textBytes}; }
  // The sync-in-progress flag; statusChanged on a real change.
  void setIsUpdating(bool flag);
  bool isUpdating() const { return isUpdating_; }
  // POST "/doc/check": {"status": "OK", "isNeedUpdate"}. The note's own time
  // goes as reportedTime().
  void checkNoteVersion(const QString &id, qint64 updateTime, ResultDone done = {});
  // Uploads one note through "/doc/save" and merges the service's version:
  // {"status": "OK"}. A note with unsent changes goes as sendUnsent sends it.
  void getDockNewApi(const QString &id, ResultDone done = {});

  // ---- change sends (sync_send.cpp) ----------------------------------------------
  // Each asks verifyCloud first (its refusal is the answer, nothing is sent),
  // posts one body and answers {"status": "OK"} or {"status": "ERROR", "msg"}.
  // A failure is neither retried nor queued: the caller saved the note first.
  // Changed paragraphs (contents: encrypted, "{{SPACE}}" for an empty one, ""
  // for one past the end) or strokes (paints: as given) to "/doc/line/save".
  void updateDockLineApi(const QString &id, LineKind kind, const LineChanges &changes, ResultDone done = {});
  // Exactly one attribute to "/doc/extra-save": name is one of title, parent,
  // askParentId, bgFilePath, flowChartContent, mindMapContent, height, width
  // (anything else sends "width": null). The reply's syncTime becomes the
  // note's updateTime. The body of a text of kLargeSendChars or more is
  // built on a job.
  static constexpr qsizetype kLargeSendChars = qsizetype(1) << 20;
  void updateExtraApi(const QString &id, const QString &name, const QVariant &value, ResultDone done = {});
  // Sends the notes' unsent records (NoteMachine::unsent), note by note,
  // never over another device's newer change: the note is first exchanged
  // through "/doc/save" as older than any copy the service holds, so the
  // service's copy comes back (or the note goes up whole where the service
  // lacks it), the record is merged into it (keepUnsent) and what the
  // service lacks of the merged note goes up. Each part is checked against
  // the note as it is: a part that no longer stands, a damaged record or one
  // naming a note that is gone is ignored (logged) and cleared. A note's
  // record is cleared once all of it went; the first failure ends the sends
  // and is the answer, the records left kept. The single-note exchange
  // (getDockNewApi) of a note with a record is this.
  void sendUnsent(ResultDone done);
  void sendUnsent(const QStringList &ids, ResultDone done);
  // Into (true) or out of the recycle bin; the reply's syncTime is kept.
  void deleteDocApi(const QString &id, bool inBin, ResultDone done = {});
  void deleteForeverDocApi(const QStringList &ids, ResultDone done = {});
  // A favourite set (true) or cleared; the reply's syncTime is kept.
  void favDocApi(const QString &id, bool isFav, ResultDone done = {});
  // status 1: the tag was added to the note, 2: removed.
  void docTagApi(const QString &id, const QString &tagName, int status, ResultDone done = {});

  // ---- note encryption (sync_crypt.cpp) ------------------------------------------
  // The sync password is kept only as its digest, the store's md5key (32
  // lower-case hex digits). A stored md5key of any other form (a damaged
  // index) counts as no password: it is kept in the index as it was and
  // never used as a key.
  static const QString &decryptFailMarker() { return NoteCipher::failMarker(); }
  // md5key when it is a digest, else "".
  QString syncKey() const;
  bool hasSyncPassword() const { return !syncKey().isEmpty(); }
  // The conversions under syncKey() and the deployment's counter block.
  NoteCipher cipher() const;
  // Whether the digest of the text is the stored one; never without one.
  bool verifyMd5key(const QString &text) const;
  // Stores the password's digest (NoteMachine::setSyncDigest) and lifts a
  // refused key (isKeyRefused). Answers whether the digest changed.
  bool setMd5key(const QString &password);
  // Whether a password opens what the account already holds, asked before
  // it is stored: the account's note ids ("/doc/check-all" with no notes),
  // then those notes, three at a time and at most thirty, asked for as notes
  // this device lacks (deletion records with "isExit" 0: nothing is
  // uploaded, nothing merged) until one holds an encrypted paragraph or
  // summary. {"status": "OK"} when one of those opens, or the account holds
  // none (or nobody is signed in); {"status": "ERROR", "msg":
  // wrongSyncPassword()} when none opens; {"status": "ERROR", "msg"} naming
  // the failure when the service cannot be asked. No precondition: sync need
  // not be on yet.
  void checkSyncPassword(const QString &password, ResultDone done);
  static const QString &wrongSyncPassword();
  // A note downloaded by this device held paragraphs its key cannot open,
  // or the key opened none of the account's notes when checked: verifyCloud
  // refuses with keyRefusedText() (nothing more is uploaded or sent) while
  // that key is in use, across restarts, until a sync password is set again
  // (another account's store has its own key). statusChanged on a change.
  bool isKeyRefused() const;
  static const QString &keyRefusedText();
  // A stored key never checked against the account's notes (set by an
  // older version, or before passwords were checked) is checked before
  // anything goes up under it: verifyCloud refuses with keyUncheckedText()
  // until then. Every sync run starts with it (the home window's at start
  // among them); it asks what checkSyncPassword asks.
  // Answers {"status": "OK"} when the key is checked (or needs none), the
  // refusal of verifyCloud (keyRefusedText() for a key that opens none of
  // the account's notes), or the check's failure (tried again next time).
  void checkStoredKey(ResultDone done);
  bool isKeyChecked() const;
  static const QString &keyUncheckedText();
  // NoteCipher's conversions under cipher(); see note_cipher.h.
  QString secretSummary(const QString &summary) const;
  ParagraphItems convertContent(const std::optional<QString> &content) const;
  QString convertContentToString(const ParagraphItems &items) const;
  QString convertToString(const QString &text) const;
  static ParagraphItems convertPaint(const QStringList &paint) { return NoteCipher::convertPaint(paint); }
  static QStringList convertPaintToData(const ParagraphItems &items) { return NoteCipher::convertPaintToData(items); }
  // Tries every marked paragraph of every live note again with the current
  // key, a slice of notes per turn of the event loop. A note is rewritten
  // (new content, summary and updateTime) only when a paragraph of it now
  // decrypts; the others keep their file. A note is read and rewritten within
  // one slice, from its record when its content is loaded (the open note), so
  // no newer save is overwritten. At the end the open note becomes the first
  // live note (the last when it was the first), the reload request is set,
  // the store notifies and done gets the rewritten ids. A call while a retry
  // runs starts its walk again from the first note and is answered with it.
  using RetryDone = std::function<void(const QStringList &rewritten)>;
  void checkAllNoteDecrypt(RetryDone done = {});
  bool isRetryingDecrypt() const { return retry_.active; }

  // ---- cloud copies of stored files (sync_cloud.cpp, cloud_files.*) --------------
  using UploadDone = std::function<void(bool uploaded)>;
  using DownloadDone = std::function<void(bool ok, const QString &path)>;
  using SyncDone = std::function<void(int changed)>;
  // POST "/resource/oss/apply": {"status": "OK", "accessKeyId",
  // "accessKeySecret"} or {"status": "ERROR", "msg"}. The pair is kept in
  // memory only (never logged), asked once even by concurrent uploads and
  // forgotten at sign-out and account change.
  void getOssKey(ResultDone done);
  void clearOssKey();
  bool hasOssKey() const;
  // Base64 of HMAC-SHA1 over the policy text, keyed by the secret.
  static QString getSignature(const QString &policy, const QString &secret);
  // Uploads the stored file of a link text to the cloud copy its last part
  // names. done(true) only when the object store answered 200; false when
  // sync is not possible, the link names no cloud copy or no safe stored
  // file, the key pair cannot be had or the transfer failed. The watch
  // follows the sent fraction; its isLoading clears at the end.
  void uploadFile(const QString &link, const QString &type, UploadDone done = {},
                  std::shared_ptr<TransferWatch> watch = {});
  // Posts one file to the object store under key (the signed form).
  void uploadImageToOss(const QString &localPath, const QString &key, const QString &type, UploadDone done,
                        std::shared_ptr<TransferWatch> watch = {});
  // Fetches a cloud copy into the "file" folder as the stored name; the file
  // appears only when complete. Only https addresses (plain http to this
  // machine) on the service domain are fetched. done(true, path) when the
  // file is there, done(false, path) otherwise; the watch shows minus the
  // received fraction and returns to 0 at the end. A file the store's writer
  // still holds is not fetched: done(ok, path) follows its write.
  void downloadFileFromUrl(const QString &address, const QString &name, DownloadDone done = {},
                           std::shared_ptr<TransferWatch> watch = {});
  // The local path of a block source ("{FILE}/" + link text); a missing file
  // with a cloud copy (and not queued with the writer) is fetched 100 ms
  // later. "" for a source that names no safe stored file.
  QString reduceUrl(const QString &link);
  // Uploads the note's stored files (its links, then its background PDF)
  // that have no cloud copy and writes their addresses into the note (only
  // for uploads the store took).
  void entityFileSync(const ConstEntityPtr &entity, SyncDone done = {});
  // entityFileSync for every live note that names a file without a cloud
  // copy, one after the other; done gets the number of rewritten links.
  // The notes are found from what the store holds (records, and the note
  // files as the store leaves them), read off the window's thread. Nothing
  // when sync is not possible. Runs after every full sync run that ended well.
  void allFileSync(SyncDone done = {});
  bool isFileSyncing() const { return fileSync_.running; }
  // The notes of the running allFileSync done and to do (0, 0 before it knows).
  QPair<int, int> fileSyncProgress() const { return {fileSync_.done, fileSync_.total}; }
  // A download into this path is running.
  bool isDownloading(const QString &path) const;

  NoteMachine &store() const;

signals:
  // The sync-in-progress flag or the run uploading stored files (running,
  // progress) changed.
  void statusChanged();
  // A note is about to be read for an exchange with the web service, and
  // again before the service's version of it is merged: pending saves of
  // its edits must be written now (emitted synchronously).
  void aboutToExchange(const QString &id);
  // The open note was merged from the web service (reload the page), or
  // removed by it and another note (or none) opened instead.
  void openNoteMerged(const QString &id);

private:
  // Answers done with result on the event loop (never at once).
  void answerLater(ResultDone done, QVariantMap result);
  // One "/doc/list" batch between its steps (sync_service.cpp): the notes
  // read and encrypted on a job, sent, the reply read on a job, the merges
  // made on a job, then taken by the store here.
  struct Batch;
  void sendBatch(const std::shared_ptr<Batch> &batch, sync_batch::Upload upload);
  void replyRead(const std::shared_ptr<Batch> &batch, sync_batch::Reply reply);
  void mergeBatch(const std::shared_ptr<Batch> &batch, QList<ServiceNote> prepared);
  // A returned note whose local changes have not gone up takes them in
  // (unsent_merge); the record then names what the service lacks of the
  // merged note. False when the note holds no such changes.
  bool keepUnsent(ServiceNote &note);
  // The single-note exchange; `fetch`: the service's copy comes back, the
  // note's unsent record is merged into it and sent before the answer.
  void exchangeNote(const QString &id, bool fetch, ResultDone done);
  // The records of the notes sent as they stand, without an exchange.
  void sendRecords(const QStringList &ids, ResultDone done);
  // The note's unsent record is merged with the service's copy before it
  // goes: the note is live and readable (else the record is dropped).
  bool mergesUnsent(const QString &id);
  // Runs a step; a failure answers the batch with an error.
  void batchStep(const std::shared_ptr<Batch> &batch, const char *what, const std::function<void()> &step);
  // Answers the batch once.
  void answerBatch(const std::shared_ptr<Batch> &batch, const QVariantMap &result);
  // The account a reply must still belong to: phone and token.
  QString accountKey() const;
  // Keeps a reply's "syncTime" as the note's updateTime (note file written).
  void takeSyncTime(const QString &id, const OJson &syncTime);
  // The paragraphs and summaries of merged notes that did not decrypt.
  static int undecrypted(const QList<ServiceNote> &notes);
  // Refuses the key in use after that many paragraphs did not decrypt; the
  // notes sent under it (those ids among them) are sent again once the right
  // key is set.
  void refuseKey(int paragraphs, const QStringList &sent = {});
  // The notes whose text went up under the key in use since the start.
  QSet<QString> sentUnderKey_;
  void noteSent(const QString &id) { sentUnderKey_.insert(id); }
  // checkSyncPassword for a key (a digest).
  void probeKey(const QString &key, ResultDone done);
  QList<ResultDone> keyCheckWaiters_;
  bool checkingKey_ = false;
  // The notes to send again stamped as changed now: the next sync's check
  // lists them and the service takes this device's version.
  void resendNotes();
  // One slice of checkAllNoteDecrypt's walk.
  void retryDecryptSlice();
  // Marked paragraphs of one note tried again; whether it was rewritten.
  bool retryDecryptNote(const QString &id, const NoteCipher &cipher);
  // allFileSync's uploads, note by note, once the notes are known.
  void uploadLocalFiles(const QSet<QString> &ids);
  CloudFiles &cloud();

  NoteServices &services_;
  bool isUpdating_ = false;
  QPair<qint64, qint64> replyLimits_{0, 0};
  struct RetryRun {
    bool active = false;
    QStringList ids;
    qsizetype next = 0;
    QStringList rewritten;
    QList<RetryDone> waiting;
  };
  RetryRun retry_;
  // The upload of all notes' stored files running now, and who waits for its end.
  struct FileSync {
    bool running = false;
    int done = 0, total = 0;
    QList<SyncDone> waiters;
  };
  FileSync fileSync_;
  void setFileSync(bool running, int done, int total);
  std::unique_ptr<CloudFiles> cloud_;
};
