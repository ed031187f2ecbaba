// The user map and the account's web operations: sign-in by verification
// code, the account refresh, sign-out; and the font fetch the home window
// makes at start. Requests go through the web client (https only, plain http
// only to this machine); no token, code or body reaches a log or a result.
#include "base/file.h"
#include "base/guarded.h"
#include "base/preferences.h"
#include "dataMachine/machine.h"
#include "web/web_client.h"

#include <QDir>
#include <limits>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRawFont>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

// Keeps the signed-in user's fields in step between the s_.userInfo map, the "user_" preferences
// and the token store behind tokens_. A web reply is checked field by field before anything
// changes; then the map is updated and setUserInfo copies it to the preferences. The token does
// not travel that way, so whoever changes it calls setToken and updates the map too. A refresh
// refused as signed out ends in the same local sign-out that logout uses. The font fetch shares
// only the web client and keeps its result as a file.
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
  // An "@" alone decides: "a@b" gives mobile "" and email "a@b", while "138" gives mobile "138"
  // and email "".
  const bool isEmail = account.contains(QLatin1Char('@'));
  return OJson{{"mobile", jsonutil::toStd(isEmail ? QString() : account)},
               {"email", jsonutil::toStd(isEmail ? account : QString())}};
}

// Whether the account text can name its index file ("<account>-db.json").
bool namesAnIndexFile(const QString &account) {
  // Separators or ".." would let the account point to another folder; ".." is refused anywhere, so
  // "a..b" fails as well.
  if (account.contains(QLatin1Char('/')) || account.contains(QLatin1Char('\\')) ||
      account.contains(QLatin1String("..")))
    return false;
  // Control and format characters do not show in a file name, so two accounts could look alike and
  // still name different files.
  for (const QChar c : account)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return false;
  return true;
}

// Absent, null and non-text values all give nullopt. An empty text is a value here, so a caller
// that needs content tests for it, as loginApi does with the token.
std::optional<QString> textField(const OJson &data, const char *key) {
  const auto it = data.find(key);
  if (it == data.end() || !it->is_string()) return std::nullopt;
  return jsonutil::fromStd(it->get<std::string>());
}

std::optional<qint64> integerField(const OJson &data, const char *key) {
  const auto it = data.find(key);
  if (it == data.end() || !it->is_number_integer()) return std::nullopt;
  // An unsigned value above the signed range would turn negative in the conversion below:
  // 9223372036854775808 is refused, 9223372036854775807 passes.
  if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
  return it->get<qint64>();
}

// The detail counts only when it is not text, because toLongLong would also read the text "401" as
// 401. The message is the second sign, for replies that tell an ended session in words.
bool meansSignedOut(const RequestFailure &f) {
  return (f.detail.typeId() != QMetaType::QString && f.detail.toLongLong() == 401) ||
         f.message.contains(QStringLiteral("登录过期")) || f.message.contains(QStringLiteral("请先登录"));
}
}  // namespace

// Fills the map from what earlier runs stored. A value never stored reads as "", 0 or false, so
// each of these keys exists afterwards; the token comes from tokens_, not from the preferences.
void NoteMachine::getUserFromLocal() {
  auto str = [](const char *key) { return preferences::getString(QLatin1String(key)).value_or(QString()); };
  auto number = [](const char *key) { return preferences::getInt64(QLatin1String(key)).value_or(0); };
  s_.userInfo.insert(QStringLiteral("name"), str("user_name"));
  s_.userInfo.insert(QStringLiteral("token"), tokens_->token());
  s_.userInfo.insert(QStringLiteral("phone"), str("user_phone"));
  s_.userInfo.insert(QStringLiteral("id"), str("user_id"));
  s_.userInfo.insert(QStringLiteral("cloud"), preferences::getBool(QStringLiteral("user_cloud")).value_or(false));
  s_.userInfo.insert(QStringLiteral("totalSpace"), number("user_totalSpace"));
  s_.userInfo.insert(QStringLiteral("useSpace"), number("user_useSpace"));
  notify();
}

