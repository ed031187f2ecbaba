/*
 * Keeps uploaded objects as files in a temporary directory and accepts a form upload only when its
 * policy is signed with a secret handed out earlier. applyKey stores the pair that upload looks up
 * by id to recompute the signature, so a pair has to exist before an upload can succeed. upload
 * and put both name the file after a hash of the key and record it in objects_. fetch answers from
 * that map with a file path, leaving it to the caller to send the content.
 */
#include "fake_object_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUuid>

namespace {
QByteArray denied(const char *why) {
  return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>") + why + "</Code></Error>";
}

// Copies bytes [from, from + length) of one file into another.
bool copyRange(QFile &in, qint64 from, qint64 length, const QString &to) {
  // Copies in pieces of at most 1 MiB, so memory use does not grow with the range. An input that
  // ends before length bytes were read counts as a failure.
  QFile out(to);
  if (!out.open(QIODevice::WriteOnly) || !in.seek(from)) return false;
  QByteArray chunk;
  while (length > 0) {
    chunk = in.read(std::min<qint64>(length, 1 << 20));
    if (chunk.isEmpty() || out.write(chunk) != chunk.size()) return false;
    length -= chunk.size();
  }
  return true;
}
}  // namespace

FakeObjectStore::FakeObjectStore() = default;

QByteArray FakeObjectStore::applyKey() {
  const QString id = QStringLiteral("AK%1").arg(next_++);
  const QString secret = QUuid::createUuid().toString(QUuid::WithoutBraces);
  pairs_.insert(id, secret);
  return QStringLiteral(R"({"accessKeyId":"%1","accessKeySecret":"%2"})").arg(id, secret).toUtf8();
}

void FakeObjectStore::put(const QString &key, const QByteArray &bytes) {
  // The hash turns any key, slashes included, into one flat file name. The same key gives the same
  // path, so putting it again replaces the content.
  const QString path = dir_.filePath(QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()));
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  objects_.insert(key, path);
}

FakeObjectStore::Answer FakeObjectStore::upload(const QByteArray &contentType, const QByteArray &body,
                                                const QString &bodyFile) {
  const qsizetype b = contentType.indexOf("boundary=");
  if (b < 0) return {400, denied("MalformedPOSTRequest")};
  QByteArray boundary = contentType.mid(b + 9);
  // A quoted boundary loses both quotes: "abc" with its quotes has size 5, and mid(1, 3) leaves
  // abc.
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
  const QByteArray delimiter = "--" + boundary;
  QFile in;
  QByteArray head;  // the body's start: the small fields come first
  qint64 total = body.size();
  if (!bodyFile.isEmpty()) {
    in.setFileName(bodyFile);
    if (!in.open(QIODevice::ReadOnly)) return {500, denied("InternalError")};
    total = in.size();
    // Only the first 64 KiB are searched for fields, so the file part's own header has to end
    // within them.
    head = in.read(1 << 16);
  } else {
    head = body;
  }
  // Fields up to the file part, in order.
  QHash<QByteArray, QByteArray> fields;
  QList<QByteArray> names;
  qint64 fileStart = -1;
  qsizetype at = head.indexOf(delimiter);
  while (at >= 0) {
    // The 2 skips the line break after the delimiter, so the part's header starts right there.
    const qsizetype headStart = at + delimiter.size() + 2;
    const qsizetype headEnd = head.indexOf("\r\n\r\n", headStart);
    if (headEnd < 0) break;
    const QByteArray partHead = head.mid(headStart, headEnd - headStart);
    const qsizetype n = partHead.indexOf("name=\"");
    const QByteArray name = n < 0 ? QByteArray() : partHead.mid(n + 6, partHead.indexOf('"', n + 6) - n - 6);
    names << name;
    if (name == "file") {
      fileStart = headEnd + 4;
      break;
    }
    // Searching for the line break together with the delimiter keeps that break out of the value;
    // next + 2 then puts at on the delimiter itself.
    const qsizetype next = head.indexOf("\r\n" + delimiter, headEnd + 4);
    if (next < 0) break;
    fields.insert(name, head.mid(headEnd + 4, next - headEnd - 4));
    at = next + 2;
  }
  // The file part runs to "\r\n--boundary--\r\n" at the end.
  const qint64 fileEnd = total - (delimiter.size() + 6);
  // The 6 is the line break before the delimiter plus the two dashes and line break after it. A
  // 10-character boundary makes a 12-byte delimiter and an 18-byte tail. An empty file passes,
  // since both ends are then equal.
  if (fileStart < 0 || fileEnd < fileStart) return {400, denied("MalformedPOSTRequest")};
  const QString secret = pairs_.value(QString::fromUtf8(fields.value("OSSAccessKeyId")));
  if (secret.isEmpty()) return {403, denied("InvalidAccessKeyId")};
  const QByteArray policy = fields.value("policy");
  // The signature covers the policy field as sent, still in Base64; signing the decoded text would
  // give another value.
  const QByteArray expected = QMessageAuthenticationCode::hash(policy, secret.toUtf8(), QCryptographicHash::Sha1).toBase64();
  if (fields.value("Signature") != expected) return {403, denied("SignatureDoesNotMatch")};
  if (!QByteArray::fromBase64(policy).contains("content-length-range")) return {403, denied("AccessDenied")};
  const QString key = QString::fromUtf8(fields.value("key"));
  if (key.isEmpty() || key.contains(QLatin1String(".."))) return {400, denied("InvalidObjectName")};
  const QString path = dir_.filePath(QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()));
  if (!bodyFile.isEmpty()) {
    if (!copyRange(in, fileStart, fileEnd - fileStart, path)) return {500, denied("InternalError")};
  } else {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return {500, denied("InternalError")};
    out.write(body.mid(fileStart, fileEnd - fileStart));
  }
  objects_.insert(key, path);
  // Set only once the upload is stored, so a refused one leaves the previous list in place.
  lastFields_ = names;
  const int status = fields.value("success_action_status").toInt();
  // A form asking for 200 or 201 gets it; a missing field reads as 0 and, like any other number,
  // ends as 204.
  return {status == 200 || status == 201 ? status : 204, {}};
}

FakeObjectStore::Answer FakeObjectStore::fetch(const QString &key) const {
  if (!objects_.contains(key)) return {404, denied("NoSuchKey")};
  return {200, {}, objects_.value(key)};
}
