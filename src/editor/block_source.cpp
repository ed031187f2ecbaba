/*
 * Turns the source text of image, file and video blocks into local paths or openable addresses,
 * and brings missing pictures into the note's file folder. Stored names pass through localPath, so
 * the file and image resolvers share one check on what may be read. When a picture is missing,
 * reduceImageUrl returns "" and leaves a callback with CloudFetcher, which either waits for the
 * store's own writer or starts a delayed transfer. Both ways keep their callbacks in waiters_,
 * keyed by target path, and end in finish, which runs them whether or not the file arrived.
 */
#include "editor/block_source.h"
#include "dataMachine/note_services.h"

#include "base/deployment.h"
#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcBlockSource, "editor.blocksource", QtWarningMsg)

namespace block_source {
namespace {
// Stricter than toLongLong, which also takes a sign or surrounding spaces: "-5" stays part of the
// address instead of becoming a size.
bool allDigits(const QString &s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}
}  // namespace

Source parse(const QString &text) {
  Source s;
  if (text.startsWith(kLinkPrefix)) {
    s.kind = Source::Kind::link;
    s.url = text.mid(kLinkPrefix.size());
    return s;
  }
  if (!text.startsWith(kFilePrefix)) {
    s.url = text;
    return s;
  }
  s.kind = Source::Kind::file;
  const QStringList parts = text.mid(kFilePrefix.size()).split(kSeparator);
  s.name = parts.first();
  // After the name: an optional size, then an optional address. An address may
  // itself hold "||", so everything after the size belongs to it.
  int next = 1;
  if (parts.size() > next && allDigits(parts[next])) {
    bool ok = false;
    const qint64 n = parts[next].toLongLong(&ok);
    // Digits too large for qint64 leave the size unset, yet the part is still consumed and does
    // not slip into the remote address.
    if (ok) s.size = n;
    ++next;
  }
  if (parts.size() > next) s.remote = parts.mid(next).join(kSeparator);
  return s;
}

QString fileRef(const QString &name, std::optional<qint64> size, const QString &remote) {
  QString out = kFilePrefix + name;
  // Tests whether a size is present, not its value: a size of 0 is written as "||0". The size must
  // come before the address because parse looks for it directly after the name.
  if (size) out += kSeparator + QString::number(*size);
  if (!remote.isEmpty()) out += kSeparator + remote;
  return out;
}

QString linkRef(const QString &url) { return kLinkPrefix + url; }

QString toText(const Source &source) {
  switch (source.kind) {
  case Source::Kind::file: return fileRef(source.name, source.size, source.remote);
  case Source::Kind::link: return linkRef(source.url);
  case Source::Kind::other: break;
  }
  return source.url;
}

QString localPath(const Source &source, const QString &dataFolder) {
  if (source.kind != Source::Kind::file || !file::isSafeName(source.name)) return {};
  const QString folder = dataFolder + QStringLiteral("/file");
  const QString path = folder + u'/' + source.name;
  return file::isInside(folder, path) ? path : QString();
}

CloudConfig CloudConfig::fromDeployment() {
  const Deployment &d = Deployment::current();
  return {d.fileHostUrl(), d.serviceDomain()};
}

namespace {
QString hostOf(const QString &text) {
  // A bare "example.com" would parse as a URL path with an empty host, so text without a scheme is
  // taken as the host itself.
  if (!text.contains(QLatin1String("://"))) return text.trimmed().toLower();
  return QUrl(text.trimmed()).host().toLower();
}

// The last "||" part of a stored file's source when it has two parts or more.
QString cloudCandidate(const QString &source) {
  // Differs from parse, which keeps everything after the size: here only the last part counts.
  // "{FILE}/a.png||120" yields "120", which isCloudAddress then refuses because it has no host.
  const QStringList parts = source.split(kSeparator);
  return parts.size() >= 2 ? parts.last() : QString();
}

// The stored file's local path; "" when the source names none that may be read.
QString storedPath(const QString &source, const QString &dataFolder) {
  if (!source.startsWith(kFilePrefix)) return {};
  Source s;
  s.kind = Source::Kind::file;
  s.name = source.mid(kFilePrefix.size()).section(kSeparator, 0, 0);
  return localPath(s, dataFolder);
}

bool matches(const char *pattern, const QString &text) {
  // The pattern is not anchored, so "clip.MP4?x=1" matches too; lowering the text lets the
  // patterns list small letters only.
  const QRegularExpression re(QString::fromLatin1(pattern));
  return re.match(text.toLower()).hasMatch();
}
}  // namespace

bool isCloudAddress(const QString &text, const CloudConfig &cloud) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QUrl fileHost(cloud.fileHost.trimmed());
  const QString scheme = url.scheme().toLower();
  // https always passes; another scheme passes only when the configured file host is written with
  // it. A file host without a scheme therefore leaves https alone.
  if (scheme != QLatin1String("https") && (fileHost.scheme().isEmpty() || scheme != fileHost.scheme().toLower()))
    return false;
  const QString host = url.host().toLower();
  if (!fileHost.host().isEmpty() && host == fileHost.host().toLower()) return true;
  const QString domain = hostOf(cloud.domain);
  if (domain.isEmpty()) return false;
  // The dot in front of the domain keeps the match on whole labels: "img.example.com" is inside
  // "example.com", "myexample.com" is not.
  return host == domain || host.endsWith(u'.' + domain);
}

