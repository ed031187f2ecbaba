// The user map and the account's web operations: sign-in by verification
// code, the account refresh, the profile, deletion and sign-out.
#include "dataMachine/account.h"

#include "base/guarded.h"
#include "base/preferences.h"
#include "dataMachine/answer_later.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"
#include "web/token_store.h"
#include "web/web_client.h"

#include <QLoggingCategory>
#include <QTimer>
#include <limits>

Q_LOGGING_CATEGORY(lcAccount, "dataMachine.account", QtWarningMsg)

namespace {
const QString kStatus = QStringLiteral("status");
const QString kMsg = QStringLiteral("msg");
QVariantMap error(const QString &msg) { return {{kStatus, QStringLiteral("ERROR")}, {kMsg, msg}}; }
QVariantMap ok() { return {{kStatus, QStringLiteral("OK")}}; }
// A reply that lacks a field an operation reads, or has it with another type.
const QString kBadReply = QStringLiteral("账号数据有误");

// The body's mobile and email: exactly one of them is the account.
OJson accountBody(const QString &account) {
  // The "@" alone decides: "a@b" gives an empty mobile and email "a@b", while a text without "@"
  // goes into mobile and leaves email empty.
  const bool isEmail = account.contains(QLatin1Char('@'));
  return OJson{{"mobile", jsonutil::toStd(isEmail ? QString() : account)},
               {"email", jsonutil::toStd(isEmail ? account : QString())}};
}

// Whether the account text can name its index file ("<account>-db.json").
bool namesAnIndexFile(const QString &account) {
  // Separators and ".." are refused because the account text becomes part of a file name and must
  // not lead to another folder. The test is a plain substring search, so "a..b" is refused as
  // well; an empty text passes.
  if (account.contains(QLatin1Char('/')) || account.contains(QLatin1Char('\\')) ||
      account.contains(QLatin1String("..")))
    return false;
  for (const QChar c : account)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return false;
  return true;
}

// An absent key and a value of another type both give nullopt, while a present empty string gives
// "". Callers that need a non-empty text have to test for that themselves, as loginApi() does for
// the token.
std::optional<QString> textField(const OJson &data, const char *key) {
  const auto it = data.find(key);
  if (it == data.end() || !it->is_string()) return std::nullopt;
  return jsonutil::fromStd(it->get<std::string>());
}

std::optional<qint64> integerField(const OJson &data, const char *key) {
  const auto it = data.find(key);
  if (it == data.end() || !it->is_number_integer()) return std::nullopt;
  // An unsigned number above the signed maximum would turn negative in the conversion below.
  // 9223372036854775807 still passes; 9223372036854775808 is refused.
  if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
  return it->get<qint64>();
}

bool meansSignedOut(const RequestFailure &f) {
  // The type test comes first because toLongLong() would also turn the text "401" into the number
  // 401; a detail that is a string therefore counts only through the message.
  return (f.detail.typeId() != QMetaType::QString && f.detail.toLongLong() == 401) ||
         f.message.contains(QStringLiteral("登录过期")) || f.message.contains(QStringLiteral("请先登录"));
}
}  // namespace

// told_ is copied from user_, which relies on user_ being declared before it in the class.
// Starting equal, the first tell() emits changed() only if the map has moved away from these
// defaults.
Account::Account(NoteServices &services, std::unique_ptr<SecretKeyring> keyring)
    : QObject(&services), services_(services), tokens_(new TokenStore(std::move(keyring), this)),
      user_{{"name", QString()},  {"phone", QString()},       {"token", QString()},     {"id", QString()},
            {"cloud", false},     {"totalSpace", qint64(0)}, {"useSpace", qint64(0)}},
      told_(user_) {
  // A late keyring answer brings the token into the user map.
  connect(tokens_, &TokenStore::loaded, this, [this] {
    guarded(lcAccount, "token loaded", [this] {
      // When the map already holds this token, nothing is told a second time.
      if (getToken() == tokens_->token()) return;
      user().insert(QStringLiteral("token"), tokens_->token());
      tell();
    });
  });
}

const QVariantMap &Account::userInfo() const { return user_; }
TokenStore &Account::tokenStore() const { return *tokens_; }

// told_ is updated before changed() is emitted, so a slot that calls back into tell() finds the
// maps equal and does not set off changed() again.
void Account::tell() {
  emit userSet();
  if (told_ == user()) return;
  told_ = user();
  emit changed();
}

