#include "web/reply_limit.h"

#include <QNetworkReply>
#include <QVariant>

namespace reply_limit {
namespace {
const char *kTooLarge = "korvaneTooLarge";
}  // namespace

void watch(QNetworkReply *reply, qint64 maxBytes) {
  auto check = [reply, maxBytes] {
    if (exceeded(reply)) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if ((length.isValid() && length.toLongLong() > maxBytes) || reply->bytesAvailable() > maxBytes) {
      reply->setProperty(kTooLarge, true);
      reply->abort();
    }
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

bool exceeded(const QNetworkReply *reply) { return reply->property(kTooLarge).toBool(); }
}  // namespace reply_limit
