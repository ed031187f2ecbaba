#include "drawing_board/stroke_record.h"

#include "base/job.h"
#include "base/json_number.h"
#include "utils/color_convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <nlohmann/json.hpp>

namespace stroke_record {
namespace {
using Json = nlohmann::json;

bool number(const Json &obj, const char *key, double &out) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return false;
  out = it->get<double>();
  return true;
}

bool point(const Json &obj, const char *key, QPointF &out) {
  const auto it = obj.find(key);
  double x = 0, y = 0;
  if (it == obj.end() || !it->is_object() || !number(*it, "x", x) || !number(*it, "y", y)) return false;
  out = QPointF(x, y);
  return true;
}

bool sane(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

bool inRange(const StrokeRecord &r) {
  if (!std::isfinite(r.thickness) || r.thickness < 0 || r.thickness > kMaxThickness) return false;
  for (double v : {r.startPoint.x(), r.startPoint.y(), r.endPoint.x(), r.endPoint.y(), r.xLeft, r.xRight,
                   r.yTop, r.yBottom})
    if (!sane(v)) return false;
  for (const RecordPoint &p : r.path)
    if (!sane(p.x) || !sane(p.y) || !sane(p.x2) || !sane(p.y2) || !std::isfinite(p.w)) return false;
  return true;
}

// The fields of a record as found in its text; absent when missing or of
// another JSON type.
struct Fields {
  std::optional<QString> paintType;
  std::optional<QString> picture;
  std::optional<QString> color;
  std::optional<std::string> path;  // the embedded JSON text
  // The fast reader's "path": the text as stored, \" and \\ still escaped.
  std::optional<std::string_view> rawPath;
  std::optional<QPointF> startPoint, endPoint;
  std::optional<double> thickness, width, height, xLeft, xRight, yTop, yBottom;
  bool hasXLeft = false;  // present, whatever its type
};

// A point object of a path: which keys were numbers.
struct PathPoint {
  RecordPoint p;
  bool x = false, y = false, x2 = false, y2 = false, w = false, wOther = false;
};

bool checkPoints(const std::vector<PathPoint> &pts, bool segments, std::vector<RecordPoint> &out) {
  out.clear();
  out.reserve(pts.size());
  for (const PathPoint &e : pts) {
    if (!e.x || !e.y) return false;
    if (segments && (!e.x2 || !e.y2 || e.wOther)) return false;
    out.push_back(e.p);
  }
  return true;
}

// ---- general reader (nlohmann) ----------------------------------------------

std::optional<std::vector<PathPoint>> slowPathPoints(const std::string &text) {
  const Json a = Json::parse(text, nullptr, false);
  if (a.is_discarded() || !a.is_array()) return std::nullopt;
  std::vector<PathPoint> out;
  for (const Json &e : a) {
    PathPoint pp;
    if (!e.is_object()) return std::nullopt;
    pp.x = number(e, "x", pp.p.x);
    pp.y = number(e, "y", pp.p.y);
    pp.x2 = number(e, "x2", pp.p.x2);
    pp.y2 = number(e, "y2", pp.p.y2);
    pp.w = number(e, "w", pp.p.w);
    pp.wOther = !pp.w && e.contains("w");
    out.push_back(pp);
  }
  return out;
}

std::optional<Fields> slowFields(const std::string &text) {
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  Fields f;
  auto str = [&](const char *key) -> std::optional<QString> {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
  };
  auto num = [&](const char *key) -> std::optional<double> {
    double v = 0;
    return number(j, key, v) ? std::optional<double>(v) : std::nullopt;
  };
  auto pt = [&](const char *key) -> std::optional<QPointF> {
    QPointF p;
    return point(j, key, p) ? std::optional<QPointF>(p) : std::nullopt;
  };
  f.paintType = str("paintType");
  f.picture = str("picture");
  f.color = str("color");
  if (const auto it = j.find("path"); it != j.end() && it->is_string()) f.path = it->get<std::string>();
  f.startPoint = pt("startPoint");
  f.endPoint = pt("endPoint");
  f.thickness = num("thickness");
  f.width = num("width");
  f.height = num("height");
  f.xLeft = num("xLeft");
  f.xRight = num("xRight");
  f.yTop = num("yTop");
  f.yBottom = num("yBottom");
  f.hasXLeft = j.contains("xLeft");
  return f;
}

// ---- fast reader ------------------------------------------------------------
// Reads the plain form this program writes (an object of texts, numbers and
// objects of numbers; texts without escapes, "path" with \" and \\ only)
// without building a document. Anything else gives up, and the general reader
// decides.

// Texts this long are scanned in pieces on several threads.
constexpr std::ptrdiff_t kLongSpan = std::ptrdiff_t(1) << 20;

// The pieces a long text is cut in: a few per thread of the read-parts pool, so
// that a thread the scheduler leaves waiting holds back only a small one.
int longPieces() { return 4 * (jobs::threadCount(jobs::Pool::readParts) + 1); }

struct Scan {
  const char *p;
  const char *end;

  void ws() {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  }
  bool eat(char c) {
    ws();
    if (p < end && *p == c) {
      ++p;
      return true;
    }
    return false;
  }
  // A JSON number by the strict grammar.
  bool num(double &out) {
    ws();
    const char *s = p;
    const char *q = p;
    if (q < end && *q == '-') ++q;
    if (q >= end) return false;
    if (*q == '0') {
      ++q;
    } else if (*q >= '1' && *q <= '9') {
      while (q < end && *q >= '0' && *q <= '9') ++q;
    } else {
      return false;
    }
    if (q < end && *q == '.') {
      ++q;
      if (q >= end || *q < '0' || *q > '9') return false;
      while (q < end && *q >= '0' && *q <= '9') ++q;
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q < end && (*q == '+' || *q == '-')) ++q;
      if (q >= end || *q < '0' || *q > '9') return false;
      while (q < end && *q >= '0' && *q <= '9') ++q;
    }
    if (!shortDecimal(s, q, out)) {
      const auto r = std::from_chars(s, q, out);
      if (r.ec != std::errc() || r.ptr != q) return false;
    }
    p = q;
    return true;
  }
  // A number of at most 15 digits and no exponent, checked by num's grammar:
  // its digits and the power of ten are exact doubles, so their quotient is
  // the correctly rounded value from_chars gives.
  static bool shortDecimal(const char *s, const char *q, double &out) {
    static constexpr double kTens[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool minus = *s == '-';
    if (minus) ++s;
    std::int64_t digits = 0;
    int count = 0, decimals = -1;
    for (const char *c = s; c < q; ++c) {
      if (*c == '.') {
        decimals = 0;
        continue;
      }
      if (*c < '0' || *c > '9' || ++count > 15) return false;
      digits = digits * 10 + (*c - '0');
      if (decimals >= 0) ++decimals;
    }
    const double v = decimals > 0 ? double(digits) / kTens[decimals] : double(digits);
    out = minus ? -v : v;
    return true;
  }
  // A text without escapes or control characters.
  bool plain(std::string_view &out) {
    if (!eat('"')) return false;
    const char *s = p;
    while (p < end && *p != '"') {
      if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20) return false;
      ++p;
    }
    if (p >= end) return false;
    out = std::string_view(s, size_t(p - s));
    ++p;
    return true;
  }
  // A text whose only escapes are \" and \\, left escaped: its stored span.
  bool quotedSpan(std::string_view &out) {
    if (!eat('"')) return false;
    const char *s = p;
    if (end - p >= kLongSpan) return quotedSpanInPieces(s, out);
    while (p < end && *p != '"') {
      if (static_cast<unsigned char>(*p) < 0x20) return false;
      if (*p == '\\') {
        if (p + 1 >= end || (p[1] != '"' && p[1] != '\\')) return false;
        ++p;
      }
      ++p;
    }
    if (p >= end) return false;
    out = std::string_view(s, size_t(p - s));
    ++p;
    return true;
  }
  // quotedSpan over a long text from `s` (past the opening quote), scanned
  // in pieces on the read-parts pool. A piece starts where no backslash is just
  // before it, so it never starts inside an escape; each stops at its first
  // unescaped quote or fault, and the first piece (in order) that stopped
  // decides, as one scan from the start would.
  bool quotedSpanInPieces(const char *s, std::string_view &out) {
    const int pieces = longPieces();
    const size_t step = size_t(end - s) / size_t(pieces);
    std::vector<const char *> cuts{s};
    for (int i = 1; i < pieces; ++i) {
      const char *cut = std::max(cuts.back(), s + step * size_t(i));
      while (cut < end && cut[-1] == '\\') ++cut;
      cuts.push_back(cut);
    }
    cuts.push_back(end);
    // Where each piece stopped (null: it ran to its end), and whether at a quote.
    std::vector<const char *> stops(size_t(pieces), nullptr);
    std::vector<char> quotes(size_t(pieces), 0);
    jobs::runParts(jobs::Pool::readParts, pieces, [&](int i) {
      const char *c = cuts[size_t(i)], *to = cuts[size_t(i) + 1];
      while (c < to) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch == '"' || ch < 0x20) {
          stops[size_t(i)] = c;
          quotes[size_t(i)] = ch == '"';
          return;
        }
        if (ch == '\\') {
          if (c + 1 >= end || (c[1] != '"' && c[1] != '\\')) {
            stops[size_t(i)] = c;
            return;
          }
          ++c;
        }
        ++c;
      }
    });
    for (size_t i = 0; i < size_t(pieces); ++i) {
      if (!stops[i]) continue;
      if (!quotes[i]) return false;
      p = stops[i];
      out = std::string_view(s, size_t(p - s));
      ++p;
      return true;
    }
    p = end;
    return false;
  }
  // An object of numbers; calls take(key, value) for each.
  template <typename Take>
  bool numberObject(Take take) {
    if (!eat('{')) return false;
    if (eat('}')) return true;
    do {
      std::string_view key;
      double v = 0;
      if (!plain(key) || !eat(':') || !num(v)) return false;
      take(key, v);
    } while (eat(','));
    return eat('}');
  }
};

