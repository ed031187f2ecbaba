// TextGenClient: asks the outside text-generation service one question with
// the whole conversation. A client of its own: none of the web service's
// address, headers or token; "Authorization: Bearer" + the deployment key,
// connect time-out 5 s, receive time-out 20 s, only https addresses (plain
// http to this machine). Replies over 4 MB are refused unread. Nothing of the
// key, the headers or the texts is logged.
#pragma once
#include "base/json_util.h"

#include <QObject>
#include <QString>
#include <functional>

class TextGenClient : public QObject {
  Q_OBJECT
public:
  struct Settings {
    QString serviceUrl;  // scheme and host; "" sends nothing
    QString apiKey;
    int connectTimeoutMs = 5000;
    int receiveTimeoutMs = 20000;
  };
  // The answer: ok with role and content (content never ""), tokens used;
  // otherwise error holds the text shown to the user.
  struct Answer {
    bool ok = false;
    QString role, content, error;
    qint64 used = 0;
  };
  using Done = std::function<void(const Answer &)>;

  static QString path() { return QStringLiteral("/api/v1/services/aigc/text-generation/generation"); }
  static QString noAnswer() { return QStringLiteral("服务除了点问题，请稍后重试"); }
  static constexpr qint64 kMaxReply = 4 * 1024 * 1024;

  explicit TextGenClient(QObject *parent = nullptr);
  void setSettings(const Settings &s) { settings_ = s; }
  const Settings &settings() const { return settings_; }

  // The request body for these messages (a list of {"role", "content"}).
  static OJson body(const OJson &messages, int seed);
  // Reads a finished exchange: HTTP status (0 when none came), body and the
  // transport's error text ("" when none).
  static Answer decode(int status, const QByteArray &reply, const QString &transportError);

  // Posts messages; done runs once, later, unless context is gone by then.
  void ask(const OJson &messages, QObject *context, Done done);

private:
  QObject *manager_ = nullptr;  // web/http.h, made with the first question
  Settings settings_;
};
