#include "web/reply_limit.h"

#include "web/http.h"

#include <QVariant>
#include <algorithm>

namespace reply_limit {
namespace {
const char *kTooLarge = "korvaneTooLarge";

// What the network thread may hold for a reply before it is read: a large
// reply then comes in pieces of this size, each handed over in a short turn
// of the window's thread, not in one long one.
constexpr qint64 kReadBuffer = 1 << 20;

// Moves what the reply holds to the end of the body, without a copy between.
void take(QIODevice *reply, QByteArray &body) {
  const qint64 n = reply->bytesAvailable();
  if (n <= 0) return;
  const qsizetype old = body.size();
  if (body.capacity() < old + n) body.reserve(std::max<qsizetype>(old + n, 2 * body.capacity()));
  body.resize(old + n);
  const qint64 got = reply->read(body.data() + old, n);
  body.resize(old + std::max<qint64>(got, 0));
}
}  // namespace

void watch(QIODevice *reply, qint64 maxBytes, std::shared_ptr<QByteArray> body) {
  // Only a body read as it comes: a reply its caller reads at the end must
  // not wait for room.
  if (body) http::setReadBufferSize(reply, kReadBuffer);
  auto check = [reply, maxBytes, body] {
    if (exceeded(reply)) return;
    const QVariant length = http::contentLength(reply);
    const bool announced = length.isValid() && length.toLongLong() > 0;
    if (body && announced && body->isEmpty() && length.toLongLong() <= maxBytes) body->reserve(length.toLongLong());
    if (body) take(reply, *body);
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
