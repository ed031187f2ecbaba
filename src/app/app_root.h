// The root view and the window listener: owns the note store and the shell
// below it, stores the size on resize (the normal size: a maximised window keeps
// it and stores its state) and ends the process on close. The login token is
// read from the keyring once the first frame is painted: loading the keyring's
// library and reaching the session bus is no part of the start-up.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>

class NoteMachine;
class NoteServices;
class SecretKeyring;
class AppLifecycleReactor;

class AppRoot : public QWidget {
  Q_OBJECT
public:
  struct Options {
    bool startStore = true;  // load the store on the event loop (tests may not)
    // The keyring of the login token; none given: the session's.
    std::function<std::unique_ptr<SecretKeyring>()> keyring;
    // The window's size before its pages are built, so they are first laid out
    // at the size they show at; none: Qt's default.
    QSize size;
  };
  // A window not painted by then reads the token all the same (1000 ms).
  static int &tokenReadDeadlineMs();
  explicit AppRoot(QWidget *parent = nullptr);
  explicit AppRoot(const Options &options, QWidget *parent = nullptr);
  ~AppRoot() override;

  NoteMachine *noteMachine() const { return store_; }
  AppLifecycleReactor *shell() const { return shell_; }

protected:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Tab never moves the keyboard focus inside the window (see ActivateKeysFilter).
  bool focusNextPrevChild(bool next) override;

private:
  void onWindowResize();
  void onWindowClose();
  void readToken();

  NoteServices *services_ = nullptr;
  NoteMachine *store_ = nullptr;
  AppLifecycleReactor *shell_ = nullptr;
  bool exposedOnce_ = false;
};
