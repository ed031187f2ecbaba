/*
 * Turns JSON text into a tree of Value nodes and back, and gives typed, checked access to that
 * tree. parse() runs a recursive-descent Parser over UTF-16 text; containers are built bottom-up
 * or, for chosen top-level arrays, handed item by item to an ItemSink. write() walks a finished
 * tree into a per-thread buffer and copies the result out. Fields and the realAt() family sit on
 * top: they look up a key, check its kind and throw DiagramFormatError with the path that a Place
 * spells out.
 */
#include "diagram_editor/canvas_context/layer_json.h"

#include "base/json_number.h"

#include <charconv>
#include <deque>
#include <cmath>
#include <string>

namespace layer_json {

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.b_ = b;
  return v;
}
Value Value::integer(qint64 i) {
  Value v;
  v.kind_ = Kind::Integer;
  v.i_ = i;
  return v;
}
Value Value::real(double d) {
  Value v;
  v.kind_ = Kind::Real;
  v.d_ = d;
  return v;
}
Value Value::string(QString s) {
  Value v;
  v.kind_ = Kind::String;
  v.s_ = std::move(s);
  return v;
}
Value Value::array() {
  Value v;
  v.kind_ = Kind::Array;
  return v;
}
Value Value::object() {
  Value v;
  v.kind_ = Kind::Object;
  return v;
}
Value Value::bigInteger() {
  Value v;
  v.kind_ = Kind::BigInteger;
  return v;
}

// Appends without looking for an equal key, so duplicates stay in members() and count in
// comparison and writing; only find() picks one of them.
Value &Value::add(QString key, Value v) {
  members_.push_back(Member{std::move(key), std::move(v)});
  return *this;
}
Value &Value::push(Value v) {
  items_.push_back(std::move(v));
  return *this;
}
// The kind decides which list grows, so call it on a value made by object() or array().
void Value::reserve(std::size_t n) {
  if (kind_ == Kind::Object) members_.reserve(n);
  else items_.reserve(n);
}

// Scans backwards so that the latest duplicate wins: for {"a":1,"a":2} the answer holds 2. The
// pointer is good only until members_ next changes.
const Value *Value::find(QStringView key) const {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

// Kinds come first, so integer 1 and real 1.0 differ. Objects compare member by member in stored
// order: the same members in another order are not equal.
bool Value::operator==(const Value &o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
  case Kind::Null:
  // No digits are kept for a BigInteger, so two different ones still count as equal.
  case Kind::BigInteger: return true;
  case Kind::Bool: return b_ == o.b_;
  case Kind::Integer: return i_ == o.i_;
  // The sign test sets 0.0 and -0.0 apart, which == takes as equal. A NaN equals nothing, itself
  // included.
  case Kind::Real: return d_ == o.d_ && std::signbit(d_) == std::signbit(o.d_);
  case Kind::String: return s_ == o.s_;
  case Kind::Array: return items_ == o.items_;
  case Kind::Object: return members_ == o.members_;
  }
  return false;
}

QString kindName(Value::Kind k) {
  switch (k) {
  case Value::Kind::Null: return QStringLiteral("null");
  case Value::Kind::Bool: return QStringLiteral("a boolean");
  case Value::Kind::Integer: return QStringLiteral("an integer");
  case Value::Kind::BigInteger: return QStringLiteral("an integer beyond 64 bits");
  case Value::Kind::Real: return QStringLiteral("a real");
  case Value::Kind::String: return QStringLiteral("a text");
  case Value::Kind::Array: return QStringLiteral("an array");
  case Value::Kind::Object: return QStringLiteral("an object");
  }
  return {};
}

// ---------------------------------------------------------------- reading

namespace {

// Works on borrowed characters, which must outlive run(). One Parser serves one text: a throw
// leaves path_ and the scratch lists as they were at the fault.
class Parser {
public:
  explicit Parser(QStringView text, ItemSink *sink = nullptr)
      : begin_(text.utf16()), p_(begin_), end_(begin_ + text.size()), sink_(sink) {}

