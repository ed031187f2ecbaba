#include "web/reply_limit.h"

#include "web/http.h"

#include <QVariant>

namespace reply_limit {
namespace {
const char *kTooLarge = "korvaneTooLarge";
}  // namespace

void watch(QIODevice *reply, qint64 maxBytes) {
  auto check = [reply, maxBytes] {
    if (exceeded(reply)) return;
    const QVariant length = http::contentLength(reply);
    if ((length.isValid() && length.toLongLong() > maxBytes) || reply->bytesAvailable() > maxBytes) {
      reply->setProperty(kTooLarge, true);
      http::abort(reply);
    }
  };
  http::onMetaDataChanged(reply, reply, check);
  QObject::connect(reply, &QIODevice::readyRead, reply, check);
}

bool exceeded(const QIODevice *reply) { return reply->property(kTooLarge).toBool(); }
}  // namespace reply_limit
