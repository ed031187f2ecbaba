// A size limit on a network reply (web/http.h): the reply is aborted, unread, once it
// announces (Content-Length) or brings more than the limit.
#pragma once
#include <QByteArray>
#include <functional>
#include <memory>

class QIODevice;
class QObject;

namespace reply_limit {
// Watches the reply; call before the event loop runs again. With a body,
// what arrives is moved into it as it comes (room for an announced length
// made at once) and counted against the limit, at most a few megabytes in
// one turn of the event loop (what the network thread brought meanwhile
// waits for the next turn). The reply's read buffer is set to a megabyte,
// but Qt's HTTP layer reads on regardless: what is not taken waits in the
// reply.
void watch(QIODevice *reply, qint64 maxBytes, std::shared_ptr<QByteArray> body = {});
// Watches the reply as watch() does, handing what arrives to `piece` as it
// comes: pieces of at most a megabyte, a few megabytes in one turn of the
// event loop. When `piece` answers false, taking pauses until resume().
using PieceSink = std::function<bool(QByteArray piece)>;
void watchPieces(QIODevice *reply, qint64 maxBytes, PieceSink piece);
void resume(QIODevice *reply);
// Calls `slot` (while `context` lives) once the watched reply finished and
// its body holds all of it, or the reply was aborted.
void onTaken(QIODevice *reply, const QObject *context, std::function<void()> slot);
// Whether watch() aborted the reply.
bool exceeded(const QIODevice *reply);
}  // namespace reply_limit
