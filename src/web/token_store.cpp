/*
 * Keeps the sign-in token in memory and in one of two places, the system keyring or the
 * preferences file. load() decides the place: the keyring if it answers, otherwise the file, and a
 * token found in the file is moved over to the keyring. Calls to the keyring go through
 * askKeyring(), which adds a deadline and passes on one answer at most. A token set while loading
 * waits in storedWhileLoading_, and finishLoad() stores it once the place is known. The keyring
 * answers through callbacks, so the token in memory may be newer than the one being written.
 */
#include "web/token_store.h"

#include "base/guarded.h"
#include "base/preferences.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcToken, "web.token", QtWarningMsg)

const QString &TokenStore::preferenceKey() {
  static const QString key = QStringLiteral("user_token");
  return key;
}

// Returned by reference so that the deadline can be changed; askKeyring() reads it anew for each
// call.
int &TokenStore::keyringDeadlineMs() {
  static int ms = 4000;
  return ms;
}

QString TokenStore::troubleText(Trouble trouble) {
  switch (trouble) {
    case Trouble::noAnswer: return QStringLiteral("钥匙环没有响应，本次登录信息保存在本地文件中");
    case Trouble::locked: return QStringLiteral("钥匙环已锁定，无法读取登录信息");
    case Trouble::none: break;
  }
  return {};
}

TokenStore::TokenStore(std::unique_ptr<SecretKeyring> keyring, QObject *parent)
    : QObject(parent), keyring_(std::move(keyring)) {}

TokenStore::~TokenStore() = default;

QString TokenStore::placeName() const {
  switch (place_) {
    case Place::keyring: return QStringLiteral("keyring");
    case Place::file: return QStringLiteral("file");
    case Place::unknown: break;
  }
  return {};
}

namespace {
// A write or remove answer as a job answer.
std::function<void(bool)> writeAnswer(std::function<void(SecretKeyring::Status, const QString &)> a) {
  return [a = std::move(a)](bool ok) { a(ok ? SecretKeyring::Status::ok : SecretKeyring::Status::unavailable, QString()); };
}
}  // namespace

void TokenStore::writeFile(const QString &token) {
  if (token.isEmpty()) preferences::remove(preferenceKey());
  else preferences::setString(preferenceKey(), token);
  // syncPrivate() stands first so that it runs for a removal too; the warning is only for a token
  // that is really in the file.
  if (!preferences::syncPrivate() && !token.isEmpty())
    qCWarning(lcToken) << "the preferences file could not be made private to its owner";
}

void TokenStore::load() {
  // A second call does nothing, whether the first is still under way or done.
  if (loaded_ || loading_) return;
  loading_ = true;
  const QString fileToken = preferences::getString(preferenceKey()).value_or(QString());
  if (!keyring_) return finishLoad(Place::file, fileToken);
  using Status = SecretKeyring::Status;
  askKeyring([this](Answer a) { keyring_->read(preferenceKey(), std::move(a)); },
             [this, fileToken](Status status, const QString &value) {
    guarded(lcToken, "token read", [&] {
      if (status == Status::locked) report(Trouble::locked);
      if (status == Status::unavailable || status == Status::locked) return finishLoad(Place::file, fileToken);
      // With an empty file the keyring decides, and any status but ok means signed out. Otherwise
      // the file's token wins: with "A" in the file and "B" in the keyring, "A" is written over
      // "B".
      if (fileToken.isEmpty()) return finishLoad(Place::keyring, status == Status::ok ? value : QString());
      // A token left in the file moves into the keyring; the file keeps it until that worked.
      askKeyring([this, fileToken](Answer a) { keyring_->write(preferenceKey(), fileToken, writeAnswer(std::move(a))); },
                 [this, fileToken](Status moved, const QString &) {
        guarded(lcToken, "token move", [&] {
          if (moved != Status::ok) return finishLoad(Place::file, fileToken);
          // Cleared only after the keyring confirmed the write, so at each moment at least one
          // place holds the token.
          writeFile(QString());
          finishLoad(Place::keyring, fileToken);
        });
      });
    });
  });
}

