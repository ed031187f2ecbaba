// The module korvane_keychain: the keyring of keychain_engine.h.
#include "web/keychain_engine.h"
#include "web/token_store.h"

#include <qt6keychain/keychain.h>

namespace {
// Entries are stored under this service name; with another one, those already written would not be
// found.
const QString kService = QStringLiteral("korvane");

// Runs one job object for each call and answers through done when the job has finished. Nothing is
// kept here between calls.
class KeychainKeyring : public SecretKeyring {
public:
  void read(const QString &key, std::function<void(Status, const QString &)> done) override {
    auto *job = new QKeychain::ReadPasswordJob(kService);
    // The job deletes itself once finished, so no pointer to it is kept.
    job->setAutoDelete(true);
    job->setKey(key);
    // Connected before start(), so the answer cannot be missed. The job is also the context, which
    // ends the connection with it.
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job *j) {
      auto *r = static_cast<QKeychain::ReadPasswordJob *>(j);
      switch (r->error()) {
        case QKeychain::NoError: return done(Status::ok, r->textData());
        case QKeychain::EntryNotFound: return done(Status::notFound, QString());
        // A locked keyring whose unlock prompt was refused.
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser: return done(Status::locked, QString());
        default: return done(Status::unavailable, QString());
      }
    });
    job->start();
  }
  void write(const QString &key, const QString &value, std::function<void(bool)> done) override {
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *j) { done(j->error() == QKeychain::NoError); });
    job->start();
  }
  void remove(const QString &key, std::function<void(bool)> done) override {
    auto *job = new QKeychain::DeletePasswordJob(kService);
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job *j) {
      // An entry that was not there counts as removed.
      done(j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound);
    });
    job->start();
  }
};
}  // namespace

// C linkage keeps the name unmangled; it must match kEntry, and the signature must match Entry, as
// the loader casts to it.
extern "C" Q_DECL_EXPORT SecretKeyring *korvane_keychain_make() { return new KeychainKeyring; }
