/*
 * Lets the user edit the nickname and shows the account text beside it, both read from the
 * context's account. The constructor builds the fields first, then connects, fills and styles
 * them, since the filling and styling use the widgets without null checks. A save runs through
 * account_steps and reports back by callback, and saving_ spans that time. Without an account the
 * page still opens, but its fields stay unfilled and saving does nothing.
 */
#include "pages/user_info_page.h"

#include "base/connect_guarded.h"
#include "dataMachine/machine.h"
#include "pages/account_steps.h"
#include "ui_kit/theme.h"
#include "widgets/nav_look.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcUserInfoPage, "pages.userInfo", QtWarningMsg)

// Q_INIT_RESOURCE may not stand inside a namespace.
static void initUserInfoResources() { Q_INIT_RESOURCE(pages_resources); }

namespace {
const QString kNickname = QStringLiteral("昵称");
const QString kAccount = QStringLiteral("账号(不可变更）");

// A labelled field of the column (label above, 368 wide): the label is the
// field's buddy and its accessible name.
QLineEdit *field(const QString &caption, QVBoxLayout *column, QWidget *parent) {
  auto *label = new QLabel(caption, parent);
  QFont f = label->font();
  f.setPixelSize(16);
  label->setFont(f);
  auto *edit = new QLineEdit(parent);
  edit->setFixedSize(368, 40);
  edit->setAccessibleName(caption);
  QFont ef = edit->font();
  ef.setPixelSize(14);
  edit->setFont(ef);
  // The buddy link ties the label to its field for mnemonics and assistive tools.
  label->setBuddy(edit);
  column->addWidget(label);
  column->addWidget(edit);
  column->addSpacing(8);
  return edit;
}
}  // namespace

UserInfoPage::UserInfoPage(const AppContext &context, QWidget *parent)
    : PageScaffold(context, QStringLiteral("用户信息"), AdaptiveAppBar::Options{}, parent) {
  static const bool registered = (initUserInfoResources(), true);
  Q_UNUSED(registered)
  setObjectName(QStringLiteral("userInfoPage"));
  auto *box = new QWidget(this);
  box->setFixedWidth(380);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(6, 20, 6, 0);
  column->setSpacing(4);
  nickname_ = field(kNickname, column, box);
  nickname_->setPlaceholderText(QStringLiteral("请输入用户昵称"));
  // The action starts with an empty icon; applyTheme() draws it in the theme's colour.
  person_ = nickname_->addAction(QIcon(), QLineEdit::LeadingPosition);
  account_ = field(kAccount, column, box);
  // The field is only for display: it takes no typing and no focus, and its text shows as the
  // placeholder.
  account_->setReadOnly(true);
  account_->setFocusPolicy(Qt::NoFocus);
  phoneMail_ = account_->addAction(QIcon(), QLineEdit::LeadingPosition);
  column->addSpacing(20);
  save_ = new QPushButton(QStringLiteral("保存"), box);
  save_->setFixedSize(340, 55);
  save_->setCursor(Qt::PointingHandCursor);
  column->addWidget(save_, 0, Qt::AlignHCenter);
  body()->addWidget(box, 0, Qt::AlignHCenter | Qt::AlignTop);
  body()->addStretch();

  connectGuarded(save_, &QPushButton::clicked, this, lcUserInfoPage, "save", [this] { save(); });
  // Return in the nickname field takes the same path as the button, so both are held back by
  // saving_.
  connectGuarded(nickname_, &QLineEdit::returnPressed, this, lcUserInfoPage, "save", [this] { save(); });
  if (context.account)
    connectGuarded(context.account, &Account::changed, this, lcUserInfoPage, "account change", [this] {
      refreshAccount();
    });
  fillNickname();
  refreshAccount();
  // The base constructor ran only its own version, before these widgets existed, so the full
  // styling is done here.
  UserInfoPage::applyTheme();
  // The focus is set from the event loop, after the constructor has returned. With the field as
  // context, the call is dropped if the page is destroyed first.
  QTimer::singleShot(0, nickname_, [this] { nickname_->setFocus(); });
}

void UserInfoPage::fillNickname() {
  if (!context().account) return;
  nickname_->setText(context().account->userInfo().value(QStringLiteral("name")).toString());
}

void UserInfoPage::refreshAccount() {
  if (!context().account) return;
  const QString phone = context().account->userInfo().value(QStringLiteral("phone")).toString();
  // Account notifications can come without a new phone value, so an equal text is not set again.
  if (account_->placeholderText() != phone) account_->setPlaceholderText(phone);
}

void UserInfoPage::save() {
  // A second click or Return while an answer is pending is ignored, so one page has at most one
  // save under way.
  if (!context().account || saving_) return;
  saving_ = true;
  // The page may be closed before the answer comes; the guarded pointer makes the callback do
  // nothing then.
  QPointer<UserInfoPage> self(this);
  account_steps::saveNickname(context(), this, nickname_->text(), [self] {
    if (!self) return;
    // The field is refilled from the account, not left as typed, so after the answer it shows the
    // name the account holds.
    self->fillNickname();
    self->saving_ = false;
  });
}

void UserInfoPage::applyTheme() {
  PageScaffold::applyTheme();
  const apptheme::AppTheme theme = themeOf(context().theme);
  const QString underline = QStringLiteral(
                                "QLineEdit { border: none; border-bottom: 1px solid %1; background: transparent; color: %1; }"
                                "QLineEdit:focus { border-bottom: 2px solid %2; }")
                                .arg(theme.colorScheme.onSurface.name(), theme.colorScheme.primary.name());
  nickname_->setStyleSheet(underline);
  account_->setStyleSheet(underline);
  // The pictures are tinted when drawn, so they have to be made anew for each theme, at the
  // screen's pixel ratio to stay sharp.
  phoneMail_->setIcon(
      QIcon(navPicture(QStringLiteral("phone-email.png"), theme.colorScheme.onSurface, 24, devicePixelRatioF())));
  person_->setIcon(QIcon(navPicture(QStringLiteral("user.png"), theme.colorScheme.onSurface, 24, devicePixelRatioF())));
  save_->setStyleSheet(QStringLiteral("QPushButton { color: white; font-weight: bold; font-size: 16px; background: %1;"
                                      " border: none; border-radius: 4px; }")
                           .arg(theme.colorScheme.primary.name()));
}
