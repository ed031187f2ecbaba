/*
 * Writes a layer's JSON straight into UTF-8 blocks, without a Value tree, and turns the finished
 * blocks into strings or byte arrays. Calls to Writer come in document order and add bytes through
 * grow(), while frames_ tracks the open containers for commas and error paths. take() then moves
 * the blocks into a Utf8Text and works out its UTF-16 length. takeString() and takeBytes() give
 * memory back as they read, which lowers the peak; the other conversions leave the text intact.
 */
#include "diagram_editor/canvas_context/layer_writer.h"

#include "base/json_number.h"

#include <algorithm>
#include <charconv>
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace layer_json {

// ---------------------------------------------------------------- the text

QString uninitialisedText(qsizetype units) {
  // The units hold garbage until written: the caller must fill all of them.
  QString out(units, Qt::Uninitialized);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  // Huge pages need whole, aligned 2 MB ranges, so the start is rounded up and the end down; a
  // buffer without such a range gets no advice. It is only a hint, so the result of madvise() does
  // not matter.
  const auto from = (reinterpret_cast<std::uintptr_t>(out.data()) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(out.data() + units)) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
  return out;
}

namespace {
// Decodes whole UTF-8 sequences (the writer never splits one across blocks)
// into out; returns the end.
char16_t *decodeBlock(std::string_view block, char16_t *out) {
  // Does no checking: block must be valid UTF-8 and out must have room for all its units.
  const auto *p = reinterpret_cast<const unsigned char *>(block.data());
  const auto *end = p + block.size();
  while (p != end) {
    // Eight ASCII bytes at a time: most of a layer's text.
    while (end - p >= 8) {
      std::uint64_t eight;
      std::memcpy(&eight, p, 8);
      // A set top bit marks a byte outside ASCII; the code below then takes one character, and the
      // fast loop tries again.
      if (eight & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) out[k] = char16_t(p[k]);
      p += 8;
      out += 8;
    }
    if (p == end) break;
    const unsigned c = *p;
    if (c < 0x80) {
      *out++ = char16_t(c);
      ++p;
    } else if (c < 0xE0) {
      *out++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (c < 0xF0) {
      *out++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else {
      // F0 9F 98 80 is U+1F600; less 0x10000 that leaves 0xF600, whose upper ten bits give D83D
      // and lower ten DE00.
      const char32_t u = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      *out++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
      *out++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
      p += 4;
    }
  }
  return out;
}

constexpr std::size_t kReleasePiece = std::size_t(2) << 20;

// Hands back the whole pages of [block, block + read): they are not read again.
void releasePages(char *block, std::size_t read) {
#if defined(__linux__) && defined(MADV_DONTNEED)
  // Rounded inwards: the edge pages may also hold unread text or other heap data, and
  // MADV_DONTNEED loses a page's contents. Each call starts from the block's beginning, so a page
  // cut by one piece goes back with a later one.
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + read) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
#else
  (void)block;
  (void)read;
#endif
}
}  // namespace

QByteArray Utf8Text::toByteArray() const {
  QByteArray out(size_, Qt::Uninitialized);
  char *at = out.data();
  for (const auto &b : blocks_) at = std::copy(b.view().begin(), b.view().end(), at);
  return out;
}

std::string Utf8Text::toStdString() const {
  std::string out;
  out.reserve(std::size_t(size_));
  for (const auto &b : blocks_) out += b.view();
  return out;
}

QString Utf8Text::toString() const {
  // utf16Size_ has to be exactly the number of units decoded; take() works it out from the byte
  // count.
  QString out = uninitialisedText(utf16Size_);
  auto *at = reinterpret_cast<char16_t *>(out.data());
  for (const auto &b : blocks_) at = decodeBlock(b.view(), at);
  return out;
}

QString Utf8Text::takeString() && {
  QString out = uninitialisedText(utf16Size_);
  auto *at = reinterpret_cast<char16_t *>(out.data());
  for (auto &b : blocks_) {
    // A large block's pages go back as they are read, so the text's UTF-16
    // grows while its UTF-8 shrinks (a piece ends at a character's start).
    const std::string_view v = b.view();
    std::size_t from = 0;
    while (from < v.size()) {
      // Cuts at 2 MB; the next line then moves past continuation bytes (10xxxxxx), three at most.
      std::size_t to = std::min(v.size(), from + kReleasePiece);
      while (to < v.size() && (static_cast<unsigned char>(v[to]) & 0xC0) == 0x80) ++to;
      at = decodeBlock(v.substr(from, to - from), at);
      if (b.capacity >= Writer::kLaterBlockSize) releasePages(b.data.get(), to);
      from = to;
    }
    // Frees the block before the next one is read; v dangles from here on.
    b = Block();
  }
  blocks_.clear();
  size_ = utf16Size_ = 0;
  return out;
}

QByteArray Utf8Text::takeBytes() && {
  QByteArray out(size_, Qt::Uninitialized);
  char *at = out.data();
  for (auto &b : blocks_) {
    const std::string_view v = b.view();
    // Bytes are copied as they are, so unlike in takeString() a piece may end inside a character.
    for (std::size_t from = 0; from < v.size(); from += kReleasePiece) {
      const std::size_t to = std::min(v.size(), from + kReleasePiece);
      at = std::copy(v.begin() + qsizetype(from), v.begin() + qsizetype(to), at);
      if (b.capacity >= Writer::kLaterBlockSize) releasePages(b.data.get(), to);
    }
    b = Block();
  }
  blocks_.clear();
  size_ = utf16Size_ = 0;
  return out;
}

bool Utf8Text::equals(QByteArrayView utf8) const {
  // Equal totals also keep at within utf8 throughout the loop.
  if (utf8.size() != size_) return false;
  const char *at = utf8.data();
  for (const auto &b : blocks_) {
    if (b.size && std::memcmp(b.data.get(), at, b.size) != 0) return false;
    at += b.size;
  }
  return true;
}

bool Utf8Text::equals(QStringView text) const {
  if (text.size() != utf16Size_) return false;
  // A block is decoded and compared a piece at a time (a piece ends at a
  // character's start, so no sequence is cut).
  constexpr std::size_t kPiece = 64 * 1024;
  // A piece may run three bytes past kPiece to reach a character's start, and UTF-8 never decodes
  // to more units than it has bytes, so this is enough room.
  const auto units = std::make_unique_for_overwrite<char16_t[]>(kPiece + 4);
  const char16_t *at = text.utf16();
  for (const auto &block : blocks_) {
    const std::string_view b = block.view();
    std::size_t from = 0;
    while (from < b.size()) {
      std::size_t to = std::min(b.size(), from + kPiece);
      while (to < b.size() && (static_cast<unsigned char>(b[to]) & 0xC0) == 0x80) ++to;
      const char16_t *end = decodeBlock(b.substr(from, to - from), units.get());
      const std::size_t n = std::size_t(end - units.get());
      if (std::memcmp(units.get(), at, n * sizeof(char16_t)) != 0) return false;
      at += n;
      from = to;
    }
  }
  return true;
}

// ---------------------------------------------------------------- writing

char *Writer::growBlock(std::size_t n) {
  auto &blocks = out_.blocks_;
  // A request above the usual size gets a block of its own size, since the n bytes must lie in one
  // piece.
  const std::size_t capacity = std::max(blocks.empty() ? kBlockSize : kLaterBlockSize, n);
  blocks.push_back({std::make_unique_for_overwrite<char[]>(capacity), 0, capacity});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (capacity >= kLaterBlockSize) {
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(blocks.back().data.get());
    const auto from = (begin + kHuge - 1) & ~(kHuge - 1), to = (begin + capacity) & ~(kHuge - 1);
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
  }
#endif
  // Taken after push_back(), which may move the blocks.
  Utf8Text::Block &b = blocks.back();
  char *at = b.data.get() + b.size;
  b.size += n;
  out_.size_ += qsizetype(n);
  return at;
}

void Writer::ascii(const char *s, std::size_t n) { std::memcpy(grow(n), s, n); }

// Value writers call this first. In an array it puts a comma before each item but the first and
// counts the item for fail(); in an object key() has already placed the comma.
void Writer::valueStart() {
  if (frames_.empty()) return;
  Frame &f = frames_.back();
  if (!f.array) return;
  if (f.any) put(',');
  f.any = true;
  ++f.index;
}

void Writer::beginObject() {
  // Comes before the push, because the comma belongs to the enclosing container.
  valueStart();
  put('{');
  frames_.push_back(Frame{});
}

void Writer::endObject() {
  // Pops whichever frame is on top, so begin and end calls must pair up.
  frames_.pop_back();
  put('}');
}

void Writer::beginArray() {
  valueStart();
  put('[');
  frames_.push_back(Frame{.array = true});
}

void Writer::endArray() {
  frames_.pop_back();
  put(']');
}

void Writer::key(const char *asciiKey, std::size_t n) {
  Frame &f = frames_.back();
  // Two quotes and a colon, plus a comma after the first member: the key id takes 5 bytes at first
  // and 6 later.
  char *at = grow(n + 3 + (f.any ? 1 : 0));
  if (f.any) *at++ = ',';
  f.any = true;
  // Only the pointer is kept, and fail() reads it up to a NUL, so the key must be NUL-terminated
  // and outlive its object. It is copied unescaped, so it must need no escapes.
  f.key = asciiKey;
  *at++ = '"';
  std::memcpy(at, asciiKey, n);
  at[n] = '"';
  at[n + 1] = ':';
}

namespace {
const char kHexDigits[] = "0123456789abcdef";
}

// Each multi-byte character is requested with a single grow(), which keeps it inside one block as
// decodeBlock() needs. extra_ counts how many more bytes than UTF-16 units were written.
void Writer::string(QStringView s) {
  valueStart();
  put('"');
  const char16_t *p = s.utf16();
  const char16_t *end = p + s.size();
  while (p != end) {
    // A run of plain ASCII in one piece.
    const char16_t *run = p;
    while (p != end && *p < 0x80 && *p >= 0x20 && *p != u'"' && *p != u'\\') ++p;
    if (p != run) {
      char *at = grow(std::size_t(p - run));
      for (const char16_t *q = run; q != p; ++q) *at++ = char(*q);
      continue;
    }
    const char16_t c = *p++;
    if (c < 0x80) {
      switch (c) {
      case u'"': ascii("\\\"", 2); break;
      case u'\\': ascii("\\\\", 2); break;
      case u'\b': ascii("\\b", 2); break;
      case u'\t': ascii("\\t", 2); break;
      case u'\n': ascii("\\n", 2); break;
      case u'\f': ascii("\\f", 2); break;
      case u'\r': ascii("\\r", 2); break;
      default: {
        // Only controls below 0x20 get here, so the first two digits are always 00.
        const char e[6] = {'\\', 'u', '0', '0', kHexDigits[(c >> 4) & 15], kHexDigits[c & 15]};
        ascii(e, 6);
      }
      }
    } else if (c < 0x800) {
      char *at = grow(2);
      at[0] = char(0xC0 | (c >> 6));
      at[1] = char(0x80 | (c & 0x3F));
      extra_ += 1;
    } else if (c >= 0xD800 && c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
      // For D83D DE00, 0x3D shifted by ten is 0xF400; with 0x200 and 0x10000 added it is U+1F600.
      const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
      char *at = grow(4);
      at[0] = char(0xF0 | (u >> 18));
      at[1] = char(0x80 | ((u >> 12) & 0x3F));
      at[2] = char(0x80 | ((u >> 6) & 0x3F));
      at[3] = char(0x80 | (u & 0x3F));
      // Four bytes stand for two units.
      extra_ += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A lone surrogate: escaped, so the text stays valid UTF-8.
      const char e[6] = {'\\', 'u', kHexDigits[(c >> 12) & 15], kHexDigits[(c >> 8) & 15], kHexDigits[(c >> 4) & 15], kHexDigits[c & 15]};
      ascii(e, 6);
    } else {
      char *at = grow(3);
      at[0] = char(0xE0 | (c >> 12));
      at[1] = char(0x80 | ((c >> 6) & 0x3F));
      at[2] = char(0x80 | (c & 0x3F));
      // Three bytes stand for one unit.
      extra_ += 2;
    }
  }
  put('"');
}

void Writer::text(const std::optional<QString> &s) {
  if (s) string(*s);
  else null();
}

void Writer::real(double d) {
  valueStart();
  // valueStart() has already counted the item, so the error names the right index.
  if (!std::isfinite(d)) fail(QStringLiteral("non-finite real"));
  // A whole number (most positions and sizes) is its digits and ".0".
  if (d != 0 && std::fabs(d) < 1e15 && std::trunc(d) == d) {
    // Below 1e15 a whole double fits qint64 exactly, so 320 becomes 320.0 with nothing lost. Zero
    // is left to appendReal(), as the cast would drop the sign of -0.0.
    char buf[24];
    char *end = std::to_chars(buf, buf + sizeof buf, qint64(d)).ptr;
    *end++ = '.';
    *end++ = '0';
    return ascii(buf, std::size_t(end - buf));
  }
  number_.clear();
  jsonnumber::appendReal(number_, d);
  ascii(number_.data(), number_.size());
}

void Writer::integer(qint64 i) {
  valueStart();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  ascii(buf, std::size_t(r.ptr - buf));
}

void Writer::boolean(bool b) {
  valueStart();
  if (b) ascii("true", 4);
  else ascii("false", 5);
}

void Writer::null() {
  valueStart();
  ascii("null", 4);
}

void Writer::realPair(double a, double b) {
  beginArray();
  real(a);
  real(b);
  endArray();
}

void Writer::fail(const QString &fault) const {
  QString path;
  // Each open frame adds at most one step: the current index of an array or the latest key of an
  // object.
  for (const Frame &f : frames_) {
    if (f.array) {
      if (f.index >= 0) path += u'[' + QString::number(f.index) + u']';
    } else if (f.key) {
      path = DiagramFormatError::join(path, QString::fromLatin1(f.key));
    }
  }
  throw DiagramFormatError(path, fault);
}

Utf8Text Writer::take() {
  // "é€" with its quotes has 7 bytes and extra_ is 3, which leaves 4 units.
  out_.utf16Size_ = out_.size_ - extra_;
  Utf8Text text = std::move(out_);
  // Everything is reset so that the writer can start a new text.
  out_ = Utf8Text();
  frames_.clear();
  extra_ = 0;
  return text;
}

}  // namespace layer_json
