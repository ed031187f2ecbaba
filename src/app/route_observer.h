// The navigator observer: reports every route that comes into view to the
// note store (its mainPage). One process-wide instance; the store handed to
// the first call is kept for good.
#pragma once
#include "ui_kit/router.h"

#include <QPointer>

class NoteMachine;

class RouteObserver : public NavigatorObserver {
public:
  static RouteObserver &getInstance(NoteMachine *store);

  void notifyShow(const QString &route);
  NoteMachine *store() const { return store_; }

  void didPush(const QString &route, const QString &previous) override;
  void didPop(const QString &route, const QString &previous) override;
  void didRemove(const QString &route, const QString &previous) override;
  void didReplace(const QString &newRoute, const QString &oldRoute) override;

private:
  explicit RouteObserver(NoteMachine *store);
  QPointer<NoteMachine> store_;
};