std::optional<std::vector<PathPoint>> fastPathPoints(const std::string &text) {
  Scan s{text.data(), text.data() + text.size()};
  std::vector<PathPoint> out;
  if (!s.eat('[')) return std::nullopt;
  if (!s.eat(']')) {
    out.reserve(text.size() / 48 + 1);
    do {
      PathPoint pp;
      const bool ok = s.numberObject([&](std::string_view key, double v) {
        if (key == "x") {
          pp.p.x = v;
          pp.x = true;
        } else if (key == "y") {
          pp.p.y = v;
          pp.y = true;
        } else if (key == "x2") {
          pp.p.x2 = v;
          pp.x2 = true;
        } else if (key == "y2") {
          pp.p.y2 = v;
          pp.y2 = true;
        } else if (key == "w") {
          pp.p.w = v;
          pp.w = true;
        }
      });
      if (!ok) return std::nullopt;
      out.push_back(pp);
    } while (s.eat(','));
    if (!s.eat(']')) return std::nullopt;
  }
  s.ws();
  if (s.p != s.end) return std::nullopt;
  return out;
}

// The points `item (, item)*` of a stored "path" between its brackets
// (quotes escaped as \"), checked as checkPoints does, each handed to
// put(point) (false: no room); false for anything else.
template <typename Put>
bool storedItems(const char *p, const char *end, bool segments, Put put) {
  auto ws = [&] {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  };
  auto eat = [&](char c) {
    ws();
    if (p < end && *p == c) {
      ++p;
      return true;
    }
    return false;
  };
  // An escaped quote, a plain key and another escaped quote.
  auto key = [&](std::string_view &k) {
    ws();
    if (end - p < 2 || p[0] != '\\' || p[1] != '"') return false;
    p += 2;
    const char *s = p;
    while (p < end && *p != '\\' && *p != '"' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    if (end - p < 2 || p[0] != '\\' || p[1] != '"') return false;
    k = std::string_view(s, size_t(p - s));
    p += 2;
    return true;
  };
  do {
    if (!eat('{')) return false;
    RecordPoint pt;
    bool x = false, y = false, x2 = false, y2 = false;
    if (!eat('}')) {
      do {
        std::string_view k;
        double v = 0;
        if (!key(k) || !eat(':')) return false;
        Scan n{p, end};
        if (!n.num(v)) return false;
        p = n.p;
        if (k == "x") {
          pt.x = v;
          x = true;
        } else if (k == "y") {
          pt.y = v;
          y = true;
        } else if (k == "x2") {
          pt.x2 = v;
          x2 = true;
        } else if (k == "y2") {
          pt.y2 = v;
          y2 = true;
        } else if (k == "w") {
          pt.w = v;
        }
      } while (eat(','));
      if (!eat('}')) return false;
    }
    if (!x || !y || (segments && (!x2 || !y2)) || !put(pt)) return false;
  } while (eat(','));
  ws();
  return p == end;
}

// The items read in pieces cut at "},{" on the read-parts pool, each piece
// written straight into its part of the result (its items counted by their
// opening braces first). A cut that is not between two items leaves a piece
// unreadable: then nullopt.
std::optional<std::vector<RecordPoint>> storedItemsInPieces(const char *p, const char *end, bool segments,
                                                             int pieces) {
  std::vector<const char *> cuts{p};
  const size_t step = size_t(end - p) / size_t(pieces);
  for (int i = 1; i < pieces; ++i) {
    const char *from = std::max(cuts.back(), p + step * size_t(i));
    const size_t at = std::string_view(from, size_t(end - from)).find("},{");
    if (at == std::string_view::npos) break;
    cuts.push_back(from + at + 1);  // the comma
  }
  cuts.push_back(end);
  const size_t n = cuts.size() - 1;
  std::vector<size_t> starts(n + 1, 0), counts(n, 0);
  std::vector<char> ok(n, 0);
  auto from = [&](size_t i) { return i == 0 ? cuts[0] : cuts[i] + 1; };  // past the comma
  jobs::runParts(jobs::Pool::readParts, int(n), [&](int i) {
    counts[size_t(i)] = size_t(std::count(from(size_t(i)), cuts[size_t(i) + 1], '{'));
  });
  for (size_t i = 0; i < n; ++i) starts[i + 1] = starts[i] + counts[i];
  std::fill(counts.begin(), counts.end(), 0);
  std::vector<RecordPoint> out(starts[n]);
  auto read = [&](size_t i) {
    RecordPoint *at = out.data() + starts[i];
    const size_t room = starts[i + 1] - starts[i];
    ok[i] = storedItems(from(i), cuts[i + 1], segments, [&](const RecordPoint &pt) {
      if (counts[i] == room) return false;
      at[counts[i]++] = pt;
      return true;
    });
  };
  jobs::runParts(jobs::Pool::readParts, int(n), [&](int i) { read(size_t(i)); });
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return std::nullopt;
  // A brace inside a key counted an item too many: close the gaps.
  size_t length = counts[0];
  for (size_t i = 1; i < n; ++i) {
    const auto first = out.begin() + std::ptrdiff_t(starts[i]);
    if (length != starts[i]) std::copy(first, first + std::ptrdiff_t(counts[i]), out.begin() + std::ptrdiff_t(length));
    length += counts[i];
  }
  out.resize(length);
  return out;
}

// The points of a "path" read where it is stored (quotes escaped as \"),
// checked as checkPoints does; nullopt for anything else, which the general
// path decides. A long one is read in pieces on several threads.
std::optional<std::vector<RecordPoint>> storedPathPoints(std::string_view raw, bool segments) {
  const char *p = raw.data(), *end = p + raw.size();
  auto isWs = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (p < end && isWs(*p)) ++p;
  while (end > p && isWs(end[-1])) --end;
  if (end - p < 2 || *p != '[' || end[-1] != ']') return std::nullopt;
  ++p;
  --end;
  const char *inner = p;
  while (inner < end && isWs(*inner)) ++inner;
  if (inner == end) return std::vector<RecordPoint>();
  constexpr size_t kPieceBytes = size_t(1) << 18;
  const int pieces = int(std::min<size_t>(size_t(end - p) / kPieceBytes, size_t(longPieces())));
  if (pieces > 1)
    if (auto read = storedItemsInPieces(p, end, segments, pieces)) return read;
  std::vector<RecordPoint> out;
  out.reserve(size_t(std::count(p, end, '{')));
  if (!storedItems(p, end, segments, [&](const RecordPoint &pt) {
        out.push_back(pt);
        return true;
      }))
    return std::nullopt;
  return out;
}

std::string unescapeStored(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    out += raw[i];
  }
  return out;
}

