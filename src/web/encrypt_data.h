// EncryptData: the cipher of synced note text. A text travels as Base64 of
// AES-256-CTR over its UTF-8 bytes, PKCS#7-padded to whole 16-byte blocks
// (1 to 16 bytes are always added). The key is the 32 bytes of the key text
// (the md5key digest text itself, not the digest bytes); the counter starts at
// the deployment's counter block and counts over all 16 bytes, big-endian.
// Any standard AES-CTR with the same key and block reads the result.
//
// Static and stateless; safe on any thread. Nothing here logs a text or a key.
#pragma once
#include "base/deployment.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Why a text could not be encrypted or decrypted. The message names the
// fault only, never the text or the key.
class CryptoError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class EncryptData {
public:
  // The 32 lower-case hex digits of the MD5 digest of the text's UTF-8 bytes.
  static QString generateMD5(const QString &text);
  // Whether a text has the form generateMD5 gives.
  static bool isMd5Hex(const QString &text);

  // The Base64 cipher text of text. Throws CryptoError when the key text is
  // not 32 bytes in UTF-8 or the counter block not 16 bytes.
  static QString encryptAES(const QString &text, const QString &key,
                            const QByteArray &counterBlock = Deployment::current().counterBlock());
  // The reverse. Throws CryptoError on a bad key or counter block, on text
  // that is not strict Base64 (standard alphabet, "=" filling, nothing else),
  // on a decoded length of 0 or not a multiple of 16, and on bad PKCS#7
  // filling, and when the decrypted bytes are not valid UTF-8.
  static QString decryptAES(const QString &cipher, const QString &key,
                            const QByteArray &counterBlock = Deployment::current().counterBlock());
  // Whether text has the form of one cipher text: strict Base64 of a whole,
  // non-zero number of 16-byte blocks.
  static bool isCipherText(const QString &text);
};
