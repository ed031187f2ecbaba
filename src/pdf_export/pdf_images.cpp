/*
 * Reads picture sources and alt texts into paths, sizes, alignments and addresses, and downloads
 * network pictures ahead of the mapping. The string helpers keep no state. A fetch runs through
 * callbacks that share one result hash and one countdown; a refused, failed or finished address
 * lowers the countdown once, and the last one hands the hash to the caller.
 */
#include "pdf_export/pdf_images.h"

#include "base/deployment.h"
#include "base/file.h"
#include "base/guarded.h"
#include "web/http.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcPdfImages, "pdf.images", QtWarningMsg)

namespace pdf_images {
namespace {
const QString kFilePrefix = QStringLiteral("{FILE}/");
const QString kLink = QStringLiteral("{Link}");
}  // namespace

std::optional<QString> reduceUrl(const QString &source, const QString &dataPath) {
  const QString stored = source.section(QStringLiteral("||"), 0, 0);
  // An empty data path would turn the folder into "/file" at the file system root, so it yields no
  // path.
  if (!stored.startsWith(kFilePrefix) || dataPath.isEmpty()) return std::nullopt;
  const QString name = stored.mid(kFilePrefix.size());
  if (!file::isSafeName(name)) return std::nullopt;
  const QString folder = dataPath + QStringLiteral("/file");
  const QString path = folder + u'/' + name;
  if (!file::isInside(folder, path)) return std::nullopt;
  return path;
}

std::optional<QSizeF> reduceSize(const QString &altText) {
  const QStringList parts = altText.split(QStringLiteral("::"));
  if (parts.size() < 2 || !parts[1].contains(QLatin1Char('x'))) return QSizeF(400, 400);
  const QStringList wh = parts[1].split(QLatin1Char('x'));
  bool okW = false, okH = false;
  const double w = wh.value(0).trimmed().toDouble(&okW);
  const double h = wh.value(1).trimmed().toDouble(&okH);
  if (wh.size() != 2 || !okW || !okH || !(w > 0) || !(h > 0) || !qIsFinite(w) || !qIsFinite(h)) return std::nullopt;
  return QSizeF(w, h);
}

Align reduceAlignment(const QString &altText) {
  const QStringList parts = altText.split(QStringLiteral("::"));
  const QString mark = parts.value(2);
  if (mark == QLatin1String("l")) return Align::left;
  if (mark == QLatin1String("r")) return Align::right;
  return Align::center;
}

QString linkAddress(const QString &source) {
  if (!source.contains(kLink)) return {};
  QString address = source;
  const qsizetype at = address.indexOf(kLink + QLatin1Char('/'));
  if (at >= 0) address.remove(at, kLink.size() + 1);
  return address;
}

bool isVideo(const QString &source) {
  // The pattern has no end anchor, so "clip.mp4||name" still counts as a video.
  static const QRegularExpression video(QStringLiteral("\\.(mp4|wmv|asf|asx|rm|rmvb|3gp|mov|avi|m4v|mkv|flv)"));
  return video.match(source.toLower()).hasMatch();
}

ImageFetcher::ImageFetcher(QObject *parent) : QObject(parent) {}

ImageFetcher::~ImageFetcher() = default;

void ImageFetcher::fetch(const QStringList &addresses, std::function<void(FetchedImages)> done) {
  auto result = std::make_shared<QHash<QString, QByteArray>>();
  QStringList wanted;
  for (const QString &a : addresses)
    if (!wanted.contains(a)) wanted << a;
  auto pending = std::make_shared<int>(int(wanted.size()));
  auto finishOne = [this, result, pending, done] {
    // The zero timer keeps done from running inside fetch(), even when every address is refused at
    // once. With this as its context, the call is dropped if the fetcher is destroyed first.
    if (--*pending == 0)
      QTimer::singleShot(0, this, [result, done] { guarded(lcPdfImages, "images fetched", [&] { done(result); }); });
  };
  if (wanted.isEmpty()) {
    // The countdown starts at 0 here; raising it to 1 lets finishOne reach 0 and answer an empty
    // list by the same deferred path.
    ++*pending;
    finishOne();
    return;
  }
  for (const QString &address : wanted) {
    const QUrl url(address);
    if (!url.isValid() || !Deployment::isAllowedAddress(url)) {
      finishOne();
      continue;
    }
    if (!manager_) manager_ = http::newManager(this);
    QIODevice *reply = http::get(manager_, {.url = url, .transferTimeoutMs = kTimeoutMs, .maxRedirects = 0});
    // Arriving data does not restart this timer, so it bounds the whole download. As a child of
    // the reply it goes away with it.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply] { http::abort(reply); });
    timer->start(kTimeoutMs);
    http::onDownloadProgress(reply, reply, [reply](qint64 received, qint64 total) {
      // An announced total stops a large download early; the received count covers one whose total
      // is unknown.
      if (received > kMaxBytes || total > kMaxBytes) http::abort(reply);
    });
    http::onFinished(reply, this, [reply, address, result, finishOne] {
      guarded(lcPdfImages, "image reply", [&] {
        reply->deleteLater();
        const int status = http::status(reply);
        if (http::error(reply) == http::kNoError && status == 200) {
          const QByteArray bytes = reply->readAll();
          if (bytes.size() <= kMaxBytes) result->insert(address, bytes);
        } else {
          qCInfo(lcPdfImages) << "picture not fetched, status" << status;
        }
      });
      // Kept outside the guarded block so that the countdown falls whatever happened inside;
      // otherwise done might never be called.
      finishOne();
    });
  }
}

}  // namespace pdf_images
