/*
 * Builds the root widget, a note store and a shell on top of it, and passes window events on to
 * the start-up settings. A resize stores the size and a window-state change stores the maximised
 * flag, which storedWindowSize() and storedMaximized() read back. The resize and close handlers
 * run inside guarded(), and closing ends the event loop with exit code 0.
 */
#include "app/my_app.h"

#include "app/app_shell.h"
#include "app/startup.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWindow, "app.window", QtWarningMsg)

MyApp::MyApp(QWidget *parent) : MyApp(Options{}, parent) {}

MyApp::MyApp(const Options &options, QWidget *parent) : QWidget(parent) {
  setWindowTitle("Korvane");
  NoteMachine::Options storeOptions;
  storeOptions.startInit = options.startStore;
  store_ = new NoteMachine(storeOptions, this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  shell_ = new AppLifecycleReactor(store_, this);
  layout->addWidget(shell_);
}

MyApp::~MyApp() {
  // The shell's pages observe the store: they go first.
  delete shell_;
  shell_ = nullptr;
}

void MyApp::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // A resize that arrives while the window is still hidden is not stored.
  if (isVisible()) guarded(lcWindow, "window resize", [this] { onWindowResize(); });
}

void MyApp::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) startup::storeMaximized(isMaximized() || isFullScreen());
}

void MyApp::onWindowResize() {
  // A maximised or full-screen size would replace the normal one; changeEvent() stores that state
  // separately.
  if (!isMaximized() && !isFullScreen()) startup::storeWindowSize(width(), height());
}

void MyApp::closeEvent(QCloseEvent *event) {
  // The close request is held back and ends the process; nothing is saved here.
  event->accept();
  guarded(lcWindow, "window close", [this] { onWindowClose(); });
}

void MyApp::onWindowClose() { QCoreApplication::exit(0); }

// Refusing here stops Tab and Shift+Tab from moving the focus between child widgets.
bool MyApp::focusNextPrevChild(bool) { return false; }
