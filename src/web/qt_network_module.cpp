// The module korvane_qt_network: the HTTP calls of web/http.h over Qt Network.
#include "web/http_engine.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
using http_engine::Engine;

// The cast is unchecked: the device must be a reply that send or sendForm of the table below
// returned, as any other QIODevice would be used as the wrong class.
QNetworkReply *asReply(QIODevice *reply) { return static_cast<QNetworkReply *>(reply); }
const QNetworkReply *asReply(const QIODevice *reply) { return static_cast<const QNetworkReply *>(reply); }

QNetworkRequest toQt(const http::Request &r) {
  QNetworkRequest request(r.url);
  for (const auto &[name, value] : r.headers) request.setRawHeader(name, value);
  // Zero or less gives the request no time-out of its own.
  if (r.transferTimeoutMs > 0) request.setTransferTimeout(r.transferTimeoutMs);
  if (r.manualRedirects)
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Unlike the time-out, zero counts here: 0 is passed on and allows no redirect, while a negative
  // value leaves Qt's default limit in place.
  if (r.maxRedirects >= 0) request.setMaximumRedirectsAllowed(r.maxRedirects);
  return request;
}

QNetworkAccessManager *asManager(QObject *manager) { return static_cast<QNetworkAccessManager *>(manager); }

// The lambdas capture nothing and the table is constant: whatever a call needs, manager or reply
// included, comes in as an argument.
const Engine kEngine{
    .newManager = [](QObject *parent) -> QObject * {
      auto *manager = new QNetworkAccessManager(parent);
      // A reply outlives its finished signal until its owner deletes it, as TextGenClient::ask
      // does with deleteLater().
      manager->setAutoDeleteReplies(false);
      return manager;
    },
    .send = [](QObject *manager, const http::Request &request, const QByteArray *body) -> QIODevice * {
      // The pointer picks the method: null sends a GET, while an empty but present body is still a
      // POST.
      if (body) return asManager(manager)->post(toQt(request), *body);
      return asManager(manager)->get(toQt(request));
    },
    .sendForm = [](QObject *manager, const http::Request &request, const QList<http::FormPart> &parts) -> QIODevice * {
      auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
      for (const http::FormPart &p : parts) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, p.disposition);
        if (p.device) {
          part.setBodyDevice(p.device);
          // Qt reads the device while it uploads, so it must live as long as the form. From here
          // the form owns it, and the caller must not delete it.
          p.device->setParent(form);
        } else {
          part.setBody(p.body);
        }
        form->append(part);
      }
      QNetworkReply *reply = asManager(manager)->post(toQt(request), form);
      // This closes the chain of ownership: deleting the reply deletes the form and, with it, the
      // devices of its parts.
      form->setParent(reply);
      return reply;
    },
    .connect = [](QIODevice *reply, http_engine::Signal signal, const QObject *context, std::function<void()> slot) {
      switch (signal) {
      // With context as the receiver, Qt drops the connection when context is destroyed, so the
      // slot does not run after that.
      case http_engine::Signal::finished: QObject::connect(asReply(reply), &QNetworkReply::finished, context, std::move(slot)); break;
      case http_engine::Signal::metaDataChanged:
        QObject::connect(asReply(reply), &QNetworkReply::metaDataChanged, context, std::move(slot));
        break;
      case http_engine::Signal::requestSent:
        QObject::connect(asReply(reply), &QNetworkReply::requestSent, context, std::move(slot));
        break;
      }
    },
    .connectProgress = [](QIODevice *reply, http_engine::Progress which, const QObject *context,
                          std::function<void(qint64, qint64)> slot) {
      if (which == http_engine::Progress::download)
        QObject::connect(asReply(reply), &QNetworkReply::downloadProgress, context, std::move(slot));
      else
        QObject::connect(asReply(reply), &QNetworkReply::uploadProgress, context, std::move(slot));
    },
    .status = [](const QIODevice *reply) {
      const QVariant status = asReply(reply)->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      // The attribute is invalid until a status line has come, for example when the connection
      // failed; callers see that as 0.
      return status.isValid() ? status.toInt() : 0;
    },
    .error = [](const QIODevice *reply) { return int(asReply(reply)->error()); },
    .contentType = [](const QIODevice *reply) {
      return asReply(reply)->header(QNetworkRequest::ContentTypeHeader).toString();
    },
    .contentLength = [](const QIODevice *reply) { return asReply(reply)->header(QNetworkRequest::ContentLengthHeader); },
    .url = [](const QIODevice *reply) { return asReply(reply)->url(); },
    .abort = [](QIODevice *reply) { asReply(reply)->abort(); },
    .setReadBufferSize = [](QIODevice *reply, qint64 size) { asReply(reply)->setReadBufferSize(size); },
};
}  // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that name. The table is
// static: the caller must not delete it.
extern "C" Q_DECL_EXPORT const Engine *korvane_http_engine() { return &kEngine; }
