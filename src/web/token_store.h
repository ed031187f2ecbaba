// TokenStore: where the login token lives between runs. In the session's
// keyring (the Secret Service, through a SecretKeyring back end) when the
// session has one; otherwise under "user_token" in the preferences file,
// whose mode is then set to 0600. A token found in the file while a keyring
// is at hand moves into the keyring and leaves the file.
//
// A keyring read may answer late (a locked keyring asks its user): token()
// is "" until load() has finished, and whenLoaded() runs its callback once it
// has. Writes go to the same place the load chose.
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// A secret store of the session: asynchronous; every call answers exactly
// once, on the event loop.
class SecretKeyring {
public:
  enum class Status { ok, notFound, unavailable };
  virtual ~SecretKeyring() = default;
  virtual void read(const QString &key, std::function<void(Status, const QString &)> done) = 0;
  virtual void write(const QString &key, const QString &value, std::function<void(bool)> done) = 0;
  virtual void remove(const QString &key, std::function<void(bool)> done) = 0;
  // The session's Secret Service through qtkeychain when the build has it and
  // KORVANE_KEYRING is not "off"; null otherwise.
  static std::unique_ptr<SecretKeyring> platform();
};

class TokenStore : public QObject {
  Q_OBJECT
public:
  enum class Place { unknown, keyring, file };

  // A null keyring keeps the token in the preferences file.
  explicit TokenStore(std::unique_ptr<SecretKeyring> keyring, QObject *parent = nullptr);
  ~TokenStore() override;

  // Reads the token once; later calls do nothing.
  void load();
  bool isLoaded() const { return loaded_; }
  // Runs fn now when loaded, else once the load has finished (unless context is gone).
  void whenLoaded(QObject *context, std::function<void()> fn);
  const QString &token() const { return token_; }
  Place place() const { return place_; }
  // "keyring" or "file" ("" before the load).
  QString placeName() const;
  // Stores a new token ("" removes it). token() has it at once.
  void setToken(const QString &token);

  static const QString &preferenceKey();  // "user_token"

signals:
  void loaded();

private:
  void finishLoad(Place place, const QString &token);
  static void writeFile(const QString &token);

  std::unique_ptr<SecretKeyring> keyring_;
  QString token_;
  Place place_ = Place::unknown;
  bool loaded_ = false, loading_ = false;
  // A token stored while the load was still reading: it wins over what the load finds.
  std::optional<QString> storedWhileLoading_;
};
