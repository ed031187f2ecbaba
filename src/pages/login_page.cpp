/*
 * Builds the sign-in form and leaves the requests themselves to account_steps. A code request that
 * was accepted locks its button and starts a one-second timer, and tick() counts down and unlocks
 * it. The sign-in button is locked separately, until the callback of account_steps::signIn() runs.
 */
#include "pages/login_page.h"
#include "dataMachine/note_services.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "pages/account_steps.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcLoginPage, "pages.login", QtWarningMsg)

namespace {
// The button's caption at rest; tick() puts it back when the count ends.
const QString kSendCode = QStringLiteral("发送验证码");
}

LoginPage::LoginPage(const AppContext &context, QWidget *parent)
    : PageScaffold(context, QStringLiteral("登录/注册"), AdaptiveAppBar::Options{}, parent) {
  auto *column = new QWidget(this);
  column->setFixedWidth(400);
  auto *layout = new QVBoxLayout(column);
  account_ = new QLineEdit(column);
  account_->setPlaceholderText(QStringLiteral("请输入邮箱或手机号(限+86)"));
  account_->setAccessibleName(QStringLiteral("账号"));
  // Fills in the phone number from the stored user info; if there is none, the field stays empty.
  if (context.noteMachine) account_->setText(NoteServices::of(*context.noteMachine).account().userInfo().value(QStringLiteral("phone")).toString());
  layout->addWidget(new QLabel(QStringLiteral("账号"), column));
  layout->addWidget(account_);
  code_ = new QLineEdit(column);
  code_->setPlaceholderText(QStringLiteral("请输入验证码"));
  code_->setAccessibleName(QStringLiteral("验证码"));
  codeButton_ = new QPushButton(kSendCode, column);
  codeButton_->setFixedSize(120, 60);
  auto *codeRow = new QHBoxLayout;
  codeRow->addWidget(code_);
  codeRow->addWidget(codeButton_);
  layout->addWidget(new QLabel(QStringLiteral("验证码"), column));
  layout->addLayout(codeRow);
  signIn_ = new QPushButton(QStringLiteral("登录"), column);
  signIn_->setFixedSize(180, 40);
  layout->addWidget(signIn_, 0, Qt::AlignHCenter);
  agreed_ = new QCheckBox(QStringLiteral("已阅读并同意"), column);
  auto *links = new QLabel(QStringLiteral("<a href=\"/userdoc.html\"> 《Korvane用户协议》</a><br>和"
                                          "<a href=\"/private.html\"> 《Korvane隐私协议》</a>"),
                           column);
  // The links hold just a path, so the site address is put in front of it here before the browser
  // opens it.
  connect(links, &QLabel::linkActivated, this, [this](const QString &path) {
    guarded(lcLoginPage, "agreement link", [&] {
      // The constructor's parameter hides the context() method, so this-> is needed.
      if (this->context().noteMachine)
        QDesktopServices::openUrl(QUrl(NoteServices::of(*this->context().noteMachine).deployment().siteUrl() + path));
    });
  });
  auto *agreeRow = new QHBoxLayout;
  agreeRow->addWidget(agreed_);
  agreeRow->addWidget(links);
  agreeRow->addStretch();
  layout->addLayout(agreeRow);
  layout->addWidget(new QLabel(QStringLiteral("未注册的用户，登录即自动注册"), column));
  body()->addWidget(column, 0, Qt::AlignHCenter | Qt::AlignTop);
  body()->addStretch();

  countdown_ = new QTimer(this);
  countdown_->setInterval(1000);
  connect(countdown_, &QTimer::timeout, this, [this] { guarded(lcLoginPage, "countdown", [&] { tick(); }); });
  connect(codeButton_, &QPushButton::clicked, this, [this] { guarded(lcLoginPage, "send code", [&] { sendCode(); }); });
  connect(signIn_, &QPushButton::clicked, this, [this] { guarded(lcLoginPage, "sign in", [&] { signIn(); }); });
  // Focus is set from the event loop, after the constructor has returned. The timer is bound to
  // the field and is dropped with it.
  QTimer::singleShot(0, account_, [this] { account_->setFocus(); });
}

void LoginPage::sendCode() {
  // A disabled button means that a countdown is still running.
  if (!codeButton_->isEnabled() || !context().noteMachine) return;
  // After a false return the button stays enabled and no count starts, so the user can try again
  // at once.
  if (!account_steps::sendCode(context(), account_->text())) return;
  codeButton_->setEnabled(false);
  countdown_->start();
}

// The count starts at 60, so the first tick shows 59 and the 59th shows 1. The 60th reaches 0: it
// stops the timer, unlocks the button and sets the count back to 60 for the next request.
void LoginPage::tick() {
  --secondsLeft_;
  if (secondsLeft_ != 0) {
    codeButton_->setText(QStringLiteral("重新发送(%1)").arg(secondsLeft_));
    return;
  }
  countdown_->stop();
  codeButton_->setEnabled(true);
  secondsLeft_ = 60;
  codeButton_->setText(kSendCode);
}

void LoginPage::signIn() {
  if (!context().noteMachine) return;
  // The button is locked before the call, so a callback that came at once would still leave it
  // enabled.
  signIn_->setEnabled(false);
  // The page may be closed before the sign-in ends, and the pointer is then null. The outcome is
  // not looked at: the button is enabled again whatever it was.
  QPointer<QPushButton> button(signIn_);
  account_steps::signIn(context(), this, account_->text(), code_->text(), agreed_->isChecked(),
                        [button](account_steps::SignIn) {
                          if (button) button->setEnabled(true);
                        });
}
