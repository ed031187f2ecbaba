// korvane-store crypt: the note cipher from a shell.
#pragma once
#include <QStringList>
#include <optional>

class NoteMachine;

namespace crypt_command {
// Commands that need no store (md5, encrypt, decrypt, upload, download): the
// exit code, or none for a command that needs the store.
std::optional<int> runWithoutStore(const QStringList &args);
// set-password and retry on the loaded store.
int runOnStore(NoteMachine &m, const QStringList &args);
}  // namespace crypt_command