  // Exactly one value is allowed, with white space around it: for "1 2" the value ends after the
  // 1, and the 2 fails at offset 2.
  Value run() {
    skipWs();
    Value v = value(0);
    skipWs();
    if (p_ != end_) fail(QStringLiteral("unexpected text after the end at offset %1").arg(offset()));
    return v;
  }

private:
  // A path segment: a key or an array index.
  struct Seg {
    // A view, not a copy: object() must pop the segment before it moves the key it points into.
    QStringView key;
    // -1 marks a key segment; an array index is zero or more.
    qsizetype index = -1;
  };

  qsizetype offset() const { return p_ - begin_; }

  QString path() const {
    QString s;
    for (const auto &seg : path_) {
      if (seg.index >= 0) s += u'[' + QString::number(seg.index) + u']';
      else {
        if (!s.isEmpty()) s += u'.';
        s += seg.key;
      }
    }
    return s;
  }

  // path_ is read at the moment of the throw, so a segment has to be pushed before its value is
  // parsed and popped only afterwards.
  [[noreturn]] void fail(const QString &fault) const { throw DiagramFormatError(path(), fault); }
  [[noreturn]] void unexpected() const {
    if (p_ == end_) fail(QStringLiteral("unexpected end of text at offset %1").arg(offset()));
    fail(QStringLiteral("unexpected character at offset %1").arg(offset()));
  }

  void skipWs() {
    while (p_ != end_ && (*p_ == u' ' || *p_ == u'\n' || *p_ == u'\r' || *p_ == u'\t')) ++p_;
  }

  // Moves p_ only on a full match, so for "trux" the error gives the offset of the t. What follows
  // the word is left to the caller: "truex" yields true and then fails on the x.
  bool literal(const char *word) {
    const char16_t *q = p_;
    for (const char *w = word; *w; ++w, ++q)
      if (q == end_ || *q != char16_t(*w)) return false;
    p_ = q;
    return true;
  }

  // depth is the number of containers already open around this value; one that starts here gets
  // depth + 1. The first character alone picks the branch, and unexpected() never returns, so no
  // case falls through.
  Value value(int depth) {
    if (p_ == end_) unexpected();
    switch (*p_) {
    case u'{': return object(depth + 1);
    case u'[': return array(depth + 1);
    case u'"': return Value::string(shortText());
    case u't':
      if (literal("true")) return Value::boolean(true);
      unexpected();
    case u'f':
      if (literal("false")) return Value::boolean(false);
      unexpected();
    case u'n':
      if (literal("null")) return Value();
      unexpected();
    default:
      if (*p_ == u'-' || (*p_ >= u'0' && *p_ <= u'9')) return number();
      unexpected();
    }
  }

  // The outermost container has depth 1, so 200 nested levels pass and the 201st fails. This
  // bounds the recursion of value(), object() and array().
  void enter(int depth) {
    if (depth > kMaxDepth) fail(QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth));
  }

  // Members and items gather in per-depth scratch lists and move into an
  // exactly sized list at the end: one allocation per container.
  template <typename T>
  std::vector<T> &scratch(std::deque<std::vector<T>> &stacks, int depth) {
    // One list per depth is enough: the containers at one depth follow each other, so the list is
    // free again when the next one starts. clear() keeps its capacity for reuse.
    if (stacks.size() <= std::size_t(depth)) stacks.resize(std::size_t(depth) + 1);
    auto &v = stacks[std::size_t(depth)];
    v.clear();
    return v;
  }

