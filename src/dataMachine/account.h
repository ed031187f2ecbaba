// Account: the signed-in user. The user map ("name", "phone", "token", "id",
// "cloud", "totalSpace", "useSpace"), the login token's store, sign-in by
// verification code, the account refresh, the profile (nickname, sync
// switch), the account's deletion and sign-out. The map is held here (its
// phone names the store's index file; the sync reads it). One per store
// (NoteServices::account()); the views reach it through the application
// context.
//
// Requests go through the store's web client (https only, plain http only to
// this machine); no token, code or body reaches a log or a result. Each
// answers later, on the event loop, with a result map ({"status": "OK" or
// "ERROR", "msg", ...}); nothing is retried.
#pragma once

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class NoteMachine;
class NoteServices;
class SecretKeyring;
class TokenStore;

class Account : public QObject {
  Q_OBJECT
public:
  using ResultDone = std::function<void(const QVariantMap &)>;
  // The login token lives in that keyring; null keeps it in the
  // preferences file.
  Account(NoteServices &services, std::unique_ptr<SecretKeyring> keyring);

  const QVariantMap &userInfo() const;
  // The login token's store (the keyring, else the preferences file).
  TokenStore &tokenStore() const;

  // Fills the user map from the preferences store and the token store
  // (absent text "", flag false, number 0) and notifies. The token follows
  // when a late keyring answers (notified again then).
  void getUserFromLocal();
  // Stores the user map's fields under "user_" + key: "name", "phone", "id"
  // as texts, "cloud" as a flag, "totalSpace" and "useSpace" as 64-bit
  // numbers. The token is not among them: setToken() keeps it.
  void setUserInfo(const QVariantMap &map);
  // Stores the login token (the token store; "" removes it).
  void setToken(const QString &token);
  QString getToken() const;

  // POST "/no-auth/captcha/get": a verification code to a mobile number, or
  // to an e-mail address when the account holds "@".
  void getVerifyCodeApi(const QString &account, ResultDone done);
  // POST "/no-auth/login/captcha": signs in (token, "phone", "id" stored);
  // {"status": "OK"}. An account text that cannot name an index file is
  // refused before anything is sent.
  void loginApi(const QString &account, const QString &code, ResultDone done);
  // POST "/user/info": fills "name", "useSpace", "totalSpace" and "cloud",
  // stores them, notifies and answers {"status": "OK", "cloud"}. A failure
  // changes nothing, except that an expired or missing login (detail 401,
  // "登录过期" or "请先登录" in the message) signs out locally.
  void getUserInfoApi(ResultDone done);
  // POST "/user/quit"; notifies on success.
  void logoutApi(ResultDone done);
  // The sign-in page's steps over the store (the developer tools take them
  // too): the login, the account data, then the store's switch (userChange:
  // a first account takes the notes so far), its load again and the first
  // start's flag cleared. The switch happens only when both requests
  // succeed; otherwise the previous account's keys come back. done gets the
  // account data's answer ({"status": "OK", "cloud"}) or the failure.
  void signIn(const QString &account, const QString &code, ResultDone done);
  // Signs out: unless isLocal, "/user/quit" first (its answer is not read);
  // then name, token, id and the sync switch are cleared ("phone" and the
  // storage figures stay), no note stays open and the store notifies; with
  // isNeedClean the account's local notes are then deleted (cleanAllData).
  // done runs after that (the clearing's end).
  void logout(bool isLocal = false, bool isNeedClean = false, std::function<void()> done = {});

  // POST "/user/delete" with the user id: {"status", "msg"}; nothing local
  // changes (the caller signs out).
  void deleteUserApi(ResultDone done);
  // POST "/user/info/save" with {"name", "openSync"} (null for the one not
  // given). On success the user map's "cloud" (no name given) or "name" is
  // stored and notified; a failure changes nothing.
  void modifyUserInfoApi(std::optional<QString> newName, std::optional<bool> openSync, ResultDone done);

  // The keys of the account a sign-in replaces, and their return when the
  // sign-in fails after the login stored new ones (user map, preferences,
  // token store; notifies).
  struct Keys {
    QString phone, token, id;
  };
  Keys accountKeys() const;
  void restoreAccountKeys(const Keys &keys);
  // While held, the index file keeps the name of this account text whatever
  // the user map says (a sign-in waiting for the account data); none: released.
  void holdIndexAccount(std::optional<QString> phone);
  // The account text that names the store's index file: the held one, else
  // the user map's phone ("" for none).
  QString indexAccount() const;
  // A sign-in's switch of the store: the cloud key pair is forgotten and the
  // records in memory emptied, the index then named by the signed-in phone;
  // with isDefault the notes so far are saved as that account's index first
  // and the store's "db.json" is written empty. Nothing without a phone.
  void userChange(bool isDefault = false);
  // Deletes the signed-in account's local notes (their files and the stored
  // files only they reference, NoteMachine::deleteAccountNotes: read on
  // jobs), saves its emptied index, forgets the phone and loads the store
  // again; then done(). Without a phone only done().
  void cleanAllData(std::function<void()> done = {});

signals:
  // The user map changed (sign-in, refresh, profile, sign-out, a late token).
  void changed();
  // The user map was set (changed or not): the store notifies.
  void userSet();

private:
  // The store notifies; changed() follows when the user map differs from
  // what was last told.
  void tell();
  void signOutLocally(bool isNeedClean, std::function<void()> done);
  QVariantMap &user() { return user_; }
  NoteMachine &store() const;
  NoteServices &services_;
  TokenStore *tokens_ = nullptr;
  QVariantMap user_;
  QVariantMap told_;
  std::optional<QString> heldIndexAccount_;
};
