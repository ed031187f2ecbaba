/*
 * Moves stored files between the disk and the cloud object store while the calling thread goes on.
 * A caller gets the key pair through withKey before it uploads, since upload only checks that one
 * is held and fails without it; download uses no key. Both directions share one network manager
 * and report through an optional TransferWatch, whose current progress decides whether the next
 * report is shown. Uploads count up from 0 and downloads count down, so the sign tells them apart.
 * Each upload has its own request, while downloads to the same target share one request and its
 * result.
 */
#include "dataMachine/cloud_files.h"

#include "base/deployment.h"
#include "base/guarded.h"
#include "base/job.h"
#include "dataMachine/machine.h"
#include "dataMachine/sync_service.h"
#include "web/http.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <cmath>

Q_LOGGING_CATEGORY(lcCloud, "dataMachine.cloud", QtWarningMsg)

namespace cloud_files {

QList<LinkMatch> pictureLinks(const QString &content) {
  // One link per match: a "]" or ")" ends it, a line end is never inside.
  static const QRegularExpression link(QStringLiteral(R"(!?\[[^\]\n]*\]\(([^)\n]*)\))"));
  QList<LinkMatch> out;
  for (auto it = link.globalMatch(content); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out.append({m.captured(0), m.captured(1)});
  }
  return out;
}

QString contentTypeFor(const QString &type) {
  static const QStringList pictures{"jpg", "jpeg", "png", "webp", "bmp", "gif", "tif", "tiff", "apng"};
  const QString lower = type.toLower();
  // The extension is kept as it is, only in lower case: "PNG" gives "image/png" and "jpg" gives
  // "image/jpg".
  return pictures.contains(lower) ? QStringLiteral("image/") + lower : QStringLiteral("multipart/form-data");
}

QString joinAddress(const QString &host, const QString &key) {
  QString h = host;
  while (h.endsWith(u'/')) h.chop(1);
  QString k = key;
  while (k.startsWith(u'/')) k.remove(0, 1);
  return h + u'/' + k;
}

QString hostName(const QString &fileHostUrl) {
  const qsizetype scheme = fileHostUrl.indexOf(QLatin1String("://"));
  // Text without "://" is taken whole; a port or path after the host stays in the result.
  QString name = scheme < 0 ? fileHostUrl : fileHostUrl.mid(scheme + 3);
  while (name.endsWith(u'/')) name.chop(1);
  return name;
}

UploadStep uploadStep(double current, qint64 sent, qint64 total) {
  // An unknown or zero total gives no step, which also avoids dividing by zero.
  if (total <= 0) return {};
  // Whole hundredths, cut toward zero.
  const double f = std::floor(double(sent) * 100.0 / double(total)) / 100.0;
  if (f >= 1.0) return {0.0, true};
  // A step needs a gain of 0.1. The small tolerance is for rounding: 0.3 - 0.2 comes out just
  // under 0.1 in doubles and would be skipped. From 0.2, 299 of 1000 bytes gives 0.29 and no step,
  // 300 gives 0.3.
  if (f > 0 && f - current >= 0.1 - 1e-9) return {f, false};
  return {};
}

std::optional<double> downloadStep(double current, qint64 received, qint64 total) {
  if (total <= 0) return std::nullopt;
  const double p = std::min(1.0, double(received) / double(total));
  // The stored progress is negative, so its size is compared: from -0.1, 15 of 100 bytes changes
  // nothing and 20 gives -0.2. No step returns to 0; download's finish does that.
  if (p - std::abs(current) >= 0.1 - 1e-9 && current != -p) return -p;
  return std::nullopt;
}

bool isDownloadAllowed(const QString &address, const QString &domain) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || domain.isEmpty() || !Deployment::isAllowedAddress(url)) return false;
  const QString host = url.host().toLower();
  const QString d = domain.toLower();
  // The added dot makes the match end at a whole label: for the domain "b.c", "a.b.c" passes and
  // "ab.c" does not.
  return host == d || host.endsWith(u'.' + d);
}

}  // namespace cloud_files

namespace {
// Announced lengths and HTML pages are checked; an HTML page is never kept
// as a stored file.
bool replyIsHtml(const QIODevice *reply) {
  // Tests only the start, because a charset may follow the type.
  return http::contentType(reply).startsWith(QLatin1String("text/html"), Qt::CaseInsensitive);
}
int replyStatus(const QIODevice *reply) { return http::status(reply); }
constexpr qint64 kDownloadBuffer = qint64(1) << 20;
}  // namespace

CloudFiles::CloudFiles(SyncService &sync) : QObject(&sync), sync_(sync) {}

QObject *CloudFiles::net() {
  if (!net_) net_ = http::newManager(this);
  return net_;
}

CloudFiles::~CloudFiles() = default;

