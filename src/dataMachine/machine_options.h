// How a note store is built (NoteMachine's constructor).
#pragma once

#include "web/token_store.h"

#include <functional>
#include <memory>

struct NoteMachineOptions {
  bool startInit = true;  // queue init() on the event loop at construction
  // The keyring the login token lives in; none given: the session's
  // (SecretKeyring::platform()). A factory that answers null keeps the token
  // in the preferences file.
  std::function<std::unique_ptr<SecretKeyring>()> keyring;
  // Read the login token at construction; else the owner starts the read
  // (account().tokenStore().load()) when it suits it.
  bool loadToken = true;
  // init() reads the open note's file; else, unless its record is in memory,
  // it leaves the read to the window (openNoteUnread, then loadOpenNote).
  bool readOpenNote = true;
};
