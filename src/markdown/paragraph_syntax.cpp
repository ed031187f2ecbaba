#include "markdown/block_syntaxes.h"
#include "markdown/util.h"

namespace markdown {

namespace {

// ECMAScript: [ ]{0,3}\[   (tested at the first character of a line)
bool mayStartDefinition(const QString &line) {
  qsizetype i = 0;
  while (i < 3 && i < line.size() && line.at(i) == u' ') ++i;
  return i < line.size() && line.at(i) == u'[';
}

// Lines left of a paragraph once the definitions at its front are stored.
QStringList extractReflinkDefinitions(Document &document, const QStringList &lines) {
  qsizetype i = 0;
  while (true) {
    if (!mayStartDefinition(lines.at(i))) return lines.mid(i);
    QString contents = lines.at(i);
    qsizetype j = i + 1;
    bool restarted = false;
    for (; j < lines.size(); ++j) {
      if (mayStartDefinition(lines.at(j))) {
        if (!parseReflinkDefinition(document, contents)) return lines.mid(i);
        i = j;
        restarted = true;
        break;
      }
      contents += QLatin1Char('\n') + lines.at(j);
    }
    if (restarted) continue;
    if (parseReflinkDefinition(document, contents)) return {};
    for (j = lines.size() - 1; j >= i; --j) {
      if (parseReflinkDefinition(document, lines.mid(i, j - i).join('\n')))
        return lines.mid(j);
    }
    return lines.mid(i);
  }
}

}  // namespace

// ECMAScript (multi-line mode), as one pattern:
//   ^[ ]{0,3}\[((?:\\\]|[^\]])+)\]:\s*(?:<(\S+)>|(\S+))\s*("[^"]+"|'[^']+'|\([^)]+\)|)\s*$
// The label is found by a scan instead of the alternation (which needs backtracking stack per
// character): its candidate ends are tried from the longest down, as the engine would, and
// the rest is this pattern anchored at the "]" that closes the label.
bool parseReflinkDefinition(Document &document, const QString &text) {
  static const auto lead = pattern(R"(^[ ]{0,3}\[)");
  static const auto rest = pattern(
      R"(\]:)" ECMA_S R"(*(?:<()" ECMA_NS R"(+)>|()" ECMA_NS R"(+)))" ECMA_S
      R"(*("[^"]+"|'[^']+'|\([^)]+\)|))" ECMA_S "*" ECMA_EOL);
  static const auto blank = pattern("^" ECMA_S R"(*\z)");

  const auto leadMatch = lead.match(text);
  if (!leadMatch.hasMatch()) return false;
  const qsizetype labelStart = leadMatch.capturedEnd(0);
  // The label cannot run past the first "]" that has no backslash before it.
  qsizetype limit = labelStart;
  while (limit < text.size() &&
         !(text.at(limit) == QLatin1Char(']') &&
           (limit == labelStart || text.at(limit - 1) != QLatin1Char('\\'))))
    ++limit;
  for (qsizetype end = std::min<qsizetype>(limit, text.size() - 1); end > labelStart; --end) {
    if (text.at(end) != QLatin1Char(']') || end + 1 >= text.size() ||
        text.at(end + 1) != QLatin1Char(':'))
      continue;
    const auto m = matchAt(rest, text, end);
    if (!m.hasMatch()) continue;
    if (m.capturedEnd(0) != text.size()) return false;
    const QString label = text.mid(labelStart, end - labelStart);
    if (blank.match(label).hasMatch()) return false;
    const QString destination = m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2);
    const QString rawTitle = m.captured(3);
    std::optional<QString> title;
    if (!rawTitle.isEmpty()) title = rawTitle.mid(1, rawTitle.size() - 2);
    const QString key = normalizeLinkLabel(label);
    if (!document.linkReferences.contains(key))
      document.linkReferences.insert(key, LinkReference{destination, title});
    return true;
  }
  return false;
}

NodePtr ParagraphSyntax::parse(BlockParser &parser) const {
  QStringList lines{parser.current()};
  parser.advance();
  while (!parser.blockEnd()) {
    lines.append(parser.current());
    parser.advance();
  }
  const QStringList remaining = extractReflinkDefinitions(parser.document(), lines);
  if (remaining.isEmpty()) return std::make_shared<Text>(QString());
  return std::make_shared<Element>(
      QStringLiteral("p"),
      NodeList{std::make_shared<UnparsedContent>(ecma::trimRight(remaining.join('\n')))});
}

}  // namespace markdown
