// Cloud copies of stored files: the key pair, uploads of one stored file or
// of a note's local pictures, downloads of missing files and the local path
// of a block source. The transfers themselves are CloudFiles'.
#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/cloud_files.h"
#include "dataMachine/machine.h"
#include "web/web_client.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QTimer>

// Maps stored names and block links to local paths and cloud keys, and hands the transfers to one
// CloudFiles object. Uploads first pass through its withKey; downloads go to it once name, address
// and folder are accepted. allFileSync walks the notes and gives each to entityFileSync, which
// uploads its pictures one after another and writes the cloud address into the note's text.
// Callbacks that can outlive the machine hold it through a QPointer and stop without an answer
// when it is gone.
Q_LOGGING_CATEGORY(lcMachineCloud, "dataMachine.cloud", QtWarningMsg)

namespace {
// A link with a cloud copy reads "{FILE}/a.png||HOST/7/a.png": the local name first, the cloud
// address last. Without the separator there is no cloud copy.
const QString kLinkSep = QStringLiteral("||");
const QString kLinkFilePrefix = QStringLiteral("{FILE}/");

bool cloudSyncOk(const NoteMachine &m) { return m.verifyCloud().value(QStringLiteral("status")) == QLatin1String("OK"); }

// The absolute path of a stored name in the "file" folder: "" when the name
// could leave it.
QString storedFilePath(const QString &name) {
  if (!file::isSafeName(name)) return {};
  return file::resolveInside(QStringLiteral("file/") + name, true);
}
}  // namespace


// Created on first use. The methods that only ask or clear, such as hasOssKey and isFileSyncing,
// test cloud_ themselves so that a question does not create it.
CloudFiles &NoteMachine::cloud() {
  if (!cloud_) cloud_ = std::make_unique<CloudFiles>(this);
  return *cloud_;
}

void NoteMachine::getOssKey(ResultDone done) {
  web_->post(QStringLiteral("/resource/oss/apply"), nullptr, this, [done = std::move(done)](const WebResult &r) {
    if (!done) return;
    if (!r.ok()) return done({{QStringLiteral("status"), QStringLiteral("ERROR")}, {QStringLiteral("msg"), r.failure->message}});
    // A field that is absent or not text reads as "", as does every field when the data is no
    // object.
    const auto text = [&](const char *key) {
      const auto it = r.data.is_object() ? r.data.find(key) : r.data.end();
      return it != r.data.end() && it->is_string() ? jsonutil::fromStd(it->get<std::string>()) : QString();
    };
    const QString id = text("accessKeyId");
    if (id.isEmpty())
      return done({{QStringLiteral("status"), QStringLiteral("ERROR")}, {QStringLiteral("msg"), QStringLiteral("获取accessKeySecret失败")}});
    done({{QStringLiteral("status"), QStringLiteral("OK")},
          {QStringLiteral("accessKeyId"), id},
          {QStringLiteral("accessKeySecret"), text("accessKeySecret")}});
  });
}

void NoteMachine::clearOssKey() {
  if (cloud_) cloud_->clearKey();
}

bool NoteMachine::hasOssKey() const { return cloud_ && cloud_->hasKey(); }

// HMAC-SHA1 of the policy, keyed with the secret, as Base64: the 20 hash bytes always give 28
// characters.
QString NoteMachine::getSignature(const QString &policy, const QString &secret) {
  return QString::fromLatin1(
      QMessageAuthenticationCode::hash(policy.toUtf8(), secret.toUtf8(), QCryptographicHash::Sha1).toBase64());
}

void NoteMachine::uploadImageToOss(const QString &localPath, const QString &key, const QString &type, UploadDone done,
                                   std::shared_ptr<TransferWatch> watch) {
  QPointer<NoteMachine> self(this);
  // The lambda is mutable because done and watch are moved on into the upload.
  cloud().withKey([self, localPath, key, type, done = std::move(done), watch](bool ok) mutable {
    if (!self) return;
    if (!ok) {
      // upLoadFile has already set the watch to loading, so without this reset it would stay that
      // way when no key pair comes.
      if (watch) watch->setIsLoading(false), watch->setProgress(0);
      if (done) done(false);
      return;
    }
    self->cloud().upload(localPath, key, type, std::move(done), std::move(watch));
  });
}

