#include "diagram_editor/canvas_context/layer_json.h"

#include "base/json_number.h"

#include <charconv>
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

Value &Value::add(QString key, Value v) {
  members_.push_back(Member{std::move(key), std::move(v)});
  return *this;
}
Value &Value::push(Value v) {
  items_.push_back(std::move(v));
  return *this;
}
void Value::reserve(std::size_t n) {
  if (kind_ == Kind::Object) members_.reserve(n);
  else items_.reserve(n);
}

const Value *Value::find(QStringView key) const {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

bool Value::operator==(const Value &o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
  case Kind::Null:
  case Kind::BigInteger: return true;
  case Kind::Bool: return b_ == o.b_;
  case Kind::Integer: return i_ == o.i_;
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

class Parser {
public:
  explicit Parser(QStringView text) : begin_(text.utf16()), p_(begin_), end_(begin_ + text.size()) {}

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
    QStringView key;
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

  [[noreturn]] void fail(const QString &fault) const { throw DiagramFormatError(path(), fault); }
  [[noreturn]] void unexpected() const {
    if (p_ == end_) fail(QStringLiteral("unexpected end of text at offset %1").arg(offset()));
    fail(QStringLiteral("unexpected character at offset %1").arg(offset()));
  }

  void skipWs() {
    while (p_ != end_ && (*p_ == u' ' || *p_ == u'\n' || *p_ == u'\r' || *p_ == u'\t')) ++p_;
  }

  bool literal(const char *word) {
    const char16_t *q = p_;
    for (const char *w = word; *w; ++w, ++q)
      if (q == end_ || *q != char16_t(*w)) return false;
    p_ = q;
    return true;
  }

  Value value(int depth) {
    if (p_ == end_) unexpected();
    switch (*p_) {
    case u'{': return object(depth + 1);
    case u'[': return array(depth + 1);
    case u'"': return Value::string(string());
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

  void enter(int depth) {
    if (depth > kMaxDepth) fail(QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth));
  }

  Value object(int depth) {
    enter(depth);
    ++p_;  // {
    Value v = Value::object();
    skipWs();
    if (p_ != end_ && *p_ == u'}') {
      ++p_;
      return v;
    }
    for (;;) {
      skipWs();
      if (p_ == end_ || *p_ != u'"') unexpected();
      QString key = string();
      skipWs();
      if (p_ == end_ || *p_ != u':') unexpected();
      ++p_;
      skipWs();
      path_.push_back(Seg{QStringView(key), -1});
      Value item = value(depth);
      path_.pop_back();
      v.add(std::move(key), std::move(item));
      skipWs();
      if (p_ == end_) unexpected();
      if (*p_ == u',') {
        ++p_;
        continue;
      }
      if (*p_ == u'}') {
        ++p_;
        return v;
      }
      unexpected();
    }
  }

  Value array(int depth) {
    enter(depth);
    ++p_;  // [
    Value v = Value::array();
    skipWs();
    if (p_ != end_ && *p_ == u']') {
      ++p_;
      return v;
    }
    for (qsizetype i = 0;; ++i) {
      skipWs();
      path_.push_back(Seg{{}, i});
      Value item = value(depth);
      path_.pop_back();
      v.push(std::move(item));
      skipWs();
      if (p_ == end_) unexpected();
      if (*p_ == u',') {
        ++p_;
        continue;
      }
      if (*p_ == u']') {
        ++p_;
        return v;
      }
      unexpected();
    }
  }

  static int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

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
        p_ += 4;
        break;
      }
      default: fail(QStringLiteral("bad escape at offset %1").arg(offset()));
      }
      ++p_;
    }
  }

  Value number() {
    const char16_t *start = p_;
    bool negative = false;
    if (*p_ == u'-') {
      negative = true;
      ++p_;
    }
    auto digit = [&] { return p_ != end_ && *p_ >= u'0' && *p_ <= u'9'; };
    if (!digit()) unexpected();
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
        if (acc < (std::numeric_limits<qint64>::min() + dv) / 10) return Value::bigInteger();
        acc = acc * 10 - dv;
      }
      if (!negative) {
        if (acc == std::numeric_limits<qint64>::min()) return Value::bigInteger();
        acc = -acc;
      }
      return Value::integer(acc);
    }
    char buf[64];
    std::string big;
    const qsizetype len = p_ - start;
    char *first = buf;
    if (len >= qsizetype(sizeof buf)) {
      big.resize(size_t(len));
      first = big.data();
    }
    for (qsizetype k = 0; k < len; ++k) first[k] = char(start[k]);
    double d = 0;
    const auto res = std::from_chars(first, first + len, d);
    if (res.ec == std::errc::result_out_of_range) {
      // Too small to hold reads as zero; too large is not a finite number.
      if (magnitudeBelowOne(first, len)) return Value::real(negative ? -0.0 : 0.0);
      fail(QStringLiteral("number out of range"));
    }
    if (res.ec != std::errc() || res.ptr != first + len || !std::isfinite(d))
      fail(QStringLiteral("number out of range"));
    return Value::real(d);
  }

  // Whether a decimal literal's value lies below 1 in magnitude, judged from
  // its digits and exponent (only asked for literals out of double range).
  static bool magnitudeBelowOne(const char *s, qsizetype len) {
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
    pos = intDigits > 0 ? intDigits : -leadingFracZeros;
    long long exp = 0;
    bool expNeg = false;
    if (i < len) {
      ++i;
      if (s[i] == '+' || s[i] == '-') expNeg = s[i++] == '-';
      for (; i < len; ++i) {
        exp = exp * 10 + (s[i] - '0');
        if (exp > 100000000) break;
      }
    }
    return pos + (expNeg ? -exp : exp) <= 0;
  }

  const char16_t *begin_;
  const char16_t *p_;
  const char16_t *end_;
  std::vector<Seg> path_;
};

}  // namespace

