#include "editor/sync_client.h"

#include "dataMachine/machine.h"

namespace {
QVariantMap unavailable(NoteMachine *m) {
  QVariantMap v = m ? m->verifyCloud() : QVariantMap{{QStringLiteral("status"), QStringLiteral("ERROR")}};
  if (v.value(QStringLiteral("status")) == QLatin1String("OK"))
    v = {{QStringLiteral("status"), QStringLiteral("ERROR")}, {QStringLiteral("msg"), QStringLiteral("云同步服务暂不可用")}};
  return v;
}
}  // namespace

bool StoreSyncClient::canSync() const {
  return machine_ && machine_->verifyCloud().value(QStringLiteral("status")) == QLatin1String("OK");
}

bool StoreSyncClient::isSyncing() const { return machine_ && machine_->isUpdating(); }

void StoreSyncClient::updateExtra(const QString &id, const QString &attribute, const QVariant &value, Done done) {
  if (!machine_) {
    if (done) done(unavailable(nullptr));
    return;
  }
  machine_->updateExtraApi(id, attribute, value, std::move(done));
}

void StoreSyncClient::updateDockLines(const QString &, const QString &, const QList<QVariantMap> &, Done done) {
  if (done) done(unavailable(machine_));
}
