#include "markdown/inline_parser.h"
#include "markdown/util.h"

namespace markdown {

namespace {

bool isLinkSpace(char16_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\f'; }

// One more code unit scanned; false once the parser's link budget is spent.
bool charge(InlineParser &parser) { return --parser.linkScanBudget >= 0; }

// Appends the code units from the position up to the first one `stops` (or the end) and moves
// there, charging each as the scans do one by one: false when the budget runs out on the way
// or the text ends after them.
template <typename Stops>
bool takeRun(InlineParser &parser, QString &text, Stops stops) {
  const qsizetype n = parser.source.size();
  qsizetype e = parser.pos;
  while (e < n && !stops(parser.charAt(e))) ++e;
  if (e - parser.pos > parser.linkScanBudget) {
    // Stopped on the first code unit the budget cannot pay for, as the scans stop.
    parser.pos += parser.linkScanBudget;
    parser.linkScanBudget = -1;
    return false;
  }
  parser.linkScanBudget -= e - parser.pos;
  text += QStringView(parser.source).mid(parser.pos, e - parser.pos);
  parser.pos = e;
  return e < n;
}

void moveThroughWhitespace(InlineParser &parser) {
  while (!parser.isDone()) {
    const char16_t c = parser.charAt(parser.pos);
    if (c != ' ' && !(c >= 9 && c <= 13)) return;
    ++parser.pos;
  }
}

// The text up to an unescaped `closing` (the position stays on it); a backslash keeps
// itself unless it escapes a backslash or `closing`. None at the end of the text, when
// the scan budget runs out, or at an unescaped `forbidden` (0: none).
std::optional<QString> scanUntil(InlineParser &parser, char16_t closing, char16_t forbidden) {
  QString text;
  while (true) {
    if (!charge(parser)) return std::nullopt;
    const char16_t c = parser.charAt(parser.pos);
    if (c == '\\') {
      ++parser.pos;
      if (parser.isDone()) return std::nullopt;
      const char16_t next = parser.charAt(parser.pos);
      if (next != '\\' && next != closing) text += QLatin1Char('\\');
      text += QChar(next);
    } else if (c == closing) {
      return text;
    } else if (forbidden && c == forbidden) {
      return std::nullopt;
    } else {
      ++parser.linkScanBudget;  // charged again by the run
      if (!takeRun(parser, text, [&](char16_t u) { return u == '\\' || u == closing || (forbidden && u == forbidden); }))
        return std::nullopt;
      continue;
    }
    ++parser.pos;
    if (parser.isDone()) return std::nullopt;
  }
}

// A title in quotes, apostrophes or parentheses, followed by white space and ")"; the
// position stays on that ")".
std::optional<QString> parseTitle(InlineParser &parser) {
  moveThroughWhitespace(parser);
  if (parser.isDone()) return std::nullopt;
  const char16_t delimiter = parser.charAt(parser.pos);
  if (delimiter != '"' && delimiter != '\'' && delimiter != '(') return std::nullopt;
  const char16_t closing = delimiter == '(' ? u')' : delimiter;
  ++parser.pos;
  if (parser.isDone()) return std::nullopt;
  const auto title = scanUntil(parser, closing, 0);
  if (!title) return std::nullopt;
  ++parser.pos;
  if (parser.isDone()) return std::nullopt;
  moveThroughWhitespace(parser);
  if (parser.isDone()) return std::nullopt;
  if (parser.charAt(parser.pos) != ')') return std::nullopt;
  return title;
}

// After a destination: a title, or at least the ")" that closes the link.
bool titleOrClose(InlineParser &parser, std::optional<QString> &title) {
  title = parseTitle(parser);
  return title || (!parser.isDone() && parser.charAt(parser.pos) == ')');
}

std::optional<InlineLink> parseBracketedDestination(InlineParser &parser) {
  ++parser.pos;  // "<"
  QString destination;
  while (true) {
    if (parser.isDone() || !charge(parser)) return std::nullopt;
    const char16_t c = parser.charAt(parser.pos);
    if (c == '\\') {
      ++parser.pos;
      if (parser.isDone()) return std::nullopt;
      const char16_t next = parser.charAt(parser.pos);
      if (next != '\\' && next != '>') destination += QLatin1Char('\\');
      destination += QChar(next);
    } else if (c == '\n' || c == '\r' || c == '\f') {
      return std::nullopt;
    } else if (c == ' ') {
      destination += QLatin1String("%20");
    } else if (c == '>') {
      break;
    } else {
      destination += QChar(c);
    }
    ++parser.pos;
  }
  ++parser.pos;  // ">"
  if (parser.isDone()) return std::nullopt;
  const char16_t c = parser.charAt(parser.pos);
  if (isLinkSpace(c)) {
    std::optional<QString> title;
    if (!titleOrClose(parser, title)) return std::nullopt;
    return InlineLink{destination, title};
  }
  if (c == ')') return InlineLink{destination, std::nullopt};
  return std::nullopt;
}

std::optional<InlineLink> parseBareDestination(InlineParser &parser) {
  int parenCount = 1;
  QString destination;
  while (true) {
    if (!charge(parser)) return std::nullopt;
    const char16_t c = parser.charAt(parser.pos);
    if (c == '\\') {
      ++parser.pos;
      if (parser.isDone()) return std::nullopt;
      const char16_t next = parser.charAt(parser.pos);
      const bool escapable = next == '\\' || next == '(' || next == ')' ||
                             (parser.document.escapedDestinationSpaces && (next <= ' ' || next == '<'));
      if (!escapable) destination += QLatin1Char('\\');
      destination += QChar(next);
    } else if (isLinkSpace(c)) {
      std::optional<QString> title;
      if (!titleOrClose(parser, title)) return std::nullopt;
      if (--parenCount == 0) return InlineLink{destination, title};
    } else if (c == '(') {
      ++parenCount;
      destination += QChar(c);
    } else if (c == ')') {
      if (--parenCount == 0) return InlineLink{destination, std::nullopt};
      destination += QChar(c);
    } else {
      ++parser.linkScanBudget;  // charged again by the run
      if (!takeRun(parser, destination, [](char16_t u) { return u == '\\' || isLinkSpace(u) || u == '(' || u == ')'; }))
        return std::nullopt;
      continue;
    }
    ++parser.pos;
    if (parser.isDone()) return std::nullopt;
  }
}

}  // namespace

std::optional<InlineLink> parseInlineLink(InlineParser &parser) {
  // Every link ends on a ")": without one further on, none can.
  if (parser.lastCloseParen == -2) parser.lastCloseParen = parser.source.lastIndexOf(u')');
  if (parser.lastCloseParen <= parser.pos) return std::nullopt;
  ++parser.pos;  // "("
  moveThroughWhitespace(parser);
  if (parser.isDone()) return std::nullopt;
  if (parser.charAt(parser.pos) == '<') return parseBracketedDestination(parser);
  return parseBareDestination(parser);
}

std::optional<QString> parseReferenceLinkLabel(InlineParser &parser) {
  // ECMAScript: ^\s*$  (a label of white space only is none)
  static const auto blank = pattern("^" ECMA_S R"(*\z)");
  ++parser.pos;  // "["
  if (parser.isDone()) return std::nullopt;
  const auto label = scanUntil(parser, u']', u'[');
  if (!label) return std::nullopt;
  if (blank.match(*label).hasMatch()) return std::nullopt;
  return label;
}

LinkSyntax::LinkSyntax(const char *source, char16_t startCharacter)
    : DelimiterSyntax(source, startCharacter, startCharacter == '!' ? "!" : "[", false, false,
                      {}) {}

ImageSyntax::ImageSyntax() : LinkSyntax(R"(!\[)", u'!') {}

NodePtr LinkSyntax::closeLink(InlineParser &parser, SimpleDelimiter &opener,
                              const ChildrenFunction &getChildren) const {
  const qsizetype closePos = parser.pos;
  // The link text as a label; copied only when there are definitions to look it up in.
  const auto text = [&] {
    return parser.source.mid(opener.endPosition, closePos - opener.endPosition);
  };
  if (closePos + 1 >= parser.source.size()) return resolveReference(parser, text, getChildren);
  const char16_t next = parser.charAt(closePos + 1);
  if (next == '(') {
    parser.pos = closePos + 1;
    if (const auto link = parseInlineLink(parser))
      return createNode(parser, link->destination, link->title, getChildren);
    parser.pos = closePos;
    return resolveReference(parser, text, getChildren);
  }
  if (next == '[') {
    parser.pos = closePos + 1;
    if (parser.pos + 1 < parser.source.size() && parser.charAt(parser.pos + 1) == ']') {
      ++parser.pos;
      return resolveReference(parser, text, getChildren);
    }
    if (const auto label = parseReferenceLinkLabel(parser))
      return resolveReference(parser, [&] { return *label; }, getChildren);
    return nullptr;
  }
  return resolveReference(parser, text, getChildren);
}

NodePtr LinkSyntax::resolveReference(InlineParser &parser,
                                     const std::function<QString()> &label,
                                     const ChildrenFunction &getChildren) const {
  // Without definitions nothing can resolve; skipping the normalisation keeps deeply nested
  // brackets linear.
  if (parser.document.linkReferences.isEmpty()) return nullptr;
  const auto it = parser.document.linkReferences.constFind(normalizeLinkLabel(label()));
  if (it == parser.document.linkReferences.constEnd()) return nullptr;
  return createNode(parser, it->destination, it->title, getChildren);
}

NodePtr LinkSyntax::createNode(InlineParser &parser, const QString &destination, const std::optional<QString> &title,
                               const ChildrenFunction &getChildren) const {
  auto a = parser.makeNode<Element>(QStringLiteral("a"), getChildren());
  a->attributes.set(QStringLiteral("href"), escapeAttribute(destination));
  if (title && !title->isEmpty())
    a->attributes.set(QStringLiteral("title"), escapeAttribute(*title));
  return a;
}

NodePtr ImageSyntax::createNode(InlineParser &parser, const QString &destination, const std::optional<QString> &title,
                                const ChildrenFunction &getChildren) const {
  QString alt;
  for (const NodePtr &child : getChildren()) alt += QStringView(child->textContent());  // copied: texts may be views
  auto img = parser.makeNode<Element>(QStringLiteral("img"));
  img->attributes.set(QStringLiteral("src"), destination);
  img->attributes.set(QStringLiteral("alt"), alt);
  if (title && !title->isEmpty())
    img->attributes.set(QStringLiteral("title"),
                        escapeAttribute(QString(*title).replace(u'&', QStringLiteral("&amp;"))));
  return img;
}

}  // namespace markdown
