// Cloud copies of stored files: the key pair, uploads of one stored file or
// of a note's local pictures, downloads of missing files and the local path
// of a block source. The transfers themselves are CloudFiles'.
#include "base/file.h"
#include "base/guarded.h"
#include "base/job.h"
#include "dataMachine/cloud_files.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"
#include "dataMachine/sync_service.h"
#include "web/web_client.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcMachineCloud, "dataMachine.cloud", QtWarningMsg)

namespace {
const QString kLinkSep = QStringLiteral("||");
const QString kLinkFilePrefix = QStringLiteral("{FILE}/");

// The absolute path of a stored name in the "file" folder: "" when the name
// could leave it.
QString storedFilePath(const QString &name) {
  if (!file::isSafeName(name)) return {};
  return file::resolveInside(QStringLiteral("file/") + name, true);
}
}  // namespace


CloudFiles &SyncService::cloud() {
  if (!cloud_) cloud_ = std::make_unique<CloudFiles>(*this);
  return *cloud_;
}

void SyncService::getOssKey(ResultDone done) {
  services_.web().post(QStringLiteral("/resource/oss/apply"), nullptr, this, [done = std::move(done)](const WebResult &r) {
    if (!done) return;
    if (!r.ok()) return done({{QStringLiteral("status"), QStringLiteral("ERROR")}, {QStringLiteral("msg"), r.failure->message}});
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

void SyncService::clearOssKey() {
  if (cloud_) cloud_->clearKey();
}

bool SyncService::hasOssKey() const { return cloud_ && cloud_->hasKey(); }

QString SyncService::getSignature(const QString &policy, const QString &secret) {
  return QString::fromLatin1(
      QMessageAuthenticationCode::hash(policy.toUtf8(), secret.toUtf8(), QCryptographicHash::Sha1).toBase64());
}

void SyncService::uploadImageToOss(const QString &localPath, const QString &key, const QString &type, UploadDone done,
                                   std::shared_ptr<TransferWatch> watch) {
  QPointer<SyncService> self(this);
  cloud().withKey([self, localPath, key, type, done = std::move(done), watch](bool ok) mutable {
    if (!self) return;
    if (!ok) {
      if (watch) watch->setIsLoading(false), watch->setProgress(0);
      if (done) done(false);
      return;
    }
    self->cloud().upload(localPath, key, type, std::move(done), std::move(watch));
  });
}

void SyncService::uploadFile(const QString &link, const QString &type, UploadDone done,
                             std::shared_ptr<TransferWatch> watch) {
  auto refuse = [this, &done, &watch] {
    if (watch) watch->setIsLoading(false), watch->setProgress(0);
    if (done) QTimer::singleShot(0, this, [done] { guarded(lcMachineCloud, "upload refused", [&] { done(false); }); });
  };
  if (!canSync()) return refuse();
  const QString text = link.startsWith(kLinkFilePrefix) ? link.mid(kLinkFilePrefix.size()) : link;
  const QStringList pieces = text.split(kLinkSep);
  const QString host = services_.deployment().fileHostUrl();
  const QString remote = pieces.size() >= 2 ? pieces.last() : QString();
  if (host.isEmpty() || !remote.startsWith(host + u'/')) return refuse();  // no cloud copy named
  const QString key = remote.mid(host.size() + 1);
  const QString path = storedFilePath(pieces.first());
  if (key.isEmpty() || path.isEmpty() || !QFileInfo(path).isFile()) return refuse();
  if (watch) watch->setIsLoading(true);
  uploadImageToOss(path, key, type, std::move(done), std::move(watch));
}

void SyncService::downloadFileFromUrl(const QString &address, const QString &name, DownloadDone done,
                                      std::shared_ptr<TransferWatch> watch) {
  const QString path = storedFilePath(name);
  if (path.isEmpty() || !cloud_files::isDownloadAllowed(address, services_.deployment().serviceDomain()) ||
      !file::checkDir(QStringLiteral("file"))) {
    QTimer::singleShot(0, this, [done, path] {
      guarded(lcMachineCloud, "download refused", [&] {
        if (done) done(false, path);
      });
    });
    return;
  }
  // A file the store is still writing (a guide picture at a first start) is
  // not fetched: the answer comes once it is written.
  if (store().files().whenWritten(QStringLiteral("file/") + name, this, [done, path](bool ok) {
        if (done) done(ok, path);
      }))
    return;
  cloud().download(address, path, std::move(done), std::move(watch));
}

QString SyncService::reduceUrl(const QString &link) {
  const QStringList pieces = link.split(kLinkSep);
  const QString local = pieces.first();
  if (!local.startsWith(kLinkFilePrefix)) return {};
  const QString name = local.mid(kLinkFilePrefix.size());
  const QString path = storedFilePath(name);
  if (path.isEmpty()) return {};
  if (QFileInfo(path).isFile()) return path;
  const QString remote = pieces.size() >= 2 ? pieces.last() : QString();
  // Queued with the writer: there in a moment.
  if (store().files().isWriting(QStringLiteral("file/") + name)) return path;
  if (cloud_files::isDownloadAllowed(remote, services_.deployment().serviceDomain())) {
    QTimer::singleShot(NoteMachine::delays().reduceDownload, this, [this, remote, name] {
      guarded(lcMachineCloud, "missing file", [&] { downloadFileFromUrl(remote, name); });
    });
  }
  return path;
}

// ---- pictures of notes ----------------------------------------------------------

namespace {
// The stored name of a "{FILE}/" target without a cloud copy yet, else "".
// The guide's pictures ship with the program and every device writes them
// with its guide notes: they are never uploaded.
QString localOnlyName(const QString &target, const QString &hostName) {
  if (!target.startsWith(kLinkFilePrefix) || target.contains(hostName)) return {};
  const QString name = target.mid(kLinkFilePrefix.size()).section(kLinkSep, 0, 0);
  return GuideNotes::pictures().contains(name) ? QString() : name;
}

// Whether a note names a file of the "file" folder (a link or its background
// PDF) that is there and has no cloud copy; any thread.
bool hasLocalOnlyFile(const QString &content, const QString &bgFilePath, const QString &hostName,
                      const QString &fileFolder) {
  auto there = [&](const QString &target) {
    const QString name = localOnlyName(target, hostName);
    return file::isSafeName(name) && QFileInfo(fileFolder + u'/' + name).isFile();
  };
  if (there(bgFilePath)) return true;
  for (const cloud_files::LinkMatch &link : cloud_files::pictureLinks(content))
    if (there(link.target)) return true;
  return false;
}

// One note's run: its links as they were when it began, taken one by one,
// then its background PDF. The addresses reach the note at its end, in one
// edit of the text the record holds then.
struct PictureSyncRun {
  ConstEntityPtr note;
  QList<cloud_files::LinkMatch> links;
  qsizetype next = 0;
  bool backgroundTaken = false;
  int changed = 0;
  QList<std::pair<QString, QString>> linksMade;  // a link's text and that text with its address
  QString bgFilePath;                            // the background with its address, "" when none
  SyncService::SyncDone done;

  Entity::Update update() const {
    Entity::Update u;
    if (note->content && !linksMade.isEmpty()) {
      QString content = *note->content;
      for (const auto &[whole, replaced] : linksMade) content.replace(whole, replaced);
      u.content = content;
    }
    if (!bgFilePath.isEmpty()) u.bgFilePath = bgFilePath;
    return u;
  }
};
}  // namespace

void SyncService::entityFileSync(const ConstEntityPtr &entity, SyncDone done) {
  auto run = std::make_shared<PictureSyncRun>();
  run->note = entity;
  run->done = std::move(done);
  if (entity && entity->content) run->links = cloud_files::pictureLinks(*entity->content);
  QPointer<SyncService> self(this);
  // Takes the next link that names a local file without a cloud copy. The
  // step holds itself only weakly; the callbacks it hands out hold it.
  auto step = std::make_shared<std::function<void()>>();
  auto finish = [self, run] {
    if (!self) return;
    if (run->changed > 0) {
      const Entity::Update update = run->update();
      if (update.content || update.bgFilePath) self->store().saveEditedEntity(run->note, update, NoteWrite::text);
      else self->store().writeNote(run->note, NoteWrite::text);
      self->getDockNewApi(run->note->id);
    }
    if (run->done) guarded(lcMachineCloud, "picture upload done", [&] { run->done(run->changed); });
  };
  *step = [self, run, weakStep = std::weak_ptr<std::function<void()>>(step), finish] {
    if (!self) return;
    const QString hostUrl = NoteServices::of(self->store()).deployment().fileHostUrl();
    const QString hostName = cloud_files::hostName(hostUrl);
    const QString userId = self->services_.account().userInfo().value(QStringLiteral("id")).toString();
    // Uploads a stored file; `record` writes its address into the note.
    auto upload = [&](const QString &name, std::function<void(const QString &address)> record) {
      const QString path = storedFilePath(name);
      if (hostUrl.isEmpty() || path.isEmpty() || !QFileInfo(path).isFile() || userId.isEmpty()) return false;
      const QString key = userId + u'/' + name;
      self->cloud().withKey([self, run, next = weakStep.lock(), finish, path, key, type = name.section(u'.', -1),
                             address = cloud_files::joinAddress(hostUrl, key), record](bool ok) {
        if (!self) return;
        if (!ok) return finish();  // no key pair: the rest waits for the next run
        self->cloud().upload(path, key, type, [self, run, next, address, record](bool uploaded) {
          if (!self) return;
          if (uploaded && run->note->content) {
            record(address);
            ++run->changed;
          }
          (*next)();
        }, {});
      });
      return true;
    };
    while (run->next < run->links.size()) {
      const cloud_files::LinkMatch link = run->links[run->next++];
      const QString name = hostName.isEmpty() ? QString() : localOnlyName(link.target, hostName);
      if (name.isEmpty()) continue;
      if (upload(name, [run, link](const QString &address) {
            QString replaced = link.whole;
            replaced.replace(replaced.indexOf(u')'), 1, kLinkSep + address + u')');
            run->linksMade.append({link.whole, replaced});
          }))
        return;
    }
    if (!std::exchange(run->backgroundTaken, true) && run->note && !hostName.isEmpty()) {
      const QString name = localOnlyName(run->note->bgFilePath, hostName);
      if (!name.isEmpty() && upload(name, [run](const QString &address) {
            run->bgFilePath = run->note->bgFilePath + kLinkSep + address;
          }))
        return;
    }
    finish();
  };
  (*step)();
}

void SyncService::allFileSync(SyncDone done) {
  if (!canSync()) {
    QTimer::singleShot(0, this, [done] {
      guarded(lcMachineCloud, "picture upload refused", [&] {
        if (done) done(0);
      });
    });
    return;
  }
  if (done) fileSync_.waiters.append(std::move(done));
  if (fileSync_.running) return;
  setFileSync(true, 0, 0);
  // Which notes name a file without a cloud copy: those in memory here, the
  // others from the note files as the store leaves them (bytes still queued
  // or kept after a failed write first), found and read on a worker, so the
  // window does not wait.
  const QString hostName = cloud_files::hostName(services_.deployment().fileHostUrl());
  const QString fileFolder = store().files().folder() + QStringLiteral("/file");
  QStringList candidates, toRead;
  for (const QString &id : store().state().allNoteList) {
    const ConstEntityPtr e = store().state().entityMap.value(id);
    if (e && e->isContentLoaded()) {
      if (hasLocalOnlyFile(*e->content, e->bgFilePath, hostName, fileFolder)) candidates << id;
    } else {
      toRead << id;
    }
  }
  // A job of its own pool: it stops where it is when the service goes or the
  // program quits, and answers only while the service lives.
  jobs::start<QSet<QString>>(
      {.pool = jobs::Pool::cloudScan, .context = this},
      [hostName, fileFolder, candidates, toRead, files = store().files().snapshot()](jobs::Job &job) {
        QSet<QString> found(candidates.cbegin(), candidates.cend());
        for (const QString &id : toRead) {
          if (job.isCancelled()) break;
          const NoteFileRead read = files.read(id);
          if (read.entity &&
              hasLocalOnlyFile(read.entity->content.value_or(QString()), read.entity->bgFilePath, hostName, fileFolder))
            found.insert(id);
        }
        return found;
      },
      [this](QSet<QString> found) { guarded(lcMachineCloud, "picture upload", [&] { uploadLocalFiles(found); }); });
}

void SyncService::uploadLocalFiles(const QSet<QString> &found) {
  struct AllRun {
    QStringList ids;
    qsizetype next = 0;
    int changed = 0;
  };
  auto run = std::make_shared<AllRun>();
  // In the order of the live-note list, as it is now.
  for (const QString &id : store().state().allNoteList)
    if (found.contains(id)) run->ids << id;
  setFileSync(true, 0, int(run->ids.size()));
  QPointer<SyncService> self(this);
  auto step = std::make_shared<std::function<void()>>();
  *step = [self, run, weakStep = std::weak_ptr<std::function<void()>>(step)] {
    if (!self) return;
    self->setFileSync(true, int(run->next), self->fileSync_.total);
    // Uploads a note's files; one read only for it gives its layers up again.
    auto upload = [self, run, next = weakStep.lock()](const ConstEntityPtr &note, bool wasLoaded) {
      self->entityFileSync(note, [self, run, note, wasLoaded, next](int changed) {
        run->changed += changed;
        if (self && !wasLoaded) self->store().unloadNote(note);
        // The next note on a fresh turn of the loop: the stack stays flat.
        QTimer::singleShot(0, self, [next] { (*next)(); });
      });
    };
    if (run->next < run->ids.size()) {
      const QString id = run->ids[run->next++];
      if (const ConstEntityPtr held = self->store().state().entityMap.value(id); held && held->isContentLoaded())
        return upload(held, true);
      // Read on a worker; a note written or gone meanwhile waits for the next run.
      jobs::start<NoteFileRead>(
          {.pool = jobs::Pool::cloudScan, .context = self},
          [files = self->store().files().snapshot(), id](jobs::Job &) { return files.read(id); },
          [self, upload, next = weakStep.lock()](NoteFileRead read) {
            const ConstEntityPtr held = self->store().state().entityMap.value(read.id);
            const bool wasLoaded = held && held->isContentLoaded();
            if (const ConstEntityPtr note = self->store().adoptStoredRead(std::move(read))) return upload(note, wasLoaded);
            (*next)();
          });
      return;
    }
    self->setFileSync(false, self->fileSync_.done, self->fileSync_.total);
    const auto waiting = std::exchange(self->fileSync_.waiters, {});
    for (const auto &w : waiting) guarded(lcMachineCloud, "all pictures uploaded", [&] { w(run->changed); });
  };
  (*step)();
}

void SyncService::setFileSync(bool running, int done, int total) {
  const FileSync was = fileSync_;
  fileSync_.running = running;
  fileSync_.done = done;
  fileSync_.total = total;
  if (was.running != running || was.done != done || was.total != total) emit statusChanged();
}

bool SyncService::isDownloading(const QString &path) const { return cloud_ && cloud_->isDownloading(path); }
