#include "web/reply_limit.h"

#include "web/http.h"

#include <QVariant>

namespace reply_limit {
namespace {
const char *kTooLarge = "korvaneTooLarge";
}  // namespace

void watch(QIODevice *reply, qint64 maxBytes, std::shared_ptr<QByteArray> body) {
  auto check = [reply, maxBytes, body] {
    if (exceeded(reply)) return;
    const QVariant length = http::contentLength(reply);
    const bool announced = length.isValid() && length.toLongLong() > 0;
    if (body && announced && body->isEmpty() && length.toLongLong() <= maxBytes) body->reserve(length.toLongLong());
    if (body && reply->bytesAvailable() > 0) body->append(reply->readAll());
    const qint64 held = body ? body->size() : reply->bytesAvailable();
    if ((announced && length.toLongLong() > maxBytes) || held > maxBytes) {
      reply->setProperty(kTooLarge, true);
      if (body) *body = QByteArray();
      http::abort(reply);
    }
  };
  http::onMetaDataChanged(reply, reply, check);
  QObject::connect(reply, &QIODevice::readyRead, reply, check);
}

bool exceeded(const QIODevice *reply) { return reply->property(kTooLarge).toBool(); }
}  // namespace reply_limit
