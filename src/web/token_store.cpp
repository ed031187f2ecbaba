#include "web/token_store.h"

#include "base/guarded.h"
#include "base/preferences.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcToken, "web.token", QtWarningMsg)

const QString &TokenStore::preferenceKey() {
  static const QString key = QStringLiteral("user_token");
  return key;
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

void TokenStore::writeFile(const QString &token) {
  if (token.isEmpty()) preferences::remove(preferenceKey());
  else preferences::setString(preferenceKey(), token);
  if (!preferences::syncPrivate() && !token.isEmpty())
    qCWarning(lcToken) << "the preferences file could not be made private to its owner";
}

void TokenStore::load() {
  if (loaded_ || loading_) return;
  loading_ = true;
  const QString fileToken = preferences::getString(preferenceKey()).value_or(QString());
  if (!keyring_) return finishLoad(Place::file, fileToken);
  QPointer<TokenStore> self(this);
  keyring_->read(preferenceKey(), [self, fileToken](SecretKeyring::Status status, const QString &value) {
    if (!self) return;
    guarded(lcToken, "token read", [&] {
      if (status == SecretKeyring::Status::unavailable) return self->finishLoad(Place::file, fileToken);
      if (fileToken.isEmpty())
        return self->finishLoad(Place::keyring, status == SecretKeyring::Status::ok ? value : QString());
      // A token left in the file moves into the keyring; the file keeps it until that worked.
      self->keyring_->write(preferenceKey(), fileToken, [self, fileToken](bool ok) {
        if (!self) return;
        guarded(lcToken, "token move", [&] {
          if (!ok) return self->finishLoad(Place::file, fileToken);
          writeFile(QString());
          self->finishLoad(Place::keyring, fileToken);
        });
      });
    });
  });
}

void TokenStore::finishLoad(Place place, const QString &token) {
  place_ = place;
  token_ = token;
  loaded_ = true;
  loading_ = false;
  if (place == Place::file && !token.isEmpty()) preferences::syncPrivate();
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
    QObject::disconnect(*connection);
    guarded(lcToken, "token loaded", [&] {
      if (fn) fn();
    });
  });
  load();
}

void TokenStore::setToken(const QString &token) {
  token_ = token;
  if (loading_) {
    storedWhileLoading_ = token;
    return;
  }
  if (place_ != Place::keyring || !keyring_) return writeFile(token);
  QPointer<TokenStore> self(this);
  auto fallBack = [self, token](bool ok) {
    if (ok || !self) return;
    // The keyring refused: the file keeps it, private to its owner.
    guarded(lcToken, "token write", [&] {
      if (self->token_ != token) return;  // a newer token is being stored
      self->place_ = Place::file;
      writeFile(token);
    });
  };
  if (token.isEmpty()) keyring_->remove(preferenceKey(), fallBack);
  else keyring_->write(preferenceKey(), token, fallBack);
}
