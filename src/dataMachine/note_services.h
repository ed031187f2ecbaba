// NoteServices: the note store and the services built beside it (Settings,
// Account, Assistant, SyncService, StoredFiles), each with its own state. The
// shell builds one and hands the services out through the application
// context; tests, tools and benches build the same. The services come first
// and reach the store through this object; the store is made last, as its
// load reads the settings' and the account's keys, and goes first at the end,
// so its last writes are told while the services stand.
//
// The web service's client stands here too: built first, pointed at the
// deployment's site address + "/api" with the time-outs, and asking the
// account for the login token; the store and the services only use it.
#pragma once

#include "base/deployment.h"
#include "dataMachine/machine_options.h"

#include <QObject>
#include <memory>

class NoteMachine;
class Settings;
class Account;
class Assistant;
class SyncService;
class StoredFiles;
class WebClient;

class NoteServices : public QObject {
  Q_OBJECT
public:
  explicit NoteServices(const NoteMachineOptions &options = {}, QObject *parent = nullptr);
  ~NoteServices() override;

  NoteMachine &store() const { return *store_; }
  Settings &settings() const { return *settings_; }
  Account &account() const { return *account_; }
  Assistant &assistant() const { return *assistant_; }
  SyncService &sync() const { return *sync_; }
  StoredFiles &storedFiles() const { return *storedFiles_; }

  // ---- the web service: plain values, nothing stored or notified ----------
  WebClient &web() const { return *web_; }
  // The addresses and fixed values of the services (Deployment::current()
  // when built).
  const Deployment &deployment() const { return webSetup_.deployment; }
  // The web client's time-outs, in milliseconds.
  struct Timeouts {
    int connectMs = 10000;
    int receiveMs = 20000;
  };
  const Timeouts &timeouts() const { return webSetup_.timeouts; }
  // Each points the web client again.
  void setDeployment(const Deployment &deployment);
  void setTimeouts(int connectMs, int receiveMs);

  // The services beside a store this object built.
  static NoteServices &of(const NoteMachine &store);

  // A store and its services owned through the store (tests, tools,
  // benches): deleting the store deletes the services with it.
  struct Deleter {
    void operator()(NoteMachine *store) const;
  };
  using Owned = std::unique_ptr<NoteMachine, Deleter>;
  static Owned make(const NoteMachineOptions &options = {});

private:
  void setUpWeb();

  struct WebSetup {
    Deployment deployment;
    Timeouts timeouts;
  };
  WebSetup webSetup_;
  WebClient *web_ = nullptr;
  Settings *settings_ = nullptr;
  Account *account_ = nullptr;
  Assistant *assistant_ = nullptr;
  SyncService *sync_ = nullptr;
  StoredFiles *storedFiles_ = nullptr;
  NoteMachine *store_ = nullptr;
};
