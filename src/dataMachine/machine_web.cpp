// Web-service members. Until the sync client exists they answer the
// verifyCloud map (or an error) without contacting the service; the usage
// report is sent for real.
#include "base/preferences.h"
#include "dataMachine/machine.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QString kStatus = QStringLiteral("status");
QVariantMap errorMap(const QString &msg) { return {{kStatus, QStringLiteral("ERROR")}, {QStringLiteral("msg"), msg}}; }
}  // namespace

void NoteMachine::initHttp() { s_.apiBaseUrl = s_.siteUrl.isEmpty() ? QString() : s_.siteUrl + QStringLiteral("/api"); }

void NoteMachine::getUserFromLocal() {
  auto str = [](const char *key) { return preferences::getString(QLatin1String(key)).value_or(QString()); };
  s_.userInfo.insert(QStringLiteral("name"), str("user_name"));
  s_.userInfo.insert(QStringLiteral("token"), str("user_token"));
  s_.userInfo.insert(QStringLiteral("phone"), str("user_phone"));
  s_.userInfo.insert(QStringLiteral("id"), str("user_id"));
  s_.userInfo.insert(QStringLiteral("cloud"), preferences::getBool(QStringLiteral("user_cloud")).value_or(false));
  s_.userInfo.insert(QStringLiteral("totalSpace"), preferences::getInt(QStringLiteral("user_totalSpace")).value_or(0));
  s_.userInfo.insert(QStringLiteral("useSpace"), preferences::getInt(QStringLiteral("user_useSpace")).value_or(0));
  notify();
}

void NoteMachine::setUserInfo(const QVariantMap &map) {
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const QString key = QStringLiteral("user_") + it.key();
    switch (it.value().typeId()) {
      case QMetaType::Bool: preferences::setBool(key, it.value().toBool()); break;
      case QMetaType::Int:
      case QMetaType::LongLong: preferences::setInt(key, it.value().toInt()); break;
      default: preferences::setString(key, it.value().toString());
    }
  }
  preferences::sync();
}

void NoteMachine::analysis() {
  if (s_.siteUrl.isEmpty()) return;
  QUrl url(s_.siteUrl + QStringLiteral("/analysis"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("isLogin"),
                     s_.userInfo.value(QStringLiteral("phone")).toString().isEmpty() ? QStringLiteral("false")
                                                                                  : QStringLiteral("true"));
  query.addQueryItem(QStringLiteral("device"), QStringLiteral("pc"));
  query.addQueryItem(QStringLiteral("platform"), QStringLiteral("linux"));
  query.addQueryItem(QStringLiteral("version"), s_.version);
  url.setQuery(query);
  if (!url.isValid()) return;
  // A fresh client without the web-service headers.
  auto *client = new QNetworkAccessManager(this);
  client->setTransferTimeout(s_.receiveTimeoutMs);
  QNetworkReply *reply = client->get(QNetworkRequest(url));
  connect(reply, &QNetworkReply::finished, client, [reply, client] {
    reply->deleteLater();
    client->deleteLater();
  });
}

QVariantMap NoteMachine::verifyCloud() const {
  if (s_.userInfo.value(QStringLiteral("cloud")).toBool() && !s_.md5key.isEmpty())
    return {{kStatus, QStringLiteral("OK")}, {QStringLiteral("msg"), QString()}};
  return errorMap(QStringLiteral("请先开启云同步并设置同步密码"));
}

QVariantMap NoteMachine::webServiceCall(const QString &what) {
  QVariantMap v = verifyCloud();
  if (v.value(kStatus) != QLatin1String("OK")) return v;
  Q_UNUSED(what);
  return errorMap(QStringLiteral("云同步服务暂不可用"));
}

void NoteMachine::entityFileSync(const EntityPtr &entity) {
  if (!entity) return;
  webServiceCall(QStringLiteral("file-sync"));
}

QVariantMap NoteMachine::getDockNewApi(const QString &) { return webServiceCall(QStringLiteral("/doc/save")); }

QVariantMap NoteMachine::updateExtraApi(const QString &, const QString &, const QVariant &) {
  return webServiceCall(QStringLiteral("/doc/extra-save"));
}

QVariantMap NoteMachine::deleteDocApi(const QString &, bool) { return webServiceCall(QStringLiteral("/doc/recycle/save")); }

QVariantMap NoteMachine::deleteForeverDocApi(const QStringList &) { return webServiceCall(QStringLiteral("/doc/delete")); }

QVariantMap NoteMachine::favDocApi(const QString &, bool) { return webServiceCall(QStringLiteral("/doc/like/save")); }

QVariantMap NoteMachine::docTagApi(const QString &, const QString &, int) { return webServiceCall(QStringLiteral("/tag/save")); }

QVariantMap NoteMachine::checkDockApi(const QString &, qint64) { return webServiceCall(QStringLiteral("/doc/check")); }