  Value object(int depth) {
    enter(depth);
    ++p_;  // {
    Value v = Value::object();
    skipWs();
    // The only place where a closing brace may stand instead of a key. After a comma the loop
    // insists on a quote, so {"a":1,} is refused.
    if (p_ != end_ && *p_ == u'}') {
      ++p_;
      return v;
    }
    auto &members = scratch(memberStacks_, depth);
    for (;;) {
      skipWs();
      if (p_ == end_ || *p_ != u'"') unexpected();
      QString key = internedKey();
      skipWs();
      if (p_ == end_ || *p_ != u':') unexpected();
      ++p_;
      skipWs();
      path_.push_back(Seg{QStringView(key), -1});
      // Only an array directly under the top-level object can go to the sink; a taken key that
      // holds something else is read into the tree as usual. streamed() gets the same depth + 1
      // that value() would give array(), so the nesting limit is the same on both ways.
      Value item = depth == 1 && sink_ && p_ != end_ && *p_ == u'[' && sink_->takes(key) ? streamed(depth + 1, key)
                                                                                      : value(depth);
      // Popped first, as the segment views the characters of key, which the next line moves away.
      path_.pop_back();
      members.push_back(Member{std::move(key), std::move(item)});
      skipWs();
      if (p_ == end_) unexpected();
      if (*p_ == u',') {
        ++p_;
        continue;
      }
      if (*p_ == u'}') {
        ++p_;
        break;
      }
      unexpected();
    }
    // The count is known now, so one allocation of the right size is enough. The moved-out shells
    // are then cleared, which keeps the scratch list's capacity for the next object at this depth.
    v.reserve(members.size());
    for (auto &m : members) v.add(std::move(m.key), std::move(m.value));
    members.clear();
    return v;
  }

  Value array(int depth) {
    Value v = Value::array();
    auto &items = scratch(itemStacks_, depth);
    // Nested arrays gather in the list of a greater depth, so this one stays untouched while
    // value() recurses.
    eachItem(depth, [&](qsizetype, Value item) { items.push_back(std::move(item)); });
    v.reserve(items.size());
    for (auto &item : items) v.push(std::move(item));
    items.clear();
    return v;
  }

  // array() whose items go to the sink; the answer stands empty.
  Value streamed(int depth, const QString &key) {
    // The sink gets begin() before the bracket is consumed, and each item before the rest is read.
    // If the text proves malformed later, parse() throws with items already delivered, so a sink
    // must be able to drop them.
    sink_->begin(key);
    eachItem(depth, [&](qsizetype i, Value item) { sink_->item(key, std::size_t(i), std::move(item)); });
    return Value::array();
  }

  // Reads the array at p_, handing each item to take(index, item).
  template <typename Take>
  void eachItem(int depth, Take take) {
    enter(depth);
    ++p_;  // [
    skipWs();
    // An empty array is accepted only here: after a comma value() meets the ] and fails, so [1,]
    // is refused.
    if (p_ != end_ && *p_ == u']') {
      ++p_;
      return;
    }
    for (qsizetype i = 0;; ++i) {
      skipWs();
      path_.push_back(Seg{{}, i});
      Value item = value(depth);
      path_.pop_back();
      take(i, std::move(item));
      skipWs();
      if (p_ == end_) unexpected();
      if (*p_ == u',') {
        ++p_;
        continue;
      }
      if (*p_ == u']') {
        ++p_;
        return;
      }
      unexpected();
    }
  }

  // Short texts repeat across records too (kinds, colours, alignments): a
  // small cache shares their QStrings.
  QString shortText() {
    const char16_t *start = p_ + 1;
    const char16_t *q = start;
    while (q != end_ && *q != u'"' && *q != u'\\' && *q >= 0x20 && q - start <= kShortText) ++q;
    // Texts that are empty, escaped, faulty or longer than 24 units go to string(), which starts
    // again at the opening quote because p_ has not moved. The scan above stops after 25 units, so
    // a long text costs little here.
    if (q == end_ || *q != u'"' || q == start || q - start > kShortText) return string();
    const QStringView text(start, q - start);
    std::size_t h = 14695981039346656037ull;
    for (const QChar c : text) h = (h ^ c.unicode()) * 1099511628211ull;
    // Different texts can land in the same one of the 512 slots, so the text itself is compared
    // below.
    QString &slot = texts_[h % texts_.size()];
    p_ = q + 1;
    // text is never empty here, so an unused slot cannot match.
    if (slot.size() == text.size() && QStringView(slot) == text) return slot;
    // A miss replaces the slot. Values that hold the former text keep it, since QString data is
    // shared by reference count.
    slot = text.toString();
    return slot;
  }

