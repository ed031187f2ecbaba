/*
 * Builds the services around one note store and ties their lifetimes together: callers hold the
 * store, and letting it go frees the services too. Deployment and timeouts are kept in one setup,
 * from which the web client's settings are made anew after a change to either.
 */
#include "dataMachine/note_services.h"

#include "dataMachine/account.h"
#include "dataMachine/assistant.h"
#include "dataMachine/machine.h"
#include "dataMachine/settings.h"
#include "dataMachine/stored_files.h"
#include "dataMachine/sync_service.h"
#include "web/token_store.h"
#include "web/web_client.h"

NoteServices::NoteServices(const NoteMachineOptions &options, QObject *parent) : QObject(parent) {
  webSetup_.deployment = Deployment::current();
  web_ = new WebClient(this);
  setUpWeb();
  settings_ = new Settings(*this);
  account_ = new Account(*this, options.keyring ? options.keyring() : SecretKeyring::platform());
  // Asks the account at each call, so a changed token needs no second setup.
  web_->setTokenSource([account = account_] { return account->tokenStore().token(); });
  assistant_ = new Assistant(*this);
  sync_ = new SyncService(*this);
  storedFiles_ = new StoredFiles(*this);
  store_ = new NoteMachine(*this, options, this);
}

// The store goes here, before ~QObject frees the remaining children.
NoteServices::~NoteServices() { delete store_; }

NoteServices &NoteServices::of(const NoteMachine &store) { return *static_cast<NoteServices *>(store.parent()); }

// Deletes the store's parent, whose destructor deletes the store; deleting the store alone would
// leave the services behind.
void NoteServices::Deleter::operator()(NoteMachine *store) const {
  if (store) delete &of(*store);
}

NoteServices::Owned NoteServices::make(const NoteMachineOptions &options) {
  return Owned(&(new NoteServices(options))->store());
}

void NoteServices::setUpWeb() {
  const QString site = webSetup_.deployment.siteUrl();
  // An empty site stays empty instead of becoming "/api".
  web_->setSettings({.baseUrl = site.isEmpty() ? QString() : site + QStringLiteral("/api"),
                     .connectTimeoutMs = webSetup_.timeouts.connectMs,
                     .receiveTimeoutMs = webSetup_.timeouts.receiveMs});
}

void NoteServices::setDeployment(const Deployment &deployment) {
  webSetup_.deployment = deployment;
  setUpWeb();
}

void NoteServices::setTimeouts(int connectMs, int receiveMs) {
  webSetup_.timeouts = {connectMs, receiveMs};
  setUpWeb();
}
