// How a note store is built (NoteMachine's constructor) and the delays of
// its one-shot timers.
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

// Delays of the store's one-shot timers, in milliseconds; tests shorten them
// (NoteMachine::delays()).
struct NoteMachineDelays {
  int analysis = 1000;       // usage report after the store loaded
  int newNoteUpload = 100;   // upload of a created note
  int renumber = 1000;       // sibling renumbering after a move
  int searchCleanup = 1500;  // dropping ids without a record
  int decryptSlice = 15;     // work of the decryption retry per turn (at least one note)
  int reduceDownload = 100;  // fetch of a missing stored file after reduceUrl
  int indexSave = 2000;      // a changed index is written at most this often
  int removalSlice = 10;     // a cleaning's removals queued per turn (at least 64 notes)
};