  // Keys repeat in every record: share one QString per distinct plain key.
  QString internedKey() {
    const char16_t *start = p_ + 1;
    const char16_t *q = start;
    while (q != end_ && *q != u'"' && *q != u'\\' && *q >= 0x20) ++q;
    // Keys with escapes, keys over 64 units and faulty ones are left to string(), which also
    // reports the fault.
    if (q == end_ || *q != u'"' || q - start > 64) return string();
    const QStringView key(start, q - start);
    for (const auto &k : keys_)
      if (k.size() == key.size() && QStringView(k) == key) {
        p_ = q + 1;
        return k;
      }
    QString k = key.toString();
    // The cap keeps the linear search above short when a text has very many distinct keys; keys
    // beyond it are still read, each with its own copy.
    if (keys_.size() < 256) keys_.push_back(k);
    p_ = q + 1;
    return k;
  }

  static int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // Expects p_ on the opening quote and leaves it after the closing one. A text without escapes is
  // copied in one piece; otherwise the run read so far starts the result and the loop below
  // decodes the rest unit by unit.
  QString string() {
    ++p_;  // "
    const char16_t *runStart = p_;
    // Fast path: no escapes.
    while (p_ != end_ && *p_ != u'"' && *p_ != u'\\' && *p_ >= 0x20) ++p_;
    if (p_ != end_ && *p_ == u'"') {
      QString s(reinterpret_cast<const QChar *>(runStart), p_ - runStart);
      ++p_;
      return s;
    }
    QString s(reinterpret_cast<const QChar *>(runStart), p_ - runStart);
    for (;;) {
      if (p_ == end_) unexpected();
      const char16_t c = *p_;
      if (c == u'"') {
        ++p_;
        return s;
      }
      if (c < 0x20) fail(QStringLiteral("raw control character in a text at offset %1").arg(offset()));
      if (c != u'\\') {
        s += QChar(c);
        ++p_;
        continue;
      }
      ++p_;
      if (p_ == end_) unexpected();
      switch (*p_) {
      case u'"': s += u'"'; break;
      case u'\\': s += u'\\'; break;
      case u'/': s += u'/'; break;
      case u'b': s += u'\b'; break;
      case u'f': s += u'\f'; break;
      case u'n': s += u'\n'; break;
      case u'r': s += u'\r'; break;
      case u't': s += u'\t'; break;
      case u'u': {
        // p_ stands on the u, so the u and its four digits need five units. Moving p_ to the end
        // makes unexpected() report the end of the text.
        if (end_ - p_ < 5) {
          p_ = end_;
          unexpected();
        }
        int unit = 0;
        for (int k = 1; k <= 4; ++k) {
          const int d = hexDigit(p_[k]);
          if (d < 0) fail(QStringLiteral("bad \\u escape at offset %1").arg(offset()));
          unit = unit * 16 + d;
        }
        // Any unit, a lone surrogate included: the text is UTF-16.
        s += QChar(char16_t(unit));
        // Stops on the last digit; the shared ++p_ after the switch steps past it. A pair written
        // as two escapes passes here twice and adds its two units in turn.
        p_ += 4;
        break;
      }
      default: fail(QStringLiteral("bad escape at offset %1").arg(offset()));
      }
      ++p_;
    }
  }

