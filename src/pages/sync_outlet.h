// The program's side of a sync run: its toasts go to the window's toast
// service and the route it asks for is pushed on the router after the delay.
// AppSyncOutlet::startRun is the one entry point by which a page starts a run
// of its copy (home window, sign-in page, account page, import page).
#pragma once
#include "dataMachine/sync_run.h"
#include "ui_kit/app_context.h"

#include <QPointer>

class AppSyncOutlet : public SyncRunOutlet {
public:
  explicit AppSyncOutlet(const AppContext &context);
  void toast(bool success, const QString &text) override;
  void openLater(const QString &route, int ms) override;

  // Starts (or queues, or ignores while one lasts: see SyncRuns) a run of
  // the copy on the context's store, reporting through the context.
  static SyncRuns::Start startRun(const AppContext &context, SyncCopy copy);

private:
  QPointer<Router> router_;
  ToastService *toasts_;
  // The toast service when it is an object: a toast after it is gone is dropped.
  QPointer<QObject> toastOwner_;
  bool toastIsObject_ = false;
};
