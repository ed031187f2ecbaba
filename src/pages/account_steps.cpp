// Sign-in, sync switch, sync password and nickname steps.
#include "pages/account_steps.h"
#include "dataMachine/note_services.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "dataMachine/sync_run.h"
#include "pages/sync_outlet.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/router.h"
#include "ui_kit/toast.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>

Q_LOGGING_CATEGORY(lcAccountSteps, "pages.account", QtWarningMsg)

namespace account_steps {
namespace {
const QString kNoAccount = QStringLiteral("此功能需要和账号关联，请先注册/登录");

bool isOk(const QVariantMap &r) { return r.value(QStringLiteral("status")) == QLatin1String("OK"); }
QString msgOf(const QVariantMap &r) { return r.value(QStringLiteral("msg")).toString(); }
QString phoneOf(const Account &a) { return a.userInfo().value(QStringLiteral("phone")).toString(); }
bool cloudOf(const Account &a) { return a.userInfo().value(QStringLiteral("cloud")).toBool(); }

// Replaces `route` by `next` when it is on top, else removes it and pushes next.
void closeThen(const AppContext &c, const QString &route, const QString &next = QString()) {
  if (!c.router) return;
  if (!next.isEmpty() && c.router->currentRoute() == route) {
    c.router->pushReplacementNamed(next);
    return;
  }
  // Reached when `route` is not on top, or when no `next` is given and the page only has to close.
  c.router->removeRoute(route);
  if (!next.isEmpty()) c.router->pushNamed(next);
}

// The account page's sync run.
void accountRun(const AppContext &c) { AppSyncOutlet::startRun(c, SyncCopy::account); }
}  // namespace

// Any text with an @ passes as a mail address; other text must have exactly 11 characters,
// whatever they are, so ten digits are refused.
QString accountProblem(const QString &account) {
  if (account.isEmpty()) return QStringLiteral("邮箱/手机号不能为空");
  if (!account.contains(QLatin1Char('@')) && account.size() != 11) return QStringLiteral("手机号格式有误");
  return {};
}

bool sendCode(const AppContext &c, const QString &account) {
  if (const QString p = accountProblem(account); !p.isEmpty()) {
    c.toast->error(p);
    return false;
  }
  // The answer may come when `c` is gone, so the callback copies the one pointer it needs.
  ToastService *toast = c.toast;
  c.account->getVerifyCodeApi(account, [toast](const QVariantMap &r) {
    const QString msg = msgOf(r);
    if (isOk(r)) {
      if (r.contains(QStringLiteral("msg")) && msg != QStringLiteral("发送成功")) toast->success(msg);
    } else {
      toast->error(msg);
    }
  });
  return true;
}

void signIn(const AppContext &c, QObject *page, const QString &account, const QString &code, bool agreed,
            std::function<void(SignIn)> done) {
  // `done` is called before signIn returns when a check refuses, else from the answer, even if the
  // page is gone by then. What it captures must therefore outlast the page.
  auto finish = [done](SignIn how) {
    if (done) done(how);
  };
  QString problem = accountProblem(account);
  if (problem.isEmpty() && !agreed) problem = QStringLiteral("请先勾选底部用户协议");
  if (problem.isEmpty() && code.isEmpty()) problem = QStringLiteral("验证码不能为空");
  if (!problem.isEmpty()) {
    c.toast->error(problem);
    return finish(SignIn::refused);
  }
  NoteMachine *m = c.noteMachine;
  QPointer<QObject> alive(page);
  c.account->signIn(account, code, [c, m, alive, finish](const QVariantMap &info) {
    if (!isOk(info)) {
      c.toast->error(msgOf(info));
      return finish(SignIn::failed);
    }
    finish(SignIn::signedIn);
    if (!alive) return;
    const bool cloud = info.value(QStringLiteral("cloud")).toBool();
    // Three endings: cloud on without a key opens /account, where the password is asked for; cloud
    // on with a key closes the login page and starts the run; cloud off only closes it.
    if (cloud && m->state().md5key.isEmpty()) return closeThen(c, QStringLiteral("/login"), QStringLiteral("/account"));
    closeThen(c, QStringLiteral("/login"));
    if (cloud) AppSyncOutlet::startRun(c, SyncCopy::signin);
  });
}

// Sizes are bytes, shown in units of 1024 to the third power: 536870912 used of 10737418240 gives
// "已用:0.500GB 总量:10.00GB".
QString storageLine(qint64 useSpace, qint64 totalSpace) {
  constexpr double kGb = 1024.0 * 1024.0 * 1024.0;
  return QStringLiteral("已用:") + QString::number(double(useSpace) / kGb, 'f', 3) + QStringLiteral("GB 总量:") +
         QString::number(double(totalSpace) / kGb, 'f', 2) + QStringLiteral("GB");
}

bool passwordLengthOk(const QString &password) { return password.size() >= 6 && password.size() <= 13; }

void showSecretSetting(const AppContext &c, QObject *page, bool cloudAsBuilt, bool isModify) {
  NoteMachine *m = c.noteMachine;
  // Read as the dialog opens, not when it is answered; cloudAsBuilt is what the caller passed in,
  // so the two can differ.
  const bool cloudNow = cloudOf(*c.account);
  QPointer<QObject> alive(page);
  c.dialogs->secret(page, [c, m, alive, cloudAsBuilt, isModify, cloudNow](std::optional<QString> text) {
    // A cancelled dialog, an empty text or a closed page ends here without a toast.
    if (!alive || !text || text->isEmpty()) return;
    if (!passwordLengthOk(*text)) return c.toast->warning(QStringLiteral("密码长度不符合要求"));
    // A password that cannot open the account's notes is never stored.
    auto password = std::make_shared<QString>(*text);
    text->fill(QLatin1Char(' '));
    NoteServices::of(*m).sync().checkSyncPassword(*password, [c, m, cloudAsBuilt, isModify, cloudNow, password](const QVariantMap &r) {
      const auto forget = qScopeGuard([&] { password->fill(QLatin1Char(' ')); });
      if (!isOk(r)) return c.toast->error(msgOf(r));
      NoteServices::of(*m).sync().setMd5key(*password);
      c.toast->success(QStringLiteral("设置成功"));
      closeThen(c, QStringLiteral("/account"));
      // The key is set by now, and one of four endings follows: a changed password rechecks the
      // notes, cloudAsBuilt starts a run, sync that is on only in the account data is left as it
      // is, and sync that is off is switched on first.
      if (isModify) return NoteServices::of(*m).sync().checkAllNoteDecrypt();
      if (cloudAsBuilt) return accountRun(c);
      if (cloudNow) return;
      // No nickname is passed, only the switch. The run waits for the OK, since sync is off until
      // the account has taken the change.
      c.account->modifyUserInfoApi(std::nullopt, true, [c](const QVariantMap &r) {
        if (!isOk(r)) return c.toast->warning(msgOf(r));
        accountRun(c);
      });
    });
  });
}

void switchSync(const AppContext &c, QObject *page, bool oldValue, bool newValue) {
  NoteMachine *m = c.noteMachine;
  if (phoneOf(*c.account).isEmpty()) return c.toast->warning(kNoAccount);
  // Only on to off (true, false) fails this test; off to on, and equal values, take the branch
  // that needs a key.
  if (!oldValue || newValue) {
    if (m->state().md5key.isEmpty()) {
      c.toast->warning(QStringLiteral("云端数据加密同步，请先设置加密密码"));
      // From off, showSecretSetting sends the request that switches sync on once the password is
      // accepted, so none is sent here.
      return showSecretSetting(c, page, oldValue, false);
    }
    QPointer<QObject> alive(page);
    c.account->modifyUserInfoApi(std::nullopt, newValue, [c, alive](const QVariantMap &r) {
      if (!alive) return;
      if (!isOk(r)) c.toast->plain(msgOf(r));
      // The run ends with the upload of the stored files.
      accountRun(c);
    });
    return;
  }
  QPointer<QObject> alive(page);
  // Switching off needs no key and starts no run; only a failure is shown, and only while the page
  // exists.
  c.account->modifyUserInfoApi(std::nullopt, false, [c, alive](const QVariantMap &r) {
    if (alive && !isOk(r)) c.toast->plain(msgOf(r));
  });
}

void passwordRow(const AppContext &c, QObject *page) {
  NoteMachine *m = c.noteMachine;
  if (phoneOf(*c.account).isEmpty()) return c.toast->warning(kNoAccount);
  const bool cloud = cloudOf(*c.account);
  if (m->state().md5key.isEmpty()) return showSecretSetting(c, page, cloud, false);
  // The warning does not wait for an answer: the dialog opens right after it. isModify true makes
  // it end in a check of all notes rather than in a sync run.
  c.toast->warning(QStringLiteral("修改密码可能会造成已有笔记无法解密，请谨慎操作"));
  showSecretSetting(c, page, cloud, true);
}

void saveNickname(const AppContext &c, QObject *page, const QString &name, std::function<void()> answered) {
  QPointer<QObject> alive(page);
  c.account->modifyUserInfoApi(name, std::nullopt, [c, alive, answered](const QVariantMap &r) {
    // With the page gone, neither `answered` nor a toast nor a route change follows.
    if (!alive) return;
    if (answered) answered();
    if (isOk(r))
      c.toast->success(QStringLiteral("修改成功"));
    else
      c.toast->error(msgOf(r));
    closeThen(c, QStringLiteral("/info"));
  });
}

}  // namespace account_steps
