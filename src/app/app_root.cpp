#include "app/app_root.h"

#include "app/app_shell.h"
#include "app/startup.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWindow, "app.window", QtWarningMsg)

AppRoot::AppRoot(QWidget *parent) : AppRoot(Options{}, parent) {}

AppRoot::AppRoot(const Options &options, QWidget *parent) : QWidget(parent) {
  setWindowTitle("Korvane");
  NoteMachine::Options storeOptions;
  storeOptions.startInit = options.startStore;
  store_ = new NoteMachine(storeOptions, this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  shell_ = new AppLifecycleReactor(store_, this);
  layout->addWidget(shell_);
}

AppRoot::~AppRoot() {
  // The shell's pages observe the store: they go first.
  delete shell_;
  shell_ = nullptr;
}

void AppRoot::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (isVisible()) guarded(lcWindow, "window resize", [this] { onWindowResize(); });
}

void AppRoot::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) startup::storeMaximized(isMaximized() || isFullScreen());
}

void AppRoot::onWindowResize() {
  if (!isMaximized() && !isFullScreen()) startup::storeWindowSize(width(), height());
}

void AppRoot::closeEvent(QCloseEvent *event) {
  // The close request is held back and ends the process; nothing is saved here.
  event->accept();
  guarded(lcWindow, "window close", [this] { onWindowClose(); });
}

void AppRoot::onWindowClose() { QCoreApplication::exit(0); }

bool AppRoot::focusNextPrevChild(bool) { return false; }