std::optional<Fields> fastFields(const std::string &text) {
  Scan s{text.data(), text.data() + text.size()};
  Fields f;
  if (!s.eat('{')) return std::nullopt;
  std::vector<std::string_view> seen;
  if (!s.eat('}')) {
    do {
      std::string_view key;
      if (!s.plain(key) || !s.eat(':')) return std::nullopt;
      // Duplicate keys are left to the general reader.
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) return std::nullopt;
      seen.push_back(key);
      std::string_view sv;
      double v = 0;
      if (key == "paintType" || key == "color" || key == "picture") {
        if (!s.plain(sv)) return std::nullopt;
        const QString q = QString::fromUtf8(sv.data(), qsizetype(sv.size()));
        (key == "paintType" ? f.paintType : key == "color" ? f.color : f.picture) = q;
      } else if (key == "path") {
        std::string_view raw;
        if (!s.quotedSpan(raw)) return std::nullopt;
        f.rawPath = raw;
      } else if (key == "startPoint" || key == "endPoint") {
        bool hx = false, hy = false;
        double x = 0, y = 0;
        const bool ok = s.numberObject([&](std::string_view k, double n) {
          if (k == "x") {
            x = n;
            hx = true;
          } else if (k == "y") {
            y = n;
            hy = true;
          }
        });
        if (!ok) return std::nullopt;
        if (hx && hy) (key == "startPoint" ? f.startPoint : f.endPoint) = QPointF(x, y);
      } else if (key == "thickness" || key == "width" || key == "height" || key == "xLeft" || key == "xRight" ||
                 key == "yTop" || key == "yBottom") {
        if (!s.num(v)) return std::nullopt;
        std::optional<double> &slot = key == "thickness" ? f.thickness
                                      : key == "width"   ? f.width
                                      : key == "height"  ? f.height
                                      : key == "xLeft"   ? f.xLeft
                                      : key == "xRight"  ? f.xRight
                                      : key == "yTop"    ? f.yTop
                                                         : f.yBottom;
        slot = v;
        if (key == "xLeft") f.hasXLeft = true;
      } else {
        return std::nullopt;
      }
    } while (s.eat(','));
    if (!s.eat('}')) return std::nullopt;
  }
  s.ws();
  if (s.p != s.end) return std::nullopt;
  return f;
}

