/*
 * Passes the calls of the http namespace on to a table of function pointers, so that callers need
 * no link to Qt Network. engine() picks the table at the first call: the module's when it can be
 * resolved, otherwise kMissing, whose replies are failed empty buffers. The choice is then kept,
 * so managers and replies of one run come from the same table. Only errorText() goes round the
 * table and asks the device itself.
 */
#include "web/http.h"

#include "base/lazy_module.h"
#include "web/http_engine.h"

#include <QBuffer>
#include <QTimer>

namespace http {
namespace {
using http_engine::Engine;

// Without the module: managers are plain objects and every reply is an empty
// device that finishes failed as soon as its finish is asked for.
constexpr int kUnknownNetworkError = 99;

class FailedReply : public QBuffer {
public:
  explicit FailedReply(QObject *manager) : QBuffer(manager) {
    open(QIODevice::ReadOnly);
    // Set after open(), because QIODevice::open() clears the error text; errorText() reads it from
    // here.
    setErrorString(QStringLiteral("the network module is missing"));
  }
};

QIODevice *failedReply(QObject *manager) { return new FailedReply(manager); }

// Lambdas without captures convert to the plain pointers of Engine. Designated initializers must
// stay in the order the struct declares its fields.
const Engine kMissing{
    .newManager = [](QObject *parent) { return new QObject(parent); },
    .send = [](QObject *manager, const Request &, const QByteArray *) { return failedReply(manager); },
    .sendForm = [](QObject *manager, const Request &, const QList<FormPart> &parts) {
      // No form takes the devices as children here, so they are deleted at once, and the caller's
      // pointers to them dangle after the call. A part with bytes has a null device, which delete
      // ignores.
      for (const FormPart &p : parts) delete p.device;
      return failedReply(manager);
    },
    .connect = [](QIODevice *, http_engine::Signal signal, const QObject *context, std::function<void()> slot) {
      // The zero timer runs the slot from the event loop, after the caller has returned. It hangs
      // on context, not on the reply; the other two signals never come.
      if (signal == http_engine::Signal::finished) QTimer::singleShot(0, context, std::move(slot));
    },
    .connectProgress = [](QIODevice *, http_engine::Progress, const QObject *, std::function<void(qint64, qint64)>) {},
    .status = [](const QIODevice *) { return 0; },
    .error = [](const QIODevice *) { return kUnknownNetworkError; },
    .contentType = [](const QIODevice *) { return QString(); },
    .contentLength = [](const QIODevice *) { return QVariant(); },
    .url = [](const QIODevice *) { return QUrl(); },
    .abort = [](QIODevice *) {},
    .setReadBufferSize = [](QIODevice *, qint64) {},
};

const Engine &engine() {
  // Initialized once, even with several threads calling. A failed lookup is kept too: the module
  // is not tried again.
  static const Engine *const e = [] {
    auto entry = reinterpret_cast<http_engine::Entry>(lazy_module::resolve(http_engine::kModule, http_engine::kEntry));
    const Engine *found = entry ? entry() : nullptr;
    // Two ways lead to kMissing: the entry was not resolved, or it returned null.
    return found ? found : &kMissing;
  }();
  return *e;
}
}  // namespace

QObject *newManager(QObject *parent) { return engine().newManager(parent); }
QIODevice *get(QObject *manager, const Request &request) { return engine().send(manager, request, nullptr); }
QIODevice *post(QObject *manager, const Request &request, const QByteArray &body) {
  // The address is non-null even for an empty body, which keeps the request a POST.
  return engine().send(manager, request, &body);
}
QIODevice *postForm(QObject *manager, const Request &request, const QList<FormPart> &parts) {
  return engine().sendForm(manager, request, parts);
}

void onFinished(QIODevice *reply, const QObject *context, std::function<void()> slot) {
  engine().connect(reply, http_engine::Signal::finished, context, std::move(slot));
}
void onMetaDataChanged(QIODevice *reply, const QObject *context, std::function<void()> slot) {
  engine().connect(reply, http_engine::Signal::metaDataChanged, context, std::move(slot));
}
void onRequestSent(QIODevice *reply, const QObject *context, std::function<void()> slot) {
  engine().connect(reply, http_engine::Signal::requestSent, context, std::move(slot));
}
void onDownloadProgress(QIODevice *reply, const QObject *context, std::function<void(qint64, qint64)> slot) {
  engine().connectProgress(reply, http_engine::Progress::download, context, std::move(slot));
}
void onUploadProgress(QIODevice *reply, const QObject *context, std::function<void(qint64, qint64)> slot) {
  engine().connectProgress(reply, http_engine::Progress::upload, context, std::move(slot));
}

int status(const QIODevice *reply) { return engine().status(reply); }
int error(const QIODevice *reply) { return engine().error(reply); }
QString errorText(const QIODevice *reply) { return reply->errorString(); }
QString contentType(const QIODevice *reply) { return engine().contentType(reply); }
QVariant contentLength(const QIODevice *reply) { return engine().contentLength(reply); }
QUrl url(const QIODevice *reply) { return engine().url(reply); }
void abort(QIODevice *reply) { engine().abort(reply); }
void setReadBufferSize(QIODevice *reply, qint64 size) { engine().setReadBufferSize(reply, size); }

}  // namespace http
