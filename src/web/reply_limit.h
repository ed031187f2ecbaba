// A size limit on a network reply (web/http.h): the reply is aborted, unread, once it
// announces (Content-Length) or brings more than the limit.
#pragma once
#include <QtGlobal>

class QIODevice;

namespace reply_limit {
// Watches the reply; call before the event loop runs again.
void watch(QIODevice *reply, qint64 maxBytes);
// Whether watch() aborted the reply.
bool exceeded(const QIODevice *reply);
}  // namespace reply_limit
