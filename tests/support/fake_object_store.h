// FakeObjectStore: the cloud object store and its file host beside the
// loopback FakeService, as the program's deployment for one server sees them
// ("--server URL": uploads to URL + "/upload", copies under URL + "/files/").
// "/api/resource/oss/apply" hands out a key pair; an upload is a multipart
// form whose policy must be signed (HMAC-SHA1, Base64) with the secret of a
// pair handed out, and is stored under its "key" field; a GET of "/files/" +
// key serves the stored copy. Large bodies live in files, never in memory.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

class FakeObjectStore {
public:
  FakeObjectStore();
  // A new pair {"accessKeyId", "accessKeySecret"}; the service keeps it.
  QByteArray applyKey();
  // Answers a POST of "/upload": status and body. The form is in bodyFile
  // (a file holding the request body) or in body.
  struct Answer {
    int status = 200;
    QByteArray body;
    QString file;  // the body is this file's content
  };
  Answer upload(const QByteArray &contentType, const QByteArray &body, const QString &bodyFile);
  // Answers a GET of "/files/" + key.
  Answer fetch(const QString &key) const;

  // What the store holds.
  bool has(const QString &key) const { return objects_.contains(key); }
  QString pathOf(const QString &key) const { return objects_.value(key); }
  // Puts an object into the store (tests that download).
  void put(const QString &key, const QByteArray &bytes);
  int keysHandedOut() const { return int(pairs_.size()); }
  // The fields of the last accepted upload, in order.
  const QList<QByteArray> &lastFieldNames() const { return lastFields_; }

private:
  QTemporaryDir dir_;
  QHash<QString, QString> pairs_;    // access key id -> secret
  QHash<QString, QString> objects_;  // key -> file
  QList<QByteArray> lastFields_;
  int next_ = 1;
};
