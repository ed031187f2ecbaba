// LockPanel: the access-password panel of a locked secret note. It covers the
// whole page area and shows, 260 below the top, a hidden-text field 180 x 50
// (hint "请输入访问密码") and the button "确定". Submitting the field or
// pressing the button checks the text against the sync password's digest:
// a match lifts the lock for the run, anything else shows the red toast
// "密码错误, 请重试" and keeps the text.
#pragma once
#include <QPointer>
#include <QWidget>

class EditorMachine;
class NoteMachine;
class QLineEdit;
class QPushButton;
class ToastService;

class LockPanel : public QWidget {
  Q_OBJECT
public:
  LockPanel(NoteMachine *noteMachine, EditorMachine *editorMachine, QWidget *parent = nullptr);

  void setToastService(ToastService *toasts) { toasts_ = toasts; }
  QLineEdit *field() const { return field_; }
  QPushButton *confirmButton() const { return confirm_; }
  void setColors(const QColor &background, const QColor &text, const QColor &buttonText);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void check();

  QPointer<NoteMachine> nm_;
  EditorMachine *em_;
  ToastService *toasts_ = nullptr;
  QLineEdit *field_ = nullptr;
  QPushButton *confirm_ = nullptr;
};
