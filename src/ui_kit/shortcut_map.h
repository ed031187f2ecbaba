// The application's key map for focused controls: Tab, Shift+Tab and the four
// arrow keys activate the focused button (as Enter and Space do) instead of
// moving the focus. Widgets that handle these keys themselves (text fields,
// lists, the editor) keep them. Installed once on the application; the window
// refuses Tab focus moves itself (see AppRoot).
#pragma once
#include <QObject>

class QKeyEvent;

class ActivateKeysFilter : public QObject {
  Q_OBJECT
public:
  explicit ActivateKeysFilter(QObject *parent = nullptr);
  // Tab, Shift+Tab (Backtab) or an arrow key without Ctrl, Alt or Meta.
  static bool isActivateKey(const QKeyEvent *event);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};
