/*
 * Shows the cloud-sync settings and passes taps on the switch and the password row to
 * account_steps. The constructor builds the rows, connects the signals, then refreshes, themes
 * and, if sync is on without a key, starts the timer for the password prompt. Signals of the
 * account and the store go through scheduleRefresh, which queues one refresh. refresh copies the
 * account's data into the rows and into cloudAsBuilt_, which the switch handler, the prompt and
 * the constructor's last test read, so it has to run before that test.
 */
#include "pages/account_sync_page.h"

#include "base/connect_guarded.h"
#include "dataMachine/machine.h"
#include "pages/account_steps.h"
#include "pages/form_row.h"
#include "pages/support_contact.h"
#include "pages/switch_button.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/theme.h"
#include "ui_kit/thin_scroll_bar.h"
#include "ui_kit/toast.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAccountPage, "pages.accountSync", QtWarningMsg)

namespace {
const QString kExplanation = QStringLiteral(
    "    云同步功能全程加密(AES加密算法，安全等级对标美国安全局)，除了您本人以外，任何人无法查看到您的笔记。"
    "加密密码不会保存到云端，无法修改和找回，请不要忘记您的密码哦（请注意：暂时仅文字内容加密，图片、文件、录音等尚未加密）");
const QString kSyncOffLine = QStringLiteral("开启数据会备份到云端，并且在您的所有设备中同步");

// The action word at a row's end: flat, in the primary colour.
QPushButton *actionButton(const QString &text, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setAccessibleName(text);
  return b;
}
}  // namespace

AccountSyncPage::Delays &AccountSyncPage::delays() {
  // One shared value handed out by reference: a caller that changes it before opening a page
  // changes the delay, which is read when the constructor starts the timer.
  static Delays d;
  return d;
}

AccountSyncPage::AccountSyncPage(const AppContext &context, QWidget *parent)
    : PageScaffold(context, QStringLiteral("账号与同步"), AdaptiveAppBar::Options{}, parent) {
  setObjectName(QStringLiteral("accountSyncPage"));
  body()->setContentsMargins(20, 0, 20, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The panel follows the viewport's size but not below its minimum height of 860, so a viewport
  // 600 high leaves at least 260 pixels to scroll.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *panel = new QWidget(scroll_);
  panel->setObjectName(QStringLiteral("accountPanel"));
  panel->setMinimumHeight(860);
  auto *lines = new QVBoxLayout(panel);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);

  explanation_ = new QLabel(kExplanation, panel);
  // Plain text keeps the four leading spaces, which rich text would collapse.
  explanation_->setTextFormat(Qt::PlainText);
  explanation_->setWordWrap(true);
  explanation_->setContentsMargins(16, 16, 16, 16);
  QFont f = explanation_->font();
  f.setPixelSize(14);
  explanation_->setFont(f);
  lines->addWidget(explanation_);

  auto *rows = new QWidget(panel);
  rows->setFixedWidth(460);
  auto *rowLines = new QVBoxLayout(rows);
  rowLines->setContentsMargins(0, 0, 0, 0);
  rowLines->setSpacing(0);
  syncRow_ = new FormRow(QStringLiteral("是否开启云同步"), kSyncOffLine, rows);
  switch_ = new SwitchButton(QStringLiteral("是否开启云同步"), syncRow_);
  syncRow_->setTrailing(switch_);
  passwordRow_ = new FormRow(QStringLiteral("笔记访问密码"), QStringLiteral("云同步加密/对部分笔记设置密码访问"), rows);
  passwordButton_ = actionButton(QStringLiteral("设置"), passwordRow_);
  passwordRow_->setTrailing(passwordButton_);
  supportRow_ = new FormRow(QStringLiteral("客服"), QString(), rows);
  supportButton_ = actionButton(QStringLiteral("查看"), supportRow_);
  supportRow_->setTrailing(supportButton_);
  for (FormRow *r : {syncRow_, passwordRow_, supportRow_}) rowLines->addWidget(r);
  lines->addWidget(rows, 0, Qt::AlignHCenter);
  lines->addSpacing(80);
  // Takes up the extra height of a tall window, so the rows stay near the top.
  lines->addStretch();
  scroll_->setWidget(panel);
  body()->addWidget(scroll_);

  connectGuarded(switch_, &SwitchButton::switchRequested, this, lcAccountPage, "sync switch", [this](bool on) {
    // The constructor's parameter hides the accessor of the same name and may be gone when the
    // signal comes; this-> reaches the page's own context. cloudAsBuilt_ serves as the old value.
    account_steps::switchSync(this->context(), this, cloudAsBuilt_, on);
    // Sets the switch to what the account holds now, whatever was asked for; a later change of the
    // account arrives through scheduleRefresh.
    refresh();
  });
  auto password = [this] { account_steps::passwordRow(this->context(), this); };
  connectGuarded(passwordButton_, &QPushButton::clicked, this, lcAccountPage, "password row", password);
  connectGuarded(passwordRow_, &FormRow::activated, this, lcAccountPage, "password row", password);
  connectGuarded(supportButton_, &QPushButton::clicked, this, lcAccountPage, "support row", [this] { showSupport(); });
  connectGuarded(supportRow_, &FormRow::activated, this, lcAccountPage, "support row", [this] { showSupport(); });
  if (context.account)
    connectGuarded(context.account, &Account::changed, this, lcAccountPage, "account change", [this] { scheduleRefresh(); });
  // The sync password's row follows the store.
  if (NoteMachine *store = context.noteMachine)
    connectGuarded(store, &NoteMachine::accountChanged, this, lcAccountPage, "store change", [this] { scheduleRefresh(); });

  refresh();
  // The base class's constructor cannot reach this override, so the theme is applied here, once
  // the widgets exist.
  AccountSyncPage::applyTheme();
  // The first build: sync on without a password asks for one a second later.
  if (context.noteMachine && cloudAsBuilt_ && context.noteMachine->state().md5key.isEmpty())
    QTimer::singleShot(delays().passwordPrompt, this, guard(lcAccountPage, "password prompt", [this] { promptForPassword(); }));
}

