// A focus handle that a controller can own without knowing the widget it is
// attached to: the controller asks for the focus, the view that shows the
// field grants it and reports whether the field has it.
#pragma once
#include <QObject>

class FocusNode : public QObject {
  Q_OBJECT
public:
  explicit FocusNode(QObject *parent = nullptr) : QObject(parent) {}
  bool hasFocus() const { return hasFocus_; }
  // Asks the attached view to take the focus (nothing without a view).
  void requestFocus() { emit focusRequested(); }
  // Told by the attached view.
  void setHasFocus(bool focus) {
    if (focus == hasFocus_) return;
    hasFocus_ = focus;
    emit focusChanged(focus);
  }

signals:
  void focusRequested();
  void focusChanged(bool hasFocus);

private:
  bool hasFocus_ = false;
};
