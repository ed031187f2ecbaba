/*
 * Connects sync runs to the window's toasts and router. Each started run shares ownership of its
 * own outlet, which may outlast the window's services.
 */
#include "pages/sync_outlet.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "ui_kit/router.h"
#include "ui_kit/toast.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSyncOutlet, "ui.sync", QtWarningMsg)

AppSyncOutlet::AppSyncOutlet(const AppContext &context) : router_(context.router), toasts_(context.toast) {
  // The cast finds out whether this service can be tracked; one that is no QObject must outlive
  // the outlet.
  if (auto *object = dynamic_cast<QObject *>(context.toast)) {
    toastOwner_ = object;
    toastIsObject_ = true;
  }
}

void AppSyncOutlet::toast(bool success, const QString &text) {
  if (!toasts_ || (toastIsObject_ && !toastOwner_)) return;
  if (success) toasts_->success(text);
  else toasts_->error(text);
}

void AppSyncOutlet::openLater(const QString &route, int ms) {
  if (!router_) return;
  // The router is the timer's context and is captured by copy, so the pending call does not need
  // the outlet.
  QTimer::singleShot(ms, router_, [router = router_, route] {
    guarded(lcSyncOutlet, "route after a sync run", [&] {
      if (router) router->pushNamed(route);
    });
  });
}

SyncRuns::Start AppSyncOutlet::startRun(const AppContext &context, SyncCopy copy) {
  if (!context.noteMachine) return SyncRuns::Start::ignored;
  return SyncRuns::of(*context.noteMachine).start(copy, std::make_shared<AppSyncOutlet>(context));
}