StrokeRecord build(const Fields &f) {
  StrokeRecord r;
  if (!f.paintType) return r;
  r.paintType = *f.paintType;

  if (r.paintType == QLatin1String("picture")) {
    if (!f.picture || !f.width || !f.height) return r;
    r.picture = *f.picture;
    r.width = *f.width;
    r.height = *f.height;
    r.valid = std::isfinite(r.width) && std::isfinite(r.height);
    return r;
  }

  if (!f.startPoint || !f.endPoint || !(f.path || f.rawPath) || !f.color || !f.thickness) return r;
  r.startPoint = *f.startPoint;
  r.endPoint = *f.endPoint;
  r.thickness = *f.thickness;
  const bool segments = r.paintType == QLatin1String("smoothLine");
  std::optional<std::vector<RecordPoint>> stored;
  if (f.rawPath) stored = storedPathPoints(*f.rawPath, segments);
  if (stored) {
    r.path = std::move(*stored);
  } else {
    const std::string text = f.path ? *f.path : unescapeStored(*f.rawPath);
    auto pts = fastPathPoints(text);
    if (!pts) pts = slowPathPoints(text);
    if (!pts || !checkPoints(*pts, segments, r.path)) return r;
  }
  r.color = color_convert::stringToColor(*f.color);

  if (!f.hasXLeft) {
    if (r.paintType == QLatin1String("circle")) {
      const double rad = std::hypot(r.endPoint.x() - r.startPoint.x(), r.endPoint.y() - r.startPoint.y());
      r.xLeft = r.startPoint.x() - rad;
      r.xRight = r.startPoint.x() + rad;
      r.yTop = r.startPoint.y() - rad;
      r.yBottom = r.startPoint.y() + rad;
    } else {
      widenBox(r.xLeft, r.xRight, r.yTop, r.yBottom, r.startPoint);
      widenBox(r.xLeft, r.xRight, r.yTop, r.yBottom, r.endPoint);
      for (const RecordPoint &p : r.path) widenBox(r.xLeft, r.xRight, r.yTop, r.yBottom, QPointF(p.x, p.y));
    }
  } else if (!f.xLeft || !f.xRight || !f.yTop || !f.yBottom) {
    return r;
  } else {
    r.xLeft = *f.xLeft;
    r.xRight = *f.xRight;
    r.yTop = *f.yTop;
    r.yBottom = *f.yBottom;
  }
  r.valid = inRange(r);
  return r;
}