void CloudFiles::withKey(Ready ready) {
  if (hasKey()) return ready(true);
  keyWaiters_.append(std::move(ready));
  // The first waiter starts the request and later ones only join the list: three calls in a row
  // make one request and get three answers.
  if (keyWaiters_.size() > 1) return;  // a request is out already
  const quint64 generation = keyGeneration_;
  sync_.getOssKey([this, generation](const QVariantMap &r) {
    const bool ok = r.value(QStringLiteral("status")) == QLatin1String("OK");
    // A sign-out or account change while the request was out drops its pair.
    if (ok && generation == keyGeneration_) {
      keyId_ = r.value(QStringLiteral("accessKeyId")).toString();
      keySecret_ = r.value(QStringLiteral("accessKeySecret")).toString();
    }
    // The list is emptied before anyone is called, so a waiter that calls withKey again does not
    // change the list being walked.
    const QList<Ready> waiting = std::exchange(keyWaiters_, {});
    for (const Ready &w : waiting) guarded(lcCloud, "key pair answer", [&] { w(ok && hasKey()); });
  });
}

void CloudFiles::clearKey() {
  keyId_.clear();
  keySecret_.clear();
  // Makes an answer still on its way stale. Its waiters are not dropped: withKey's answer still
  // calls them, with false when no pair is held.
  ++keyGeneration_;
}

void CloudFiles::answerUpload(UploadDone done, bool ok) {
  // Goes through the event loop, so a caller never hears of an early failure before upload has
  // returned.
  QTimer::singleShot(0, this, [done = std::move(done), ok] {
    guarded(lcCloud, "upload answer", [&] {
      if (done) done(ok);
    });
  });
}

void CloudFiles::upload(const QString &localPath, const QString &key, const QString &type, UploadDone done,
                        std::shared_ptr<TransferWatch> watch) {
  auto idle = [watch] {
    if (!watch) return;
    watch->setIsLoading(false);
    watch->setProgress(0);
  };
  const Deployment &d = NoteServices::of(sync_.store()).deployment();
  const QUrl url(d.uploadUrl());
  auto file = std::make_unique<QFile>(localPath);
  // The file is opened last, only when the key and the address have passed.
  if (!hasKey() || d.uploadUrl().isEmpty() || !Deployment::isAllowedAddress(url) || !file->open(QIODevice::ReadOnly)) {
    idle();
    return answerUpload(std::move(done), false);
  }
  // The encoded text is both sent and signed below; the signature would not match if the two
  // differed.
  const QByteArray policy = d.uploadPolicy().toUtf8().toBase64();
  const QString contentType = cloud_files::contentTypeFor(type);
  QList<http::FormPart> form;
  auto field = [&form](const char *name, const QByteArray &value) {
    form.append({.disposition = QByteArray("form-data; name=\"") + name + '"', .body = value});
  };
  field("key", key.toUtf8());
  // Without this field the store answers a good upload with 204, which the test for 200 below
  // would count as a failure.
  field("success_action_status", "200");
  field("OSSAccessKeyId", keyId_.toUtf8());
  field("policy", policy);
  field("Signature", SyncService::getSignature(QString::fromLatin1(policy), keySecret_).toUtf8());
  field("Content-Type", contentType.toUtf8());
  QString fileName = QFileInfo(localPath).fileName();
  // A quote in the name would end the quoted filename in the part's header too early.
  fileName.remove(u'"');
  // The file part comes last because the store expects the other fields before it. The file is
  // released from its unique_ptr since it is still read after this method returns.
  form.append({.disposition = QByteArray("form-data; name=\"file\"; filename=\"") + fileName.toUtf8() + '"',
               .device = file.release()});

  QIODevice *reply = http::postForm(
      net(), {.url = url, .transferTimeoutMs = NoteServices::of(sync_.store()).timeouts().receiveMs, .manualRedirects = true}, form);
  qCDebug(lcCloud) << "upload started";
  if (watch) {
    http::onUploadProgress(reply, this, [watch](qint64 sent, qint64 total) {
      guarded(lcCloud, "upload progress", [&] {
        const cloud_files::UploadStep step = cloud_files::uploadStep(watch->progress(), sent, total);
        if (step.complete) {
          // All bytes are sent, so the display is cleared already; done still waits for the
          // store's status.
          watch->setIsLoading(false);
          watch->setProgress(0);
        } else if (step.progress) {
          watch->setProgress(*step.progress);
        }
      });
    });
  }
  http::onFinished(reply, this, [reply, done = std::move(done), idle] {
    reply->deleteLater();
    guarded(lcCloud, "upload finished", [&] {
      // Only the status the form asked for counts (a page from something in
      // between is no answer of the store): anything else has no copy.
      const bool ok = http::error(reply) == http::kNoError && replyStatus(reply) == 200 && !replyIsHtml(reply);
      qCDebug(lcCloud) << "upload status" << replyStatus(reply);
      if (!ok) idle();
      if (done) done(ok);
    });
  });
}