QString reduceFileUrl(const QString &source, const QString &dataFolder, const CloudConfig &cloud) {
  const QString path = storedPath(source, dataFolder);
  if (path.isEmpty()) return {};
  if (file::isFileExists(path)) return path;
  const QString candidate = cloudCandidate(source);
  // Without a usable address the missing file's path is still returned, so "" keeps its one
  // meaning: the source names no readable stored file.
  return isCloudAddress(candidate, cloud) ? candidate : path;
}

QString reduceLinkUrl(const QString &source) {
  const qsizetype at = source.indexOf(kLinkPrefix);
  if (at < 0) return source;
  return source.left(at) + source.mid(at + kLinkPrefix.size());
}

bool isVideo(const QString &text) { return matches(R"(\.(mp4|wmv|asf|asx|rm|rmvb|3gp|mov|avi|m4v|mkv|flv))", text); }
bool isAudio(const QString &text) { return matches(R"(\.(wav|flac|opus|mp3|aac|amr|pcm|m4a))", text); }
bool isDocument(const QString &text) { return matches(R"(\.(doc|docx|xlsx|pdf|md|txt|zip|ppt))", text); }

CloudFetcher::CloudFetcher(QObject *parent) : QObject(parent) {}

void CloudFetcher::fetchLater(const QString &url, const QString &targetPath, std::function<void()> done,
                              std::shared_ptr<TransferWatch> watch) {
  auto it = waiters_.find(targetPath);
  // An existing key means a fetch or a store wait is already under way. The later call's url and
  // watch are dropped; only its callback is kept.
  if (it != waiters_.end()) {
    if (done) it->append(std::move(done));
    return;
  }
  // The key goes in even without a callback, with an empty list, since its presence is what marks
  // the target as busy for isFetching and later calls.
  waiters_.insert(targetPath, done ? QList<std::function<void()>>{std::move(done)} : QList<std::function<void()>>{});
  QTimer::singleShot(delayMs_, this, guard(lcBlockSource, "cloud fetch", [this, url, targetPath, watch] {
                       start(url, targetPath, watch);
                     }));
}

void CloudFetcher::start(const QString &url, const QString &targetPath, std::shared_ptr<TransferWatch> watch) {
  ++started_;
  if (!downloader_) {
    // With no transfer installed the waiters are still released; otherwise the target would stay
    // busy and no later request could start.
    finish(targetPath);
    return;
  }
  // The transfer may answer after this fetcher is gone, so the callback checks a guarded pointer
  // before touching it.
  QPointer<CloudFetcher> self(this);
  downloader_(url, targetPath, [self, targetPath](bool) {
    if (self) guarded(lcBlockSource, "cloud fetch done", [&] { self->finish(targetPath); });
  }, std::move(watch));
}

