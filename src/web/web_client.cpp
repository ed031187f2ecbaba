/*
 * Takes each POST from a waiting queue to exactly one answer, as long as its caller still exists.
 * post() wraps postRaw(); that and postStreamed() only queue a start function, which sendWaiting()
 * runs once a slot is free. send() then applies the request rules, and finish() gives the slot
 * back and builds the answer. inFlight_ ties these together: it rises only when a start function
 * reports a reply under way and falls only in finish(), so each started reply has to end there.
 */
#include "web/web_client.h"

#include "base/deployment.h"
#include "base/guarded.h"
#include "web/http.h"
#include "web/reply_limit.h"
#include "web/reply_stream.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>
#include <algorithm>

Q_LOGGING_CATEGORY(lcWeb, "web.client", QtWarningMsg)

namespace {
// Names of marks set on a reply just before it is aborted; finish() reads them to name the cause
// instead of the transport's own error text.
const char *kConnectTimedOut = "korvaneConnectTimedOut";
const char *kDecoderRefused = "korvaneDecoderRefused";

RequestFailure failure(QVariant detail, QString message) { return {std::move(detail), std::move(message)}; }

// The reply's integer code, or nullopt for anything else (a real, a text).
std::optional<qint64> integerCode(const OJson &v) {
  // An integer 0 passes, but 0.0 or "0" gives nullopt, which decodeDocument() treats as a failed
  // reply.
  if (v.is_number_integer()) return v.get<qint64>();
  return std::nullopt;
}
}  // namespace

WebClient::WebClient(QObject *parent) : QObject(parent) {}

QObject *WebClient::manager() const {
  // Both the const_cast and the mutable member serve the late creation inside a const getter.
  if (!manager_) manager_ = http::newManager(const_cast<WebClient *>(this));
  return manager_;
}

WebClient::~WebClient() = default;

QString WebClient::loginFirst() { return QStringLiteral("请先登录"); }
QString WebClient::requestError() { return QStringLiteral("请求出错"); }
QString WebClient::replyTooLarge() { return QStringLiteral("服务返回的数据过大，已停止读取"); }

void WebClient::answerLater(QObject *context, RawDone done, RawReply reply) {
  // The zero timer keeps done from running inside the caller's own post call; if context dies
  // before the timer fires, the answer is dropped with it.
  QTimer::singleShot(0, context, [done = std::move(done), reply = std::move(reply)]() mutable {
    guarded(lcWeb, "web answer", [&] {
      if (done) done(std::move(reply));
    });
  });
}

void WebClient::post(const QString &path, const OJson &body, QObject *context, Done done) {
  // A null body has to be caught here, since dump() would turn it into the four letters "null".
  // The bytes are made before queueing, so later changes to body do not reach the request.
  const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
  postRaw(path, payload, context, [done = std::move(done)](RawReply r) {
    if (done) done(decode(r));
  });
}

// done is moved from only on a refusal, where its answer is already scheduled. On success it is
// left untouched for the caller to attach to the reply.
QIODevice *WebClient::send(const QString &path, QByteArray payload, QObject *context, RawDone &done) {
  auto refuse = [&](RequestFailure why) -> QIODevice * {
    answerLater(context, std::move(done), {.refused = std::move(why)});
    return nullptr;
  };
  // Request rules, in order: "os" on every request; paths with "/no-auth"
  // go without a token; otherwise a token must be stored.
  QString token;
  if (!path.contains(QLatin1String("/no-auth"))) {
    // Asked when the request leaves the queue, not when it was posted, so a token that changed
    // during the wait is the one sent.
    token = token_ ? token_() : QString();
    if (token.isEmpty()) return refuse(failure(QStringLiteral("login"), loginFirst()));
  }
  const QUrl url(settings_.baseUrl + path);
  // The user sees the same text as for any failed request; only the detail "address" tells this
  // case apart.
  if (settings_.baseUrl.isEmpty() || !Deployment::isAllowedAddress(url)) {
    qCDebug(lcWeb) << "POST" << path << "refused: address not allowed";
    return refuse(failure(QStringLiteral("address"), requestError()));
  }
  http::Request request{.url = url, .transferTimeoutMs = settings_.receiveTimeoutMs};
  request.headers = {{"Content-Type", "application/json"}, {"os", "6"}};
  if (!token.isEmpty()) request.headers.append({"token", token.toUtf8()});
  qCDebug(lcWeb) << "POST" << path;
  // Qt's HTTP layer itself sends a request again (at most twice) when its
  // connection closes before any byte of the answer; nothing else repeats it.
  QIODevice *reply = http::post(manager(), request, payload);
  // Drops this function's reference to the bytes, so it does not hold a large payload any longer
  // than needed.
  payload = QByteArray();
  // The connect time-out: the request must be on its way in time.
  auto *connectTimer = new QTimer(reply);
  connectTimer->setSingleShot(true);
  connect(connectTimer, &QTimer::timeout, reply, [reply] {
    // Marked before the abort, because the reply may end, and finish() look for the mark, while
    // the abort is still running.
    reply->setProperty(kConnectTimedOut, true);
    http::abort(reply);
  });
  // Once the request is out, only the transfer time-out set on it above still counts: by default
  // 10000 ms to get out, then 20000 ms for that one.
  http::onRequestSent(reply, connectTimer, [connectTimer] { connectTimer->stop(); });
  connectTimer->start(settings_.connectTimeoutMs);
  return reply;
}

