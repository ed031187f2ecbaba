// A size limit on a network reply: the reply is aborted, unread, once it
// announces (Content-Length) or brings more than the limit.
#pragma once
#include <QtGlobal>

class QNetworkReply;

namespace reply_limit {
// Watches the reply; call before the event loop runs again.
void watch(QNetworkReply *reply, qint64 maxBytes);
// Whether watch() aborted the reply.
bool exceeded(const QNetworkReply *reply);
}  // namespace reply_limit
