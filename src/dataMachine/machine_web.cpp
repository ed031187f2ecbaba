// The web client's set-up, the usage report and the answers given later on
// the event loop.
#include "base/guarded.h"
#include "dataMachine/answer_later.h"
#include "dataMachine/machine.h"
#include "web/web_client.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcMachineWeb, "dataMachine.web", QtWarningMsg)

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
  const bool isLogin = !services_.account().userInfo().value(QStringLiteral("phone")).toString().isEmpty();
  // Sent as written: no part is escaped.
  const QUrl url(site + QStringLiteral("/analysis?isLogin=") +
                 (isLogin ? QStringLiteral("true") : QStringLiteral("false")) +
                 QStringLiteral("&device=pc&platform=linux&version=") + s_.version);
  if (url.isValid()) web_->sendAndForget(url);
}

void answerLater(QObject *context, std::function<void(const QVariantMap &)> done, QVariantMap result) {
  if (!done) return;
  QTimer::singleShot(0, context, [done = std::move(done), result = std::move(result)] {
    guarded(lcMachineWeb, "web answer", [&] { done(result); });
  });
}