Value parse(QStringView text) { return Parser(text).run(); }

// ---------------------------------------------------------------- writing

namespace {

const char kHex[] = "0123456789abcdef";

void appendEscapedUnit(char16_t c, QString &out) {
  out += QLatin1StringView("\\u");
  out += QChar(kHex[(c >> 12) & 15]);
  out += QChar(kHex[(c >> 8) & 15]);
  out += QChar(kHex[(c >> 4) & 15]);
  out += QChar(kHex[c & 15]);
}

void writeValue(const Value &v, QString &out, std::string &scratch) {
  switch (v.kind()) {
  case Value::Kind::Null: out += QLatin1StringView("null"); return;
  case Value::Kind::Bool: out += v.asBool() ? QLatin1StringView("true") : QLatin1StringView("false"); return;
  case Value::Kind::Integer: {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v.asInteger());
    out += QLatin1StringView(buf, r.ptr - buf);
    return;
  }
  case Value::Kind::BigInteger: throw DiagramFormatError({}, QStringLiteral("integer beyond 64 bits"));
  case Value::Kind::Real: {
    if (!std::isfinite(v.asReal())) throw DiagramFormatError({}, QStringLiteral("non-finite real"));
    scratch.clear();
    jsonnumber::appendReal(scratch, v.asReal());
    out += QLatin1StringView(scratch.data(), qsizetype(scratch.size()));
    return;
  }
  case Value::Kind::String: writeString(v.asString(), out); return;
  case Value::Kind::Array: {
    out += u'[';
    const auto &items = v.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out += u',';
      try {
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
      writeString(m.key, out);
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
  out += u'"';
  const char16_t *p = s.utf16();
  const char16_t *end = p + s.size();
  const char16_t *run = p;
  auto flush = [&](const char16_t *upto) {
    if (upto > run) out.append(reinterpret_cast<const QChar *>(run), upto - run);
  };
  while (p != end) {
    const char16_t c = *p;
    if (c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF)) {
      ++p;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && p + 1 != end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      p += 2;  // a well-formed pair stays raw
      continue;
    }
    flush(p);
    switch (c) {
    case u'"': out += QLatin1StringView("\\\""); break;
    case u'\\': out += QLatin1StringView("\\\\"); break;
    case u'\b': out += QLatin1StringView("\\b"); break;
    case u'\t': out += QLatin1StringView("\\t"); break;
    case u'\n': out += QLatin1StringView("\\n"); break;
    case u'\f': out += QLatin1StringView("\\f"); break;
    case u'\r': out += QLatin1StringView("\\r"); break;
    default: appendEscapedUnit(c, out); break;  // other controls, lone surrogates
    }
    ++p;
    run = p;
  }
  flush(p);
  out += u'"';
}

void write(const Value &v, QString &out) {
  QString text;
  text.reserve(256);
  std::string scratch;
  writeValue(v, text, scratch);
  out += text;
}

QString write(const Value &v) {
  QString text;
  std::string scratch;
  writeValue(v, text, scratch);
  return text;
}

// ---------------------------------------------------------------- fields

QString indexPath(const QString &where, std::size_t index) {
  return where + u'[' + QString::number(index) + u']';
}

double realAt(const Value &v, const QString &where) {
  switch (v.kind()) {
  case Value::Kind::Real: return v.asReal();
  case Value::Kind::Integer:
  case Value::Kind::BigInteger:
    throw DiagramFormatError(where, QStringLiteral("integer literal where a real belongs"));
  default: throw DiagramFormatError(where, QStringLiteral("expected a real, found %1").arg(kindName(v.kind())));
  }
}

qint64 integerAt(const Value &v, const QString &where) {
  switch (v.kind()) {
  case Value::Kind::Integer: return v.asInteger();
  case Value::Kind::BigInteger: throw DiagramFormatError(where, QStringLiteral("integer beyond 64 bits"));
  case Value::Kind::Real: throw DiagramFormatError(where, QStringLiteral("real where an integer belongs"));
  default:
    throw DiagramFormatError(where, QStringLiteral("expected an integer, found %1").arg(kindName(v.kind())));
  }
}

const QString &textAt(const Value &v, const QString &where) {
  if (v.kind() != Value::Kind::String)
    throw DiagramFormatError(where, QStringLiteral("expected a text, found %1").arg(kindName(v.kind())));
  return v.asString();
}

Fields::Fields(const Value &object, QString where) : obj_(object), where_(std::move(where)) {
  if (!object.isObject())
    throw DiagramFormatError(where_, QStringLiteral("expected an object, found %1").arg(kindName(object.kind())));
}

QString Fields::pathOf(QStringView key) const { return DiagramFormatError::join(where_, key.toString()); }

const Value &Fields::required(QStringView key) const {
  const Value *v = obj_.find(key);
  if (!v) throw DiagramFormatError(pathOf(key), QStringLiteral("missing required key"));
  return *v;
}

bool Fields::has(QStringView key) const {
  const Value *v = obj_.find(key);
  return v && !v->isNull();
}

QString Fields::text(QStringView key) const { return textAt(required(key), pathOf(key)); }

std::optional<QString> Fields::optText(QStringView key) const {
  const Value *v = obj_.find(key);
  if (!v || v->isNull()) return std::nullopt;
  return textAt(*v, pathOf(key));
}

double Fields::real(QStringView key) const { return realAt(required(key), pathOf(key)); }

std::optional<double> Fields::optReal(QStringView key) const {
  const Value *v = obj_.find(key);
  if (!v || v->isNull()) return std::nullopt;
  return realAt(*v, pathOf(key));
}

qint64 Fields::integer(QStringView key) const { return integerAt(required(key), pathOf(key)); }

std::optional<qint64> Fields::optInteger(QStringView key) const {
  const Value *v = obj_.find(key);
  if (!v || v->isNull()) return std::nullopt;
  return integerAt(*v, pathOf(key));
}

std::optional<bool> Fields::optBoolean(QStringView key) const {
  const Value *v = obj_.find(key);
  if (!v || v->isNull()) return std::nullopt;
  if (v->kind() != Value::Kind::Bool)
    throw DiagramFormatError(pathOf(key), QStringLiteral("expected a boolean, found %1").arg(kindName(v->kind())));
  return v->asBool();
}

const Value &Fields::array(QStringView key) const {
  const Value &v = required(key);
  if (!v.isArray())
    throw DiagramFormatError(pathOf(key), QStringLiteral("expected an array, found %1").arg(kindName(v.kind())));
  return v;
}

const Value &Fields::object(QStringView key) const {
  const Value &v = required(key);
  if (!v.isObject())
    throw DiagramFormatError(pathOf(key), QStringLiteral("expected an object, found %1").arg(kindName(v.kind())));
  return v;
}

}  // namespace layer_json
