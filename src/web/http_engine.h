// The entry of the module korvane_qt_network (web/http.h): the calls http.h
// makes, as plain function pointers over Qt Network.
#pragma once
#include "web/http.h"

namespace http_engine {

inline constexpr char kModule[] = "korvane_qt_network";
inline constexpr char kEntry[] = "korvane_http_engine";

enum class Signal { finished, metaDataChanged, requestSent };
enum class Progress { download, upload };

struct Engine {
  QObject *(*newManager)(QObject *parent);
  // A GET when body is null.
  QIODevice *(*send)(QObject *manager, const http::Request &request, const QByteArray *body);
  QIODevice *(*sendForm)(QObject *manager, const http::Request &request, const QList<http::FormPart> &parts);
  void (*connect)(QIODevice *reply, Signal signal, const QObject *context, std::function<void()> slot);
  void (*connectProgress)(QIODevice *reply, Progress which, const QObject *context,
                          std::function<void(qint64, qint64)> slot);
  int (*status)(const QIODevice *reply);
  int (*error)(const QIODevice *reply);
  QString (*contentType)(const QIODevice *reply);
  QVariant (*contentLength)(const QIODevice *reply);
  QUrl (*url)(const QIODevice *reply);
  void (*abort)(QIODevice *reply);
  void (*setReadBufferSize)(QIODevice *reply, qint64 size);
};
using Entry = const Engine *(*)();

}  // namespace http_engine
