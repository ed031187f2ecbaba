#include "dataMachine/entity.h"

#include "base/file.h"
#include "base/storage.h"
#include "dataMachine/json_write.h"

#include <QDateTime>
#include <QUuid>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <variant>

namespace {
using jsonwrite::q;

QString nullToEmpty(const QString &t) { return t == QLatin1String("null") ? QString() : t; }

qint64 parseTime(const OJson &obj, const char *key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string())
    throw EntityFormatError(std::string("\"") + key + "\" must be a text");
  bool ok = false;
  const qint64 v = q(it->get<std::string>()).toLongLong(&ok, 10);
  if (!ok) throw EntityFormatError(std::string("\"") + key + "\" is not a decimal integer");
  return v;
}

int readSize(const OJson &obj, const char *key, int def) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return def;
  if (!it->is_number_integer()) throw EntityFormatError(std::string("\"") + key + "\" must be an integer");
  return it->get<int>();
}

bool readFlag(const OJson &obj, const char *key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) throw EntityFormatError(std::string("\"") + key + "\" must be a flag");
  return it->get<bool>();
}

// Present and not null.
const OJson *given(const OJson &obj, const char *key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

OJson decodeListText(const OJson &v, const char *key) {
  if (!v.is_string()) throw EntityFormatError(std::string("\"") + key + "\" must be a JSON text");
  if (jsonutil::tooDeep(v.get_ref<const std::string &>()))
    throw EntityFormatError(std::string("\"") + key + "\" is nested too deep");
  OJson list = OJson::parse(v.get<std::string>(), nullptr, false);
  if (!list.is_array()) throw EntityFormatError(std::string("\"") + key + "\" must hold a JSON list");
  return list;
}

// ---- the stored keys ------------------------------------------------------
// One row per stored field, in the note file's key order; summaryAt is the
// field's place in the summary record kept in the index (-1: not there).
// A new stored field is one row here.
enum class Kind {
  text,          // JSON text
  integer,       // JSON integer
  size,          // JSON integer; 0 is written as the fallback
  flag,          // JSON flag
  time,          // decimal text of a millisecond time
  list,          // JSON array of texts
  optionalText,  // JSON text, or null while not loaded
  listText,      // JSON text holding an array of texts
  jsonText,      // JSON text holding a JSON value
  utf8Text,      // JSON text, held in UTF-8
};
using Member = std::variant<QString Entity::*, int Entity::*, bool Entity::*, qint64 Entity::*, QStringList Entity::*,
                            std::optional<QString> Entity::*, OJson Entity::*, QByteArray Entity::*>;
struct Field {
  const char *key;
  Member member;
  Kind kind;
  int summaryAt;
  int fallback = 0;
};

const std::array kFields{
    Field{"id", &Entity::id, Kind::text, 0},
    Field{"version", &Entity::version, Kind::text, 1},
    Field{"status", &Entity::status, Kind::integer, 2},
    Field{"title", &Entity::title, Kind::text, 3},
    Field{"mode", &Entity::mode, Kind::text, -1},
    Field{"summary", &Entity::summary, Kind::text, 4},
    Field{"content", &Entity::content, Kind::optionalText, -1},
    Field{"paint", &Entity::paint, Kind::listText, -1},
    Field{"height", &Entity::height, Kind::size, -1, Entity::kDefaultHeight},
    Field{"isSecret", &Entity::isSecret, Kind::flag, 5},
    Field{"isShowBg", &Entity::isShowBg, Kind::flag, 6},
    Field{"width", &Entity::width, Kind::size, -1, Entity::kDefaultWidth},
    Field{"createTime", &Entity::createTime, Kind::time, 11},
    Field{"updateTime", &Entity::updateTime, Kind::time, 12},
    Field{"tags", &Entity::tags, Kind::list, 7},
    Field{"messages", &Entity::messages, Kind::jsonText, -1},
    Field{"children", &Entity::children, Kind::list, 10},
    Field{"parent", &Entity::parent, Kind::text, 8},
    Field{"askParentId", &Entity::askParentId, Kind::text, 9},
    Field{"bgFilePath", &Entity::bgFilePath, Kind::text, -1},
    Field{"mindMapContent", &Entity::mindMapContent, Kind::utf8Text, -1},
    Field{"flowChartContent", &Entity::flowChartContent, Kind::utf8Text, -1},
};

// The summary record's fields in its own key order.
const std::vector<const Field *> &summaryFields() {
  static const std::vector<const Field *> fields = [] {
    std::vector<const Field *> out;
    for (const Field &f : kFields)
      if (f.summaryAt >= 0) out.push_back(&f);
    std::sort(out.begin(), out.end(), [](const Field *a, const Field *b) { return a->summaryAt < b->summaryAt; });
    return out;
  }();
  return fields;
}

// Appends UTF-8 text as a JSON string, escaped as nlohmann's dump does.
void appendUtf8Json(std::string &out, std::string_view text) { jsonwrite::appendUtf8String(out, text); }

// Texts at least this long are escaped straight into the file's buffer.
constexpr qsizetype kEscapedApart = 4096;

// The bytes an ASCII unit takes in a JSON string: 1 plain, 2 for a short
// escape, 6 for a \u escape.
constexpr std::array<std::uint8_t, 128> kAsciiBytes = [] {
  std::array<std::uint8_t, 128> t{};
  for (int c = 0; c < 128; ++c) {
    const bool shortEscape = c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
    t[std::size_t(c)] = shortEscape ? 2 : c < 0x20 ? 6 : 1;
  }
  return t;
}();

// The bytes jsonwrite::appendString writes for s, counted and written
// without a growing buffer.
size_t jsonStringSize(QStringView s) {
  size_t n = 2;
  const char16_t *d = s.utf16();
  const qsizetype count = s.size();
  for (qsizetype i = 0; i < count; ++i) {
    const char16_t u = d[i];
    if (u < 0x80) n += kAsciiBytes[u];
    else if (u < 0x800) n += 2;
    else if (QChar::isHighSurrogate(u) && i + 1 < count && QChar::isLowSurrogate(d[i + 1])) {
      n += 4;
      ++i;
    } else if (QChar::isSurrogate(u)) n += 1;
    else n += 3;
  }
  return n;
}

// Eight bytes of UTF-8 at a time: the high bit of each byte that is a
// control character, a quote or a backslash (one that takes an escape).
constexpr std::uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = ~kLow7;
constexpr std::uint64_t equalBytes(std::uint64_t x, unsigned char c) {
  const std::uint64_t t = x ^ (kOnes * c);
  return ~(((t & kLow7) + kLow7) | t | kLow7);
}
constexpr std::uint64_t controlBytes(std::uint64_t x) { return ~(((x & kLow7) + kOnes * (0x80 - 0x20)) | x) & kHigh; }
// The number of high bits set in a word with no other bits (no processor
// instruction needed).
constexpr unsigned highBits(std::uint64_t m) { return unsigned(((m >> 7) * kOnes) >> 56); }

// The same of UTF-8 text (written as it is, escapes aside).
// Eight bytes at a time: the quotes and backslashes are counted in one step
// (each takes one byte more); a word with a control character goes byte by byte.
size_t jsonStringSize(std::string_view s) {
  size_t n = 2 + s.size();
  const char *d = s.data(), *end = d + s.size();
  for (; end - d >= 8; d += 8) {
    std::uint64_t x;
    std::memcpy(&x, d, 8);
    if (controlBytes(x)) {
      for (int k = 0; k < 8; ++k)
        if (const auto u = static_cast<unsigned char>(d[k]); u < 0x80) n += kAsciiBytes[u] - 1;
      continue;
    }
    n += highBits(equalBytes(x, '"')) + highBits(equalBytes(x, '\\'));
  }
  for (; d < end; ++d)
    if (const auto u = static_cast<unsigned char>(*d); u < 0x80) n += kAsciiBytes[u] - 1;
  return n;
}

// The escape of an ASCII character JSON does not take as it is.
char *putEscape(char *p, unsigned u) {
  static const char hex[] = "0123456789abcdef";
  *p++ = '\\';
  switch (u) {
    case '"': *p++ = '"'; break;
    case '\\': *p++ = '\\'; break;
    case '\b': *p++ = 'b'; break;
    case '\f': *p++ = 'f'; break;
    case '\n': *p++ = 'n'; break;
    case '\r': *p++ = 'r'; break;
    case '\t': *p++ = 't'; break;
    default:
      *p++ = 'u';
      *p++ = '0';
      *p++ = '0';
      *p++ = hex[u >> 4];
      *p++ = hex[u & 0xF];
  }
  return p;
}

char *putJsonString(char *p, std::string_view s) {
  *p++ = '"';
  const char *d = s.data(), *end = d + s.size();
  // Eight bytes at a time up to the next that takes an escape. Eight are
  // copied even when fewer are kept: the eight bytes left to read take at
  // least eight to write, so the copy stays within this string's room.
  while (end - d >= 8) {
    std::uint64_t x;
    std::memcpy(&x, d, 8);
    std::memcpy(p, d, 8);
    const std::uint64_t special = controlBytes(x) | equalBytes(x, '"') | equalBytes(x, '\\');
    if (!special) {
      p += 8;
      d += 8;
      continue;
    }
    static_assert(std::endian::native == std::endian::little, "the first byte is the word's lowest");
    const int plain = std::countr_zero(special) / 8;
    p += plain;
    d += plain;
    p = putEscape(p, static_cast<unsigned char>(*d++));
  }
  while (d < end) {
    // Bytes that need no escape are copied as they come (runs are short:
    // a layer's text quotes every key).
    const auto u = static_cast<unsigned char>(*d++);
    if (u >= 0x80 || kAsciiBytes[u] == 1) {
      *p++ = char(u);
      continue;
    }
    p = putEscape(p, u);
  }
  *p++ = '"';
  return p;
}

char *putJsonString(char *p, QStringView s) {
  const char16_t *d = s.utf16();
  const qsizetype count = s.size();
  *p++ = '"';
  for (qsizetype i = 0; i < count; ++i) {
    const char16_t u = d[i];
    if (u < 0x80) {
      if (kAsciiBytes[u] == 1) {
        *p++ = char(u);
        continue;
      }
      p = putEscape(p, u);
      continue;
    }
    char32_t c = u;
    if (QChar::isHighSurrogate(u) && i + 1 < count && QChar::isLowSurrogate(d[i + 1])) {
      c = QChar::surrogateToUcs4(u, d[++i]);
    } else if (QChar::isSurrogate(u)) {
      *p++ = '?';  // as QString::toUtf8 writes a lone surrogate
      continue;
    }
    if (c < 0x800) {
      *p++ = char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *p++ = char(0xE0 | (c >> 12));
      *p++ = char(0x80 | ((c >> 6) & 0x3F));
    } else {
      *p++ = char(0xF0 | (c >> 18));
      *p++ = char(0x80 | ((c >> 12) & 0x3F));
      *p++ = char(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = char(0x80 | (c & 0x3F));
  }
  *p++ = '"';
  return p;
}

void writeField(const Entity &e, const Field &f, std::string &out) {
  using namespace jsonwrite;
  out += '"';
  out += f.key;
  out += "\":";
  switch (f.kind) {
    case Kind::text: appendString(out, e.*std::get<QString Entity::*>(f.member)); break;
    case Kind::integer: out += std::to_string(e.*std::get<int Entity::*>(f.member)); break;
    case Kind::size: {
      const int v = e.*std::get<int Entity::*>(f.member);
      out += std::to_string(v == 0 ? f.fallback : v);
      break;
    }
    case Kind::flag: out += e.*std::get<bool Entity::*>(f.member) ? "true" : "false"; break;
    case Kind::time:
      out += '"';
      out += std::to_string(e.*std::get<qint64 Entity::*>(f.member));
      out += '"';
      break;
    case Kind::list: appendList(out, e.*std::get<QStringList Entity::*>(f.member)); break;
    case Kind::optionalText: {
      const std::optional<QString> &v = e.*std::get<std::optional<QString> Entity::*>(f.member);
      if (v) appendString(out, *v);
      else out += "null";
      break;
    }
    case Kind::listText: {
      const auto member = std::get<QStringList Entity::*>(f.member);
      if (member == &Entity::paint) {
        out += e.paintFieldText();
        break;
      }
      std::string inner;
      appendList(inner, e.*member);
      appendUtf8Json(out, inner);
      break;
    }
    case Kind::jsonText: {
      const OJson &v = e.*std::get<OJson Entity::*>(f.member);
      // The writer never recurses deeper than a stored file may nest.
      if (jsonutil::depthOf(v) > jsonutil::kMaxDepth)
        throw EntityFormatError(std::string("\"") + f.key + "\" is nested too deep to be written");
      appendUtf8Json(out, v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      break;
    }
    case Kind::utf8Text: {
      const QByteArray &v = e.*std::get<QByteArray Entity::*>(f.member);
      appendUtf8Json(out, std::string_view(v.data(), size_t(v.size())));
      break;
    }
  }
}

// Whether two records hold the same values in the summary fields.
bool sameSummary(const Entity &a, const Entity &b) {
  for (const Field *f : summaryFields()) {
    const bool same = std::visit([&](auto member) { return a.*member == b.*member; }, f->member);
    if (!same) return false;
  }
  return true;
}
}  // namespace

qint64 Entity::nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString Entity::textForm(const OJson &v) {
  if (v.is_string()) return q(v.get<std::string>());
  return jsonutil::dump(v);
}

Entity::Entity(const QString &version_, const NewArgs &a) {
  title = a.title;
  id = a.id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : a.id;
  version = version_;
  status = a.status;
  isSecret = a.isSecret;
  parent = a.parent;
  content = QStringLiteral("\n\n");
  createTime = updateTime = nowMs();
}

Entity Entity::fromJson(const OJson &obj, const QString &version_, const QString &id_, int status_) {
  if (!obj.is_object()) throw EntityFormatError("a note record must be an object");
  Entity e;
  e.version = version_;
  e.id = id_;
  e.status = status_;
  // An absent or null title or summary reads as "".
  if (const OJson *v = given(obj, "title")) e.title = textForm(*v);
  if (const OJson *v = given(obj, "summary")) e.summary = textForm(*v);
  e.createTime = parseTime(obj, "createTime");
  e.updateTime = parseTime(obj, "updateTime");
  e.width = readSize(obj, "width", kDefaultWidth);
  e.height = readSize(obj, "height", kDefaultHeight);
  e.isSecret = readFlag(obj, "isSecret");
  e.isShowBg = readFlag(obj, "isShowBg");
  auto textOf = [&](const char *key) {
    auto it = obj.find(key);
    return it == obj.end() ? QString() : nullToEmpty(textForm(*it));
  };
  // A diagram's text is kept in UTF-8 as stored.
  auto utf8Of = [&](const char *key) {
    auto it = obj.find(key);
    if (it == obj.end()) return QByteArray();
    const QByteArray v = it->is_string() ? QByteArray::fromStdString(it->get_ref<const std::string &>())
                                         : jsonutil::dump(*it).toUtf8();
    return v == "null" ? QByteArray() : v;
  };
  e.parent = textOf("parent");
  e.askParentId = textOf("askParentId");
  e.bgFilePath = textOf("bgFilePath");
  e.flowChartContent = utf8Of("flowChartContent");
  e.mindMapContent = utf8Of("mindMapContent");
  if (const OJson *v = given(obj, "content")) e.content = textForm(*v);
  if (const OJson *v = given(obj, "tags")) {
    if (!v->is_array()) throw EntityFormatError("\"tags\" must be a list");
    for (const auto &t : *v) {
      if (!t.is_string()) throw EntityFormatError("\"tags\" must hold texts");
      e.tags << q(t.get<std::string>());
    }
  }
  if (const OJson *v = given(obj, "messages")) e.messages = decodeListText(*v, "messages");
  if (const OJson *v = given(obj, "mode")) {
    if (!v->is_string()) throw EntityFormatError("\"mode\" must be a text");
    e.mode = q(v->get<std::string>());
  }
  if (const OJson *v = given(obj, "paint")) e.readPaint(*v);
  if (const OJson *v = given(obj, "children")) {
    if (!v->is_array()) throw EntityFormatError("\"children\" must be a list");
    for (const auto &c : *v) e.children << textForm(c);
  }
  return e;
}

void Entity::readPaint(const OJson &stored) {
  bool asStored = true;  // the list written again gives the stored field
  try {
    for (const auto &item : decodeListText(stored, "paint")) {
      asStored = asStored && item.is_string();
      paint << textForm(item);
    }
  } catch (const std::exception &) {
    // The text opens all the same; the drawing layer starts empty.
    paint.clear();
    paintDamaged = true;
    asStored = false;
  }
  if (asStored) return;
  paintCache_.list = paint;
  paintCache_.text = std::make_shared<const std::string>(
      stored.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString Entity::summaryOf(const QString &content) {
  // Only the first kSummaryLength + 1 units without line feeds are looked at.
  QString flat;
  flat.reserve(kSummaryLength + 1);
  for (const QChar c : content) {
    if (c == QLatin1Char('\n')) continue;
    flat += c;
    if (flat.size() > kSummaryLength) break;
  }
  return prefixOf(flat, kSummaryLength);
}

QString Entity::prefixOf(const QString &text, int length) {
  if (text.size() <= length) return text;
  int n = length;
  if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
  return text.left(n);
}

QString Entity::boundedTitle(const QString &title, bool *cut) {
  if (cut) *cut = title.size() > kMaxTitleLength;
  return prefixOf(title, kMaxTitleLength);
}

void Entity::update(const Update &u) {
  if (u.title) title = *u.title;
  if (u.summary) summary = *u.summary;
  if (u.mode) mode = *u.mode;
  if (u.content) {
    content = *u.content;
    summary = summaryOf(*u.content);
  }
  if (u.tags) tags = *u.tags;
  if (u.messages) messages = *u.messages;
  if (u.children) children = *u.children;
  if (u.paint) {
    paint = *u.paint;
    paintDamaged = false;
  }
  if (u.parent) parent = *u.parent;
  if (u.askParentId) askParentId = *u.askParentId;
  if (u.bgFilePath) bgFilePath = *u.bgFilePath;
  if (u.mindMapContent) mindMapContent = *u.mindMapContent;
  if (u.flowChartContent) flowChartContent = *u.flowChartContent;
  if (u.height) height = *u.height == 0 ? kDefaultHeight : *u.height;
  if (u.status) status = *u.status;
  if (u.isSecret) isSecret = *u.isSecret;
  if (u.isShowBg) isShowBg = *u.isShowBg;
  if (u.width) width = *u.width == 0 ? kDefaultWidth : *u.width;
  if (u.createTime) createTime = *u.createTime;
  // An edit is always newer than the record it changes, even within one
  // millisecond (a sync compares the times to keep edits made meanwhile).
  updateTime = u.updateTime ? *u.updateTime : std::max(nowMs(), updateTime + 1);
}

namespace {
// appendUtf8Json of the list's JSON text (jsonwrite::appendList) in one pass:
// each character escaped for the inner text, then for the outer one. A unit
// takes at most 7 bytes ("\\u001f" escaped again).
std::string listAsJsonText(const QStringList &list) {
  // The exact length first: a large text is never moved while it grows.
  size_t length = 4 + size_t(list.size()) * 5;
  qsizetype longest = 0;
  for (const QString &s : list) {
    longest = std::max(longest, s.size());
    for (const QChar c : s) {
      const char16_t u = c.unicode();
      if (u >= 0x20 && u < 0x80) length += (u == '"' || u == '\\') ? 4 : 1;
      else if (u < 0x20) length += (u == '\b' || u == '\f' || u == '\n' || u == '\r' || u == '\t') ? 3 : 7;
      else length += u < 0x800 ? 2 : (QChar::isLowSurrogate(u) ? 1 : 3);
    }
  }
  std::string out;
  out.reserve(length);
  std::unique_ptr<char[]> buffer(new char[size_t(longest) * 7 + 8]);
  static const char hex[] = "0123456789abcdef";
  out += "\"[";
  for (qsizetype r = 0; r < list.size(); ++r) {
    if (r) out += ',';
    char *p = buffer.get();
    *p++ = '\\';
    *p++ = '"';
    const char16_t *d = QStringView(list[r]).utf16();
    const qsizetype n = list[r].size();
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t u = d[i];
      if (u < 0x80) {
        char e = 0;
        switch (u) {
          case '"': e = '"'; break;
          case '\\': e = '\\'; break;
          case '\b': e = 'b'; break;
          case '\f': e = 'f'; break;
          case '\n': e = 'n'; break;
          case '\r': e = 'r'; break;
          case '\t': e = 't'; break;
          default: break;
        }
        if (e == '"' || e == '\\') {
          *p++ = '\\';
          *p++ = '\\';
          *p++ = '\\';
          *p++ = e;
        } else if (e) {
          *p++ = '\\';
          *p++ = '\\';
          *p++ = e;
        } else if (u < 0x20) {
          *p++ = '\\';
          *p++ = '\\';
          *p++ = 'u';
          *p++ = '0';
          *p++ = '0';
          *p++ = hex[u >> 4];
          *p++ = hex[u & 0xF];
        } else {
          *p++ = char(u);
        }
        continue;
      }
      char32_t c = u;
      if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(d[i + 1])) {
        c = QChar::surrogateToUcs4(u, d[i + 1]);
        ++i;
      } else if (QChar::isSurrogate(u)) {
        *p++ = '?';  // as QString::toUtf8 writes a lone surrogate
        continue;
      }
      if (c < 0x800) {
        *p++ = char(0xC0 | (c >> 6));
      } else if (c < 0x10000) {
        *p++ = char(0xE0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
      } else {
        *p++ = char(0xF0 | (c >> 18));
        *p++ = char(0x80 | ((c >> 12) & 0x3F));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
      }
      *p++ = char(0x80 | (c & 0x3F));
    }
    *p++ = '\\';
    *p++ = '"';
    out.append(buffer.get(), size_t(p - buffer.get()));
  }
  out += "]\"";
  return out;
}
}  // namespace

const std::string &Entity::paintFieldText() const {
  if (!paintCache_.text || paintCache_.list != paint) {
    std::string text = listAsJsonText(paint);
    paintCache_.list = paint;
    paintCache_.text = std::make_shared<const std::string>(std::move(text));
  }
  return *paintCache_.text;
}

// Written text, then a large value put in as the pieces are joined: the
// paint field's text as it is, or a diagram text escaped on the way.
struct Entity::FileParts {
  struct Piece {
    std::string text;
    std::string_view ready;
    QStringView escaped;
    std::string_view escapedUtf8;
  };
  std::vector<Piece> pieces;
  std::vector<size_t> escapedSizes;

  size_t size() const {
    size_t n = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) n += pieces[i].text.size() + pieces[i].ready.size() + escapedSizes[i];
    return n;
  }
  // Writes size() bytes at d.
  void put(char *d) const {
    for (const Piece &piece : pieces) {
      std::memcpy(d, piece.text.data(), piece.text.size());
      d += piece.text.size();
      if (!piece.ready.empty()) std::memcpy(d, piece.ready.data(), piece.ready.size());
      d += piece.ready.size();
      if (!piece.escaped.isNull()) d = putJsonString(d, piece.escaped);
      if (piece.escapedUtf8.data()) d = putJsonString(d, piece.escapedUtf8);
    }
  }
};

Entity::FileParts Entity::fileParts() const {
  FileParts parts;
  parts.pieces.emplace_back();
  parts.pieces.back().text.reserve(512);
  parts.pieces.back().text += '{';
  bool first = true;
  for (const Field &f : kFields) {
    std::string &out = parts.pieces.back().text;
    if (!first) out += ',';
    first = false;
    // A long text (the content, a diagram) is escaped into the buffer at once.
    QStringView longText;
    std::string_view longUtf8;
    if (const auto *utf8 = std::get_if<QByteArray Entity::*>(&f.member); utf8 && (this->**utf8).size() >= kEscapedApart)
      longUtf8 = std::string_view((this->**utf8).constData(), size_t((this->**utf8).size()));
    else if (const auto *optional = std::get_if<std::optional<QString> Entity::*>(&f.member);
             optional && *optional == &Entity::content && content)
      longText = *content;
    const bool paintField = std::holds_alternative<QStringList Entity::*>(f.member) &&
                            std::get<QStringList Entity::*>(f.member) == &Entity::paint;
    if (longText.size() < kEscapedApart) longText = QStringView();
    if (!paintField && longText.isNull() && !longUtf8.data()) {
      writeField(*this, f, out);
      continue;
    }
    out += '"';
    out += f.key;
    out += "\":";
    if (paintField) parts.pieces.back().ready = paintFieldText();
    else if (longUtf8.data()) parts.pieces.back().escapedUtf8 = longUtf8;
    else parts.pieces.back().escaped = longText;
    parts.pieces.emplace_back();
  }
  parts.pieces.back().text += '}';
  for (const FileParts::Piece &piece : parts.pieces)
    parts.escapedSizes.push_back(piece.escaped.isNull() ? piece.escapedUtf8.data() ? jsonStringSize(piece.escapedUtf8) : 0
                                                        : jsonStringSize(piece.escaped));
  return parts;
}

std::string Entity::fileText() const {
  const FileParts parts = fileParts();
  std::string out(parts.size(), '\0');
  parts.put(out.data());
  return out;
}

qint64 Entity::fileSize() const { return qint64(fileParts().size()); }

QString Entity::label() const {
  if (title.trimmed().isEmpty()) return id;
  QString cut = title.left(40);
  if (cut.size() < title.size()) cut += QStringLiteral("…");
  return QStringLiteral("“") + cut + QStringLiteral("”");
}

OJson Entity::toJson() const { return OJson::parse(fileText()); }

OJson Entity::toSubJson() const { return OJson::parse(subJsonText()); }

namespace {
// The summary fields of a record, alone.
void copySummary(const Entity &from, Entity &to) {
  for (const Field *f : summaryFields()) std::visit([&](auto member) { to.*member = from.*member; }, f->member);
}

std::shared_ptr<const Entity::SummaryText> summaryTextFrom(const Entity &e) {
  auto out = std::make_shared<Entity::SummaryText>();
  std::string &text = out->text;
  text += '{';
  for (const Field *f : summaryFields()) {
    if (text.size() > 1) text += ',';
    writeField(e, *f, text);
  }
  text += '}';
  copySummary(e, out->values);
  return out;
}
}  // namespace

const std::string &Entity::subJsonText() const {
  if (!subCache_.text || !sameSummary(subCache_.text->values, *this)) subCache_.text = summaryTextFrom(*this);
  return subCache_.text->text;
}

Entity::SummaryCopy Entity::summaryCopy() const {
  auto values = std::make_shared<Entity>();
  copySummary(*this, *values);
  return {subCache_.text, std::move(values)};
}

std::shared_ptr<const Entity::SummaryText> Entity::summaryTextOf(const SummaryCopy &copy) {
  if (copy.cached && sameSummary(copy.cached->values, *copy.values)) return copy.cached;
  return summaryTextFrom(*copy.values);
}

void Entity::keepSummaryText(const SummaryCopy &taken, std::shared_ptr<const SummaryText> made) const {
  if (made && subCache_.text == taken.cached) subCache_.text = std::move(made);
}

QString Entity::filePathFor(const QString &id) {
  // A safe id has no separators; the file layer resolves links and refuses
  // anything that is not a regular file inside the data folder.
  if (!file::isSafeId(id)) return QString();
  return QStringLiteral("entity/") + id + QStringLiteral(".json");
}

QString Entity::filePath() const { return filePathFor(id); }

namespace {
file::TooLargeError tooLarge(const QString &path, qint64 limit) {
  return file::TooLargeError("the note file " + path.toStdString() + " would be larger than the read limit", limit);
}
}  // namespace

bool Entity::save() {
  const std::optional<QByteArray> bytes = fileBytes([](const QString &path) { return file::readInside(path); });
  if (!bytes) return false;
  file::writeFileBytes(filePath(), *bytes);
  return true;
}

std::optional<QByteArray> Entity::fileBytes(const StoredReader &readStored, qint64 limit) {
  const QString path = filePath();
  if (path.isEmpty()) return std::nullopt;
  if (width == 0) width = kDefaultWidth;
  if (content) {
    // Written once into a buffer of the file's size.
    const FileParts parts = fileParts();
    const qint64 size = qint64(parts.size());
    if (size > limit) throw tooLarge(path, limit);
    QByteArray out(size, Qt::Uninitialized);
    parts.put(out.data());
    return out;
  }
  const file::ReadResult stored = readStored(path);
  if (!stored.ok()) return std::nullopt;
  const std::string_view storedText(stored.bytes.constData(), size_t(stored.bytes.size()));
  if (jsonutil::tooDeep(storedText)) throw EntityFormatError("the note file " + path.toStdString() + " is nested too deep");
  OJson obj = OJson::parse(storedText, nullptr, false);
  if (!obj.is_object()) throw EntityFormatError("the note file " + path.toStdString() + " cannot be decoded");
  if (auto it = obj.find("id"); it == obj.end() || textForm(*it) != id)
    throw EntityFormatError("the note file " + path.toStdString() + " holds another note");
  // The summary keys are rewritten in place; the layers stay as stored.
  for (const Field *f : summaryFields()) {
    if (f->summaryAt <= 1) continue;  // id and version stay as stored
    std::string value;
    writeField(*this, *f, value);
    obj[f->key] = OJson::parse(value.substr(value.find(':') + 1));
  }
  QByteArray text = jsonutil::dump(obj).toUtf8();
  if (text.size() > limit) throw tooLarge(path, limit);
  return text;
}

bool Entity::remove() const {
  const QString path = filePath();
  if (path.isEmpty()) return false;
  return file::removeFile(path);
}

void Entity::clearContent() {
  content.reset();
  mindMapContent.clear();
  flowChartContent.clear();
  paint.clear();
  paintDamaged = false;
}

