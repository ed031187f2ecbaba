// The root view and the window listener: owns the note store and the shell
// below it, stores the size on resize (the normal size: a maximised window keeps
// it and stores its state) and ends the process on close.
#pragma once
#include <QWidget>

class NoteMachine;
class AppLifecycleReactor;

class AppRoot : public QWidget {
  Q_OBJECT
public:
  struct Options {
    bool startStore = true;  // load the store on the event loop (tests may not)
  };
  explicit AppRoot(QWidget *parent = nullptr);
  explicit AppRoot(const Options &options, QWidget *parent = nullptr);
  ~AppRoot() override;

  NoteMachine *noteMachine() const { return store_; }
  AppLifecycleReactor *shell() const { return shell_; }

protected:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  // Tab never moves the keyboard focus inside the window (see ActivateKeysFilter).
  bool focusNextPrevChild(bool next) override;

private:
  void onWindowResize();
  void onWindowClose();

  NoteMachine *store_ = nullptr;
  AppLifecycleReactor *shell_ = nullptr;
};
