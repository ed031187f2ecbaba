// HTTP exchanges for every client of the program (the web service, the text
// service, cloud files, fonts, pictures). Qt Network does the work inside the
// module korvane_qt_network (qt_network_module.cpp), loaded with the first
// manager made (base/lazy_module.h), so starting the program loads neither Qt
// Network nor the libraries it brings. A reply is a QIODevice to read; it is
// a child of its manager until deleted (deleteLater() once finished), and the
// rest of it (status, headers, error, signals) is asked here. Without the
// module a manager still comes and every reply finishes at once, failed.
#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <utility>

namespace http {

struct Request {
  QUrl url;
  QList<std::pair<QByteArray, QByteArray>> headers;  // raw headers, "Content-Type" included
  int transferTimeoutMs = 0;                         // 0: no transfer time-out
  bool manualRedirects = false;                      // a redirect answers as it came
  int maxRedirects = -1;                             // -1: Qt's default
};

// A part of a multipart form: its Content-Disposition and either bytes or a
// device read while sending (the form takes it as a child).
struct FormPart {
  QByteArray disposition;
  QByteArray body;
  QIODevice *device = nullptr;
};

// The codes of error(): none, and the first of the codes a server's answer
// gives (below it the transport failed).
inline constexpr int kNoError = 0;
inline constexpr int kFirstContentError = 201;

// A manager: connections are shared by its requests. A child of parent.
QObject *newManager(QObject *parent = nullptr);
QIODevice *get(QObject *manager, const Request &request);
QIODevice *post(QObject *manager, const Request &request, const QByteArray &body);
// A multipart form-data POST; the form lives as long as the reply.
QIODevice *postForm(QObject *manager, const Request &request, const QList<FormPart> &parts);

// The reply's signals, each slot called while context lives.
void onFinished(QIODevice *reply, const QObject *context, std::function<void()> slot);
void onMetaDataChanged(QIODevice *reply, const QObject *context, std::function<void()> slot);
void onRequestSent(QIODevice *reply, const QObject *context, std::function<void()> slot);
void onDownloadProgress(QIODevice *reply, const QObject *context, std::function<void(qint64, qint64)> slot);
void onUploadProgress(QIODevice *reply, const QObject *context, std::function<void(qint64, qint64)> slot);

// The HTTP status, 0 when no answer came.
int status(const QIODevice *reply);
// QNetworkReply's error code (kNoError when none) and its text.
int error(const QIODevice *reply);
QString errorText(const QIODevice *reply);
// The answer's Content-Type as text and Content-Length (invalid when not announced).
QString contentType(const QIODevice *reply);
QVariant contentLength(const QIODevice *reply);
QUrl url(const QIODevice *reply);
void abort(QIODevice *reply);
void setReadBufferSize(QIODevice *reply, qint64 size);

}  // namespace http
