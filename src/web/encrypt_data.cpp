#include "web/encrypt_data.h"

#include <openssl/evp.h>

#include <memory>

namespace {
constexpr int kBlock = 16;
constexpr int kKeyBytes = 32;

// Fetched once and kept for the life of the process (freeing it at exit could
// run after the library's own clean-up).
const EVP_CIPHER *aes256Ctr() {
  static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr);
  if (!cipher) throw CryptoError("AES-256-CTR is not available");
  return cipher;
}

const EVP_MD *md5() {
  static EVP_MD *const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  if (!md) throw CryptoError("MD5 is not available");
  return md;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

QByteArray keyBytes(const QString &key) {
  QByteArray k = key.toUtf8();
  if (k.size() != kKeyBytes) throw CryptoError("the key is not 32 bytes");
  return k;
}

// AES-256-CTR over bytes, in place. Counter mode encrypts and decrypts alike.
void runCtr(QByteArray &bytes, const QByteArray &key, const QByteArray &counterBlock) {
  if (counterBlock.size() != kBlock) throw CryptoError("the counter block is not 16 bytes");
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw CryptoError("no cipher context");
  const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
  const auto *iv = reinterpret_cast<const unsigned char *>(counterBlock.constData());
  if (EVP_EncryptInit_ex2(ctx.get(), aes256Ctr(), k, iv, nullptr) != 1) throw CryptoError("cipher set-up failed");
  auto *data = reinterpret_cast<unsigned char *>(bytes.data());
  // EVP lengths are int: large inputs go in steps.
  constexpr qsizetype kStep = 1 << 30;
  for (qsizetype done = 0; done < bytes.size();) {
    const int n = int(std::min(kStep, bytes.size() - done));
    int out = 0;
    if (EVP_EncryptUpdate(ctx.get(), data + done, &out, data + done, n) != 1 || out != n)
      throw CryptoError("cipher step failed");
    done += n;
  }
}

// Standard Base64 with "=" filling and nothing else: the one text that
// encodes the decoded bytes.
QByteArray strictBase64(const QString &text) {
  QByteArray ascii;
  ascii.reserve(text.size());
  for (const QChar c : text) {
    if (c.unicode() > 0x7f) throw CryptoError("the cipher text is not Base64");
    ascii += char(c.unicode());
  }
  auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
  if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.toBase64() != ascii)
    throw CryptoError("the cipher text is not Base64");
  return std::move(decoded.decoded);
}
}  // namespace

QString EncryptData::generateMD5(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &size, md5(), nullptr) != 1)
    throw CryptoError("MD5 failed");
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex());
}

bool EncryptData::isMd5Hex(const QString &text) {
  if (text.size() != 32) return false;
  for (const QChar c : text)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
      return false;
  return true;
}

QString EncryptData::encryptAES(const QString &text, const QString &key, const QByteArray &counterBlock) {
  const QByteArray k = keyBytes(key);
  QByteArray bytes = text.toUtf8();
  const int pad = kBlock - int(bytes.size() % kBlock);
  bytes.append(pad, char(pad));
  runCtr(bytes, k, counterBlock);
  return QString::fromLatin1(bytes.toBase64());
}

QString EncryptData::decryptAES(const QString &cipher, const QString &key, const QByteArray &counterBlock) {
  const QByteArray k = keyBytes(key);
  QByteArray bytes = strictBase64(cipher);
  if (bytes.isEmpty()) throw CryptoError("the cipher text is empty");
  if (bytes.size() % kBlock != 0) throw CryptoError("the cipher text is not whole 16-byte blocks");
  runCtr(bytes, k, counterBlock);
  const int pad = static_cast<unsigned char>(bytes.back());
  if (pad < 1 || pad > kBlock) throw CryptoError("bad padding");
  for (qsizetype i = bytes.size() - pad; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) != pad) throw CryptoError("bad padding");
  bytes.chop(pad);
  return QString::fromUtf8(bytes);
}
