// The account refresh and the font fetch: the two requests the home window
// makes at start. Both go only to https addresses (plain http only to this
// machine), never log the token or a body, and change nothing on a failure.
#include "base/file.h"
#include "base/preferences.h"
#include "dataMachine/machine.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRawFont>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcAccount, "dataMachine.account", QtWarningMsg)

namespace {
QVariantMap error(const QString &msg) { return {{QStringLiteral("status"), QStringLiteral("ERROR")}, {QStringLiteral("msg"), msg}}; }

// Answers on the event loop, so every caller sees the same order of events.
void answerLater(QObject *context, NoteMachine::ResultDone done, QVariantMap result) {
  QTimer::singleShot(0, context, [done = std::move(done), result = std::move(result)] {
    if (done) done(result);
  });
}
}  // namespace

bool NoteMachine::isAllowedAddress(const QUrl &url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return !url.host().isEmpty();
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host();
  return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

void NoteMachine::getUserInfoApi(ResultDone done) {
  const QString token = s_.userInfo.value(QStringLiteral("token")).toString();
  if (token.isEmpty()) return answerLater(this, std::move(done), error(QStringLiteral("请先登录")));
  const QUrl url(s_.apiBaseUrl + QStringLiteral("/user/info"));
  if (s_.apiBaseUrl.isEmpty() || !isAllowedAddress(url))
    return answerLater(this, std::move(done), error(QStringLiteral("请求出错")));
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  qCDebug(lcAccount) << "POST" << url.toString();  // before the "os" and "token" headers
  request.setRawHeader("os", "6");
  request.setRawHeader("token", token.toUtf8());
  request.setTransferTimeout(s_.receiveTimeoutMs);
  auto *client = new QNetworkAccessManager(this);
  QNetworkReply *reply = client->post(request, QByteArray());
  connect(reply, &QNetworkReply::finished, this, [this, reply, client, done = std::move(done)] {
    reply->deleteLater();
    client->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qCDebug(lcAccount) << "reply" << reply->url().toString() << status;
    auto finish = [&](const QVariantMap &result) {
      if (done) done(result);
    };
    if (status != 200) return finish(error(QStringLiteral("请求出错")));
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    if (!doc.isObject()) return finish(error(QStringLiteral("请求出错")));
    const QJsonObject body = doc.object();
    const QJsonValue code = body.value(QStringLiteral("code"));
    if (!code.isDouble() || code.toDouble() != 0) {
      const QJsonValue msg = body.value(QStringLiteral("message"));
      return finish(error(msg.isString() ? msg.toString() : QStringLiteral("请求出错")));
    }
    const QJsonValue data = body.value(QStringLiteral("data"));
    const QJsonObject d = data.toObject();
    auto isInt = [](const QJsonValue &v) { return v.isDouble() && v.toDouble() == double(qint64(v.toDouble())); };
    if (!data.isObject() || !d.value(QStringLiteral("name")).isString() || !isInt(d.value(QStringLiteral("useSpace"))) ||
        !isInt(d.value(QStringLiteral("totalSpace"))) || !d.value(QStringLiteral("openSync")).isBool())
      return finish(error(QStringLiteral("账号数据有误")));
    const bool cloud = d.value(QStringLiteral("openSync")).toBool();
    const QVariantMap fields{{QStringLiteral("name"), d.value(QStringLiteral("name")).toString()},
                             {QStringLiteral("useSpace"), qint64(d.value(QStringLiteral("useSpace")).toDouble())},
                             {QStringLiteral("totalSpace"), qint64(d.value(QStringLiteral("totalSpace")).toDouble())},
                             {QStringLiteral("cloud"), cloud}};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) s_.userInfo.insert(it.key(), it.value());
    setUserInfo(fields);
    notify();
    finish({{QStringLiteral("status"), QStringLiteral("OK")}, {QStringLiteral("cloud"), cloud}});
  });
}

void NoteMachine::downloadFontFromUrl(const QString &name, std::function<void(bool, const QString &)> done) {
  auto answer = [this, done](bool ok, const QString &path) {
    QTimer::singleShot(0, this, [done, ok, path] {
      if (done) done(ok, path);
    });
  };
  const QString fileName = name + QStringLiteral(".ttf");
  if (!file::isSafeName(fileName) || name.contains(QLatin1Char('/'))) return answer(false, QString());
  const QString path = file::localFile(QStringLiteral("fonts/") + fileName);
  if (QFileInfo::exists(path)) return answer(true, path);
  const QUrl url(s_.fileHostUrl + QStringLiteral("/static/fonts/") + QString::fromUtf8(QUrl::toPercentEncoding(fileName)));
  if (s_.fileHostUrl.isEmpty() || !isAllowedAddress(url)) return answer(false, path);
  auto *client = new QNetworkAccessManager(this);
  QNetworkRequest request(url);
  request.setTransferTimeout(s_.receiveTimeoutMs);
  QNetworkReply *reply = client->get(request);
  connect(reply, &QNetworkReply::finished, this, [reply, client, path, answer] {
    reply->deleteLater();
    client->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) return answer(false, path);
    // Only a complete file that loads as a font is kept.
    if (bytes.isEmpty() || !QRawFont(bytes, 12).isValid()) return answer(false, path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
      qCWarning(lcAccount) << "cannot write the font file" << path;
      return answer(false, path);
    }
    answer(true, path);
  });
}