  // Checks the JSON grammar by hand before converting, since std::from_chars also takes forms such
  // as "1." that JSON forbids. A point or exponent makes a Real even when the value is whole: 10
  // is an Integer, 10.0 and 1e1 are Reals.
  Value number() {
    const char16_t *start = p_;
    bool negative = false;
    if (*p_ == u'-') {
      negative = true;
      ++p_;
    }
    auto digit = [&] { return p_ != end_ && *p_ >= u'0' && *p_ <= u'9'; };
    if (!digit()) unexpected();
    // A leading zero stands alone: in 01 the number ends after the 0, and the caller rejects the
    // 1.
    if (*p_ == u'0') {
      ++p_;
    } else {
      while (digit()) ++p_;
    }
    const char16_t *intEnd = p_;
    bool isReal = false;
    if (p_ != end_ && *p_ == u'.') {
      isReal = true;
      ++p_;
      if (!digit()) unexpected();
      while (digit()) ++p_;
    }
    if (p_ != end_ && (*p_ == u'e' || *p_ == u'E')) {
      isReal = true;
      ++p_;
      if (p_ != end_ && (*p_ == u'+' || *p_ == u'-')) ++p_;
      if (!digit()) unexpected();
      while (digit()) ++p_;
    }
    if (!isReal) {
      // Integer literal: accumulate as a negative number so INT64_MIN fits.
      qint64 acc = 0;
      const char16_t *d = start + (negative ? 1 : 0);
      for (; d != intEnd; ++d) {
        const int dv = *d - u'0';
        // True when acc * 10 - dv would fall below the minimum. With acc at -922337203685477580
        // the digit 8 still fits and gives exactly INT64_MIN, while 9 does not. p_ is already past
        // the literal, so returning early leaves nothing unread.
        if (acc < (std::numeric_limits<qint64>::min() + dv) / 10) return Value::bigInteger();
        acc = acc * 10 - dv;
      }
      if (!negative) {
        // 9223372036854775808 arrives here as the minimum, which has no positive counterpart in 64
        // bits; negating it would overflow.
        if (acc == std::numeric_limits<qint64>::min()) return Value::bigInteger();
        acc = -acc;
      }
      return Value::integer(acc);
    }
    char buf[64];
    std::string big;
    const qsizetype len = p_ - start;
    char *first = buf;
    // Literals of 64 characters or more move to the heap; shorter ones need no allocation.
    if (len >= qsizetype(sizeof buf)) {
      big.resize(size_t(len));
      first = big.data();
    }
    // Narrowing loses nothing: the scan above let through only digits, signs, a point and e or E.
    for (qsizetype k = 0; k < len; ++k) first[k] = char(start[k]);
    double d = 0;
    const auto res = std::from_chars(first, first + len, d);
    if (res.ec == std::errc::result_out_of_range) {
      // Too small to hold reads as zero; too large is not a finite number.
      if (magnitudeBelowOne(first, len)) return Value::real(negative ? -0.0 : 0.0);
      // Reached for literals such as 1e400.
      fail(QStringLiteral("number out of range"));
    }
    if (res.ec != std::errc() || res.ptr != first + len || !std::isfinite(d))
      fail(QStringLiteral("number out of range"));
    return Value::real(d);
  }

  // Whether a decimal literal's value lies below 1 in magnitude, judged from
  // its digits and exponent (only asked for literals out of double range).
  static bool magnitudeBelowOne(const char *s, qsizetype len) {
    // Finds pos so that the digits before the exponent lie between 10^(pos-1) and 10^pos, then
    // adds the exponent; a sum of zero or less means below 1. For 1e-400 it is 1 - 400 = -399, so
    // true; for 1e400 it is 401, so false.
    qsizetype i = 0;
    if (s[i] == '-') ++i;
    long long pos = 0;  // decimal exponent of the first non-zero digit
    bool seen = false, afterPoint = false;
    long long intDigits = 0, leadingFracZeros = 0;
    for (; i < len && s[i] != 'e' && s[i] != 'E'; ++i) {
      if (s[i] == '.') {
        afterPoint = true;
        continue;
      }
      if (!seen && s[i] == '0') {
        if (afterPoint) ++leadingFracZeros;
        continue;
      }
      if (!seen) seen = true;
      if (!afterPoint) ++intDigits;
    }
    if (!seen) return true;
    // 0.001 has two zeros after the point, so pos is -2: the value lies between 10^-3 and 10^-2.
    pos = intDigits > 0 ? intDigits : -leadingFracZeros;
    long long exp = 0;
    bool expNeg = false;
    if (i < len) {
      ++i;
      if (s[i] == '+' || s[i] == '-') expNeg = s[i++] == '-';
      for (; i < len; ++i) {
        exp = exp * 10 + (s[i] - '0');
        // Stops far short of overflowing long long, however many exponent digits follow.
        if (exp > 100000000) break;
      }
    }
    return pos + (expNeg ? -exp : exp) <= 0;
  }