void NoteMachine::upLoadFile(const QString &link, const QString &type, UploadDone done,
                             std::shared_ptr<TransferWatch> watch) {
  // The watch is reset at once but done runs on a later turn. The timer copies done, since the
  // references held here end with the call. Every use must come before done and watch are moved
  // away at the end.
  auto refuse = [this, &done, &watch] {
    if (watch) watch->setIsLoading(false), watch->setProgress(0);
    if (done) QTimer::singleShot(0, this, [done] { guarded(lcMachineCloud, "upload refused", [&] { done(false); }); });
  };
  if (!cloudSyncOk(*this)) return refuse();
  // With host HOST, "{FILE}/a.png||HOST/7/a.png" splits into "a.png" and "HOST/7/a.png", which
  // gives the key "7/a.png" and the stored file "a.png". The prefix is optional here, unlike in
  // reduceUrl.
  const QString text = link.startsWith(kLinkFilePrefix) ? link.mid(kLinkFilePrefix.size()) : link;
  const QStringList pieces = text.split(kLinkSep);
  const QString host = s_.deployment.fileHostUrl();
  const QString remote = pieces.size() >= 2 ? pieces.last() : QString();
  // The slash belongs to the test: without it an address on "HOSTX" would pass for "HOST".
  if (host.isEmpty() || !remote.startsWith(host + u'/')) return refuse();  // no cloud copy named
  const QString key = remote.mid(host.size() + 1);
  const QString path = storedFilePath(pieces.first());
  // The key is empty when the address ends right after the host's slash.
  if (key.isEmpty() || path.isEmpty() || !QFileInfo(path).isFile()) return refuse();
  if (watch) watch->setIsLoading(true);
  uploadImageToOss(path, key, type, std::move(done), std::move(watch));
}

void NoteMachine::downloadFileFromUrl(const QString &address, const QString &name, DownloadDone done,
                                      std::shared_ptr<TransferWatch> watch) {
  const QString path = storedFilePath(name);
  // The refusal is told on a later turn, so the caller never gets done inside its own call. Its
  // path is "" when the name was the reason.
  if (path.isEmpty() || !cloud_files::isDownloadAllowed(address, s_.deployment.serviceDomain()) ||
      !file::checkDir(QStringLiteral("file"))) {
    QTimer::singleShot(0, this, [done, path] {
      guarded(lcMachineCloud, "download refused", [&] {
        if (done) done(false, path);
      });
    });
    return;
  }
  cloud().download(address, path, std::move(done), std::move(watch));
}

// Gives "" for a link that is not a stored file or whose name is refused. Otherwise the path comes
// back even while the file is missing, because the download started here derives the same path
// from the same name.
QString NoteMachine::reduceUrl(const QString &link) {
  const QStringList pieces = link.split(kLinkSep);
  const QString local = pieces.first();
  if (!local.startsWith(kLinkFilePrefix)) return {};
  const QString name = local.mid(kLinkFilePrefix.size());
  const QString path = storedFilePath(name);
  if (path.isEmpty()) return {};
  if (QFileInfo(path).isFile()) return path;
  const QString remote = pieces.size() >= 2 ? pieces.last() : QString();
  if (cloud_files::isDownloadAllowed(remote, s_.deployment.serviceDomain())) {
    QTimer::singleShot(delays().reduceDownload, this, [this, remote, name] {
      guarded(lcMachineCloud, "missing file", [&] { downloadFileFromUrl(remote, name); });
    });
  }
  return path;
}

// ---- pictures of notes ----------------------------------------------------------

namespace {
// One note's run: its links as they were when it began, taken one by one.
struct PictureSyncRun {
  // The shared pointer keeps the note's record alive during the uploads, even if it leaves the
  // store.
  EntityPtr note;
  QList<cloud_files::LinkMatch> links;
  qsizetype next = 0;
  // Counts uploads whose address was put into the text; above 0 the note is written when the run
  // ends.
  int changed = 0;
  NoteMachine::SyncDone done;
};
}  // namespace