nlohmann::ordered_json pointJson(QPointF p) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["x"] = p.x();
  o["y"] = p.y();
  return o;
}

// The text in UTF-8; a long one converted in pieces on the read-parts pool.
std::string utf8Of(const QString &text) {
  if (text.size() < kLongSpan) return text.toStdString();
  const int pieces = longPieces();
  std::vector<qsizetype> cuts{0};
  for (int i = 1; i < pieces; ++i) {
    qsizetype cut = std::max(cuts.back(), text.size() / pieces * i);
    if (cut < text.size() && text[cut].isLowSurrogate()) ++cut;  // a pair stays whole
    cuts.push_back(cut);
  }
  cuts.push_back(text.size());
  std::vector<QByteArray> parts(static_cast<size_t>(pieces));
  jobs::runParts(jobs::Pool::readParts, pieces, [&](int i) {
    parts[size_t(i)] = QStringView(text).sliced(cuts[size_t(i)], cuts[size_t(i) + 1] - cuts[size_t(i)]).toUtf8();
  });
  std::string out;
  qsizetype size = 0;
  for (const QByteArray &part : parts) size += part.size();
  out.reserve(size_t(size));
  for (const QByteArray &part : parts) out.append(part.constData(), size_t(part.size()));
  return out;
}

}  // namespace