// The whole map is filled before the single tell() at the end, so listeners never see fields of
// two states mixed by this method.
void Account::getUserFromLocal() {
  auto str = [](const char *key) { return preferences::getString(QLatin1String(key)).value_or(QString()); };
  auto number = [](const char *key) { return preferences::getInt64(QLatin1String(key)).value_or(0); };
  user().insert(QStringLiteral("name"), str("user_name"));
  user().insert(QStringLiteral("token"), tokens_->token());
  user().insert(QStringLiteral("phone"), str("user_phone"));
  user().insert(QStringLiteral("id"), str("user_id"));
  user().insert(QStringLiteral("cloud"), preferences::getBool(QStringLiteral("user_cloud")).value_or(false));
  user().insert(QStringLiteral("totalSpace"), number("user_totalSpace"));
  user().insert(QStringLiteral("useSpace"), number("user_useSpace"));
  tell();
}

void Account::setUserInfo(const QVariantMap &map) {
  // Only values that differ are written: a refresh that changed nothing leaves the file alone.
  for (const char *key : {"name", "phone", "id"}) {
    // A key missing from the map leaves its stored preference as it is, so a partial map is
    // allowed.
    if (!map.contains(QLatin1String(key))) continue;
    const QString pref = QStringLiteral("user_") + QLatin1String(key);
    const QString value = map.value(QLatin1String(key)).toString();
    // The getter returns an optional, and an empty optional differs from every value, so a
    // preference that was never stored is written even when the new value is "".
    if (preferences::getString(pref) != value) preferences::setString(pref, value);
  }
  if (map.contains(QStringLiteral("cloud"))) {
    const bool cloud = map.value(QStringLiteral("cloud")).toBool();
    if (preferences::getBool(QStringLiteral("user_cloud")) != cloud) preferences::setBool(QStringLiteral("user_cloud"), cloud);
  }
  for (const char *key : {"totalSpace", "useSpace"}) {
    if (!map.contains(QLatin1String(key))) continue;
    const QString pref = QStringLiteral("user_") + QLatin1String(key);
    const qint64 value = map.value(QLatin1String(key)).toLongLong();
    if (preferences::getInt64(pref) != value) preferences::setInt64(pref, value);
  }
  preferences::sync();
}

// Changes the token store only. getToken() reads the user map, so the methods here that replace
// the token also insert it into the map.
void Account::setToken(const QString &token) { tokens_->setToken(token); }

QString Account::getToken() const { return userInfo().value(QStringLiteral("token")).toString(); }

void Account::getVerifyCodeApi(const QString &account, ResultDone done) {
  // The same "@" test as in accountBody(), so the hint about the spam folder appears exactly when
  // the code was requested for the email field.
  const bool isEmail = account.contains(QLatin1Char('@'));
  services_.web().post(QStringLiteral("/no-auth/captcha/get"), accountBody(account), this,
             [done = std::move(done), isEmail](const WebResult &r) {
               if (!done) return;
               if (!r.ok()) return done(error(r.failure->message));
               done({{kStatus, QStringLiteral("OK")},
                     {kMsg, isEmail ? QStringLiteral("发送成功,如未收到,请注意检查垃圾邮件") : QStringLiteral("发送成功")}});
             });
}

void Account::loginApi(const QString &account, const QString &code, ResultDone done) {
  // The refusal goes through answerLater(), so that this path too answers after the call has
  // returned, like a web reply.
  if (!namesAnIndexFile(account)) return answerLater(this, std::move(done), error(QStringLiteral("账号格式有误")));
  OJson body = accountBody(account);
  body["captcha"] = jsonutil::toStd(code);
  services_.web().post(QStringLiteral("/no-auth/login/captcha"), body, this,
             [this, account, done = std::move(done)](const WebResult &r) {
               auto answer = [&](const QVariantMap &m) {
                 if (done) done(m);
               };
               if (!r.ok()) return answer(error(r.failure->message));
               const auto token = textField(r.data, "token");
               const auto userId = textField(r.data, "userId");
               // Both fields are checked before anything is stored, so a bad reply leaves the
               // previous account untouched. An empty token is refused because storing "" means
               // removing the token.
               if (!token || !userId || token->isEmpty()) return answer(error(kBadReply));
               setToken(*token);
               user().insert(QStringLiteral("token"), *token);
               user().insert(QStringLiteral("phone"), account);
               // The comparison must run before the new id is inserted below; afterwards both
               // sides would be equal and the previous user's cloud key would stay in use.
               if (*userId != user().value(QStringLiteral("id")).toString()) services_.sync().clearOssKey();
               user().insert(QStringLiteral("id"), *userId);
               // tell() is not called here. In signIn() the listeners hear of the outcome from
               // getUserInfoApi() or, after a failure, from restoreAccountKeys().
               setUserInfo(user());
               answer(ok());
             });
}

