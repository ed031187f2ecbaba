// TokenStore: where the login token lives between runs. In the session's
// keyring (the Secret Service, through a SecretKeyring back end) when the
// session has one; otherwise under "user_token" in the preferences file,
// whose mode is then set to 0600. A token found in the file while a keyring
// is at hand moves into the keyring and leaves the file.
//
// A keyring read may answer late (a locked keyring asks its user): token()
// is "" until load() has finished, and whenLoaded() runs its callback once it
// has. Writes go to the same place the load chose. A keyring job that has not
// answered within keyringDeadlineMs() counts as refused, and the keyring is
// not asked again in this run (the file keeps the token); that, and a locked
// keyring whose unlock was refused, is reported once (keyringTrouble).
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
  // locked: the keyring is locked and its user refused to unlock it.
  enum class Status { ok, notFound, unavailable, locked };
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
  enum class Trouble { none, noAnswer, locked };
  Q_ENUM(Trouble)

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
  // Stores a new token ("" removes it, from the file and the keyring). token()
  // has it at once.
  void setToken(const QString &token);
  // No load and no keyring job is under way (what was stored has landed).
  bool isIdle() const { return !loading_ && pending_ == 0; }
  // The last trouble reported, and its text for the user.
  Trouble trouble() const { return trouble_; }
  static QString troubleText(Trouble trouble);

  // How long a keyring job may take (4000 ms).
  static int &keyringDeadlineMs();

  static const QString &preferenceKey();  // "user_token"

signals:
  void loaded();
  // Once per kind and run.
  void keyringTrouble(TokenStore::Trouble trouble);

private:
  using Answer = std::function<void(SecretKeyring::Status, const QString &)>;
  // Runs one keyring job under the deadline; `done` runs exactly once.
  void askKeyring(const std::function<void(Answer)> &start, Answer done);
  void report(Trouble trouble);
  void finishLoad(Place place, const QString &token);
  static void writeFile(const QString &token);

  std::unique_ptr<SecretKeyring> keyring_;
  QString token_;
  Place place_ = Place::unknown;
  bool loaded_ = false, loading_ = false;
  bool keyringLost_ = false;  // it missed a deadline in this run
  int pending_ = 0;
  Trouble trouble_ = Trouble::none;
  unsigned reported_ = 0;  // one bit per trouble kind
  // A token stored while the load was still reading: it wins over what the load finds.
  std::optional<QString> storedWhileLoading_;
};