  const char16_t *begin_;
  const char16_t *p_;
  const char16_t *end_;
  std::vector<Seg> path_;
  std::deque<std::vector<Member>> memberStacks_;  // deque: references stay valid as it grows
  std::deque<std::vector<Value>> itemStacks_;
  std::vector<QString> keys_;
  static constexpr qsizetype kShortText = 24;
  // A table of fixed size, so the cache does not grow with the text and the modulo in shortText()
  // never meets zero.
  std::vector<QString> texts_ = std::vector<QString>(512);
  // Null for a plain parse(): all arrays then stay in the tree.
  ItemSink *sink_ = nullptr;
};

}  // namespace

Value parse(QStringView text) { return Parser(text).run(); }

Value parse(QStringView text, ItemSink &sink) { return Parser(text, &sink).run(); }

// ---------------------------------------------------------------- writing

namespace {

// A growing UTF-16 buffer. Qt 6.4's QString grows by small steps when
// appended to piece by piece; this one doubles, and the writer keeps it
// between writes (see write()).
class Out {
public:
  // Only size_ drops; the length of buf_ serves as the capacity and stays.
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return buf_.size(); }
  const char16_t *data() const { return buf_.data(); }
  // Swapping with a temporary frees the memory, which clearing a vector would keep.
  void release() { std::vector<char16_t>().swap(buf_), size_ = 0; }

  char16_t *grow(std::size_t n) {
    // A first request for 5 units makes a buffer of 1029; later growth at least doubles it. The
    // pointer given back is good only until the next grow(), which may move the buffer.
    if (size_ + n > buf_.size()) buf_.resize(std::max<std::size_t>(buf_.size() * 2, size_ + n + 1024));
    char16_t *at = buf_.data() + size_;
    size_ += n;
    return at;
  }
  Out &operator+=(char16_t c) {
    *grow(1) = c;
    return *this;
  }
  // s must not point into this buffer, since grow() may move it before the copy.
  void append(const char16_t *s, std::size_t n) { std::copy_n(s, n, grow(n)); }

private:
  std::vector<char16_t> buf_;
  std::size_t size_ = 0;
};

const char kHex[] = "0123456789abcdef";

void appendAscii(Out &out, const char *s, std::size_t n) {
  char16_t *at = out.grow(n);
  // Through unsigned char, so that a byte above 127 is not sign-extended.
  for (std::size_t k = 0; k < n; ++k) at[k] = char16_t(static_cast<unsigned char>(s[k]));
}
template <std::size_t N>
void appendAscii(Out &out, const char (&s)[N]) {
  // For string literals: N counts the closing NUL, which is left out.
  appendAscii(out, s, N - 1);
}

void appendEscapedUnit(char16_t c, Out &out) {
  const char buf[6] = {'\\', 'u', kHex[(c >> 12) & 15], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
  appendAscii(out, buf, 6);
}

void writeStringTo(QStringView s, Out &out) {
  out += u'"';
  const char16_t *p = s.utf16();
  const char16_t *end = p + s.size();
  // run marks the first unit not yet copied. Units that need no escape only move p, and flush()
  // copies them in one piece: for a"b it copies the a, the escaped quote follows, and the last
  // flush copies the b.
  const char16_t *run = p;
  auto flush = [&](const char16_t *upto) {
    if (upto > run) out.append(run, std::size_t(upto - run));
  };
  while (p != end) {
    const char16_t c = *p;
    if (c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF)) {
      ++p;
      continue;
    }
    // The end is tested before p[1] is read, so a high surrogate in last place is escaped like any
    // other lone one.
    if (c >= 0xD800 && c <= 0xDBFF && p + 1 != end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      p += 2;  // a well-formed pair stays raw
      continue;
    }
    flush(p);
    switch (c) {
    case u'"': appendAscii(out, "\\\""); break;
    case u'\\': appendAscii(out, "\\\\"); break;
    case u'\b': appendAscii(out, "\\b"); break;
    case u'\t': appendAscii(out, "\\t"); break;
    case u'\n': appendAscii(out, "\\n"); break;
    case u'\f': appendAscii(out, "\\f"); break;
    case u'\r': appendAscii(out, "\\r"); break;
    default: appendEscapedUnit(c, out); break;  // other controls, lone surrogates
    }
    ++p;
    run = p;
  }
  flush(p);
  out += u'"';
}

