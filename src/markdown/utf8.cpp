#include "markdown/utf8.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace markdown {

namespace {

// Decodes well-formed UTF-8 into out (room for bytes.size() code units); returns the code
// units written, or -1 at the first ill-formed sequence.
qsizetype decode(QByteArrayView bytes, char16_t *out) {
  const auto *p = reinterpret_cast<const uchar *>(bytes.data());
  const uchar *const end = p + bytes.size();
  char16_t *d = out;
  auto continuation = [](uchar b) { return (b & 0xC0) == 0x80; };
  while (p < end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while they are ASCII; all sixteen are widened, and the output
    // moves past the ASCII ones (out has room: it is at most as far along as p).
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 8), _mm_unpackhi_epi8(v, zero));
      const int high = _mm_movemask_epi8(v);
      const int ascii = high ? std::countr_zero(unsigned(high)) : 16;
      d += ascii;
      p += ascii;
      if (high) break;
    }
    if (p == end) break;
#endif
    const uchar b = *p;
    if (b < 0x80) {
      *d++ = b;
      ++p;
    } else if (b < 0xC2) {
      return -1;  // a continuation byte or an overlong lead
    } else if (b < 0xE0) {
      if (end - p < 2 || !continuation(p[1])) return -1;
      *d++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (b < 0xF0) {
      // Runs of three-byte characters (most of CJK text) stay in this loop.
      do {
        if (end - p < 3) return -1;
        const uint b1 = p[1], b2 = p[2];
        if (((b1 ^ 0x80) | (b2 ^ 0x80)) >= 0x40) return -1;  // both continuation bytes
        const uint c = ((p[0] & 0x0Fu) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        if (c < 0x800 || c - 0xD800 < 0x800) return -1;
        *d++ = char16_t(c);
        p += 3;
      } while (p < end && (*p & 0xF0) == 0xE0);
    } else if (b < 0xF5) {
      if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return -1;
      const char32_t c = ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      if (c < 0x10000 || c > 0x10FFFF) return -1;
      *d++ = QChar::highSurrogate(c);
      *d++ = QChar::lowSurrogate(c);
      p += 4;
    } else {
      return -1;
    }
  }
  return d - out;
}

}  // namespace

QString fromUtf8(QByteArrayView bytes) {
  // A byte order mark is left to Qt's rules.
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes);
  QString text(bytes.size(), Qt::Uninitialized);
  const qsizetype length = decode(bytes, reinterpret_cast<char16_t *>(text.data()));
  if (length < 0) return QString::fromUtf8(bytes);
  text.resize(length);
  return text;
}

QByteArray toUtf8(QStringView text) {
  QByteArray bytes(text.size() * 3, Qt::Uninitialized);
  auto *d = reinterpret_cast<uchar *>(bytes.data());
  const char16_t *p = text.utf16();
  const char16_t *const end = p + text.size();
  while (p < end) {
#if defined(__SSE2__)
    // Eight code units at a time while they are ASCII; all eight are narrowed, and the output
    // moves past the ASCII ones (three bytes a code unit leave room).
    while (end - p >= 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      _mm_storel_epi64(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(v, v));
      const __m128i high = _mm_and_si128(v, _mm_set1_epi16(short(0xFF80)));
      const unsigned other = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128()))) & 0xFFFF;
      const int ascii = other ? std::countr_zero(other) / 2 : 8;
      d += ascii;
      p += ascii;
      if (other) break;
    }
    if (p == end) break;
#endif
    const char16_t c = *p++;
    if (c < 0x80) {
      *d++ = uchar(c);
    } else if (c < 0x800) {
      *d++ = uchar(0xC0 | (c >> 6));
      *d++ = uchar(0x80 | (c & 0x3F));
    } else if (QChar::isSurrogate(c)) {
      // A lone surrogate is left to Qt's rules.
      if (!QChar::isHighSurrogate(c) || p == end || !QChar::isLowSurrogate(*p)) return text.toUtf8();
      const char32_t u = QChar::surrogateToUcs4(c, *p++);
      *d++ = uchar(0xF0 | (u >> 18));
      *d++ = uchar(0x80 | ((u >> 12) & 0x3F));
      *d++ = uchar(0x80 | ((u >> 6) & 0x3F));
      *d++ = uchar(0x80 | (u & 0x3F));
    } else {
      // Runs of three-byte characters stay in this loop.
      for (char16_t u = c;;) {
        d[0] = uchar(0xE0 | (u >> 12));
        d[1] = uchar(0x80 | ((u >> 6) & 0x3F));
        d[2] = uchar(0x80 | (u & 0x3F));
        d += 3;
        if (p == end || *p < 0x800 || QChar::isSurrogate(*p)) break;
        u = *p++;
      }
    }
  }
  bytes.resize(d - reinterpret_cast<uchar *>(bytes.data()));
  return bytes;
}

}  // namespace markdown
