/*
 * Checks the MD5 digests used as keys and the AES text encryption built on them. A second counter
 * mode, put together here from single-block AES, supplies the expected cipher texts and also makes
 * faulty ones that encryptAES would not produce. The tests cover the exact output, the round trip,
 * and the inputs that must end in CryptoError.
 */
#include "web/encrypt_data.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {
const QString kKey = QStringLiteral("e5e86212b9af265ceaa0d65f329d0f32");  // digest of "secret1"

QByteArray block(const char *hex) { return QByteArray::fromHex(hex); }

// Counter mode built by hand from single-block AES: each counter block is
// encrypted alone and the whole 16-byte block counts up as one big-endian
// number. What any standard AES-CTR reader does.
QByteArray referenceCtr(const QByteArray &bytes, const QByteArray &key, QByteArray counter) {
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()), nullptr);
  // Each update gets exactly one full block and no final call is made, so 16 bytes go in and 16
  // come out.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  QByteArray out = bytes;
  for (qsizetype at = 0; at < bytes.size(); at += 16) {
    unsigned char stream[16];
    int n = 0;
    EVP_EncryptUpdate(ctx, stream, &n, reinterpret_cast<const unsigned char *>(counter.constData()), 16);
    // A short last block uses only the key stream bytes it needs: with 17 bytes, the second pass
    // changes index 16 alone.
    for (qsizetype i = at; i < std::min(at + 16, bytes.size()); ++i) out[i] = char(out[i] ^ stream[i - at]);
    // Adds one from the last byte upwards and stops at the first byte that does not wrap to zero,
    // so 00 ff becomes 01 00. The counter came in by value, so the caller's block keeps its start
    // value.
    for (int i = 15; i >= 0; --i)
      if (++reinterpret_cast<unsigned char &>(counter[i]) != 0) break;
  }
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

QByteArray pkcs7(QByteArray bytes) {
  // The filling is never empty: 5 bytes get 11 bytes of value 11, and 16 bytes get a whole block
  // of value 16. That lets the reader always trust the last byte as the length.
  const int pad = 16 - int(bytes.size() % 16);
  return bytes.append(pad, char(pad));
}

// A cipher text of raw bytes, filling included as given.
QString rawCipher(const QByteArray &bytes, const QByteArray &counter) {
  // The key is the 32 characters of the hex digest taken as bytes, not the 16 bytes they spell,
  // which gives the key length AES-256 needs.
  return QString::fromLatin1(referenceCtr(bytes, kKey.toLatin1(), counter).toBase64());
}
}  // namespace