void widenBox(double &left, double &right, double &top, double &bottom, QPointF p) {
  if (left == 0 && right == 0 && top == 0 && bottom == 0) {
    left = right = p.x();
    top = bottom = p.y();
  }
  left = std::min(left, p.x());
  right = std::max(right, p.x());
  top = std::min(top, p.y());
  bottom = std::max(bottom, p.y());
}

StrokeRecord read(const QString &text) {
  const std::string utf8 = utf8Of(text);
  try {
    std::optional<Fields> f = fastFields(utf8);
    if (!f) f = slowFields(utf8);
    return f ? build(*f) : StrokeRecord{};
  } catch (const std::exception &) {  // one record never stops a note from loading
    return {};
  }
}

std::string pathText(const StrokeRecord &r) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  const bool segments = r.paintType == QLatin1String("smoothLine");
  for (const RecordPoint &p : r.path) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["x"] = p.x;
    o["y"] = p.y;
    if (segments) {
      o["x2"] = p.x2;
      o["y2"] = p.y2;
      o["w"] = p.w;
    }
    a.push_back(std::move(o));
  }
  return jsonnumber::dumpJson(a);
}

QString write(const StrokeRecord &r) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["paintType"] = r.paintType.toStdString();
  o["startPoint"] = pointJson(r.startPoint);
  o["endPoint"] = pointJson(r.endPoint);
  o["path"] = pathText(r);
  o["color"] = color_convert::colorToString(r.color).toStdString();
  o["thickness"] = r.thickness;
  o["xLeft"] = r.xLeft;
  o["xRight"] = r.xRight;
  o["yTop"] = r.yTop;
  o["yBottom"] = r.yBottom;
  return QString::fromStdString(jsonnumber::dumpJson(o));
}

}  // namespace stroke_record
