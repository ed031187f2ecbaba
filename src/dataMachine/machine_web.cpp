// The web client's set-up, the sync precondition, the usage report and the
// stand-ins of the sync operations not built yet: they answer the
// verifyCloud refusal (or an error) without contacting the service.
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "web/web_client.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcMachineWeb, "dataMachine.web", QtWarningMsg)

namespace {
const QString kStatus = QStringLiteral("status");
const QString kMsg = QStringLiteral("msg");
QVariantMap errorMap(const QString &msg) { return {{kStatus, QStringLiteral("ERROR")}, {kMsg, msg}}; }
}  // namespace

void NoteMachine::initHttp() {
  const QString site = s_.deployment.siteUrl();
  web_->setSettings({.baseUrl = site.isEmpty() ? QString() : site + QStringLiteral("/api"),
                     .connectTimeoutMs = s_.connectTimeoutMs,
                     .receiveTimeoutMs = s_.receiveTimeoutMs});
}

void NoteMachine::setDeployment(const Deployment &deployment) {
  s_.deployment = deployment;
  initHttp();
}

void NoteMachine::setTimeouts(int connectMs, int receiveMs) {
  s_.connectTimeoutMs = connectMs;
  s_.receiveTimeoutMs = receiveMs;
  initHttp();
}

void NoteMachine::analysis() {
  const QString site = s_.deployment.siteUrl();
  if (site.isEmpty()) return;
  const bool isLogin = !s_.userInfo.value(QStringLiteral("phone")).toString().isEmpty();
  // Sent as written: no part is escaped.
  const QUrl url(site + QStringLiteral("/analysis?isLogin=") +
                 (isLogin ? QStringLiteral("true") : QStringLiteral("false")) +
                 QStringLiteral("&device=pc&platform=linux&version=") + s_.version);
  if (url.isValid()) web_->sendAndForget(url);
}

const QString &NoteMachine::noSyncPassword() {
  static const QString text = QStringLiteral("请先在账号与同步页面设置同步密码，再使用云同步");
  return text;
}

QVariantMap NoteMachine::verifyCloud() const {
  if (!s_.userInfo.value(QStringLiteral("cloud")).toBool()) return errorMap(QStringLiteral("云同步未开启"));
  if (!hasSyncPassword()) return errorMap(noSyncPassword());
  return {{kStatus, QStringLiteral("OK")}, {kMsg, QStringLiteral("验证通过")}};
}

void NoteMachine::answerLater(ResultDone done, QVariantMap result) {
  if (!done) return;
  QTimer::singleShot(0, this, [done = std::move(done), result = std::move(result)] {
    guarded(lcMachineWeb, "web answer", [&] { done(result); });
  });
}



