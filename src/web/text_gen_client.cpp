/*
 * Sends one conversation to the text-generation service and turns whatever comes back into a
 * single Answer. ask() checks the address, posts the body and arms three limits: connecting,
 * receiving and size. When the reply finishes, it reduces the outcome to a status, the bytes and a
 * transport error text, and decode() makes the Answer from these three alone. body() and decode()
 * use no state of the client, so they can be called without a network.
 */
#include "web/text_gen_client.h"

#include "base/deployment.h"
#include "base/guarded.h"
#include "web/http.h"
#include "web/reply_limit.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcTextGen, "web.textgen", QtWarningMsg)

namespace {
// Property set on a reply by the connect timer, so that the finish handler can tell this abort
// from other errors.
const char *kTimedOut = "korvaneConnectTimedOut";

TextGenClient::Answer failed(QString text) {
  TextGenClient::Answer a;
  a.error = std::move(text);
  return a;
}

// Null for a missing key and also when o is no object, so decode() can step down the reply without
// find() meeting an array or a text.
const OJson *member(const OJson &o, const char *key) {
  if (!o.is_object()) return nullptr;
  const auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}
}  // namespace

TextGenClient::TextGenClient(QObject *parent) : QObject(parent) {}

OJson TextGenClient::body(const OJson &messages, int seed) {
  return OJson{{"model", "qwen-turbo"},
               {"input", {{"messages", messages}}},
               {"parameters",
                {{"result_format", "message"}, {"enable_search", false}, {"seed", seed}, {"temperature", 1.2}}}};
}

// The checks run from the outside in, and the first that fails gives the error text: a transport
// error hides the status, and a status such as 500 hides the body.
TextGenClient::Answer TextGenClient::decode(int status, const QByteArray &reply, const QString &transportError) {
  if (!transportError.isEmpty()) return failed(transportError);
  if (status != 200) return failed(QStringLiteral("HTTP %1").arg(status));
  const std::string_view text(reply.constData(), size_t(reply.size()));
  // Must come before the parse, which would build the whole nested tree first.
  if (jsonutil::tooDeep(text)) return failed(QStringLiteral("reply nested too deep"));
  // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
  const OJson json = OJson::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return failed(QStringLiteral("reply is not a JSON object"));
  const OJson *output = member(json, "output");
  const OJson *choices = output ? member(*output, "choices") : nullptr;
  if (!choices || !choices->is_array() || choices->empty()) return failed(QStringLiteral("reply without choices"));
  const OJson *message = member((*choices)[0], "message");
  if (!message || !message->is_object()) return failed(QStringLiteral("reply without message"));
  const OJson *content = member(*message, "content");
  if (!content || !content->is_string() || content->get_ref<const std::string &>().empty()) return failed(noAnswer());
  const OJson *role = member(*message, "role");
  Answer a;
  a.ok = true;
  a.content = jsonutil::fromStd(content->get<std::string>());
  a.role = role && role->is_string() ? jsonutil::fromStd(role->get<std::string>()) : QStringLiteral("assistant");
  if (const OJson *usage = member(json, "usage")) {
    // Missing or non-integer counts add nothing: 12 input and 30 output tokens give 42, and 12
    // alone gives 12.
    for (const char *k : {"input_tokens", "output_tokens"})
      if (const OJson *n = member(*usage, k); n && n->is_number_integer()) a.used += n->get<qint64>();
  }
  return a;
}

void TextGenClient::ask(const OJson &messages, QObject *context, Done done) {
  // Without a context the question is dropped: nothing is sent and done is not called.
  if (!context) return;
  const QUrl url(settings_.serviceUrl + path());
  if (settings_.serviceUrl.isEmpty() || !Deployment::isAllowedAddress(url)) {
    // Answered from the event loop, so done does not run inside ask() on this path either and the
    // caller can finish its own setup first.
    QTimer::singleShot(0, context, [done = std::move(done)] {
      guarded(lcTextGen, "text answer", [&] { done(failed(QStringLiteral("AI服务地址不可用"))); });
    });
    return;
  }
  http::Request request{.url = url, .transferTimeoutMs = settings_.receiveTimeoutMs};
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + settings_.apiKey.toUtf8()}};
  // From 0 to 9999, drawn anew for each question.
  const int seed = int(QRandomGenerator::global()->bounded(10000));
  if (!manager_) manager_ = http::newManager(this);
  QIODevice *reply = http::post(manager_, request, QByteArray::fromStdString(body(messages, seed).dump()));
  qCDebug(lcTextGen) << "POST text generation";
  // A child of the reply, so it goes with it and cannot fire on a deleted one.
  auto *connectTimer = new QTimer(reply);
  connectTimer->setSingleShot(true);
  connect(connectTimer, &QTimer::timeout, reply, [reply] {
    reply->setProperty(kTimedOut, true);
    http::abort(reply);
  });
  // Once the request is out, the connect limit is over and the transfer time-out of the request
  // takes over.
  http::onRequestSent(reply, connectTimer, [connectTimer] { connectTimer->stop(); });
  connectTimer->start(settings_.connectTimeoutMs);
  // Connected before the finish handler below, so the last size check has run when that handler
  // asks exceeded(). Without a body argument the bytes stay in the reply for readAll().
  reply_limit::watch(reply, kMaxReply);
  http::onFinished(reply, this, [reply, context = QPointer<QObject>(context), done = std::move(done)] {
    reply->deleteLater();
    const int status = http::status(reply);
    QString transport;
    // Both aborts also leave an error on the reply, so the two marks are tested first to give the
    // real reason. Errors from kFirstContentError on set no text: decode() then reports the
    // status, for example "HTTP 404".
    if (reply_limit::exceeded(reply)) transport = QStringLiteral("reply too large");
    else if (reply->property(kTimedOut).toBool()) transport = QStringLiteral("connection timed out");
    else if (http::error(reply) != http::kNoError && http::error(reply) < http::kFirstContentError)
      transport = http::errorText(reply);
    const QByteArray data = transport.isEmpty() && reply->isOpen() ? reply->readAll() : QByteArray();
    qCDebug(lcTextGen) << "text generation status" << status;
    // The asker may be gone by now; the reply has already been marked for deletion above.
    if (!context) return;
    const Answer a = decode(status, data, transport);
    guarded(lcTextGen, "text answer", [&] { done(a); });
  });
}