void CloudFetcher::setStore(const NoteMachine *store) { store_ = store; }

bool CloudFetcher::waitForStore(const QString &targetPath, std::function<void()> done) {
  if (!store_) return false;
  const QString folder = store_->state().localPath + u'/';
  if (!targetPath.startsWith(folder)) return false;
  // The writer is asked by path relative to the store's folder: with localPath "/d",
  // "/d/file/a.png" becomes "file/a.png".
  const QString path = targetPath.mid(folder.size());
  if (!store_->files().isWriting(path)) return false;
  auto it = waiters_.find(targetPath);
  if (it != waiters_.end()) {
    if (done) it->append(std::move(done));
    return true;
  }
  waiters_.insert(targetPath, done ? QList<std::function<void()>>{std::move(done)} : QList<std::function<void()>>{});
  store_->files().whenWritten(path, this, [this, targetPath](bool) {
    guarded(lcBlockSource, "stored file written", [&] { finish(targetPath); });
  });
  return true;
}

CloudFetcher::Downloader storeDownloader(NoteMachine *store) {
  QPointer<NoteMachine> alive(store);
  return [alive](const QString &url, const QString &targetPath, std::function<void(bool)> done,
                 std::shared_ptr<TransferWatch> watch) {
    if (!alive) {
      if (done) done(false);
      return;
    }
    // The store writes only into its file folder, under the target's own name.
    NoteServices::of(*alive).sync().downloadFileFromUrl(url, QFileInfo(targetPath).fileName(), [done](bool ok, const QString &) {
      if (done) done(ok);
    }, std::move(watch));
  };
}

void CloudFetcher::finish(const QString &targetPath) {
  // Taken out of the map before the callbacks run, so a callback may ask for the same target again
  // and start a new fetch without disturbing this list.
  const QList<std::function<void()>> done = waiters_.take(targetPath);
  for (const auto &fn : done) fn();
}

QString reduceImageUrl(const QString &source, const QString &dataFolder, const CloudConfig &cloud,
                       CloudFetcher &fetcher, std::function<void()> fetched) {
  const QString path = storedPath(source, dataFolder);
  if (path.isEmpty()) return {};
  if (file::isFileExists(path)) return path;
  // Queued with the store's writer: there in a moment, never fetched.
  if (fetcher.waitForStore(path, fetched)) return {};
  const QString candidate = cloudCandidate(source);
  // The stored name is the address's last segment; the copy lands where the source points.
  if (isCloudAddress(candidate, cloud)) fetcher.fetchLater(candidate, path, std::move(fetched));
  return {};
}

void saveImage(NoteMachine &store, const QString &path, QObject *context, std::function<void(const SavedImage &)> done) {
  // For "/p/photo.v2.png" the extension is "png", from the last dot, and the caption is "photo",
  // up to the first.
  const QString fileName = path.section(u'/', -1);
  const QString extension = fileName.section(u'.', -1);
  QPointer<NoteMachine> storeRef(&store);
  NoteServices::of(store).storedFiles().saveFileAsync(path, std::nullopt, context,
                      [storeRef, context, extension, caption = fileName.section(u'.', 0, 0),
                       done = std::move(done)](const QString &ref, const QString &error) {
                        SavedImage out{ref, caption, error};
                        // A failed copy always carries a text to show, even when the store gave no
                        // reason.
                        if (!out.ok() && out.error.isEmpty()) out.error = QStringLiteral("无法保存图片");
                        if (out.ok())
                          QTimer::singleShot(1000, context, guard(lcBlockSource, "upload image", [storeRef, ref, extension] {
                                               if (storeRef) NoteServices::of(*storeRef).sync().uploadFile(ref, extension);
                                             }));
                        // Runs before the upload, which waits for its timer, so the caller can put
                        // the new source into the block first.
                        guarded(lcBlockSource, "image saved", [&] { done(out); });
                      });
}

}  // namespace block_source
