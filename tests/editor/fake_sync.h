// A sync client for the change loop's tests: records accepted calls in order,
// answers OK or ERROR, and can hold completions back.
#pragma once
#include "editor/sync_client.h"

#include <QStringList>
#include <vector>

class FakeSync : public SyncClient {
public:
  bool canSync() const override { return possible; }
  bool isSyncing() const override { return syncing; }
  void updateExtra(const QString &id, const QString &attribute, const QVariant &value, Done done) override {
    calls << QStringLiteral("extra %1 %2=%3").arg(id, attribute, value.toString());
    answer(std::move(done));
  }
  void updateDockLines(const QString &id, const QString &kind, const QList<QVariantMap> &changes,
                       Done done) override {
    QStringList parts;
    for (const QVariantMap &c : changes)
      parts << QStringLiteral("%1:%2").arg(c.value("index").toInt()).arg(
                   c.value("content").isNull() ? QStringLiteral("null") : c.value("content").toString().left(width));
    calls << QStringLiteral("lines %1 %2 %3").arg(id, kind, parts.join(u','));
    answer(std::move(done));
  }
  void answer(Done done) {
    if (hold) held.push_back(std::move(done));
    else done({{"status", ok ? "OK" : "ERROR"}});
  }
  void release() {
    auto pending = std::move(held);
    held.clear();
    for (auto &d : pending) d({{"status", "OK"}});
  }
  bool possible = true, syncing = false, ok = true, hold = false;
  // How much of a line's text a call shows.
  int width = 12;
  QStringList calls;
  std::vector<Done> held;
};
