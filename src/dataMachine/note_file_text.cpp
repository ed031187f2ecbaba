#include "dataMachine/note_file_text.h"

#include "base/job.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace note_file {
namespace {

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipWs(const char *&p, const char *end) {
  while (p < end && isWs(*p)) ++p;
}

// What follows an item of a list or object: a comma (p after it and the white
// space behind it), the closing bracket (p after it), or anything else.
enum class Separator { more, closed, bad };
Separator separatorAfterItem(const char *&p, const char *end, char closer) {
  skipWs(p, end);
  if (p >= end) return Separator::bad;
  if (*p == closer) {
    ++p;
    return Separator::closed;
  }
  if (*p++ != ',') return Separator::bad;
  skipWs(p, end);
  return Separator::more;
}

// The end of the string literal at p (past its closing quote), or null.
const char *stringEnd(const char *p, const char *end) {
  for (++p; p < end; ++p) {
    const char *q = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
    if (!q) return nullptr;
    // The quote closes the text unless an odd run of backslashes precedes it.
    size_t slashes = 0;
    for (const char *b = q; b > p && b[-1] == '\\'; --b) ++slashes;
    if (slashes % 2 == 0) return q + 1;
    p = q;
  }
  return nullptr;
}

// The end of the value at p, or null. Only the extent is found; the general
// reader checks the value itself.
const char *valueEnd(const char *p, const char *end) {
  if (p >= end) return nullptr;
  if (*p == '"') return stringEnd(p, end);
  if (*p == '{' || *p == '[') {
    int depth = 0;
    while (p < end) {
      const char c = *p;
      if (c == '"') {
        p = stringEnd(p, end);
        if (!p) return nullptr;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      else if ((c == '}' || c == ']') && --depth == 0) return p + 1;
      ++p;
    }
    return nullptr;
  }
  while (p < end && *p != ',' && *p != '}' && !isWs(*p)) ++p;
  return p;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool hex4(const char *&p, const char *end, char32_t &out) {
  if (end - p < 4) return false;
  out = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = hexValue(p[i]);
    if (h < 0) return false;
    out = out * 16 + char32_t(h);
  }
  p += 4;
  return true;
}

// Output sinks: UTF-16 into a QString's buffer, UTF-8 into a std::string's.
struct Utf16Sink {
  char16_t *d;
  void ascii(const char *s, size_t n) {
    for (size_t i = 0; i < n; ++i) *d++ = char16_t(static_cast<unsigned char>(s[i]));
  }
  void point(char32_t c) {
    if (c >= 0x10000) {
      *d++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
      *d++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      *d++ = char16_t(c);
    }
  }
  // A valid UTF-8 sequence of n bytes.
  void utf8(const char *s, int n, char32_t c) {
    (void)s;
    (void)n;
    point(c);
  }
};

struct Utf8Sink {
  char *d;
  void ascii(const char *s, size_t n) {
    std::memcpy(d, s, n);
    d += n;
  }
  void point(char32_t c) {
    if (c < 0x80) {
      *d++ = char(c);
    } else if (c < 0x800) {
      *d++ = char(0xC0 | (c >> 6));
      *d++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *d++ = char(0xE0 | (c >> 12));
      *d++ = char(0x80 | ((c >> 6) & 0x3F));
      *d++ = char(0x80 | (c & 0x3F));
    } else {
      *d++ = char(0xF0 | (c >> 18));
      *d++ = char(0x80 | ((c >> 12) & 0x3F));
      *d++ = char(0x80 | ((c >> 6) & 0x3F));
      *d++ = char(0x80 | (c & 0x3F));
    }
  }
  void utf8(const char *s, int n, char32_t) { ascii(s, size_t(n)); }
};

// One well-formed UTF-8 sequence (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF) at p; its length, or 0.
int utf8Sequence(const unsigned char *p, const unsigned char *end, char32_t &c) {
  const unsigned char b = p[0];
  auto cont = [&](int i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return p + i < end && p[i] >= lo && p[i] <= hi;
  };
  if (b >= 0xC2 && b <= 0xDF) {
    if (!cont(1)) return 0;
    c = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    if (!cont(1, lo, hi) || !cont(2)) return 0;
    c = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    if (!cont(1, lo, hi) || !cont(2) || !cont(3)) return 0;
    c = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    return 4;
  }
  return 0;
}

// Decodes the literal from p (past the opening quote) to its closing quote;
// with toEnd, the part of a literal from p to end (no quote in it).
template <typename Sink>
bool decodeInto(const char *&p, const char *end, Sink &sink, bool toEnd = false) {
  while (p < end) {
    const char *run = p;
    while (p < end && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80 && *p != '"' &&
           *p != '\\')
      ++p;
    sink.ascii(run, size_t(p - run));
    if (p >= end) return toEnd;
    const unsigned char b = static_cast<unsigned char>(*p);
    if (b == '"') {
      ++p;
      return !toEnd;
    }
    if (b < 0x20) return false;
    if (b >= 0x80) {
      char32_t c = 0;
      const int n = utf8Sequence(reinterpret_cast<const unsigned char *>(p), reinterpret_cast<const unsigned char *>(end), c);
      if (n == 0) return false;
      sink.utf8(p, n, c);
      p += n;
      continue;
    }
    // An escape.
    if (++p >= end) return false;
    const char e = *p++;
    switch (e) {
      case '"': sink.point(U'"'); break;
      case '\\': sink.point(U'\\'); break;
      case '/': sink.point(U'/'); break;
      case 'b': sink.point(U'\b'); break;
      case 'f': sink.point(U'\f'); break;
      case 'n': sink.point(U'\n'); break;
      case 'r': sink.point(U'\r'); break;
      case 't': sink.point(U'\t'); break;
      case 'u': {
        char32_t c = 0;
        if (!hex4(p, end, c)) return false;
        if (c >= 0xDC00 && c <= 0xDFFF) return false;  // a lone low surrogate
        if (c >= 0xD800 && c <= 0xDBFF) {
          char32_t low = 0;
          if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
          p += 2;
          if (!hex4(p, end, low) || low < 0xDC00 || low > 0xDFFF) return false;
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        sink.point(c);
        break;
      }
      default: return false;
    }
  }
  return false;
}

// A long literal's inside [from, to) decoded in pieces on the caller's and the pool's threads
// into out (room for to - from units): cut before commas, which are never
// inside an escape or a UTF-8 sequence; each piece is written where its input
// starts (no piece decodes to more units than it has bytes), then the pieces
// are moved together. The decoded length, or nullopt when a piece does not
// decode (the caller then decodes it in one pass, which decides).
template <typename Sink, typename Unit>
std::optional<size_t> decodeInPieces(const char *from, const char *to, Unit *out) {
  constexpr size_t kPieceBytes = size_t(4) << 20;
  const size_t size = size_t(to - from);
  const size_t pieces = std::min<size_t>({size / kPieceBytes, 8, size_t(jobs::threadCount(jobs::Pool::readParts)) + 1});
  if (pieces < 2) return std::nullopt;
  std::vector<const char *> cuts{from};
  for (size_t i = 1; i < pieces; ++i) {
    const char *at = std::max(cuts.back(), from + size / pieces * i);
    at = static_cast<const char *>(std::memchr(at, ',', size_t(to - at)));
    if (!at) break;
    if (at != cuts.back()) cuts.push_back(at);
  }
  cuts.push_back(to);
  const size_t n = cuts.size() - 1;
  std::vector<size_t> lengths(n, 0);
  std::vector<char> ok(n, 0);
  auto decode = [&](size_t i) {
    Sink sink{out + (cuts[i] - from)};
    const char *p = cuts[i];
    ok[i] = decodeInto(p, cuts[i + 1], sink, true) && p == cuts[i + 1];
    lengths[i] = size_t(sink.d - (out + (cuts[i] - from)));
  };
  jobs::runParts(jobs::Pool::readParts, int(n), [&](int i) { decode(size_t(i)); });
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return std::nullopt;
  size_t length = lengths[0];
  for (size_t i = 1; i < n; ++i) {
    std::memmove(out + length, out + (cuts[i] - from), lengths[i] * sizeof(Unit));
    length += lengths[i];
  }
  return length;
}

enum class Large { none, content, mind, flow, paint };

Large largeKey(std::string_view key) {
  if (key == "content") return Large::content;
  if (key == "paint") return Large::paint;
  if (key == "mindMapContent") return Large::mind;
  if (key == "flowChartContent") return Large::flow;
  return Large::none;
}

// The items of a list text that holds texts only.
std::optional<QStringList> textList(const std::string &list) {
  const char *p = list.data(), *end = p + list.size();
  QStringList out;
  skipWs(p, end);
  if (p >= end || *p++ != '[') return std::nullopt;
  skipWs(p, end);
  if (p < end && *p == ']') {
    ++p;
  } else {
    for (;;) {
      QString item;
      if (!decodeString(p, end, item)) return std::nullopt;
      out.push_back(std::move(item));
      const Separator next = separatorAfterItem(p, end, ']');
      if (next == Separator::bad) return std::nullopt;
      if (next == Separator::closed) break;
    }
  }
  skipWs(p, end);
  if (p != end) return std::nullopt;
  return out;
}

}  // namespace

bool decodeString(const char *&p, const char *end, QString &out) {
  if (p >= end || *p != '"') return false;
  const char *close = stringEnd(p, end);
  if (!close) return false;
  // No literal decodes to more UTF-16 units than it has bytes.
  QString s(qsizetype(close - p), Qt::Uninitialized);
  char16_t *units = reinterpret_cast<char16_t *>(s.data());
  if (const std::optional<size_t> length = decodeInPieces<Utf16Sink>(p + 1, close - 1, units)) {
    s.truncate(qsizetype(*length));
  } else {
    Utf16Sink sink{units};
    const char *q = p + 1;
    if (!decodeInto(q, end, sink) || q != close) return false;
    s.truncate(qsizetype(sink.d - units));
  }
  if (s.capacity() - s.size() > 64) s.squeeze();
  out = std::move(s);
  p = close;
  return true;
}

bool decodeString(const char *&p, const char *end, std::string &out) {
  if (p >= end || *p != '"') return false;
  const char *close = stringEnd(p, end);
  if (!close) return false;
  std::string s(size_t(close - p), '\0');
  if (const std::optional<size_t> length = decodeInPieces<Utf8Sink>(p + 1, close - 1, s.data())) {
    s.resize(*length);
  } else {
    Utf8Sink sink{s.data()};
    const char *q = p + 1;
    if (!decodeInto(q, end, sink) || q != close) return false;
    s.resize(size_t(sink.d - s.data()));
  }
  out = std::move(s);
  p = close;
  return true;
}

bool decodeString(const char *&p, const char *end, QByteArray &out) {
  if (p >= end || *p != '"') return false;
  const char *close = stringEnd(p, end);
  if (!close) return false;
  QByteArray s(qsizetype(close - p), Qt::Uninitialized);
  if (const std::optional<size_t> length = decodeInPieces<Utf8Sink>(p + 1, close - 1, s.data())) {
    s.truncate(qsizetype(*length));
  } else {
    Utf8Sink sink{s.data()};
    const char *q = p + 1;
    if (!decodeInto(q, end, sink) || q != close) return false;
    s.truncate(qsizetype(sink.d - s.data()));
  }
  if (s.capacity() - s.size() > 64) s.squeeze();
  out = std::move(s);
  p = close;
  return true;
}

std::optional<Split> split(std::string_view text) {
  const char *p = text.data(), *end = p + text.size();
  Split out;
  std::string small;  // the object without its large texts
  small.reserve(4096);
  small += '{';
  std::vector<std::string_view> keys;
  skipWs(p, end);
  if (p >= end || *p++ != '{') return std::nullopt;
  skipWs(p, end);
  if (p < end && *p == '}') {
    ++p;
  } else {
    for (;;) {
      // A plain key.
      if (p >= end || *p != '"') return std::nullopt;
      const char *keyStart = ++p;
      while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20 &&
             static_cast<unsigned char>(*p) < 0x80)
        ++p;
      if (p >= end || *p != '"') return std::nullopt;
      const std::string_view key(keyStart, size_t(p - keyStart));
      ++p;
      for (std::string_view k : keys)
        if (k == key) return std::nullopt;
      keys.push_back(key);
      skipWs(p, end);
      if (p >= end || *p++ != ':') return std::nullopt;
      skipWs(p, end);
      const char *valueStart = p;
      const char *valueStop = valueEnd(p, end);
      if (!valueStop) return std::nullopt;
      const Large large = largeKey(key);
      if (small.size() > 1) small += ',';
      small += '"';
      small += key;
      small += "\":";
      if (large != Large::none && *valueStart == '"' && size_t(valueStop - valueStart) >= kLargeText) {
        const char *q = valueStart;
        if (large == Large::paint) {
          std::string list;
          if (!decodeString(q, valueStop, list)) return std::nullopt;
          // Lists nested too deep are refused by the general reader.
          if (jsonutil::tooDeep(list)) return std::nullopt;
          out.paint = textList(list);
          if (!out.paint) return std::nullopt;
          small += "\"[]\"";
        } else if (large == Large::content) {
          QString decoded;
          if (!decodeString(q, valueStop, decoded)) return std::nullopt;
          out.content = std::move(decoded);
          small += "\"\"";
        } else {
          QByteArray decoded;
          if (!decodeString(q, valueStop, decoded)) return std::nullopt;
          (large == Large::mind ? out.mindMapContent : out.flowChartContent) = std::move(decoded);
          small += "\"\"";
        }
      } else {
        small.append(valueStart, size_t(valueStop - valueStart));
      }
      p = valueStop;
      const Separator next = separatorAfterItem(p, end, '}');
      if (next == Separator::bad) return std::nullopt;
      if (next == Separator::closed) break;
    }
  }
  skipWs(p, end);
  if (p != end) return std::nullopt;
  small += '}';
  out.object = OJson::parse(small, nullptr, false);
  if (!out.object.is_object()) return std::nullopt;
  return out;
}

}  // namespace note_file