void AccountSyncPage::scheduleRefresh() {
  if (refreshQueued_) return;
  // The account and the store can both signal around one event; the flag folds such signals into a
  // single refresh, run from the event loop after their senders have returned.
  refreshQueued_ = true;
  QTimer::singleShot(0, this, guard(lcAccountPage, "account refresh", [this] {
    // Cleared first, so a change signalled during refresh queues another one.
    refreshQueued_ = false;
    refresh();
  }));
}

void AccountSyncPage::refresh() {
  const NoteMachine *store = context().noteMachine;
  // Without a store or an account the rows keep their last state, cloudAsBuilt_ included.
  if (!store || !context().account) return;
  const QVariantMap &user = context().account->userInfo();
  cloudAsBuilt_ = user.value(QStringLiteral("cloud")).toBool();
  switch_->setChecked(cloudAsBuilt_);
  // Sizes missing from the account data read as 0.
  syncRow_->setSubtitle(cloudAsBuilt_ ? account_steps::storageLine(user.value(QStringLiteral("useSpace")).toLongLong(),
                                                                  user.value(QStringLiteral("totalSpace")).toLongLong())
                                      : kSyncOffLine);
  const QString action = store->state().md5key.isEmpty() ? QStringLiteral("设置") : QStringLiteral("修改");
  if (passwordButton_->text() != action) {
    passwordButton_->setText(action);
    passwordButton_->setAccessibleName(action);
  }
}

void AccountSyncPage::applyTheme() {
  PageScaffold::applyTheme();
  const apptheme::AppTheme theme = themeOf(context().theme);
  QPalette page = palette();
  page.setColor(QPalette::Window, theme.colorScheme.secondary);
  scroll_->setPalette(page);
  // QScrollArea::setWidget turned the panel's own background fill on; with it off again, the
  // colour behind the panel shows through.
  scroll_->widget()->setAutoFillBackground(false);
  thin_scroll_bar::apply(scroll_->verticalScrollBar(), theme.colorScheme.onSurface);
  QPalette text = explanation_->palette();
  text.setColor(QPalette::WindowText, theme.colorScheme.onSurface);
  explanation_->setPalette(text);
  for (FormRow *r : {syncRow_, passwordRow_, supportRow_}) r->setColors(theme.colorScheme.onSurface, theme.hint);
  switch_->setOnColor(theme.colorScheme.primary);
  const QString look = QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; font-size: 14px; }")
                           .arg(theme.colorScheme.primary.name());
  passwordButton_->setStyleSheet(look);
  supportButton_->setStyleSheet(look);
}

void AccountSyncPage::promptForPassword() {
  // showSecretSetting uses both without a test, so they are checked here. The timer is bound to
  // the page and does not fire after it is gone.
  if (!context().toast || !context().dialogs) return;
  context().toast->warning(QStringLiteral("您开启了同步功能，请设置加密密码"));
  account_steps::showSecretSetting(context(), this, cloudAsBuilt_, false);
}

void AccountSyncPage::showSupport() {
  if (!context().dialogs || !context().noteMachine) return;
  ChooseOptions extra;
  extra.confirmCaption = QStringLiteral("关闭");
  extra.content = support_contact::content(NoteServices::of(*context().noteMachine).deployment().supportMail(),
                                           support_contact::Order::pictureFirst);
  // Nothing is chosen here: the dialog only shows the contact, so its answer is dropped.
  context().dialogs->choose(QStringLiteral("添加客服QQ"), {}, -1, this, [](std::optional<int>) {}, extra);
}
