// The account's profile on the web service (nickname and sync switch), its
// deletion, and the keys a sign-in puts back when it cannot complete.
#include "dataMachine/machine.h"
#include "web/web_client.h"

namespace {
const QString kStatus = QStringLiteral("status");
const QString kMsg = QStringLiteral("msg");
// Results handed to the callers' callbacks; only a failed one carries a message.
QVariantMap error(const QString &msg) { return {{kStatus, QStringLiteral("ERROR")}, {kMsg, msg}}; }
QVariantMap ok() { return {{kStatus, QStringLiteral("OK")}}; }
}  // namespace

// Only asks the service and passes on its answer: profile, token and notes in this store are left
// as they are, on success too.
void NoteMachine::deleteUserApi(ResultDone done) {
  const OJson body{{"uid", jsonutil::toStd(s_.userInfo.value(QStringLiteral("id")).toString())}};
  web_->post(QStringLiteral("/user/delete"), body, this, [done = std::move(done)](const WebResult &r) {
    if (done) done(r.ok() ? ok() : error(r.failure->message));
  });
}

void NoteMachine::modifyUserInfoApi(std::optional<QString> newName, std::optional<bool> openSync, ResultDone done) {
  // Both fields are sent each time; null stands for one the caller did not give. A new name alone
  // sends openSync as null.
  OJson body{{"name", nullptr}, {"openSync", nullptr}};
  if (newName) body["name"] = jsonutil::toStd(*newName);
  if (openSync) body["openSync"] = *openSync;
  web_->post(QStringLiteral("/user/info/save"), body, this,
             [this, newName, openSync, done = std::move(done)](const WebResult &r) {
               // On failure the local profile stays untouched.
               if (!r.ok()) {
                 if (done) done(error(r.failure->message));
                 return;
               }
               if (newName)
                 s_.userInfo.insert(QStringLiteral("name"), *newName);
               else
                 s_.userInfo.insert(QStringLiteral("cloud"), openSync.value_or(false));
               setUserInfo(s_.userInfo);
               // The profile is updated before done runs, so the callback already sees the new
               // values.
               notify();
               if (done) done(ok());
             });
}

// Taken before a sign-in changes them, for restoreAccountKeys(). The token comes from the token
// store, not from userInfo.
NoteMachine::AccountKeys NoteMachine::accountKeys() const {
  return {s_.userInfo.value(QStringLiteral("phone")).toString(), tokens_->token(),
          s_.userInfo.value(QStringLiteral("id")).toString()};
}

// The token goes back to both places, the profile and the token store, and listeners are told
// once, after both agree.
void NoteMachine::restoreAccountKeys(const AccountKeys &keys) {
  s_.userInfo.insert(QStringLiteral("phone"), keys.phone);
  s_.userInfo.insert(QStringLiteral("token"), keys.token);
  s_.userInfo.insert(QStringLiteral("id"), keys.id);
  setUserInfo(s_.userInfo);
  setToken(keys.token);
  notify();
}

void NoteMachine::holdIndexAccount(std::optional<QString> phone) {
  // Changes so far belong to the index of the name in use until now.
  flushIndex();
  // An empty value ends the hold.
  heldIndexAccount_ = std::move(phone);
}
