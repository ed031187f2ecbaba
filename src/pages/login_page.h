// The sign-in page ("/login"): account and code fields, the send-code button
// with its countdown, the sign-in button and the agreement box. The steps
// are account_steps'; "登录" is disabled while a sign-in runs.
#pragma once
#include "pages/page_scaffold.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;

class LoginPage : public PageScaffold {
  Q_OBJECT
public:
  explicit LoginPage(const AppContext &context, QWidget *parent = nullptr);

  QLineEdit *accountField() const { return account_; }
  QLineEdit *codeField() const { return code_; }
  QPushButton *codeButton() const { return codeButton_; }
  QPushButton *signInButton() const { return signIn_; }
  QCheckBox *agreementBox() const { return agreed_; }
  int secondsLeft() const { return secondsLeft_; }

private:
  void sendCode();
  void tick();
  void signIn();
  QLineEdit *account_;
  QLineEdit *code_;
  QPushButton *codeButton_;
  QPushButton *signIn_;
  QCheckBox *agreed_;
  QTimer *countdown_;
  int secondsLeft_ = 60;
};
