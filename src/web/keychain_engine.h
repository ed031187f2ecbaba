// The module korvane_keychain: the session's Secret Service through
// qtkeychain, loaded with the first keyring job (base/lazy_module.h), so that
// starting the program does not load qtkeychain.
#pragma once

class SecretKeyring;

namespace keychain_engine {

inline constexpr char kModule[] = "korvane_keychain";
inline constexpr char kEntry[] = "korvane_keychain_make";

// A new keyring of the module; the caller owns it.
using Entry = SecretKeyring *(*)();

}  // namespace keychain_engine
