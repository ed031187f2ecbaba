/*
 * Holds the one navigator key in a function-local static.
 */
#include "ui_kit/router_ctrl.h"

NavigatorKey &RouterCtrl::navigatorKey() {
  static NavigatorKey key;
  return key;
}