void Account::getUserInfoApi(ResultDone done) {
  services_.web().post(QStringLiteral("/user/info"), OJson(), this, [this, done = std::move(done)](const WebResult &r) {
    auto answer = [&](const QVariantMap &m) {
      if (done) done(m);
    };
    if (!r.ok()) {
      // The local sign-out finishes before the answer goes out, so the caller's callback already
      // sees the cleared map. signIn() relies on this order: its restore of the previous keys runs
      // afterwards and is not wiped.
      if (meansSignedOut(*r.failure)) logout(true);
      return answer(error(r.failure->message));
    }
    const auto name = textField(r.data, "name");
    const auto useSpace = integerField(r.data, "useSpace");
    const auto totalSpace = integerField(r.data, "totalSpace");
    const auto openSync = r.data.find("openSync");
    // All four fields must be present with the right type before the first one is inserted, so the
    // map never takes over half a reply.
    if (!name || !useSpace || !totalSpace || openSync == r.data.end() || !openSync->is_boolean())
      return answer(error(kBadReply));
    const bool cloud = openSync->get<bool>();
    user().insert(QStringLiteral("name"), *name);
    user().insert(QStringLiteral("useSpace"), *useSpace);
    user().insert(QStringLiteral("totalSpace"), *totalSpace);
    user().insert(QStringLiteral("cloud"), cloud);
    setUserInfo(user());
    tell();
    answer({{kStatus, QStringLiteral("OK")}, {QStringLiteral("cloud"), cloud}});
  });
}

void Account::logoutApi(ResultDone done) {
  services_.web().post(QStringLiteral("/user/quit"), OJson(), this, [this, done = std::move(done)](const WebResult &r) {
    if (!r.ok()) {
      if (done) done(error(r.failure->message));
      return;
    }
    // The user map is not modified here, so this normally amounts to userSet() alone;
    // signOutLocally() does the clearing.
    tell();
    if (done) done(ok());
  });
}

// Both ways end in signOutLocally(). With isLocal it runs inside this call, so done may run before
// logout() returns; otherwise it waits for the answer to "/user/quit".
void Account::logout(bool isLocal, bool isNeedClean, std::function<void()> done) {
  if (isLocal) return signOutLocally(isNeedClean, std::move(done));
  // A failed "/user/quit" still signs out here.
  logoutApi([this, isNeedClean, done = std::move(done)](const QVariantMap &) { signOutLocally(isNeedClean, done); });
}

// The phone stays in the map on purpose: indexAccount() still names the same index file, and
// cleanAllData() would return without deleting anything if the phone were empty. The open note is
// closed before listeners are told.
void Account::signOutLocally(bool isNeedClean, std::function<void()> done) {
  services_.sync().clearOssKey();
  user().insert(QStringLiteral("name"), QString());
  user().insert(QStringLiteral("token"), QString());
  user().insert(QStringLiteral("id"), QString());
  user().insert(QStringLiteral("cloud"), false);
  setUserInfo(user());
  setToken(QString());
  store().closeOpenNote();
  tell();
  if (isNeedClean) return cleanAllData(std::move(done));
  if (done) done();
}

// The id is read from the map at the time of the call, so this has to run before a sign-out, which
// empties it.
void Account::deleteUserApi(ResultDone done) {
  const OJson body{{"uid", jsonutil::toStd(user().value(QStringLiteral("id")).toString())}};
  services_.web().post(QStringLiteral("/user/delete"), body, this, [done = std::move(done)](const WebResult &r) {
    if (done) done(r.ok() ? ok() : error(r.failure->message));
  });
}

void Account::modifyUserInfoApi(std::optional<QString> newName, std::optional<bool> openSync, ResultDone done) {
  OJson body{{"name", nullptr}, {"openSync", nullptr}};
  if (newName) body["name"] = jsonutil::toStd(*newName);
  if (openSync) body["openSync"] = *openSync;
  services_.web().post(QStringLiteral("/user/info/save"), body, this,
                    [this, newName, openSync, done = std::move(done)](const WebResult &r) {
               if (!r.ok()) {
                 if (done) done(error(r.failure->message));
                 return;
               }
               // One field is taken over per call, and a given name comes first. For example,
               // (nullopt, true) sends a null name with openSync true and then sets "cloud" to
               // true.
               if (newName)
                 user().insert(QStringLiteral("name"), *newName);
               else
                 user().insert(QStringLiteral("cloud"), openSync.value_or(false));
               setUserInfo(user());
               tell();
               if (done) done(ok());
             });
}

