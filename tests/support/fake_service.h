// FakeService: a small stand-in of the web service on 127.0.0.1 for tests,
// benchmarks and korvane-fake-service. It speaks HTTP/1.1 (keep-alive,
// Content-Length bodies), records every request, and answers the account
// paths under "/api" as the service does: any account signs in with the
// code "123456". Tests script replies and faults per path: another status,
// an HTML page, a body cut short, silence, a connection reset.
#pragma once
#include "fake_notes.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QFile;
class QTemporaryFile;
class FakeObjectStore;

class FakeService : public QObject {
  Q_OBJECT
public:
  struct Request {
    QString method, path, query;        // path without the query
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    QString bodyFile;  // a large body is kept in this file instead of body
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
  };
  enum class Fault {
    none,     // answer status with body as JSON
    html,     // 200 with an HTML page
    cutBody,  // announces more bytes than it sends, then closes
    silence,  // reads the request and never answers
    reset,    // resets the connection
    endless,  // 200 without a length: body, then repeat again and again, never ending
  };
  struct Reply {
    Fault fault = Fault::none;
    int status = 200;
    QByteArray body;
    QString file;             // the body is this file, sent in pieces
    QByteArray contentType;   // "" for JSON (or HTML with Fault::html)
    QByteArray repeat;        // Fault::endless: what follows body, forever (a space when "")
  };

  explicit FakeService(QObject *parent = nullptr);
  ~FakeService() override;
  // Listens on 127.0.0.1 (port 0: a free one).
  bool listen(quint16 port = 0);
  QString url() const;
  quint16 port() const;

  const QList<Request> &requests() const { return requests_; }
  void clearRequests() { requests_.clear(); }
  // Requests whose path is path.
  QList<Request> requestsTo(const QString &path) const;
  // The next request to path (the full path, e.g. "/api/user/info"; "*" for
  // any) gets this reply instead of the service's answer; replies queue.
  void script(const QString &path, const Reply &reply);
  // One line per request to this file: method, path and status (no headers, no body).
  bool setLog(const QString &path);
  // Whether the change sends answer a "syncTime" (on by default); off keeps
  // the notes' times the full sync's own.
  void setStampChangeSends(bool on) { stampChangeSends_ = on; }

  // The service's account data.
  static QString code() { return QStringLiteral("123456"); }
  // The token of the account's last sign-in ("" when none is valid).
  QString tokenOf(const QString &account) const;
  // Signs in without the code exchange; returns the token.
  QString signIn(const QString &account);
  // Every token stops being valid (the service's "登录过期").
  void expireTokens();
  // What "/user/info" answers for every account.
  struct Account {
    bool openSync = false;
    qint64 useSpace = 0;
    qint64 totalSpace = 10LL * 1024 * 1024 * 1024;
  };
  void setAccount(const Account &a) { account_ = a; }
  // The text-generation path: answers text to the bearer key aiKey.
  static QString aiKey() { return QStringLiteral("test-ai-key"); }
  void setAiAnswer(const QString &text) { aiAnswer_ = text; }
  // The month's word counts of "/gpt/ask".
  qint64 wordBytes() const { return wordBytes_; }
  void setWordBytes(qint64 used, qint64 total) { wordBytes_ = used, totalWordBytes_ = total; }
  // The per-account note store of the sync paths.
  FakeNotes &notes() { return notes_; }
  // The account a token of signIn() belongs to.
  QString accountOf(const QString &token) const { return tokens_.value(token); }
  // Connections open now.
  int connections() const { return int(sockets_.size()); }
  // The object store and file host (fake_object_store.h).
  FakeObjectStore &objects() { return *objects_; }

private:
  bool stampChangeSends_ = true;
  struct Connection {
    QByteArray buffer;
    // A large body on its way into a file.
    std::shared_ptr<QTemporaryFile> sink;
    Request pending;
    qint64 remaining = 0;
    // A file reply on its way out.
    std::shared_ptr<QFile> source;
    // An endless reply: what is sent again and again.
    QByteArray repeat;
  };
  void streamBody(QTcpSocket *socket);
  void pumpFile(QTcpSocket *socket);
  void onReadable(QTcpSocket *socket);
  void handle(QTcpSocket *socket, const Request &request);
  Reply serve(const Request &request);
  void send(QTcpSocket *socket, const Request &request, const Reply &reply);
  void log(const Request &request, int status);

  QTcpServer *server_;
  QHash<QTcpSocket *, Connection> sockets_;
  QList<Request> requests_;
  QHash<QString, QList<Reply>> scripted_;
  QHash<QString, QString> tokens_;     // token -> account
  QHash<QString, QString> userIds_;    // account -> user id
  Account account_;
  QFile *log_ = nullptr;
  std::unique_ptr<FakeObjectStore> objects_;
  int nextUser_ = 1;
  QString aiAnswer_ = QStringLiteral("好的");
  qint64 wordBytes_ = 0, totalWordBytes_ = 1000000;
  FakeNotes notes_;
};
