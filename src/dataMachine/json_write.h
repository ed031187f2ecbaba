// Appends JSON text straight from Qt strings, byte for byte as
// nlohmann::json::dump writes it (only '"', '\\' and control characters are
// escaped; lone surrogates become '?'). Used where the index is written
// often and large.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <type_traits>

namespace jsonwrite {

// Qt text of a stored UTF-8 string.
inline QString q(const std::string &s) { return QString::fromStdString(s); }

inline void appendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Writes the escape of '"', '\\' or a control character; false for any other unit.
inline bool appendEscape(std::string &out, char16_t u) {
  static const char hex[] = "0123456789abcdef";
  switch (u) {
    case '"': out += "\\\""; return true;
    case '\\': out += "\\\\"; return true;
    case '\b': out += "\\b"; return true;
    case '\f': out += "\\f"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    default: break;
  }
  if (u >= 0x20) return false;
  out += "\\u00";
  out += hex[u >> 4];
  out += hex[u & 0xF];
  return true;
}

inline void appendString(std::string &out, QStringView s) {
  out += '"';
  const qsizetype n = s.size();
  const char16_t *d = s.utf16();
  for (qsizetype i = 0; i < n; ++i) {
    // A run of plain ASCII is copied in one step.
    qsizetype j = i;
    while (j < n && d[j] >= 0x20 && d[j] < 0x80 && d[j] != '"' && d[j] != '\\') ++j;
    if (j > i) {
      const size_t at = out.size();
      out.resize(at + size_t(j - i));
      for (qsizetype k = i; k < j; ++k) out[at + size_t(k - i)] = char(d[k]);
      i = j - 1;
      continue;
    }
    const char16_t u = d[i];
    if (appendEscape(out, u)) {
      continue;
    } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(d[i + 1])) {
      appendUtf8(out, QChar::surrogateToUcs4(u, d[i + 1]));
      ++i;
    } else if (QChar::isSurrogate(u)) {
      out += '?';  // as QString::toUtf8 writes a lone surrogate
    } else {
      appendUtf8(out, u);
    }
  }
  out += '"';
}

// UTF-8 text as a JSON string: its bytes as they are, escapes aside. Into a
// std::string or a QByteArray.
template <typename Out>
void appendUtf8String(Out &out, std::string_view text) {
  out.reserve(out.size() + decltype(out.size())(text.size() + text.size() / 4 + 2));
  out += '"';
  size_t plain = 0;  // start of the run not yet copied
  std::string escape;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    out.append(text.data() + plain, decltype(out.size())(i - plain));
    if constexpr (std::is_same_v<Out, std::string>) {
      appendEscape(out, ch);
    } else {
      escape.clear();
      appendEscape(escape, ch);
      out.append(escape.data(), decltype(out.size())(escape.size()));
    }
    plain = i + 1;
  }
  out.append(text.data() + plain, decltype(out.size())(text.size() - plain));
  out += '"';
}

inline void appendList(std::string &out, const QStringList &list) {
  out += '[';
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    appendString(out, list[i]);
  }
  out += ']';
}

}  // namespace jsonwrite
