// What the change loop needs of the sync client: whether sync is possible,
// whether a full sync run is in progress, and the two sends. Completions carry
// the result map ({"status": "OK" or "ERROR", "msg": ...}), may arrive later
// on the event loop and never throw.
#pragma once
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

class NoteMachine;

class SyncClient {
public:
  using Done = std::function<void(const QVariantMap &result)>;
  virtual ~SyncClient() = default;
  // The verifyCloud answer: sync switched on and the sync password set.
  virtual bool canSync() const = 0;
  // A full sync run is in progress.
  virtual bool isSyncing() const = 0;
  // One attribute of a note ("title", "flowChartContent", "mindMapContent", ...).
  virtual void updateExtra(const QString &id, const QString &attribute, const QVariant &value, Done done) = 0;
  // Changed paragraphs ("contents") or strokes ("paints"): records {"index", "content" or null}.
  virtual void updateDockLines(const QString &id, const QString &kind, const QList<QVariantMap> &changes,
                               Done done) = 0;
};

// The program's client: the store's change sends (SyncService::updateExtraApi
// and updateDockLineApi), which ask the sync precondition first.
class StoreSyncClient : public SyncClient {
public:
  explicit StoreSyncClient(NoteMachine *machine) : machine_(machine) {}
  bool canSync() const override;
  bool isSyncing() const override;
  void updateExtra(const QString &id, const QString &attribute, const QVariant &value, Done done) override;
  void updateDockLines(const QString &id, const QString &kind, const QList<QVariantMap> &changes,
                       Done done) override;

private:
  NoteMachine *machine_;
};
