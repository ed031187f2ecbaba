// The session's Secret Service through qtkeychain, when the build has it: the
// module korvane_keychain, loaded with the first keyring job.
#include "web/token_store.h"

#ifdef KORVANE_HAVE_QTKEYCHAIN
#include "base/lazy_module.h"
#include "web/keychain_engine.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
// Hands each job to the module's keyring, made with the first job. Without
// the module every job answers that no keyring is at hand.
class ModuleKeyring : public SecretKeyring {
public:
  void read(const QString &key, std::function<void(Status, const QString &)> done) override {
    if (SecretKeyring *k = keyring()) return k->read(key, std::move(done));
    later([done = std::move(done)] { done(Status::unavailable, QString()); });
  }
  void write(const QString &key, const QString &value, std::function<void(bool)> done) override {
    if (SecretKeyring *k = keyring()) return k->write(key, value, std::move(done));
    later([done = std::move(done)] { done(false); });
  }
  void remove(const QString &key, std::function<void(bool)> done) override {
    if (SecretKeyring *k = keyring()) return k->remove(key, std::move(done));
    later([done = std::move(done)] { done(false); });
  }

private:
  SecretKeyring *keyring() {
    if (!looked_) {
      looked_ = true;
      auto entry = reinterpret_cast<keychain_engine::Entry>(
          lazy_module::resolve(keychain_engine::kModule, keychain_engine::kEntry));
      if (entry) keyring_.reset(entry());
    }
    return keyring_.get();
  }
  static void later(std::function<void()> answer) {
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(answer));
  }

  bool looked_ = false;
  std::unique_ptr<SecretKeyring> keyring_;
};
}  // namespace

std::unique_ptr<SecretKeyring> SecretKeyring::platform() {
  if (qgetenv("KORVANE_KEYRING") == "off") return nullptr;
  return std::make_unique<ModuleKeyring>();
}
#else
std::unique_ptr<SecretKeyring> SecretKeyring::platform() { return nullptr; }
#endif