void CloudFiles::download(const QString &address, const QString &targetPath, DownloadDone done,
                          std::shared_ptr<TransferWatch> watch) {
  // Whoever joins gets the result of the running request: their own address and watch are not
  // used.
  if (auto it = downloads_.find(targetPath); it != downloads_.end()) {
    it->append(std::move(done));
    return;
  }
  downloads_[targetPath].append(std::move(done));
  auto finish = [this, targetPath, watch](bool ok) {
    if (watch) watch->setProgress(0);
    // Taken out before the calls, so a waiter may start the same target again.
    const QList<DownloadDone> waiting = downloads_.take(targetPath);
    for (const DownloadDone &w : waiting)
      guarded(lcCloud, "download answer", [&] {
        if (w) w(ok, targetPath);
      });
  };
  // The file is written on the copies pool (one thread, its jobs in order):
  // this thread only hands the chunks over.
  struct Target {
    QString path;
    std::unique_ptr<QSaveFile> out;  // the pool's thread only
    // Set by the first failed step; later chunks are then skipped and the commit is refused.
    bool failed = false;
  };
  auto target = std::make_shared<Target>(Target{targetPath});
  auto onPool = [this, target](std::function<void(Target &)> step) {
    jobs::start({.pool = jobs::Pool::copies, .context = this, .runWhenCancelled = true},
                [target, step = std::move(step)](jobs::Job &) { step(*target); });
  };
  onPool([](Target &t) {
    t.out = std::make_unique<QSaveFile>(t.path);
    t.failed = !t.out->open(QIODevice::WriteOnly) || !t.out->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  });
  // A redirect could lead off the service's hosts: it counts as a failure.
  QIODevice *reply = http::get(
      net(), {.url = QUrl(address), .transferTimeoutMs = NoteServices::of(sync_.store()).timeouts().receiveMs, .manualRedirects = true});
  http::setReadBufferSize(reply, kDownloadBuffer);
  // This flag and the byte count stay on this thread, apart from Target's own flag on the pool.
  // The count is of bytes handed over, not yet of bytes on disk.
  auto failed = std::make_shared<bool>(false);
  auto written = std::make_shared<qint64>(0);
  auto hand = [onPool, written](QByteArray chunk) {
    *written += chunk.size();
    if (chunk.isEmpty()) return;
    onPool([chunk = std::move(chunk)](Target &t) {
      if (!t.failed && t.out->write(chunk) != chunk.size()) t.failed = true;
    });
  };
  connect(reply, &QIODevice::readyRead, this, [reply, failed, hand] {
    if (*failed) return;
    // Checked before any byte is handed over, so an error page never reaches the file.
    if (replyStatus(reply) != 200 || replyIsHtml(reply)) {
      *failed = true;
      // The flag is set first because the finished handler reads it.
      http::abort(reply);
      return;
    }
    hand(reply->readAll());
  });
  if (watch) {
    http::onDownloadProgress(reply, this, [watch](qint64 received, qint64 total) {
      guarded(lcCloud, "download progress", [&] {
        if (const auto p = cloud_files::downloadStep(watch->progress(), received, total)) watch->setProgress(*p);
      });
    });
  }
  http::onFinished(reply, this, [this, reply, failed, written, hand, target, finish] {
    reply->deleteLater();
    guarded(lcCloud, "download finished", [&] {
      // Tested again because a reply without a body may never have signalled readyRead.
      bool ok = !*failed && http::error(reply) == http::kNoError && replyStatus(reply) == 200 && !replyIsHtml(reply);
      // The rest must be handed over before the length check, as it adds to the count. With 1000
      // bytes announced and 900 received the file is dropped; without an announced length the
      // check is skipped.
      if (ok) hand(reply->readAll());
      const QVariant announced = http::contentLength(reply);
      if (ok && announced.isValid() && announced.toLongLong() != *written) ok = false;
      qCDebug(lcCloud) << "download status" << replyStatus(reply) << (ok ? "kept" : "dropped");
      // Kept (one flush, the rename) or dropped on the pool, after the last chunk.
      jobs::start<bool>(
          {.pool = jobs::Pool::copies, .context = this, .runWhenCancelled = true},
          [target, ok](jobs::Job &) {
            // Until commit the data is in a temporary file, so a failed download leaves an
            // existing file at the target as it was.
            const bool kept = ok && !target->failed && target->out->commit();
            if (!kept && target->out) target->out->cancelWriting();
            target->out.reset();
            return kept;
          },
          [finish](bool kept) { finish(kept); });
    });
  });
}
