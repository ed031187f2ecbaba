/*
 * Sets up the services and the shell inside the top-level window, then turns window events into
 * stored state. The services come first because the shell is built on them, and the destructor
 * takes the two down in reverse. The token read has two triggers, a deadline timer and the first
 * expose, and both end in readToken(). Closing ends the event loop, and the clean-up continues in
 * main().
 */
#include "app/app_root.h"
#include "dataMachine/note_services.h"

#include "app/app_shell.h"
#include "app/startup.h"
#include "base/guarded.h"
#include "dataMachine/account.h"
#include "dataMachine/machine.h"
#include "web/token_store.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QWindow>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWindow, "app.window", QtWarningMsg)

AppRoot::AppRoot(QWidget *parent) : AppRoot(Options{}, parent) {}

AppRoot::AppRoot(const Options &options, QWidget *parent) : QWidget(parent) {
  setWindowTitle("Korvane");
  if (options.size.isValid()) resize(options.size);
  NoteMachine::Options storeOptions;
  storeOptions.startInit = options.startStore;
  storeOptions.keyring = options.keyring;
  storeOptions.loadToken = false;
  // The last note opens through the home window's note-read worker.
  storeOptions.readOpenNote = false;
  services_ = new NoteServices(storeOptions, this);
  store_ = &services_->store();
  // The first expose does not cancel this timer, so load() may be called by both.
  QTimer::singleShot(tokenReadDeadlineMs(), this, guard(lcWindow, "token read", [this] { readToken(); }));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  shell_ = new AppLifecycleReactor(services_, this);
  layout->addWidget(shell_);
}

// Returned by reference so it can be changed, but the constructor reads it once: set it before
// making the window.
int &AppRoot::tokenReadDeadlineMs() {
  static int ms = 1000;
  return ms;
}

AppRoot::~AppRoot() {
  // The shell's pages observe the store: they go first.
  delete shell_;
  shell_ = nullptr;
}

void AppRoot::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The resize in the constructor comes before the window is visible and so is not stored.
  if (isVisible()) guarded(lcWindow, "window resize", [this] { onWindowResize(); });
}

void AppRoot::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) startup::storeMaximized(isMaximized() || isFullScreen());
}

void AppRoot::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The native window handle does not exist yet in the constructor, so the filter is installed
  // here.
  if (!exposedOnce_ && windowHandle()) windowHandle()->installEventFilter(this);
}

bool AppRoot::eventFilter(QObject *watched, QEvent *event) {
  // An expose event also arrives when a window becomes hidden, hence the isExposed() check.
  if (!exposedOnce_ && watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    exposedOnce_ = true;
    windowHandle()->removeEventFilter(this);
    // The window paints and sends its first frame on this expose; the read follows.
    QTimer::singleShot(0, this, guard(lcWindow, "token read", [this] { readToken(); }));
  }
  return QWidget::eventFilter(watched, event);
}

void AppRoot::readToken() { services_->account().tokenStore().load(); }

void AppRoot::onWindowResize() {
  if (!isMaximized() && !isFullScreen()) startup::storeWindowSize(width(), height());
}

void AppRoot::closeEvent(QCloseEvent *event) {
  // The close request is held back and ends the process; nothing is saved here.
  event->accept();
  guarded(lcWindow, "window close", [this] { onWindowClose(); });
}

// Makes app.exec() in main() return 0.
void AppRoot::onWindowClose() { QCoreApplication::exit(0); }

bool AppRoot::focusNextPrevChild(bool) { return false; }
