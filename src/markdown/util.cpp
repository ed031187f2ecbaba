#include "markdown/util.h"

#include <array>
#include <cstring>
#include <string_view>

namespace markdown {

namespace {
QString escape(const QString &text, bool quotes) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"':
        if (quotes) {
          out += QLatin1String("&quot;");
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
  return out;
}
}  // namespace

QString escapeHtml(const QString &text) { return escape(text, false); }
QString escapeHtmlAttribute(const QString &text) { return escape(text, true); }

bool isAsciiAlnum(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAsciiPunctuation(char16_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

QString escapeAttribute(const QString &text) {
  // Most destinations hold neither: they are kept as they are.
  if (!text.contains(u'\\') && !text.contains(u'"')) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == '\\') {
      if (i + 1 == text.size()) {
        out += QLatin1Char('\\');
        continue;
      }
      const char16_t next = text.at(++i).unicode();
      if (next == '"')
        out += QLatin1String("&quot;");
      else if (isAsciiPunctuation(next))
        out += QChar(next);
      else
        out += QLatin1String("%5C") + QChar(next);
    } else if (c == '"') {
      out += QLatin1String("%22");
    } else {
      out += QChar(c);
    }
  }
  return out;
}

QString normalizeLinkLabel(const QString &label) {
  // _oneOrMoreWhitespacePattern: /[ \n\r\t]+/g
  static const QRegularExpression ws = pattern("[ \\n\\r\\t]+");
  return ecma::trim(label).replace(ws, QStringLiteral(" ")).toLower();
}

namespace {
// Whether an address keeps the code unit as it is: ASCII letters, digits and a few marks.
bool keptInUri(char16_t c) {
  static constexpr auto kept = [] {
    std::array<bool, 128> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[size_t(c)] = table[size_t(c - 'a' + 'A')] = true;
    for (int c = '0'; c <= '9'; ++c) table[size_t(c)] = true;
    for (const char c : std::string_view("!#$&'()*+,-./:;=?_~@")) table[size_t(c)] = true;
    return table;
  }();
  return c < kept.size() && kept[c];
}
}  // namespace

QString encodeFullUri(const QString &uri) {
  // Most addresses need nothing encoded: they are their own text.
  qsizetype kept = 0;
  while (kept < uri.size() && keptInUri(uri.at(kept).unicode())) ++kept;
  if (kept == uri.size()) return uri;
  // The rest byte by byte of its UTF-8 (the part before is ASCII, one byte a code unit).
  static constexpr char hex[] = "0123456789ABCDEF";
  QString out;
  out.reserve(uri.size() + 8);
  out.append(QStringView(uri).first(kept));
  const QByteArray utf8 = QStringView(uri).sliced(kept).toUtf8();
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if (keptInUri(b)) {
      out += QChar(b);
    } else {
      out += QLatin1Char('%');
      out += QLatin1Char(hex[b >> 4]);
      out += QLatin1Char(hex[b & 15]);
    }
  }
  return out;
}

qsizetype characterReferenceAt(QStringView text, qsizetype pos) {
  if (pos >= text.size() || text.at(pos) != u'&') return -1;
  qsizetype e = pos + 1;
  while (e < text.size() && (isAsciiAlnum(text.at(e).unicode()) || text.at(e) == u'#')) ++e;
  return e < text.size() && text.at(e) == u';' ? e + 1 - pos : -1;
}

char16_t whiteSpaceReference(QStringView reference) {
  if (reference.size() < 4 || !reference.startsWith(u"&#") || !reference.endsWith(u';')) return 0;
  QStringView digits = reference.mid(2, reference.size() - 3);
  uint base = 10;
  if (digits.startsWith(u'x') || digits.startsWith(u'X')) {
    digits = digits.mid(1);
    base = 16;
  }
  // Seven digits hold every code point; longer ones are no white space.
  if (digits.isEmpty() || digits.size() > 7) return 0;
  uint value = 0;
  for (const QChar d : digits) {
    const char16_t c = d.unicode();
    uint digit = 16;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit >= base) return 0;
    value = value * base + digit;
  }
  return value <= 0xFFFF && ecma::isSpace(char16_t(value)) ? char16_t(value) : 0;
}

bool isValidUtf16(QStringView text) {
  // Most text holds no surrogate at all, which one pass over four code units at a time tells:
  // a surrogate's top five bits read 11011, so masked and flipped its lane is zero.
  const char16_t *units = text.utf16();
  const qsizetype n = text.size();
  bool surrogates = false;
  qsizetype at = 0;
  for (; at + 4 <= n && !surrogates; at += 4) {
    quint64 word;
    std::memcpy(&word, units + at, sizeof word);
    const quint64 lanes = (word & 0xF800F800F800F800ull) ^ 0xD800D800D800D800ull;
    surrogates = ((lanes - 0x0001000100010001ull) & ~lanes & 0x8000800080008000ull) != 0;
  }
  for (; at < n && !surrogates; ++at) surrogates = (units[at] & 0xF800) == 0xD800;
  if (!surrogates) return true;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate()) {
      if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return false;
      ++i;
    } else if (c.isLowSurrogate()) {
      return false;
    }
  }
  return true;
}

QRegularExpression pattern(const char *source, QRegularExpression::PatternOptions options) {
  return QRegularExpression(QString::fromUtf8(source), options);
}

}  // namespace markdown
