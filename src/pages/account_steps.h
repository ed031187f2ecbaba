// The steps behind the sign-in, account-and-sync and user-information pages,
// as plain functions over the store, account, toasts, dialogs and router of an
// AppContext. The pages call them; tests call them without widgets. `page`
// is the page that asked: answers arriving after it is gone change no route
// and open no dialog (a started sync run goes on).
#pragma once
#include "ui_kit/app_context.h"

#include <QString>
#include <functional>

class QObject;

namespace account_steps {

// The toast for an account text the code request or sign-in refuses, or "".
QString accountProblem(const QString &account);

// The send-code button's tap: false (with the toast) when the account is
// refused, else the request is sent and true.
bool sendCode(const AppContext &c, const QString &account);

// How a sign-in ended.
enum class SignIn { refused, failed, signedIn };

// The sign-in button's steps: checks (empty, format, agreement, code), the
// login, the account data, the store's switch, then the page closes and the
// account page opens or the sign-in copy of the sync run starts. The switch
// happens only when the login and the account data both succeed; otherwise
// the previous account's keys come back and the page stays.
void signIn(const AppContext &c, QObject *page, const QString &account, const QString &code, bool agreed,
            std::function<void(SignIn)> done = {});

// The storage line of the account page ("已用:…GB 总量:…GB").
QString storageLine(qint64 useSpace, qint64 totalSpace);

// Whether a sync password of that length is accepted (6 to 13 UTF-16 units).
bool passwordLengthOk(const QString &password);

// The sync switch changed from oldValue to newValue.
void switchSync(const AppContext &c, QObject *page, bool oldValue, bool newValue);
// A tap on the password row.
void passwordRow(const AppContext &c, QObject *page);
// Asks for the sync password and applies it.
void showSecretSetting(const AppContext &c, QObject *page, bool cloudAsBuilt, bool isModify);
// The user-information page's save: the nickname sent, a toast, the page
// closed; `answered` runs first (the store holds the outcome by then).
void saveNickname(const AppContext &c, QObject *page, const QString &name, std::function<void()> answered = {});

}  // namespace account_steps