void WebClient::enqueue(QObject *context, std::function<bool()> start) {
  queue_.push_back({context, std::move(start)});
  // With a free slot the request starts before enqueue() returns; its answer still comes later.
  sendWaiting();
}

void WebClient::sendWaiting() {
  // A limit of 0 or less would leave the queue waiting for ever, so at least one request may run.
  const int limit = std::max(1, settings_.maxInFlight);
  while (inFlight_ < limit && !queue_.empty()) {
    // Moved out and popped before start() runs, so the queue no longer holds this entry whatever
    // start() does.
    Waiting next = std::move(queue_.front());
    queue_.pop_front();
    // Its caller went away while it waited: never sent, never answered.
    if (!next.context) continue;
    // A refused request takes no slot and the loop goes on: with 5 of 6 slots taken, a refusal
    // leaves 5 and the next waiting request is tried in the same pass.
    if (next.start()) ++inFlight_;
  }
}

void WebClient::postRaw(const QString &path, QByteArray payload, QObject *context, RawDone done, qint64 maxReplyBytes) {
  // Without a context nothing is sent and done never runs, not even with a refusal.
  if (!context) return;
  // The plain context pointer is still valid when this runs, as sendWaiting() skips entries whose
  // QPointer is null. The captures are moved out, so the function can run only once.
  enqueue(context, [this, path, payload = std::move(payload), context, done = std::move(done), maxReplyBytes]() mutable {
    return startRaw(path, std::move(payload), context, std::move(done), maxReplyBytes);
  });
}

bool WebClient::startRaw(const QString &path, QByteArray payload, QObject *context, RawDone done, qint64 maxReplyBytes) {
  QIODevice *reply = send(path, std::move(payload), context, done);
  if (!reply) return false;
  // The body is taken as it comes: a large one is never copied whole at its end.
  auto body = std::make_shared<QByteArray>();
  reply_limit::watch(reply, maxReplyBytes > 0 ? maxReplyBytes : settings_.maxReplyBytes, body);
  // Tied to the client rather than to the caller: finish() must run even when the caller is gone,
  // or the slot would stay taken. The QPointer lets finish() drop the answer then.
  reply_limit::onTaken(reply, this, [this, reply, path, body, context = QPointer<QObject>(context), done = std::move(done)] {
    finish(reply, path, context, done, std::move(*body));
  });
  return true;
}

void WebClient::postStreamed(const QString &path, QByteArray payload, QObject *context,
                             std::shared_ptr<reply_stream::Decoder> decoder, jobs::Pool pool, RawDone done,
                             qint64 maxReplyBytes) {
  if (!context) return;
  enqueue(context, [this, path, payload = std::move(payload), context, decoder = std::move(decoder), pool,
                    done = std::move(done), maxReplyBytes]() mutable {
    return startStreamed(path, std::move(payload), context, std::move(decoder), pool, std::move(done), maxReplyBytes);
  });
}

bool WebClient::startStreamed(const QString &path, QByteArray payload, QObject *context,
                              std::shared_ptr<reply_stream::Decoder> decoder, jobs::Pool pool, RawDone done,
                              qint64 maxReplyBytes) {
  QIODevice *reply = send(path, std::move(payload), context, done);
  if (!reply) return false;
  // The decoder caught up: taking goes on; it refused the body: nothing more is read.
  auto feed = std::make_shared<reply_stream::Feed>(std::move(decoder), pool, this, [reply = QPointer<QIODevice>(reply)](bool refused) {
    // The feed can report after the reply has been deleted, hence the QPointer.
    if (!reply) return;
    if (refused) {
      reply->setProperty(kDecoderRefused, true);
      http::abort(reply);
    } else {
      reply_limit::resume(reply);
    }
  });
  // The caller gone: the reply is not read on.
  connect(context, &QObject::destroyed, reply, [reply, feed] {
    // Cancelled first, so the ending that the abort brings about meets a feed already told to
    // stop. The connection has the reply as receiver and goes away with it.
    feed->cancel();
    http::abort(reply);
  });
  reply_limit::watchPieces(reply, maxReplyBytes > 0 ? maxReplyBytes : settings_.maxReplyBytes,
                           [feed](QByteArray piece) { return feed->push(std::move(piece)); });
  reply_limit::onTaken(reply, this, [this, reply, path, feed, context = QPointer<QObject>(context), done = std::move(done)] {
    // The decoder sees the body's end only when the whole of it came.
    const bool complete = !reply_limit::exceeded(reply) && !reply->property(kConnectTimedOut).toBool() &&
                          !reply->property(kDecoderRefused).toBool() && http::error(reply) == http::kNoError;
    // finish() waits for the feed's callback, so the slot stays taken until then. The answer's
    // body is empty even on success, and decode() would call that a failure: the data is to be had
    // from the decoder only.
    feed->finish(complete, [this, reply, path, context, done](bool) { finish(reply, path, context, done, QByteArray()); });
  });
  return true;
}