// Each step starts at most one upload and returns; the upload's callback starts the next step.
// With nothing to upload, done runs before this method returns.
void NoteMachine::entityFileSync(const EntityPtr &entity, SyncDone done) {
  auto run = std::make_shared<PictureSyncRun>();
  run->note = entity;
  run->done = std::move(done);
  if (entity && entity->content) run->links = cloud_files::pictureLinks(*entity->content);
  QPointer<NoteMachine> self(this);
  // Takes the next link that names a local file without a cloud copy. The
  // step holds itself only weakly; the callbacks it hands out hold it.
  auto step = std::make_shared<std::function<void()>>();
  // Ends the run both when the links are used up and when no key pair comes. The note is written
  // once for all its pictures, and those already uploaded are kept in either case.
  auto finish = [self, run] {
    if (!self) return;
    if (run->changed > 0) {
      self->writeNote(run->note, NoteWrite::text);
      self->getDockNewApi(run->note->id);
    }
    if (run->done) guarded(lcMachineCloud, "picture upload done", [&] { run->done(run->changed); });
  };
  *step = [self, run, weakStep = std::weak_ptr<std::function<void()>>(step), finish] {
    if (!self) return;
    const QString hostUrl = self->s_.deployment.fileHostUrl();
    const QString hostName = cloud_files::hostName(hostUrl);
    const QString userId = self->s_.userInfo.value(QStringLiteral("id")).toString();
    while (run->next < run->links.size()) {
      // The index moves on before the upload starts, so a failed picture is passed over in this
      // run and not tried again.
      const cloud_files::LinkMatch link = run->links[run->next++];
      // A target that contains the host's name already has its cloud copy. With no host set, every
      // link is skipped and the run finishes with 0.
      if (!link.target.startsWith(kLinkFilePrefix) || hostUrl.isEmpty() || link.target.contains(hostName)) continue;
      const QString name = link.target.mid(kLinkFilePrefix.size()).section(kLinkSep, 0, 0);
      const QString path = storedFilePath(name);
      if (path.isEmpty() || !QFileInfo(path).isFile() || userId.isEmpty()) continue;
      // For user "7" and "a.png" the key is "7/a.png" and the type "png"; a name without a dot is
      // its own type.
      const QString key = userId + u'/' + name;
      const QString type = name.section(u'.', -1);
      auto next = weakStep.lock();
      self->cloud().withKey([self, run, next, finish, link, path, key, type, hostUrl](bool ok) {
        if (!self) return;
        if (!ok) return finish();  // no key pair: the rest waits for the next run
        self->cloud().upload(path, key, type, [self, run, next, link, key, hostUrl](bool uploaded) {
          if (!self) return;
          if (uploaded && run->note->content) {
            QString replaced = link.whole;
            // The address goes in before the first closing bracket: "![p]({FILE}/a.png)" becomes
            // "![p]({FILE}/a.png||" followed by the joined address and ")".
            const qsizetype close = replaced.indexOf(u')');
            replaced.replace(close, 1, kLinkSep + cloud_files::joinAddress(hostUrl, key) + u')');
            // The text is read now, not from the start of the run, so edits made during the upload
            // stay. The replacement touches every equal link; when such a duplicate's own turn
            // comes, the old form is no longer found and the text stays as it is.
            QString content = *run->note->content;
            content.replace(link.whole, replaced);
            run->note->update({.content = content});
            ++run->changed;
          }
          (*next)();
        }, {});
      });
      // Leaves the loop while the upload runs; the callback comes back through next.
      return;
    }
    finish();
  };
  (*step)();
}

void NoteMachine::allFileSync(SyncDone done) {
  if (!cloudSyncOk(*this)) {
    QTimer::singleShot(0, this, [done] {
      guarded(lcMachineCloud, "picture upload refused", [&] {
        if (done) done(0);
      });
    });
    return;
  }
  CloudFiles &c = cloud();
  // Joins the waiters before the running test, so a call made during a run starts no second one
  // but still gets that run's total.
  if (done) c.fileSyncWaiters_.append(std::move(done));
  if (c.fileSyncRunning_) return;
  c.fileSyncRunning_ = true;
  struct AllRun {
    QStringList ids;
    qsizetype next = 0;
    int changed = 0;
  };
  auto run = std::make_shared<AllRun>();
  // The list is copied at the start: notes added later wait for another run, and those gone by
  // their turn are skipped below.
  run->ids = s_.allNoteList;
  QPointer<NoteMachine> self(this);
  auto step = std::make_shared<std::function<void()>>();
  *step = [self, run, weakStep = std::weak_ptr<std::function<void()>>(step)] {
    if (!self) return;
    while (run->next < run->ids.size()) {
      EntityPtr note = self->getEntityDetailById(run->ids[run->next++]);
      if (!note) continue;
      self->entityFileSync(note, [self, run, next = weakStep.lock()](int changed) {
        run->changed += changed;
        // The next note on a fresh turn of the loop: the stack stays flat.
        QTimer::singleShot(0, self, [next] { (*next)(); });
      });
      return;
    }
    CloudFiles &c = self->cloud();
    // The flag is cleared and the waiters are taken out before any is called, so a waiter may call
    // allFileSync again without changing the list being walked.
    c.fileSyncRunning_ = false;
    const auto waiting = std::exchange(c.fileSyncWaiters_, {});
    for (const auto &w : waiting) guarded(lcMachineCloud, "all pictures uploaded", [&] { w(run->changed); });
  };
  (*step)();
}

bool NoteMachine::isFileSyncing() const { return cloud_ && cloud_->isFileSyncRunning(); }

bool NoteMachine::isDownloading(const QString &path) const { return cloud_ && cloud_->isDownloading(path); }
