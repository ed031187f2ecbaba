/*
 * Turns note text into padded, ciphered Base64 and back, and makes the hex digests whose 32
 * characters fit as keys. Encryption pads, ciphers in place, then encodes; decryption undoes these
 * steps in reverse and checks the form at each stage before going on. The cipher and digest come
 * from a module resolved on first use, whose error texts become CryptoError here. The form check
 * for cipher text shares the strict decoder with decryption but needs no key and leaves the module
 * unloaded.
 */
#include "web/encrypt_data.h"

#include "base/lazy_module.h"
#include "web/crypto_engine.h"

#include <QStringDecoder>

#include <array>

namespace {
constexpr int kBlock = 16;
constexpr int kKeyBytes = 32;

const crypto_engine::Engine &engine() {
  // Resolved once per process. A null result is kept as well, so later calls throw again without
  // another lookup.
  static const crypto_engine::Engine *const e = [] {
    auto entry = reinterpret_cast<crypto_engine::Entry>(lazy_module::resolve(crypto_engine::kModule, crypto_engine::kEntry));
    return entry ? entry() : nullptr;
  }();
  if (!e) throw CryptoError("the cipher library is missing");
  return *e;
}

QByteArray keyBytes(const QString &key) {
  QByteArray k = key.toUtf8();
  // Counts UTF-8 bytes, not characters: 32 ASCII characters pass, while 32 accented letters take
  // more bytes and are refused.
  if (k.size() != kKeyBytes) throw CryptoError("the key is not 32 bytes");
  return k;
}

// AES-256-CTR over bytes, in place. Counter mode encrypts and decrypts alike.
void runCtr(QByteArray &bytes, const QByteArray &key, const QByteArray &counterBlock) {
  if (counterBlock.size() != kBlock) throw CryptoError("the counter block is not 16 bytes");
  const crypto_engine::Engine &e = engine();
  // The non-const data() detaches the array first, so ciphering in place cannot change another
  // QByteArray sharing the same buffer.
  if (const char *failed = e.ctr(reinterpret_cast<const unsigned char *>(key.constData()),
                                 reinterpret_cast<const unsigned char *>(counterBlock.constData()),
                                 reinterpret_cast<unsigned char *>(bytes.data()), size_t(bytes.size())))
    throw CryptoError(failed);
}

// Standard Base64 with "=" filling and nothing else: whole groups of four,
// "=" only as the last one or two characters, and no bits beyond the bytes
// (the one text that encodes the decoded bytes).
QByteArray strictBase64(const QString &text) {
  // Maps an ASCII code to its 6-bit value, with -1 for the rest. "=" is among the rest, so filling
  // anywhere but at the end is refused.
  static const auto values = [] {
    std::array<signed char, 128> v;
    v.fill(-1);
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) v[size_t(alphabet[i])] = static_cast<signed char>(i);
    return v;
  }();
  const qsizetype n = text.size();
  if (n % 4 != 0) throw CryptoError("the cipher text is not Base64");
  const auto *in = reinterpret_cast<const char16_t *>(text.utf16());
  // The test for zero length keeps in[n - 1] within the text; past it, n is at least 4. "TQ==" has
  // fill 2 and so decodes to 4 / 4 * 3 - 2 = 1 byte.
  const qsizetype fill = n == 0 ? 0 : in[n - 1] != u'=' ? 0 : in[n - 2] != u'=' ? 1 : 2;
  QByteArray out(n / 4 * 3 - fill, Qt::Uninitialized);
  char *o = out.data();
  auto value = [&](qsizetype i) -> unsigned {
    const char16_t c = in[i];
    // The range test must come before the lookup, as the table has just 128 slots.
    const int v = c < 128 ? values[c] : -1;
    if (v < 0) throw CryptoError("the cipher text is not Base64");
    return unsigned(v);
  };
  const qsizetype whole = fill ? n - 4 : n;
  for (qsizetype i = 0; i < whole; i += 4) {
    const unsigned g = value(i) << 18 | value(i + 1) << 12 | value(i + 2) << 6 | value(i + 3);
    *o++ = char(g >> 16);
    *o++ = char(g >> 8);
    *o++ = char(g);
  }
  if (fill == 2) {
    const unsigned g = value(n - 4) << 18 | value(n - 3) << 12;
    // "TQ==" gives 0x4D0000, the single byte 0x4D. "TR==" gives 0x4D1000, whose leftover bits
    // would be lost, so it is refused.
    if (g & 0xffff) throw CryptoError("the cipher text is not Base64");
    *o++ = char(g >> 16);
  } else if (fill == 1) {
    const unsigned g = value(n - 4) << 18 | value(n - 3) << 12 | value(n - 2) << 6;
    if (g & 0xff) throw CryptoError("the cipher text is not Base64");
    *o++ = char(g >> 16);
    *o++ = char(g >> 8);
  }
  return out;
}
}  // namespace

QString EncryptData::generateMD5(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  unsigned char digest[16];
  if (const char *failed = engine().md5(bytes.constData(), size_t(bytes.size()), digest)) throw CryptoError(failed);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), 16).toHex());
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
  // Runs from 1 to 16: 5 bytes get 11 more, and 16 bytes get a full extra block, so the last byte
  // always tells how much to remove.
  const int pad = kBlock - int(bytes.size() % kBlock);
  bytes.append(pad, char(pad));
  runCtr(bytes, k, counterBlock);
  return QString::fromLatin1(bytes.toBase64());
}

QString EncryptData::decryptAES(const QString &cipher, const QString &key, const QByteArray &counterBlock) {
  const QByteArray k = keyBytes(key);
  QByteArray bytes = strictBase64(cipher);
  if (bytes.isEmpty()) throw CryptoError("the cipher text is empty");
  // Counter mode would take any length; this rule comes from the padding.
  if (bytes.size() % kBlock != 0) throw CryptoError("the cipher text is not whole 16-byte blocks");
  runCtr(bytes, k, counterBlock);
  const int pad = static_cast<unsigned char>(bytes.back());
  // With at least 16 bytes present, this bound also keeps the loop below from starting before the
  // first byte.
  if (pad < 1 || pad > kBlock) throw CryptoError("bad padding");
  for (qsizetype i = bytes.size() - pad; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) != pad) throw CryptoError("bad padding");
  bytes.chop(pad);
  // Under a wrong key the filling check passes now and then; the bytes are
  // then almost never UTF-8, so that counts as a failure too.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  // decode() returns a lazy object, and converting it to QString does the work. With auto here,
  // hasError() would be asked before anything was decoded.
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) throw CryptoError("the decrypted bytes are not UTF-8");
  return text;
}

bool EncryptData::isCipherText(const QString &text) {
  try {
    const QByteArray bytes = strictBase64(text);
    // A true result speaks for the form alone; decryption can still fail on the padding or the
    // UTF-8 check.
    return !bytes.isEmpty() && bytes.size() % kBlock == 0;
  } catch (const CryptoError &) {
    return false;
  }
}
