// The module korvane_crypto: the cipher and digest of crypto_engine.h over
// OpenSSL 3's EVP interface.
#include "web/crypto_engine.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace {

// Fetched once and kept for the life of the process (freeing it at exit could
// run after the library's own clean-up).
const EVP_CIPHER *aes256Ctr() {
  static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr);
  return cipher;
}

const EVP_MD *md5() {
  static EVP_MD *const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

const char *ctr(const unsigned char *key, const unsigned char *counterBlock, unsigned char *data, std::size_t size) {
  if (!aes256Ctr()) return "AES-256-CTR is not available";
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return "no cipher context";
  if (EVP_EncryptInit_ex2(ctx.get(), aes256Ctr(), key, counterBlock, nullptr) != 1) return "cipher set-up failed";
  // EVP lengths are int: large inputs go in steps.
  constexpr std::size_t kStep = 1 << 30;
  for (std::size_t done = 0; done < size;) {
    const int n = int(std::min(kStep, size - done));
    int out = 0;
    if (EVP_EncryptUpdate(ctx.get(), data + done, &out, data + done, n) != 1 || out != n) return "cipher step failed";
    done += std::size_t(n);
  }
  return nullptr;
}

const char *digest(const char *data, std::size_t size, unsigned char *out) {
  if (!md5()) return "MD5 is not available";
  unsigned char full[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data, size, full, &n, md5(), nullptr) != 1 || n != 16) return "MD5 failed";
  std::copy(full, full + 16, out);
  return nullptr;
}

const crypto_engine::Engine kEngine{ctr, digest};

}  // namespace

extern "C" __attribute__((visibility("default"))) const crypto_engine::Engine *korvane_crypto_engine() {
  return &kEngine;
}
