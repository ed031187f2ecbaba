// The module korvane_crypto: AES-256-CTR and MD5 by OpenSSL's libcrypto,
// loaded with the first text ciphered or digested (base/lazy_module.h), so
// that starting the program does not load that library.
#pragma once
#include <cstddef>

namespace crypto_engine {

inline constexpr char kModule[] = "korvane_crypto";
inline constexpr char kEntry[] = "korvane_crypto_engine";

// Each answers null when it worked, else what failed (no text, no key).
struct Engine {
  // AES-256-CTR over `size` bytes in place: a 32-byte key, a 16-byte counter
  // block. Counter mode encrypts and decrypts alike.
  const char *(*ctr)(const unsigned char *key, const unsigned char *counterBlock, unsigned char *data,
                     std::size_t size);
  // The 16 bytes of the MD5 digest of `size` bytes.
  const char *(*md5)(const char *data, std::size_t size, unsigned char *digest);
};
using Entry = const Engine *(*)();

}  // namespace crypto_engine