// Recursive, one call per level of v. out may hold half a text when this throws, so callers pass a
// working buffer and not the final string. scratch is shared by all reals to save allocations.
void writeValue(const Value &v, Out &out, std::string &scratch) {
  switch (v.kind()) {
  case Value::Kind::Null: appendAscii(out, "null"); return;
  case Value::Kind::Bool:
    if (v.asBool()) appendAscii(out, "true");
    else appendAscii(out, "false");
    return;
  case Value::Kind::Integer: {
    char buf[24];
    // The longest value, INT64_MIN, takes 20 characters, so to_chars() cannot run out of room and
    // its error code is not needed.
    const auto r = std::to_chars(buf, buf + sizeof buf, v.asInteger());
    appendAscii(out, buf, std::size_t(r.ptr - buf));
    return;
  }
  // The digits were not kept, so there is nothing to write.
  case Value::Kind::BigInteger: throw DiagramFormatError({}, QStringLiteral("integer beyond 64 bits"));
  case Value::Kind::Real: {
    if (!std::isfinite(v.asReal())) throw DiagramFormatError({}, QStringLiteral("non-finite real"));
    // appendReal() adds at the end, so the previous real has to go first.
    scratch.clear();
    jsonnumber::appendReal(scratch, v.asReal());
    appendAscii(out, scratch.data(), scratch.size());
    return;
  }
  case Value::Kind::String: writeStringTo(v.asString(), out); return;
  case Value::Kind::Array: {
    out += u'[';
    const auto &items = v.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out += u',';
      try {
        // A fault starts with an empty path, and each level adds its own step as the exception
        // passes outwards. Writing that goes well therefore keeps no path at all.
        writeValue(items[i], out, scratch);
      } catch (const DiagramFormatError &e) {
        throw e.under(QStringLiteral("[%1]").arg(i));
      }
    }
    out += u']';
    return;
  }
  case Value::Kind::Object: {
    out += u'{';
    bool first = true;
    for (const auto &m : v.members()) {
      if (!first) out += u',';
      first = false;
      writeStringTo(m.key, out);
      out += u':';
      try {
        writeValue(m.value, out, scratch);
      } catch (const DiagramFormatError &e) {
        throw e.under(m.key);
      }
    }
    out += u'}';
    return;
  }
  }
}

}  // namespace

void writeString(QStringView s, QString &out) {
  Out buf;
  writeStringTo(s, buf);
  out += QStringView(buf.data(), qsizetype(buf.size()));
}

// Goes through the other overload because any throw must come before out is touched.
void write(const Value &v, QString &out) { out += write(v); }

