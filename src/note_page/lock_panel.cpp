/*
 * Covers the note with a password field and a button that both lead to check. There the sync
 * service verifies the typed text, and a match switches the editor's secreting state off, while a
 * failure goes to the toast service if one was set.
 */
#include "note_page/lock_panel.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "ui_kit/toast.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcLockPanel, "note_page.lock", QtWarningMsg)

LockPanel::LockPanel(NoteMachine *noteMachine, EditorMachine *editorMachine, QWidget *parent)
    : QWidget(parent), nm_(noteMachine), em_(editorMachine) {
  setObjectName(QStringLiteral("lockPanel"));
  // A plain child widget paints no background by itself; without this the Window colour from
  // setColors would not show and the note would be seen through the panel.
  setAutoFillBackground(true);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("passwordField"));
  field_->setEchoMode(QLineEdit::Password);
  field_->setPlaceholderText(QStringLiteral("请输入访问密码"));
  field_->setFixedSize(180, 50);
  field_->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid red; border-radius: 4px; font-size: 14px; "
                                       "padding: 0 8px; background: transparent; }"));
  confirm_ = new QPushButton(QStringLiteral("确定"), this);
  confirm_->setObjectName(QStringLiteral("passwordConfirm"));
  confirm_->setFixedWidth(180);
  // The focus stays in the field after a click, so a wrong password can be corrected at once.
  confirm_->setFocusPolicy(Qt::NoFocus);
  connectGuarded(field_, &QLineEdit::returnPressed, this, lcLockPanel, "password submit", [this] { check(); });
  connectGuarded(confirm_, &QPushButton::clicked, this, lcLockPanel, "password confirm", [this] { check(); });
}

void LockPanel::setColors(const QColor &background, const QColor &text, const QColor &buttonText) {
  QPalette p = palette();
  p.setColor(QPalette::Window, background);
  setPalette(p);
  QPalette fp = field_->palette();
  fp.setColor(QPalette::Text, text);
  // The hint keeps its translucent black whatever text colour is passed in.
  fp.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 97));
  field_->setPalette(fp);
  QPalette bp = confirm_->palette();
  bp.setColor(QPalette::ButtonText, buttonText);
  confirm_->setPalette(bp);
}

void LockPanel::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Centres the fixed width of 180: a panel 400 wide gives 110.
  const int left = (width() - 180) / 2;
  field_->move(left, 260);
  confirm_->setGeometry(left, 260 + 50 + 10, 180, confirm_->sizeHint().height());
}

void LockPanel::check() {
  // A missing note machine counts as a failed check, so it cannot lift the lock.
  if (nm_ && NoteServices::of(*nm_).sync().verifyMd5key(field_->text())) {
    // Asked first so that a match on a note already unlocked does not switch the state again.
    if (em_->requests().isSecreting) em_->switchSecreting();
    return;
  }
  if (toasts_) toasts_->error(QStringLiteral("密码错误, 请重试"));
}
