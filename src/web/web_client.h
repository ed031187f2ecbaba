// WebClient: the one HTTP client of the web service. Every operation posts a
// JSON object to a path under the site address + "/api" and answers later, on
// the event loop, with the reply's data or a RequestFailure, never by
// throwing. Each request carries the header "os" (6) and, unless its path
// contains "/no-auth", the login token; with no token nothing is sent.
// Only https addresses are asked (plain http only to this machine).
//
// Answers go to a callback tied to a context object: when the context is
// gone, the answer is dropped. The request log (category "web.client",
// quiet by default) holds method, path and status only: never a token,
// a header or a body.
//
// At most Settings::maxInFlight requests are on the wire at once; the rest
// wait in order, holding only what they send and whom they answer, and go
// out as others end. A request whose context is gone before it goes out is
// never sent.
#pragma once
#include "base/job.h"
#include "base/json_util.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QUrl;
namespace reply_stream {
class Decoder;
}

// What a request answers instead of a reply. detail is for diagnosis and
// never shown (the reply's integer code for a refused reply); message is the
// text for the user.
struct RequestFailure {
  QVariant detail;
  QString message;
};

// A request's answer: the reply's "data" (an object or an array; null when
// the reply had neither) or a failure.
struct WebResult {
  std::optional<RequestFailure> failure;
  OJson data;
  bool ok() const { return !failure; }
};

class WebClient : public QObject {
  Q_OBJECT
public:
  // The largest reply read: the ten notes of a "/doc/list" batch, each up to
  // twice the note file's 128 MB limit on the wire (Base64 of the cipher
  // texts, the record around them).
  static constexpr qint64 kMaxReplyBytes = qint64(10) * 2 * (qint64(128) << 20);
  struct Settings {
    QString baseUrl;  // site address + "/api"; "" sends nothing
    int connectTimeoutMs = 10000;
    int receiveTimeoutMs = 20000;
    // A larger reply is refused unread (requestError()).
    qint64 maxReplyBytes = kMaxReplyBytes;
    // Requests on the wire at once (Qt's connections per host); more wait.
    int maxInFlight = 6;
  };
  using Done = std::function<void(const WebResult &)>;
  // The login token as it is at the moment a request starts.
  using TokenSource = std::function<QString()>;

  explicit WebClient(QObject *parent = nullptr);
  ~WebClient() override;

  void setSettings(const Settings &settings) { settings_ = settings; }
  const Settings &settings() const { return settings_; }
  void setTokenSource(TokenSource source) { token_ = std::move(source); }

  // POSTs body (an object; null sends an empty body) to path under the base
  // address. done runs once, later, unless context is gone by then.
  void post(const QString &path, const OJson &body, QObject *context, Done done);
  // An exchange as it came, for a caller that decodes it off the window's
  // thread (decode()): HTTP status (0 when no reply came), body and the
  // transport's error text ("" when none).
  struct RawReply {
    int status = 0;
    QByteArray body;
    QString transportError;
    // Set when nothing was sent (no token, an address not allowed).
    std::optional<RequestFailure> refused;
    // The reply was larger than its limit (transportError says so too).
    bool tooLarge = false;
  };
  using RawDone = std::function<void(RawReply)>;
  // post() with the body as its bytes and the answer undecoded; a reply over
  // maxReplyBytes (0: the settings') is refused unread.
  void postRaw(const QString &path, QByteArray payload, QObject *context, RawDone done, qint64 maxReplyBytes = 0);
  // postRaw() with the reply decoded as it arrives (web/reply_stream.h): its
  // pieces go to the decoder on jobs of the pool, never held whole; done
  // gets the exchange without a body once the decoder took all of it. A
  // reply the decoder refuses is not read on. The context's end stops both.
  void postStreamed(const QString &path, QByteArray payload, QObject *context,
                    std::shared_ptr<reply_stream::Decoder> decoder, jobs::Pool pool, RawDone done,
                    qint64 maxReplyBytes = 0);
  // A GET without the service's headers whose answer nobody reads (the usage
  // report); an address that is not allowed sends nothing.
  void sendAndForget(const QUrl &url);
  // The manager (web/http.h), for plain downloads (fonts) that share its
  // connections. It is made with the first request: starting the program sends none.
  QObject *manager() const;
  // Requests posted and not yet answered, waiting ones included.
  int pending() const { return inFlight_ + int(queue_.size()); }

  // The reply rules on a finished exchange: HTTP status (0 when no reply
  // came), body and the transport's error text ("" when none).
  static WebResult decode(int status, const QByteArray &body, const QString &transportError);
  static WebResult decode(const RawReply &reply);
  // The reply rules on a body read as a JSON object.
  static WebResult decodeDocument(OJson json);

  // Failure messages the user sees.
  static QString loginFirst();    // "请先登录": no token, nothing sent
  static QString requestError();  // "请求出错": no usable reply
  static QString replyTooLarge();  // a streamed reply over a size limit

private:
  // A request waiting for its turn; start() sends it and says whether it is
  // on the wire (false: refused, its answer is on its way).
  struct Waiting {
    QPointer<QObject> context;
    std::function<bool()> start;
  };
  void enqueue(QObject *context, std::function<bool()> start);
  // Sends waiting requests while fewer than maxInFlight are on the wire.
  void sendWaiting();
  bool startRaw(const QString &path, QByteArray payload, QObject *context, RawDone done, qint64 maxReplyBytes);
  bool startStreamed(const QString &path, QByteArray payload, QObject *context,
                     std::shared_ptr<reply_stream::Decoder> decoder, jobs::Pool pool, RawDone done,
                     qint64 maxReplyBytes);
  // The request rules, then the request; null when it was refused (done answered).
  QIODevice *send(const QString &path, QByteArray payload, QObject *context, RawDone &done);
  void finish(QIODevice *reply, const QString &path, QPointer<QObject> context, const RawDone &done, QByteArray body);
  static void answerLater(QObject *context, RawDone done, RawReply reply);

  mutable QObject *manager_ = nullptr;
  Settings settings_;
  TokenSource token_;
  std::deque<Waiting> queue_;
  int inFlight_ = 0;
};
