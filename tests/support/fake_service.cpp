/*
 * Runs an HTTP server on the loopback address inside the Qt event loop. onReadable cuts a
 * connection's bytes into requests, handle takes a scripted reply or asks serve for one, and send
 * writes it out or acts out its fault. Large uploads detour through streamBody into a temporary
 * file before they reach handle, while file and endless replies are continued by pumpFile as the
 * socket drains. The state of a connection lives in its sockets_ entry, which disappears on
 * disconnect, so code that runs after a reply has to check that the entry still exists.
 */
#include "fake_service.h"
#include "fake_object_store.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <nlohmann/json.hpp>
#include <sys/socket.h>

using Json = nlohmann::json;

namespace {
QByteArray reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Wraps an answer in the service's envelope. Refusals such as a wrong code or an expired token
// travel in "code" while the HTTP status stays 200.
QByteArray service(int code, const std::string &message, const Json &data = nullptr) {
  Json j{{"code", code}, {"message", message}, {"data", data}};
  return QByteArray::fromStdString(j.dump());
}

// A missing key and a value that is not a string both read as "", so callers need no type check of
// their own.
std::string text(const Json &body, const char *key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

// Upload bodies larger than this go into a file as they arrive.
constexpr qint64 kStreamAbove = qint64(1) << 20;

FakeService::FakeService(QObject *parent)
    : QObject(parent), server_(new QTcpServer(this)), objects_(std::make_unique<FakeObjectStore>()) {
  connect(server_, &QTcpServer::newConnection, this, [this] {
    // One signal can stand for several waiting connections, so the queue is emptied here.
    while (QTcpSocket *s = server_->nextPendingConnection()) {
      // The entry has to exist before data arrives, because onReadable ignores a socket it cannot
      // find.
      sockets_.insert(s, {});
      connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
      connect(s, &QTcpSocket::bytesWritten, this, [this, s] { pumpFile(s); });
      connect(s, &QTcpSocket::disconnected, this, [this, s] {
        sockets_.remove(s);
        // The socket is still emitting this signal, so it is deleted later from the event loop and
        // not here.
        s->deleteLater();
      });
    }
  });
}

FakeService::~FakeService() = default;

bool FakeService::listen(quint16 port) { return server_->listen(QHostAddress::LocalHost, port); }
quint16 FakeService::port() const { return server_->serverPort(); }
QString FakeService::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QList<FakeService::Request> FakeService::requestsTo(const QString &path) const {
  QList<Request> out;
  for (const Request &r : requests_)
    if (r.path == path) out << r;
  return out;
}

void FakeService::script(const QString &path, const Reply &reply) { scripted_[path] << reply; }

bool FakeService::setLog(const QString &path) {
  // Deleting the old file closes it, and on the first call the pointer is null, which delete
  // accepts. Append mode keeps the lines already in the file.
  delete log_;
  log_ = new QFile(path, this);
  return log_->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

QString FakeService::tokenOf(const QString &account) const {
  for (auto it = tokens_.cbegin(); it != tokens_.cend(); ++it)
    if (it.value() == account) return it.key();
  return {};
}

QString FakeService::signIn(const QString &account) {
  // The user id is made at the first sign-in and reused after that, so it stays the same across
  // new tokens and expireTokens. Earlier tokens of the account stay valid too.
  if (!userIds_.contains(account)) userIds_.insert(account, QStringLiteral("u%1").arg(nextUser_++));
  const QString token = QStringLiteral("t%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
  tokens_.insert(token, account);
  return token;
}

void FakeService::expireTokens() { tokens_.clear(); }

void FakeService::onReadable(QTcpSocket *socket) {
  auto it = sockets_.find(socket);
  if (it == sockets_.end()) return;
  // While an upload is under way the incoming bytes are its body and must not reach the request
  // buffer.
  if (it->sink) return streamBody(socket);
  it->buffer += socket->readAll();
  // One or more whole requests: a head, then Content-Length bytes of body.
  for (;;) {
    // Looked up anew on each pass, since handling the previous request can change the map.
    QByteArray &buffer = sockets_[socket].buffer;
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes
    // below.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    Request r;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = QString::fromLatin1(first.value(0));
    const QString target = QString::fromUtf8(first.value(1));
    r.path = target.section(QLatin1Char('?'), 0, 0);
    r.query = target.section(QLatin1Char('?'), 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Without the header this is 0, and the request is taken to have no body.
    const qsizetype length = r.header("content-length").toLongLong();
    // Only an upload's body goes to a file; a service request is read whole.
    if (length > kStreamAbove && r.path == QLatin1String("/upload")) {
      Connection &c = sockets_[socket];
      c.sink = std::make_shared<QTemporaryFile>();
      if (!c.sink->open()) return socket->abort();
      c.pending = r;
      // A QTemporaryFile has its final name only after open(), so the order matters.
      c.pending.bodyFile = c.sink->fileName();
      c.remaining = length;
      // The start of the body may have arrived together with the head; it goes into the file
      // first, and remaining counts what is still to come.
      const QByteArray first = buffer.mid(headEnd + 4, length);
      buffer.remove(0, headEnd + 4 + first.size());
      c.sink->write(first);
      c.remaining -= first.size();
      return streamBody(socket);
    }
    // The body is incomplete: everything stays buffered, and the head is parsed again when more
    // bytes arrive.
    if (buffer.size() < headEnd + 4 + length) return;
    r.body = buffer.mid(headEnd + 4, length);
    // Removed before handling, so the next request starts at the front of the buffer. With headEnd
    // 100 and a body of 20, 124 bytes go.
    buffer.remove(0, headEnd + 4 + length);
    requests_ << r;
    handle(socket, r);
    // The reply may have closed the socket and dropped its entry; going on would make operator[]
    // create an empty one for a dead socket.
    if (!sockets_.contains(socket) || socket->state() != QAbstractSocket::ConnectedState) return;
  }
}

void FakeService::streamBody(QTcpSocket *socket) {
  Connection &c = sockets_[socket];
  while (c.remaining > 0 && socket->bytesAvailable() > 0) {
    // Reading at most remaining bytes leaves a following request's bytes in the socket.
    const QByteArray chunk = socket->read(std::min<qint64>(c.remaining, 1 << 20));
    c.sink->write(chunk);
    c.remaining -= chunk.size();
  }
  if (c.remaining > 0) return;
  // The object store opens this file by name through another handle, so buffered bytes have to be
  // written out first.
  c.sink->flush();
  // Clearing c.sink also ends upload mode, so the next bytes on this connection are read as a new
  // request.
  const auto sink = std::exchange(c.sink, nullptr);  // the file lives until the request is answered
  // A copy, because handle can remove the connection that pending belongs to.
  const Request r = c.pending;
  // Recorded without body and file name, since the temporary file is gone once this function
  // returns.
  requests_ << Request{r.method, r.path, r.query, r.headers, {}, {}};
  handle(socket, r);
  // Bytes that have already arrived may bring no further readyRead, so a request waiting behind
  // the upload is picked up here.
  if (sockets_.contains(socket) && socket->bytesAvailable() > 0) onReadable(socket);
}

// Called by send to start a long reply and by bytesWritten to continue it, so about 1 MiB is
// queued at a time however slowly the peer reads.
void FakeService::pumpFile(QTcpSocket *socket) {
  auto it = sockets_.find(socket);
  if (it == sockets_.end()) return;
  if (!it->repeat.isEmpty()) {
    // The state check is what ends the loop on a closed socket, where writes no longer raise
    // bytesToWrite.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (qint64(1) << 20))
      socket->write(it->repeat);
    return;
  }
  if (!it->source) return;
  // A few pieces ahead of the socket, never the whole file.
  while (socket->bytesToWrite() < (qint64(1) << 20)) {
    const QByteArray chunk = it->source->read(qint64(256) << 10);
    // An empty read means the end of the file; dropping the source makes later bytesWritten
    // signals do nothing.
    if (chunk.isEmpty()) {
      it->source.reset();
      return;
    }
    socket->write(chunk);
  }
}

void FakeService::handle(QTcpSocket *socket, const Request &request) {
  Reply reply;
  auto scripted = scripted_.find(request.path);
  // Replies queued for the exact path go first; once they are used up, those under "*" apply, and
  // then the service's own answer. A scripted reply skips serve, so the service's data does not
  // change.
  if (scripted == scripted_.end() || scripted->isEmpty()) scripted = scripted_.find(QStringLiteral("*"));
  if (scripted != scripted_.end() && !scripted->isEmpty()) reply = scripted->takeFirst();
  else reply = serve(request);
  send(socket, request, reply);
}

// The order of the checks decides the answer: paths outside "/api" first, then the client header,
// the JSON body, the paths open without a token, the token, and last the account paths.
FakeService::Reply FakeService::serve(const Request &r) {
  if (r.method == QLatin1String("GET") && r.path == QLatin1String("/analysis")) return {Fault::none, 200, "ok"};
  if (r.method == QLatin1String("POST") && r.path == QLatin1String("/api/v1/services/aigc/text-generation/generation")) {
    if (r.header("authorization") != "Bearer " + aiKey().toUtf8())
      return {Fault::none, 401, R"({"code":"InvalidApiKey","message":"Invalid API-key provided."})"};
    // Parsing without exceptions, as the body serves only for a rough token count: 400 bytes of
    // compact JSON report 100 input tokens.
    const Json body = Json::parse(r.body.toStdString(), nullptr, false);
    const Json answer{{"output", {{"choices", Json::array({{{"finish_reason", "stop"},
                                                            {"message", {{"role", "assistant"},
                                                                         {"content", aiAnswer_.toStdString()}}}}})}}},
                      {"usage", {{"input_tokens", body.dump().size() / 4}, {"output_tokens", aiAnswer_.size()}}}};
    return {Fault::none, 200, QByteArray::fromStdString(answer.dump())};
  }
  if (r.method == QLatin1String("POST") && r.path == QLatin1String("/upload")) {
    const FakeObjectStore::Answer a = objects_->upload(r.header("content-type"), r.body, r.bodyFile);
    return {Fault::none, a.status, a.body, {}, "application/xml"};
  }
  if (r.method == QLatin1String("GET") && r.path.startsWith(QLatin1String("/files/"))) {
    // Drops the 7 characters of "/files/" and undoes percent-encoding, so the key matches the one
    // it was stored under.
    const FakeObjectStore::Answer a = objects_->fetch(QUrl::fromPercentEncoding(r.path.mid(7).toUtf8()));
    return {Fault::none, a.status, a.body, a.file, a.file.isEmpty() ? "application/xml" : "application/octet-stream"};
  }
  if (r.method != QLatin1String("POST") || !r.path.startsWith(QLatin1String("/api/")))
    return {Fault::html, 404, "<html><body>404 Not Found</body></html>"};
  if (r.header("os") != "6") return {Fault::none, 200, service(400, "缺少客户端标识")};
  // Drops "/api" but keeps the slash: "/api/user/info" becomes "/user/info".
  const QString path = r.path.mid(4);
  // An empty body counts as an empty object. Malformed JSON comes back as a discarded value
  // instead of an exception, and an array or a number is refused with it.
  Json body = r.body.isEmpty() ? Json::object() : Json::parse(r.body.toStdString(), nullptr, false);
  if (body.is_discarded() || !body.is_object()) return {Fault::none, 200, service(400, "请求体有误")};
  const std::string mobile = text(body, "mobile"), email = text(body, "email");
  // True when exactly one of the two is given; both or neither fail.
  const bool oneAccount = mobile.empty() != email.empty();
  if (path == QLatin1String("/no-auth/captcha/get"))
    return {Fault::none, 200, oneAccount ? service(0, "") : service(1, "请输入手机号或邮箱")};
  if (path == QLatin1String("/no-auth/login/captcha")) {
    if (!oneAccount) return {Fault::none, 200, service(1, "请输入手机号或邮箱")};
    if (QString::fromStdString(text(body, "captcha")) != code()) return {Fault::none, 200, service(1, "验证码错误")};
    const QString account = QString::fromStdString(mobile.empty() ? email : mobile);
    // Has to run before the reply is built, since signIn creates the user id read there.
    const QString token = signIn(account);
    return {Fault::none, 200,
            service(0, "", {{"token", token.toStdString()}, {"userId", userIds_.value(account).toStdString()}})};
  }
  const QString token = QString::fromUtf8(r.header("token"));
  // Placed before the token check, so an unknown open path answers 404 and not an expired login.
  if (path.startsWith(QLatin1String("/no-auth"))) return {Fault::none, 200, service(404, "未知接口")};
  if (token.isEmpty() || !tokens_.contains(token)) return {Fault::none, 200, service(401, "登录过期")};
  const QString account = tokens_.value(token);
  // The name ends in the account's last four characters: "abcdef" shows as "用户cdef".
  if (path == QLatin1String("/user/info"))
    return {Fault::none, 200,
            service(0, "",
                    {{"name", ("用户" + account.right(4)).toStdString()},
                     {"useSpace", account_.useSpace},
                     {"totalSpace", account_.totalSpace},
                     {"openSync", account_.openSync}})};
  if (path == QLatin1String("/gpt/ask")) {
    // newUse is added before answering, so the reply includes it; with onlyQueryUse set the count
    // is only read.
    const auto use = body.find("newUse");
    if (!body.value("onlyQueryUse", false) && use != body.end() && use->is_number_integer())
      wordBytes_ += use->get<qint64>();
    return {Fault::none, 200, service(0, "", {{"wordBytes", wordBytes_}, {"totalWordBytes", totalWordBytes_}})};
  }
  if (FakeNotes::serves(path)) {
    const FakeNotes::Answer a = notes_.serve(account, path, body);
    return {Fault::none, 200, service(a.code, a.message, a.data)};
  }
  // Change reports: the held note takes them; the stamped ones answer the service's time.
  qint64 now = QDateTime::currentMSecsSinceEpoch();
  // The time the note was stamped with replaces the current one, so the sender gets the same value
  // a later check will see. If no held note changed, the current time stays.
  if (FakeNotes::takesChanges(path))
    if (const std::optional<qint64> t = notes_.change(account, path, body)) now = *t;
  // The change is already applied at this point; switching stamps off only leaves the time out of
  // the answer.
  if (!stampChangeSends_ && (path == QLatin1String("/doc/extra-save") || path == QLatin1String("/doc/recycle/save") ||
                             path == QLatin1String("/doc/like/save")))
    return {Fault::none, 200, service(0, "", Json::object())};
  // This path returns its time inside a "docs" list, while the two below put it at the top level.
  if (path == QLatin1String("/doc/extra-save")) return {Fault::none, 200, service(0, "", {{"docs", Json::array({{{"syncTime", now}}})}})};
  if (path == QLatin1String("/doc/recycle/save") || path == QLatin1String("/doc/like/save"))
    return {Fault::none, 200, service(0, "", {{"syncTime", now}})};
  if (path == QLatin1String("/doc/line/save") || path == QLatin1String("/doc/delete") || path == QLatin1String("/tag/save"))
    return {Fault::none, 200, service(0, "", Json::object())};
  if (path == QLatin1String("/resource/oss/apply"))
    return {Fault::none, 200, service(0, "", Json::parse(objects_->applyKey().toStdString()))};
  if (path == QLatin1String("/user/info/save")) {
    // Anything but a boolean leaves the setting as it was.
    if (const auto open = body.find("openSync"); open != body.end() && open->is_boolean()) account_.openSync = open->get<bool>();
    return {Fault::none, 200, service(0, "")};
  }
  if (path == QLatin1String("/user/delete")) {
    // Only the token used for this request ends; other tokens of the account and its notes stay.
    tokens_.remove(token);
    return {Fault::none, 200, service(0, "")};
  }
  if (path == QLatin1String("/user/quit")) {
    tokens_.remove(token);
    return {Fault::none, 200, service(0, "")};
  }
  return {Fault::none, 200, service(404, "未知接口")};
}

void FakeService::send(QTcpSocket *socket, const Request &request, const Reply &reply) {
  switch (reply.fault) {
    // Logged with status 0, as no status is sent; the connection stays open.
    case Fault::silence: log(request, 0); return;
    case Fault::reset: {
      log(request, 0);
      // Linger 0: closing sends a reset instead of an orderly end.
      struct linger l {1, 0};
      ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
      socket->abort();
      return;
    }
    case Fault::endless:
      // With no Content-Length the body lasts until the connection closes, so the client cannot
      // tell that it has no end.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
      log(request, 200);
    {
      socket->write(reply.body);
      // Written in pieces of at least 64 KB.
      QByteArray &repeat = sockets_[socket].repeat;
      // Whole units are joined until 64 KiB is reached: a single space gives 65536 bytes, a
      // three-byte unit 65538. A filled repeat is also what keeps pumpFile going.
      const QByteArray unit = reply.repeat.isEmpty() ? QByteArray(" ") : reply.repeat;
      while (repeat.size() < (qsizetype(64) << 10)) repeat += unit;
      return pumpFile(socket);
    }
    default: break;
  }
  const bool html = reply.fault == Fault::html;
  const int status = reply.status;
  if (!reply.file.isEmpty() && reply.fault == Fault::none) {
    auto source = std::make_shared<QFile>(reply.file);
    // Nothing has been sent yet, so a file that cannot be opened ends the connection without an
    // answer.
    if (!source->open(QIODevice::ReadOnly)) return socket->abort();
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\nContent-Type: " +
                  reply.contentType + "\r\nContent-Length: " + QByteArray::number(source->size()) + "\r\n\r\n");
    log(request, status);
    // Set after the head is queued, so the file's bytes follow it.
    sockets_[socket].source = std::move(source);
    return pumpFile(socket);
  }
  const QByteArray body = html && reply.body.isEmpty() ? QByteArray("<html><body>moved</body></html>") : reply.body;
  // A body of 100 bytes announces 210 and sends 50. The extra 10 leaves even an empty body short
  // of its announced length.
  const qsizetype announced = reply.fault == Fault::cutBody ? body.size() * 2 + 10 : body.size();
  const QByteArray sent = reply.fault == Fault::cutBody ? body.left(body.size() / 2) : body;
  const QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\nContent-Type: " +
                         (html ? QByteArray("text/html; charset=utf-8")
                               : reply.contentType.isEmpty() ? QByteArray("application/json") : reply.contentType) +
                         "\r\nContent-Length: " + QByteArray::number(announced) + "\r\n\r\n";
  // A large body apart from the head, so the socket takes it without a copy;
  // a small one with it, in one segment (a second small one would wait for
  // the peer's acknowledgement).
  if (sent.size() < (qsizetype(1) << 20)) {
    socket->write(head + sent);
  } else {
    socket->write(head);
    socket->write(sent);
  }
  log(request, status);
  // Closes only after the queued bytes are written, so the client does receive the half that was
  // sent.
  if (reply.fault == Fault::cutBody) socket->disconnectFromHost();
}

void FakeService::log(const Request &request, int status) {
  if (!log_) return;
  log_->write((request.method + QLatin1Char(' ') + request.path + QLatin1Char(' ') + QString::number(status) + '\n').toUtf8());
  // Flushed after each line, so the log can be followed while the service runs.
  log_->flush();
}