// Keys missing from the map leave their preference as it is, so a partial map is fine. The token
// is not handled here; callers pass it to setToken.
void NoteMachine::setUserInfo(const QVariantMap &map) {
  // Only values that differ are written: a refresh that changed nothing leaves the file alone.
  for (const char *key : {"name", "phone", "id"}) {
    if (!map.contains(QLatin1String(key))) continue;
    const QString pref = QStringLiteral("user_") + QLatin1String(key);
    const QString value = map.value(QLatin1String(key)).toString();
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

void NoteMachine::setToken(const QString &token) { tokens_->setToken(token); }

// Reads the map, not tokens_, so setToken alone does not change this answer. loginApi and
// signOutLocally therefore set both.
QString NoteMachine::getToken() const { return s_.userInfo.value(QStringLiteral("token")).toString(); }

void NoteMachine::getVerifyCodeApi(const QString &account, ResultDone done) {
  const bool isEmail = account.contains(QLatin1Char('@'));
  web_->post(QStringLiteral("/no-auth/captcha/get"), accountBody(account), this,
             [done = std::move(done), isEmail](const WebResult &r) {
               if (!done) return;
               if (!r.ok()) return done(error(r.failure->message));
               done({{kStatus, QStringLiteral("OK")},
                     {kMsg, isEmail ? QStringLiteral("发送成功,如未收到,请注意检查垃圾邮件") : QStringLiteral("发送成功")}});
             });
}

void NoteMachine::loginApi(const QString &account, const QString &code, ResultDone done) {
  // Refused before any request goes out, since a successful sign-in makes this text the account's
  // "phone" value.
  if (!namesAnIndexFile(account)) return answerLater(std::move(done), error(QStringLiteral("账号格式有误")));
  OJson body = accountBody(account);
  body["captcha"] = jsonutil::toStd(code);
  web_->post(QStringLiteral("/no-auth/login/captcha"), body, this,
             [this, account, done = std::move(done)](const WebResult &r) {
               auto answer = [&](const QVariantMap &m) {
                 if (done) done(m);
               };
               if (!r.ok()) return answer(error(r.failure->message));
               const auto token = textField(r.data, "token");
               const auto userId = textField(r.data, "userId");
               // Every field is checked before the first write, so a bad reply leaves the previous
               // user's state whole.
               if (!token || !userId || token->isEmpty()) return answer(error(kBadReply));
               setToken(*token);
               s_.userInfo.insert(QStringLiteral("token"), *token);
               s_.userInfo.insert(QStringLiteral("phone"), account);
               // Must come before the new id is stored, or the comparison would always find them
               // equal. Going from user "7" to "9" drops the key pair held for "7"; signing in
               // again as "7" keeps it.
               if (*userId != s_.userInfo.value(QStringLiteral("id")).toString()) clearOssKey();
               s_.userInfo.insert(QStringLiteral("id"), *userId);
               // Name, space and cloud still hold their earlier values at this point;
               // getUserInfoApi brings the new ones.
               setUserInfo(s_.userInfo);
               answer(ok());
             });
}

void NoteMachine::getUserInfoApi(ResultDone done) {
  web_->post(QStringLiteral("/user/info"), OJson(), this, [this, done = std::move(done)](const WebResult &r) {
    auto answer = [&](const QVariantMap &m) {
      if (done) done(m);
    };
    if (!r.ok()) {
      // A local sign-out sends no "/user/quit", which would need the session the server has just
      // refused. The caller still gets the error afterwards.
      if (meansSignedOut(*r.failure)) logout(true);
      return answer(error(r.failure->message));
    }
    const auto name = textField(r.data, "name");
    const auto useSpace = integerField(r.data, "useSpace");
    const auto totalSpace = integerField(r.data, "totalSpace");
    const auto openSync = r.data.find("openSync");
    // All four fields are needed before any is stored, so the map never mixes new values with old
    // ones from a half-usable reply.
    if (!name || !useSpace || !totalSpace || openSync == r.data.end() || !openSync->is_boolean())
      return answer(error(kBadReply));
    const bool cloud = openSync->get<bool>();
    s_.userInfo.insert(QStringLiteral("name"), *name);
    s_.userInfo.insert(QStringLiteral("useSpace"), *useSpace);
    s_.userInfo.insert(QStringLiteral("totalSpace"), *totalSpace);
    s_.userInfo.insert(QStringLiteral("cloud"), cloud);
    setUserInfo(s_.userInfo);
    notify();
    answer({{kStatus, QStringLiteral("OK")}, {QStringLiteral("cloud"), cloud}});
  });
}

// Tells only the server. The map, the preferences and the token stay until signOutLocally clears
// them, which logout does after this answer.
void NoteMachine::logoutApi(ResultDone done) {
  web_->post(QStringLiteral("/user/quit"), OJson(), this, [this, done = std::move(done)](const WebResult &r) {
    if (!r.ok()) {
      if (done) done(error(r.failure->message));
      return;
    }
    notify();
    if (done) done(ok());
  });
}

// With isLocal the work is finished and done has run before this returns; otherwise both wait for
// the server's reply.
void NoteMachine::logout(bool isLocal, bool isNeedClean, std::function<void()> done) {
  if (isLocal) {
    signOutLocally(isNeedClean);
    if (done) done();
    return;
  }
  // A failed "/user/quit" still signs out here.
  logoutApi([this, isNeedClean, done = std::move(done)](const QVariantMap &) {
    signOutLocally(isNeedClean);
    if (done) done();
  });
}

// Empties name, token, id and cloud; phone and the two space values stay. The key pair goes first,
// as it belongs to the user who is leaving.
void NoteMachine::signOutLocally(bool isNeedClean) {
  clearOssKey();
  s_.userInfo.insert(QStringLiteral("name"), QString());
  s_.userInfo.insert(QStringLiteral("token"), QString());
  s_.userInfo.insert(QStringLiteral("id"), QString());
  s_.userInfo.insert(QStringLiteral("cloud"), false);
  setUserInfo(s_.userInfo);
  // setUserInfo above skips the token, so the stored one has to be emptied separately or the next
  // getUserFromLocal would bring it back.
  setToken(QString());
  markLists();
  s_.curEntityId.clear();
  s_.currentEntity.reset();
  // Cleaning comes before notify, so listeners see the final state once.
  if (isNeedClean) cleanAllData();
  notify();
}

void NoteMachine::downloadFontFromUrl(const QString &name, std::function<void(bool, const QString &)> done) {
  auto answer = [this, done](bool good, const QString &path) {
    // Answers on a later turn of the event loop, so done never runs inside the caller's own call,
    // even when the font is already there. With this as context, a destroyed machine drops the
    // answer.
    QTimer::singleShot(0, this, [done, good, path] {
      guarded(lcAccount, "font answer", [&] {
        if (done) done(good, path);
      });
    });
  };
  const QString fileName = name + QStringLiteral(".ttf");
  // The slash is tested separately so that the font lies directly in "fonts/". This refusal
  // carries an empty path; later ones carry the path the file would have had.
  if (!file::isSafeName(fileName) || name.contains(QLatin1Char('/'))) return answer(false, QString());
  const QString path = file::localFile(QStringLiteral("fonts/") + fileName);
  // An existing file is answered without a request, which relies on the write below keeping only
  // whole, loadable fonts.
  if (QFileInfo::exists(path)) return answer(true, path);
  const QString host = s_.deployment.fileHostUrl();
  // The name is encoded for the address only: "My Font.ttf" is asked for as "My%20Font.ttf" but
  // stored with its space.
  const QUrl url(host + QStringLiteral("/static/fonts/") + QString::fromUtf8(QUrl::toPercentEncoding(fileName)));
  if (host.isEmpty() || !Deployment::isAllowedAddress(url)) return answer(false, path);
  QNetworkRequest request(url);
  request.setTransferTimeout(s_.receiveTimeoutMs);
  QNetworkReply *reply = web_->manager()->get(request);
  connect(reply, &QNetworkReply::finished, this, [reply, path, answer] {
    // The reply cannot be deleted inside its own signal, and asking for it first covers every
    // early return below.
    reply->deleteLater();
    guarded(lcAccount, "font download", [&] {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      const QByteArray bytes = reply->readAll();
      // A missing status attribute reads as 0 and so counts as a failure too.
      if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) return answer(false, path);
      // Only a complete file that loads as a font is kept.
      if (bytes.isEmpty() || !QRawFont(bytes, 12).isValid()) return answer(false, path);
      // QSaveFile does not create folders, so a first download needs this.
      QDir().mkpath(QFileInfo(path).absolutePath());
      // The bytes go to a temporary file that replaces the path only at commit. A failed write
      // thus leaves no partial font for the exists test above to find.
      QSaveFile out(path);
      if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qCWarning(lcAccount) << "cannot write the font file" << path;
        return answer(false, path);
      }
      answer(true, path);
    });
  });
}