QString write(const Value &v) {
  // The buffer keeps its capacity between writes: a layer is written every
  // two seconds, and fresh pages for a growing buffer cost more than the text.
  thread_local Out text;
  // Also drops what a write that threw left behind.
  text.clear();
  std::string scratch;
  writeValue(v, text, scratch);
  QString result(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
  // Only after result has its own copy, since release() frees the characters.
  if (text.capacity() > (std::size_t(16) << 20)) text.release();  // keep at most 32 MB
  return result;
}

// ---------------------------------------------------------------- fields

QString Place::toString() const {
  // Recurses to the root, then adds one step per level on the way back.
  if (!parent_) return root_;
  const QString outer = parent_->toString();
  if (index_ >= 0) return outer + u'[' + QString::number(index_) + u']';
  return DiagramFormatError::join(outer, key_.toString());
}

namespace {
// Never returns, so the switches below need no value after calling it.
[[noreturn]] void wrongKind(const Place &place, const char *expected, const Value &v) {
  throw DiagramFormatError(place.toString(),
                           QStringLiteral("expected %1, found %2").arg(QLatin1StringView(expected), kindName(v.kind())));
}
}  // namespace

// No conversion takes place: 3 is refused where 3.0 is accepted, because the two literals are
// written back differently.
double realAt(const Value &v, const Place &place) {
  switch (v.kind()) {
  case Value::Kind::Real: return v.asReal();
  case Value::Kind::Integer:
  case Value::Kind::BigInteger:
    throw DiagramFormatError(place.toString(), QStringLiteral("integer literal where a real belongs"));
  default: wrongKind(place, "a real", v);
  }
}

// The counterpart of realAt(): 3.0 is refused even though it is whole. BigInteger has its own
// message, as the literal is an integer and merely too large to hold.
qint64 integerAt(const Value &v, const Place &place) {
  switch (v.kind()) {
  case Value::Kind::Integer: return v.asInteger();
  case Value::Kind::BigInteger: throw DiagramFormatError(place.toString(), QStringLiteral("integer beyond 64 bits"));
  case Value::Kind::Real: throw DiagramFormatError(place.toString(), QStringLiteral("real where an integer belongs"));
  default: wrongKind(place, "an integer", v);
  }
}

// The reference points into v, so v has to outlive it.
const QString &textAt(const Value &v, const Place &place) {
  if (v.kind() != Value::Kind::String) wrongKind(place, "a text", v);
  return v.asString();
}

const Value &arrayAt(const Value &v, const Place &place) {
  if (!v.isArray()) wrongKind(place, "an array", v);
  return v;
}

std::pair<double, double> realPairAt(const Value &v, const Place &place) {
  const auto &items = arrayAt(v, place).items();
  // The error names the first missing element: [1] for an array of one, [0] for an empty one.
  if (items.size() < 2)
    throw DiagramFormatError(Place(place, items.size()).toString(), QStringLiteral("missing element"));
  // Braces evaluate from left to right, so a fault in element 0 is reported before one in element
  // 1.
  return {realAt(items[0], Place(place, 0)), realAt(items[1], Place(place, 1))};
}

// Keeps references to both arguments, so neither may be a temporary that ends before the Fields
// does.
Fields::Fields(const Value &object, const Place &place) : obj_(object), place_(place) {
  if (!object.isObject()) wrongKind(place, "an object", object);
}

// A key that holds null passes here; the kind check of the calling reader then refuses it with
// "found null".
const Value &Fields::required(QStringView key) const {
  const Value *v = obj_.find(key);
  if (!v) throw DiagramFormatError(pathOf(key), QStringLiteral("missing required key"));
  return *v;
}

bool Fields::has(QStringView key) const {
  const Value *v = obj_.find(key);
  return v && !v->isNull();
}

QString Fields::text(QStringView key) const { return textAt(required(key), at(key)); }

// Absent and null both give nullopt, but a value of another kind throws instead of counting as
// absent. The other opt readers follow the same rule.
std::optional<QString> Fields::optText(QStringView key) const {
  const Value *v = obj_.find(key);
  if (!v || v->isNull()) return std::nullopt;
  return textAt(*v, at(key));
}

double Fields::real(QStringView key) const { return realAt(required(key), at(key)); }

std::optional<double> Fields::optReal(QStringView key) const {
  const Value *v = obj_.find(key);
  if (!v || v->isNull()) return std::nullopt;
  return realAt(*v, at(key));
}

qint64 Fields::integer(QStringView key) const { return integerAt(required(key), at(key)); }

std::optional<qint64> Fields::optInteger(QStringView key) const {
  const Value *v = obj_.find(key);
  if (!v || v->isNull()) return std::nullopt;
  return integerAt(*v, at(key));
}

std::optional<bool> Fields::optBoolean(QStringView key) const {
  const Value *v = obj_.find(key);
  if (!v || v->isNull()) return std::nullopt;
  if (v->kind() != Value::Kind::Bool) wrongKind(at(key), "a boolean", *v);
  return v->asBool();
}

// The reference points into the object given to the constructor and lives as long as that does.
const Value &Fields::array(QStringView key) const { return arrayAt(required(key), at(key)); }

const Value &Fields::object(QStringView key) const {
  const Value &v = required(key);
  if (!v.isObject()) wrongKind(at(key), "an object", v);
  return v;
}

}  // namespace layer_json
