#include "app/route_observer.h"

#include "dataMachine/machine.h"

RouteObserver::RouteObserver(NoteMachine *store) : store_(store) {}

RouteObserver &RouteObserver::getInstance(NoteMachine *store) {
  static RouteObserver instance(store);
  // The store lives as long as the process; should the first one be gone, the
  // next store takes its place.
  if (!instance.store_) instance.store_ = store;
  return instance;
}

void RouteObserver::notifyShow(const QString &route) {
  if (!route.isEmpty() && store_) store_->setMainPage(route);
}

void RouteObserver::didPush(const QString &route, const QString &) { notifyShow(route); }

void RouteObserver::didPop(const QString &, const QString &previous) { notifyShow(previous); }

void RouteObserver::didRemove(const QString &, const QString &previous) { notifyShow(previous); }

void RouteObserver::didReplace(const QString &newRoute, const QString &) { notifyShow(newRoute); }
