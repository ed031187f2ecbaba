#include "app/my_observer.h"

#include "dataMachine/machine.h"

MyObserver::MyObserver(NoteMachine *store) : store_(store) {}

MyObserver &MyObserver::_getInstance(NoteMachine *store) {
  static MyObserver instance(store);
  // The store lives as long as the process; should the first one be gone, the
  // next store takes its place.
  if (!instance.store_) instance.store_ = store;
  return instance;
}

void MyObserver::notifyShow(const QString &route) {
  if (!route.isEmpty() && store_) store_->setMainPage(route);
}

void MyObserver::didPush(const QString &route, const QString &) { notifyShow(route); }

void MyObserver::didPop(const QString &, const QString &previous) { notifyShow(previous); }

void MyObserver::didRemove(const QString &, const QString &previous) { notifyShow(previous); }

void MyObserver::didReplace(const QString &newRoute, const QString &) { notifyShow(newRoute); }
