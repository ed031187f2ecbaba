// The process-wide navigator key: code without a widget at hand pushes and
// pops routes through RouterCtrl::navigatorKey().currentState().
#pragma once
#include "ui_kit/router.h"

#include <QPointer>

class NavigatorKey {
public:
  // The router the key is attached to, or null before the shell built it.
  Router *currentState() const { return router_.data(); }
  void attach(Router *router) { router_ = router; }

private:
  QPointer<Router> router_;
};

class RouterCtrl {
public:
  // Created on first use; lives for the process.
  static NavigatorKey &navigatorKey();
};
