// The usage report and the answers given later on the event loop.
#include "base/guarded.h"
#include "dataMachine/answer_later.h"
#include "dataMachine/machine.h"
#include "web/web_client.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcMachineWeb, "dataMachine.web", QtWarningMsg)

void NoteMachine::analysis() {
  const QString site = services_.deployment().siteUrl();
  if (site.isEmpty()) return;
  // A missing "phone" entry reads as an empty string, so an account record without one is reported
  // the same way as one whose phone is blank: isLogin=false.
  const bool isLogin = !services_.account().userInfo().value(QStringLiteral("phone")).toString().isEmpty();
  // Sent as written: no part is escaped.
  const QUrl url(site + QStringLiteral("/analysis?isLogin=") +
                 (isLogin ? QStringLiteral("true") : QStringLiteral("false")) +
                 QStringLiteral("&device=pc&platform=linux&version=") + s_.version);
  if (url.isValid()) services_.web().sendAndForget(url);
}

void answerLater(QObject *context, std::function<void(const QVariantMap &)> done, QVariantMap result) {
  if (!done) return;
  // The zero delay hands the result over on a later turn of the event loop, never from inside this
  // call. Destroying context before then cancels the answer.
  QTimer::singleShot(0, context, [done = std::move(done), result = std::move(result)] {
    guarded(lcMachineWeb, "web answer", [&] { done(result); });
  });
}