TEST(EncryptData, Md5DigestsAsLowerCaseHex) {
  EXPECT_EQ(EncryptData::generateMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(EncryptData::generateMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // Digests of the UTF-8 bytes.
  for (const QString &text : {QStringLiteral("密码123"), QStringLiteral("🌏 x"), QStringLiteral("a\u0000b")}) {
    const QString d = EncryptData::generateMD5(text);
    // The third text has a null character in the middle, so a digest that stopped there would
    // differ from Qt's.
    EXPECT_EQ(d, QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex()));
    EXPECT_TRUE(EncryptData::isMd5Hex(d));
  }
  // Beside the empty and one-letter texts these are near misses: upper case, 31 characters, a
  // trailing space, and a letter outside the hex digits.
  for (const QString bad : {"", "k", "900150983CD24FB0D6963F7D28E17F72", "900150983cd24fb0d6963f7d28e17f7",
                            "900150983cd24fb0d6963f7d28e17f72 ", "g00150983cd24fb0d6963f7d28e17f72"})
    EXPECT_FALSE(EncryptData::isMd5Hex(bad)) << bad.toStdString();
}

TEST(EncryptData, CipherIsStandardCounterModeOverTheWholeBlock) {
  // Counter blocks whose low words overflow within a few blocks: the carry
  // must run into the upper bytes.
  const QByteArray counters[] = {block("4b6885a2bfdcf91633506d8aa7c4e1fe"), block("000000000000000000000000fffffffe"),
                                 block("00000000fffffffffffffffffffffffe"), block("fffffffffffffffffffffffffffffffe")};
  // The lengths sit around the block size. Only the last text is long enough to reach the carry:
  // it has 189 bytes, so 12 blocks, and a counter ending in fe wraps its last byte at the third.
  const QString texts[] = {"", "a", "0123456789abcde", "0123456789abcdef", QStringLiteral("你好，世界 🌏 ").repeated(9)};
  for (const QByteArray &counter : counters) {
    for (const QString &text : texts) {
      const QString cipher = EncryptData::encryptAES(text, kKey, counter);
      // A round trip alone would pass if both directions counted wrongly in the same way; the
      // reference catches that.
      EXPECT_EQ(cipher, rawCipher(pkcs7(text.toUtf8()), counter)) << text.toStdString();
      const qsizetype bytes = QByteArray::fromBase64(cipher.toLatin1()).size();
      // Worked through, 15 bytes give (0 + 1) * 16 = 16, and 16 bytes give (1 + 1) * 16 = 32.
      EXPECT_EQ(bytes, (text.toUtf8().size() / 16 + 1) * 16);  // 1 to 16 bytes of filling
      EXPECT_EQ(EncryptData::decryptAES(cipher, kKey, counter), text);
    }
  }
  // The built-in block is the deployment's.
  EXPECT_EQ(EncryptData::encryptAES("x", kKey), EncryptData::encryptAES("x", kKey, Deployment::defaultCounterBlock()));
}

TEST(EncryptData, DecryptRefusesWhatIsNotAWholePaddedCipherText) {
  const QByteArray counter = Deployment::defaultCounterBlock();
  const QString good = EncryptData::encryptAES("hello", kKey, counter);  // 16 bytes, "==" filling
  ASSERT_TRUE(good.endsWith("=="));
  QString lastBitsSet = good;
  // For 16 bytes the last character before the filling carries two data bits and four spare zero
  // bits, so it is A, Q, g or w. Flipping its lowest bit leaves that set: Q becomes P, whose spare
  // bits are all set.
  lastBitsSet[lastBitsSet.size() - 3] = QChar(lastBitsSet[lastBitsSet.size() - 3].unicode() ^ 1);  // not canonical
  // The first rows break the Base64 form and the next two the block length. The last three use
  // rawCipher without pkcs7, so everything is sound except the decrypted filling: a length of 0,
  // one beyond the block, and a 3 whose three bytes are not all 3.
  const struct {
    const char *why;
    QString cipher;
  } cases[] = {
      {"empty", ""},
      {"not Base64 at all", "not base64!"},
      {"filling missing", good.chopped(2)},
      {"white space", good.left(8) + " " + good.mid(8)},
      {"line feed", good + "\n"},
      {"URL alphabet", "-" + good.mid(1)},
      {"bits beyond the bytes", lastBitsSet},
      {"non-ASCII", good.left(4) + QStringLiteral("密") + good.mid(5)},
      {"15 bytes", QString::fromLatin1(QByteArray(15, 'x').toBase64())},
      {"17 bytes", QString::fromLatin1(QByteArray(17, 'x').toBase64())},
      {"filling byte 0", rawCipher(QByteArray(15, 'a') + char(0), counter)},
      {"filling byte 17", rawCipher(QByteArray(15, 'a') + char(17), counter)},
      {"filling bytes unequal", rawCipher(QByteArray(13, 'a') + "\x02\x03\x03", counter)},
  };
  for (const auto &c : cases) {
    EXPECT_THROW(EncryptData::decryptAES(c.cipher, kKey, counter), CryptoError) << c.why;
  }
  // Keys and counter blocks of the wrong size are refused both ways.
  EXPECT_THROW(EncryptData::encryptAES("x", "short", counter), CryptoError);
  // The cipher text is a good one, so the exception can only come from the key.
  EXPECT_THROW(EncryptData::decryptAES(good, "", counter), CryptoError);
  EXPECT_THROW(EncryptData::encryptAES("x", kKey, QByteArray(15, 0)), CryptoError);
  // A full block of filling is valid.
  EXPECT_EQ(EncryptData::decryptAES(rawCipher(QByteArray(16, 16), counter), kKey, counter), "");
}

TEST(EncryptData, DecryptedBytesThatAreNotUtf8AreAFailure) {
  const QByteArray counter = Deployment::defaultCounterBlock();
  // In turn a byte that UTF-8 never uses, an encoded surrogate, an overlong null, and a character
  // whose third byte is missing.
  for (const QByteArray &bytes : {QByteArray("a\xff" "b"), QByteArray("\xed\xa0\x80"), QByteArray("\xc0\x80"),
                                  QByteArray("ab\xe4\xb8")}) {
    const QString cipher = rawCipher(pkcs7(bytes), counter);
    // isCipherText gets no key and so judges the outer form only; a true result does not promise
    // that decryptAES succeeds.
    EXPECT_TRUE(EncryptData::isCipherText(cipher));
    EXPECT_THROW(EncryptData::decryptAES(cipher, kKey, counter), CryptoError) << bytes.toHex().constData();
  }
  // A leading byte order mark is part of the text and must come back as U+FEFF, not be dropped.
  EXPECT_EQ(EncryptData::decryptAES(rawCipher(pkcs7("\xef\xbb\xbf" "a"), counter), kKey, counter),
            QStringLiteral("\uFEFFa"));
  for (const QString &text : {QString(), QStringLiteral("not base64"), QStringLiteral("===="),
                              QString::fromLatin1(QByteArray(15, 'x').toBase64())})
    EXPECT_FALSE(EncryptData::isCipherText(text)) << text.toStdString();
}