void TokenStore::askKeyring(const std::function<void(Answer)> &start, Answer done) {
  // Here done runs before askKeyring() returns, so callers must have their state in order before
  // they call.
  if (keyringLost_) return done(SecretKeyring::Status::unavailable, QString());
  ++pending_;
  // Shared by the answer and the timer: whichever comes first sets it, so done runs once and
  // pending_ is counted down once.
  auto answered = std::make_shared<bool>(false);
  QPointer<TokenStore> self(this);
  auto finish = [self, answered, done](SecretKeyring::Status status, const QString &value) {
    if (*answered || !self) return;
    *answered = true;
    --self->pending_;
    done(status, value);
  };
  // Past the deadline the keyring counts as gone for this run; a late answer is dropped.
  QTimer::singleShot(keyringDeadlineMs(), this, [this, answered, finish] {
    if (*answered) return;
    // Set before finish() runs done, so that a keyring call made from there fails at once and does
    // not wait out another deadline.
    keyringLost_ = true;
    report(Trouble::noAnswer);
    finish(SecretKeyring::Status::unavailable, QString());
  });
  // Started last, with the timer already armed: start may answer before it returns.
  start(finish);
}

void TokenStore::report(Trouble trouble) {
  // One bit per kind of trouble, so each kind is signalled once in the life of the store, however
  // often it recurs.
  const unsigned bit = 1u << unsigned(trouble);
  if (reported_ & bit) return;
  reported_ |= bit;
  trouble_ = trouble;
  emit keyringTrouble(trouble);
}

void TokenStore::finishLoad(Place place, const QString &token) {
  place_ = place;
  token_ = token;
  loaded_ = true;
  // Must be false before setToken() below, which would otherwise put the token back into
  // storedWhileLoading_ and not store it.
  loading_ = false;
  if (place == Place::file && !token.isEmpty()) preferences::syncPrivate();
  // The optional tells "nothing set" from a sign-out: an empty token set while loading is a value
  // too and clears the one just loaded. This comes before loaded(), so listeners see the newer
  // token.
  if (auto newer = std::exchange(storedWhileLoading_, std::nullopt)) setToken(*newer);
  emit loaded();
}

void TokenStore::whenLoaded(QObject *context, std::function<void()> fn) {
  if (loaded_) {
    if (fn) fn();
    return;
  }
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(this, &TokenStore::loaded, context, [connection, fn = std::move(fn)] {
    // Makes the call a single one; the connection is held by a shared pointer because the lambda
    // is built before connect() returns it.
    QObject::disconnect(*connection);
    guarded(lcToken, "token loaded", [&] {
      if (fn) fn();
    });
  });
  // Called after connecting, because without a keyring load() emits loaded() before it returns.
  load();
}

void TokenStore::setToken(const QString &token) {
  token_ = token;
  if (loading_) {
    storedWhileLoading_ = token;
    return;
  }
  // A sign-out clears both places: a keyring that missed the load may still hold a token.
  if (token.isEmpty()) {
    writeFile(token);
    if (keyring_ && !keyringLost_)
      askKeyring([this](Answer a) { keyring_->remove(preferenceKey(), writeAnswer(std::move(a))); },
                 [](SecretKeyring::Status, const QString &) {});
    return;
  }
  // Before a load the place is unknown, so the token goes to the file, where load() will find it.
  if (place_ != Place::keyring || !keyring_) return writeFile(token);
  askKeyring([this, token](Answer a) { keyring_->write(preferenceKey(), token, writeAnswer(std::move(a))); },
             [this, token](SecretKeyring::Status status, const QString &) {
    if (status == SecretKeyring::Status::ok) return;
    // The keyring refused: the file keeps it, private to its owner.
    guarded(lcToken, "token write", [&] {
      // If the write of "A" fails after "B" was set, storing "A" now could overwrite "B" in the
      // file.
      if (token_ != token) return;  // a newer token is being stored
      // Later tokens go straight to the file from here on.
      place_ = Place::file;
      writeFile(token);
    });
  });
}