// The token comes from the token store and not from the map, which can lag behind until the loaded
// handler has run.
Account::Keys Account::accountKeys() const {
  return {userInfo().value(QStringLiteral("phone")).toString(), tokens_->token(),
          userInfo().value(QStringLiteral("id")).toString()};
}

void Account::restoreAccountKeys(const Keys &keys) {
  user().insert(QStringLiteral("phone"), keys.phone);
  user().insert(QStringLiteral("token"), keys.token);
  user().insert(QStringLiteral("id"), keys.id);
  setUserInfo(user());
  // setUserInfo() does not store the token, so it needs this separate call; the listeners are told
  // only once map, preferences and token store have all been set.
  setToken(keys.token);
  tell();
}

// Called with a phone when a sign-in starts and with nullopt when it ends. The flush is needed
// both times, since either call can change the name that indexAccount() returns.
void Account::holdIndexAccount(std::optional<QString> phone) {
  // Changes so far belong to the index of the name in use until now.
  store().flushIndex();
  heldIndexAccount_ = std::move(phone);
}

// A held "" still counts as held: during a first sign-in this keeps returning "" although
// loginApi() has already put the new phone into the map.
QString Account::indexAccount() const {
  return heldIndexAccount_.value_or(userInfo().value(QStringLiteral("phone")).toString());
}

void Account::signIn(const QString &account, const QString &code, ResultDone done) {
  // Has to be read before loginApi() overwrites the phone. It decides later whether the notes made
  // without an account are handed to the new one.
  const bool firstAccount = userInfo().value(QStringLiteral("phone")).toString().isEmpty();
  const Keys previous = accountKeys();
  // Until the account data is in, the notes in memory stay under the
  // previous account's index file.
  holdIndexAccount(previous.phone);
  auto fail = [this, previous, done](const QVariantMap &result, bool restore) {
    // A failed login has stored nothing, so only a failure of the second request restores. The
    // restore comes before the release, so that the index name goes from the held phone straight
    // back to the same phone and never to the new one.
    if (restore) restoreAccountKeys(previous);
    holdIndexAccount(std::nullopt);
    if (done) done(result);
  };
  loginApi(account, code, [this, firstAccount, fail, done](const QVariantMap &login) {
    if (login.value(kStatus) != QLatin1String("OK")) return fail(login, false);
    getUserInfoApi([this, firstAccount, fail, done](const QVariantMap &info) {
      if (info.value(kStatus) != QLatin1String("OK")) return fail(info, true);
      // Releasing first flushes pending changes under the old name and makes the new phone name
      // the index. userChange() then empties or hands over the records, and init() loads the store
      // for the new account.
      holdIndexAccount(std::nullopt);
      userChange(firstAccount);
      store().init();
      store().setIsFirstLaunch();
      if (done) done(info);
    });
  });
}

void Account::userChange(bool isDefault) {
  const QString phone = userInfo().value(QStringLiteral("phone")).toString();
  if (phone.isEmpty()) return;
  services_.sync().clearOssKey();
  // The order matters: saving after clearAll() would write an empty index for the account. With
  // phone "a@b" the notes go to "a@b-db.json", memory is emptied, and "db.json" is then written
  // from the empty records. Without isDefault nothing is saved here, and the records in memory are
  // just dropped.
  if (isDefault) store().save(phone + QStringLiteral("-db.json"));
  store().clearAll();
  if (isDefault) store().save(QStringLiteral("db.json"));
}

void Account::cleanAllData(std::function<void()> done) {
  if (userInfo().value(QStringLiteral("phone")).toString().isEmpty()) {
    if (done) done();
    return;
  }
  // The account's emptied index is written with the removals of its notes.
  store().deleteAccountNotes(
      [this] {
        // The phone is forgotten only in this callback because it names the index file; clearing
        // it earlier would direct the emptied index to another name. The store is then loaded
        // again without an account.
        user().insert(QStringLiteral("phone"), QString());
        setUserInfo(user());
        store().initGuarded();
        tell();
      },
      std::move(done));
}

NoteMachine &Account::store() const { return services_.store(); }