void WebClient::finish(QIODevice *reply, const QString &path, QPointer<QObject> context, const RawDone &done,
                       QByteArray body) {
  // The slot is freed and the next request started before done runs, so a slow callback does not
  // hold up the queue, and pending() no longer counts this request inside it.
  --inFlight_;
  // Deletion is deferred to the event loop, so the reply can still be read below.
  reply->deleteLater();
  sendWaiting();
  RawReply r;
  r.status = http::status(reply);
  r.tooLarge = reply_limit::exceeded(reply);
  // The client's own reasons come before the transport's error, since a reply it aborted may carry
  // an error of its own.
  if (r.tooLarge) r.transportError = QStringLiteral("reply too large");
  else if (reply->property(kDecoderRefused).toBool()) r.transportError = QStringLiteral("reply refused");
  else if (reply->property(kConnectTimedOut).toBool()) r.transportError = QStringLiteral("connection timed out");
  else if (http::error(reply) != http::kNoError) r.transportError = http::errorText(reply);
  // A body that was cut short is never handed on as if it were whole.
  if (r.transportError.isEmpty()) r.body = std::move(body);
  qCDebug(lcWeb) << "POST" << path << "status" << r.status;
  if (!context) return;
  guarded(lcWeb, "web answer", [&] {
    if (done) done(std::move(r));
  });
}

WebResult WebClient::decode(const RawReply &reply) {
  // Checked first: a refusal has status 0, and the rules below would replace its "login first"
  // text with the general one.
  if (reply.refused) return {reply.refused, {}};
  return decode(reply.status, reply.body, reply.transportError);
}

WebResult WebClient::decode(int status, const QByteArray &body, const QString &transportError) {
  // A status other than 200 is refused whether or not the transport also failed.
  if (status != 0 && status != 200)
    return {failure(QStringLiteral("statusCode:%1").arg(status), requestError()), {}};
  // Status 0 fails even without an error text, with the bare detail "requestError:".
  if (!transportError.isEmpty() || status == 0)
    return {failure(QStringLiteral("requestError:") + transportError, requestError()), {}};
  const std::string_view text(body.constData(), size_t(body.size()));
  // Depth is checked on the bytes, before any tree is built from them.
  if (jsonutil::tooDeep(text)) return {failure(QStringLiteral("body:too deep"), requestError()), {}};
  // With exceptions turned off, broken JSON comes back as a discarded value, tested next. A valid
  // array is refused as well.
  OJson json = OJson::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return {failure(QStringLiteral("body:not an object"), requestError()), {}};
  return decodeDocument(std::move(json));
}

WebResult WebClient::decodeDocument(OJson json) {
  const auto codeIt = json.find("code");
  // A missing code counts as 1, so {} fails with detail 1 and the text "code:1".
  const std::optional<qint64> code = codeIt == json.end() ? std::optional<qint64>(1) : integerCode(*codeIt);
  // nullopt also differs from 0, so a code that is no integer takes this branch.
  if (code != 0) {
    const auto msgIt = json.find("message");
    QString message = msgIt != json.end() && msgIt->is_string() ? jsonutil::fromStd(msgIt->get<std::string>()) : QString();
    // A code that is no integer counts as not 0 and is shown as it came.
    const QString codeText = code ? QString::number(*code) : jsonutil::fromStd(codeIt->dump());
    if (message.isEmpty()) message = QStringLiteral("code:") + codeText;
    return {failure(code ? QVariant(*code) : QVariant(codeText), message), {}};
  }
  WebResult ok;
  // Data of another kind, such as a text or a number, is left out and the result is still ok with
  // null data.
  if (const auto dataIt = json.find("data"); dataIt != json.end() && (dataIt->is_object() || dataIt->is_array()))
    ok.data = std::move(*dataIt);
  return ok;
}

// Goes past the queue: it takes no slot and pending() does not count it.
void WebClient::sendAndForget(const QUrl &url) {
  if (!Deployment::isAllowedAddress(url)) return;
  // Only the path is logged, which keeps the query out of the log.
  qCDebug(lcWeb) << "GET" << url.path();
  QIODevice *reply = http::get(manager(), {.url = url, .transferTimeoutMs = settings_.receiveTimeoutMs});
  http::onFinished(reply, reply, [reply] {
    qCDebug(lcWeb) << "GET" << http::url(reply).path() << "status" << http::status(reply);
    reply->deleteLater();
  });
}
