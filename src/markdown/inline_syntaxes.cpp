/*
 * Recognises the inline constructs of the dialect at one position of the text and turns them into
 * tree nodes, delimiters or plain text. tryMatch() drives each attempt: matchAt() measures the
 * match without moving the parser, then onMatch() either adds something and returns true, so that
 * the match is consumed, or moves the position itself and returns false, so that the characters
 * stay text. Most matchers are character scans that must agree with the pattern beside them. What
 * they remember between calls is kept in the InlineParser, because the syntax objects are shared.
 * Delimiter syntaxes only record what may open or close; pairing is left to the parser.
 */
#include "markdown/inline_parser.h"
#include "markdown/util.h"

namespace markdown {

namespace {
// ASCII only, as in the patterns' classes: an accented letter ends a word run or an address label
// here, where QChar's own letter test would accept it.
bool isAlnum(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
}  // namespace

// An empty firstChars leaves the set empty, which anyStart() reads as "may start anywhere".
InlineSyntax::InlineSyntax(const char *source, std::optional<char16_t> startCharacter,
                           const char *firstChars)
    : pattern_(markdown::pattern(source, QRegularExpression::MultilineOption)),
      startCharacter_(startCharacter) {
  // The cast keeps a char with its high bit set from becoming a huge index where char is signed.
  // The characters must still be below 128, as bitset::set() throws past its size.
  for (const char *c = firstChars; *c; ++c) firstChars_.set(size_t(static_cast<unsigned char>(*c)));
}

// Leaving this uncalled means any second code unit, or none, is possible. Call it only when every
// match has at least two code units, or the pre-test would drop shorter matches.
void InlineSyntax::setSecondChars(const char *chars) {
  for (const char *c = chars; *c; ++c) secondChars_.set(size_t(static_cast<unsigned char>(*c)));
}

// A code unit past ASCII passes only when the set is empty, since the set cannot hold it.
bool InlineSyntax::mayStartWith(char16_t c) const {
  return anyStart() || (c < 128 && firstChars_.test(c));
}

// Tries every ASCII code unit as a first and, for space and tab, as a second one. The literal " *
// " starts with a space but has "*" second, so the answer is false; a syntax that starts at a
// space and sets no second characters gets true.
bool InlineSyntax::mayMatchInWordRun() const {
  auto wordRunChar = [](char16_t c) { return c == ' ' || c == '\t' || isAlnum(c); };
  for (char16_t c = 0; c < 128; ++c) {
    if (!wordRunChar(c) || !mayStartWith(c)) continue;
    // A letter or digit is enough by itself; what follows it does not matter.
    if (isAlnum(c)) return true;
    for (char16_t next = 0; next < 128; ++next)
      if (wordRunChar(next) && maySecond(next)) return true;
  }
  return false;
}

// The result tells whether the syntax matched, not whether a node was added: a match that stays
// text also returns true.
bool InlineSyntax::tryMatch(InlineParser &parser) const {
  // Reads the source directly, so the position must be before the end of the text.
  if (startCharacter_ && parser.charAt(parser.pos) != *startCharacter_) return false;
  std::optional<QRegularExpressionMatch> match;
  const qsizetype length = matchAt(parser, parser.pos, match);
  if (length < 0) return false;
  // Text pending before the match has to reach the tree before any node onMatch() adds, or the
  // order would be reversed. Matches that keep their text may skip this when the document joins
  // such text, so that it all stays pending as one stretch.
  if (!(keepsText() && parser.document.joinKeptText)) parser.writeText();
  // consume() moves both position and start. After a false result onMatch() has already advanced
  // the position, and consuming here would count the length twice.
  if (onMatch(parser, match ? &*match : nullptr, length)) parser.consume(length);
  return true;
}

// Tries the cheapest form that was set up: the literal, then the run character, then the pattern.
// Only the last fills `match`, so an onMatch() that reads groups needs a syntax without a literal
// or run character.
qsizetype InlineSyntax::matchAt(InlineParser &parser, qsizetype pos,
                                std::optional<QRegularExpressionMatch> &match) const {
  const QString &s = parser.source;
  if (!literal_.isEmpty()) {
    // Literals are a few code units: compared in place.
    const qsizetype k = literal_.size();
    // Without this test a literal cut off by the end of the text would be read past the end.
    if (pos + k > s.size()) return -1;
    for (qsizetype i = 0; i < k; ++i)
      if (s.at(pos + i) != literal_.at(i)) return -1;
    return k;
  }
  if (runCharacter_) {
    qsizetype e = pos;
    while (e < s.size() && s.at(e) == QChar(runCharacter_)) ++e;
    // For "**a" at 0 the run ends at 2, giving 2. An empty run is no match rather than a match of
    // length 0, which would not move the parser.
    return e > pos ? e - pos : -1;
  }
  match = markdown::matchAt(pattern_, s, pos, parser.sourceValid());
  return match->hasMatch() ? match->capturedLength(0) : -1;
}

// Passes by the literal, the run scan and any matchAt() override, so a change to a scan needs the
// same change in its pattern string for the two to agree.
qsizetype InlineSyntax::patternMatchAt(const QString &text, qsizetype pos) const {
  const auto m = markdown::matchAt(pattern_, text, pos);
  return m.hasMatch() ? m.capturedLength(0) : -1;
}

TextSyntax::TextSyntax(const char *pattern, std::optional<char16_t> startCharacter,
                       const char *firstChars, const QString &literal)
    : InlineSyntax(pattern, startCharacter, firstChars) {
  if (!literal.isEmpty()) setLiteral(literal);
  // A one-character literal sets no second character, as anything may follow it. One past ASCII
  // does not fit the set and is left open too.
  if (literal.size() >= 2 && literal.at(1).unicode() < 128) {
    const char second[] = {char(literal.at(1).unicode()), 0};
    setSecondChars(second);
  }
}

bool TextSyntax::onMatch(InlineParser &parser, const QRegularExpressionMatch *,
                         qsizetype length) const {
  // Only the position moves; start stays behind, so the characters join the text that is still to
  // be written.
  parser.advanceBy(length);
  return false;
}

// ECMAScript: &[#a-zA-Z0-9]*;
EntityTextSyntax::EntityTextSyntax() : TextSyntax("&[#a-zA-Z0-9]*;", u'&', "&") {}

qsizetype EntityTextSyntax::matchAt(InlineParser &parser, qsizetype pos,
                                    std::optional<QRegularExpressionMatch> &) const {
  return characterReferenceAt(parser.source, pos);
}

// With decoding on, "&#32;" adds a Text holding one space and the five code units are consumed. A
// zero from whiteSpaceReference() means another kind of reference, which is kept as written.
bool EntityTextSyntax::onMatch(InlineParser &parser, const QRegularExpressionMatch *match,
                               qsizetype length) const {
  if (parser.document.decodeSpaceReferences) {
    if (const char16_t c = whiteSpaceReference(QStringView(parser.source).mid(parser.pos, length))) {
      parser.addNode(parser.makeNode<Text>(QString(QChar(c))));
      return true;
    }
  }
  return TextSyntax::onMatch(parser, match, length);
}


// ECMAScript: <[/!?]?[A-Za-z][A-Za-z0-9-]*(?:\s[^>]*)?>
InlineHtmlSyntax::InlineHtmlSyntax()
    : TextSyntax(R"(<[/!?]?[A-Za-z][A-Za-z0-9-]*(?:)" ECMA_S R"([^>]*)?>)", u'<', "<") {}

qsizetype InlineHtmlSyntax::matchAt(InlineParser &parser, qsizetype pos,
                                    std::optional<QRegularExpressionMatch> &match) const {
  // Without a ">" further on, "[^>]*" would scan to the end at every "<".
  if (parser.lastGreaterThan == -2) parser.lastGreaterThan = parser.source.lastIndexOf(u'>');
  // A text without ">" has stored -1, which is below every position, while -2 means not searched
  // yet. The backward search therefore runs once per parser.
  if (parser.lastGreaterThan < pos) return -1;
  if (!parser.sourceValid()) return InlineSyntax::matchAt(parser, pos, match);
  // The pattern by character tests: an optional "/", "!" or "?", a letter, letters, digits
  // and "-", then the ">" at once or after white space and anything but ">".
  const QString &s = parser.source;
  const qsizetype n = s.size();
  qsizetype i = pos + 1;
  if (i < n && (s.at(i) == u'/' || s.at(i) == u'!' || s.at(i) == u'?')) ++i;
  auto isLetter = [](char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (i >= n || !isLetter(s.at(i).unicode())) return -1;
  ++i;
  while (i < n && (isAlnum(s.at(i).unicode()) || s.at(i) == u'-')) ++i;
  if (i >= n) return -1;
  // For "<br>" at 0, i has stopped at 3 and the length is 4.
  if (s.at(i) == u'>') return i + 1 - pos;
  // The name must be followed by ">" or white space, so "<a.b>" is refused at the ".".
  if (!ecma::isSpace(s.at(i).unicode())) return -1;
  // The rest may hold anything but ">", line feeds included, so a tag can span lines: "<a", a line
  // feed and "b>" match with length 5.
  const qsizetype close = s.indexOf(u'>', i + 1);
  return close < 0 ? -1 : close + 1 - pos;
}

// ECMAScript: [ \tA-Za-z0-9]*[A-Za-z0-9](?=\s)
WordTextSyntax::WordTextSyntax()
    : TextSyntax("[ \\tA-Za-z0-9]*[A-Za-z0-9](?=" ECMA_S ")", std::nullopt,
                 " \tabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") {}

qsizetype WordTextSyntax::matchAt(InlineParser &parser, qsizetype pos,
                                  std::optional<QRegularExpressionMatch> &) const {
  // The longest match ends at the last alphanumeric of the run [ \tA-Za-z0-9]* that is
  // followed by white space; it is the same for every start inside the run.
  auto &cache = parser.wordRun;
  const QString &s = parser.source;
  const qsizetype n = s.size();
  auto inClass = [](char16_t c) { return c == ' ' || c == '\t' || isAlnum(c); };
  // Inside a remembered run the scan is skipped. The end itself is excluded because its character
  // lies outside the class.
  if (!(cache.from >= 0 && pos >= cache.from && pos < cache.end)) {
    qsizetype e = pos;
    while (e < n && inClass(s.at(e).unicode())) ++e;
    if (e == pos) return -1;
    qsizetype best = -1;
    // The class already takes in spaces and tabs, so white space that stops the run is of another
    // kind, such as a line feed. The whole run then matches if it ends in a letter or digit.
    if (e < n && ecma::isSpace(s.at(e).unicode()) && isAlnum(s.at(e - 1).unicode())) {
      best = e;
    } else {
      // Otherwise the match backs up to the last space or tab that follows a letter or digit. In
      // "ab cd." the run ends at 5, and the walk back finds the space at 2, so the match at 0 is
      // "ab". Staying above pos keeps the match at least one code unit long.
      for (qsizetype j = e - 1; j > pos; --j) {
        const char16_t c = s.at(j).unicode();
        if ((c == ' ' || c == '\t') && isAlnum(s.at(j - 1).unicode())) {
          best = j;
          break;
        }
      }
    }
    // A failed search is stored too, as -1, so later positions in the run do not repeat it.
    cache = {pos, e, best};
  }
  // A start at or past the remembered end has no match left: in "ab cd." position 3 compares 2
  // with 3 and gives -1.
  return cache.extra > pos ? cache.extra - pos : -1;
}

// ECMAScript: "<(" + _email + ")>"
EmailAutolinkSyntax::EmailAutolinkSyntax()
    : InlineSyntax(
          R"(<([a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)"
          R"((?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*)>)",
          u'<', "<") {}

namespace {
// Both autolink forms hold no white space and end at the first ">": when the first white
// space or ">" after the "<" is not a ">", neither can match.
bool autolinkCandidate(InlineParser &parser, qsizetype pos) {
  auto &cache = parser.linkStop;
  const QString &s = parser.source;
  const qsizetype from = pos + 1;
  // Unlike the word run, the end counts as inside: a scan that begins on the stopping character
  // stops right there, so the answer is the same.
  if (!(cache.from >= 0 && from >= cache.from && from <= cache.end)) {
    qsizetype e = from;
    while (e < s.size() && !ecma::isSpace(s.at(e).unicode()) && s.at(e) != u'>') ++e;
    cache = {from, e, -1};
  }
  // A scan that ran out of text leaves the end at the text's size, which must be ruled out before
  // reading there. In "<a b>" the stop is the space at 2, so neither form is tried.
  return cache.end < s.size() && s.at(cache.end) == u'>';
}
}  // namespace

// The pattern by character tests: a local part, "@", dot-separated labels of 1 to 63
// letters, digits and "-" that neither start nor end with "-", then the ">".
qsizetype EmailAutolinkSyntax::matchAt(InlineParser &parser, qsizetype pos,
                                       std::optional<QRegularExpressionMatch> &match) const {
  // Has to come first: it also leaves linkStop describing this "<", and the scan below takes its
  // end from there.
  if (!autolinkCandidate(parser, pos)) return -1;
  // A subject with broken surrogate pairs keeps the engine's own answer.
  if (!parser.sourceValid()) return InlineSyntax::matchAt(parser, pos, match);
  const QString &s = parser.source;
  const qsizetype close = parser.linkStop.end;  // the ">"
  static constexpr QLatin1StringView localChars(".!#$%&'*+/=?^_`{|}~-");
  qsizetype i = pos + 1;
  while (i < close && (isAlnum(s.at(i).unicode()) || localChars.contains(s.at(i)))) ++i;
  // "@" is not a local character, so the scan stops at the first one. An empty local part or a
  // missing "@" is no address.
  if (i == pos + 1 || i >= close || s.at(i) != u'@') return -1;
  qsizetype label = i + 1;
  while (true) {
    qsizetype e = label;
    while (e < close && (isAlnum(s.at(e).unicode()) || s.at(e) == u'-')) ++e;
    const qsizetype length = e - label;
    // The length test comes first so that the reads of the first and last characters stay inside
    // the label. In "<a@b.>" the label after the dot is empty and the match fails.
    if (length < 1 || length > 63 || s.at(label) == u'-' || s.at(e - 1) == u'-') return -1;
    if (e == close) return close + 1 - pos;
    if (s.at(e) != u'.') return -1;
    label = e + 1;
  }
}

bool EmailAutolinkSyntax::onMatch(InlineParser &parser, const QRegularExpressionMatch *,
                                  qsizetype length) const {
  // Drops the two angle brackets. The link target is built from this raw address, not from the
  // HTML-escaped copy shown as text, so the target is not escaped twice over.
  const QString address = parser.source.mid(parser.pos + 1, length - 2);
  auto a = parser.makeNode<Element>(
      QStringLiteral("a"), parser.oneNodeList(parser.makeNode<Text>(parser.document.encodeHtml ? escapeHtml(address) : address)));
  a->attributes.set(QStringLiteral("href"), encodeFullUri(QStringLiteral("mailto:") + address));
  parser.addNode(a);
  return true;
}

// ECMAScript: <(([a-zA-Z][a-zA-Z\-\+\.]+):(?://)?[^\s>]*)>
AutolinkSyntax::AutolinkSyntax()
    : InlineSyntax(R"(<(([a-zA-Z][a-zA-Z\-\+\.]+):(?://)?[^)" ECMA_SPACE_CHARS R"(>]*)>)",
                   std::nullopt, "<") {}

// The pattern by character tests: a letter, one or more of letters, "+", "-" and ".", a ":"
// and anything up to the ">" that ends the candidate.
qsizetype AutolinkSyntax::matchAt(InlineParser &parser, qsizetype pos,
                                  std::optional<QRegularExpressionMatch> &match) const {
  if (!autolinkCandidate(parser, pos)) return -1;
  if (!parser.sourceValid()) return InlineSyntax::matchAt(parser, pos, match);
  const QString &s = parser.source;
  // Valid only because autolinkCandidate() has just succeeded for this position. Everything before
  // it is free of white space and ">".
  const qsizetype close = parser.linkStop.end;
  auto isLetter = [](char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  qsizetype i = pos + 1;
  if (i >= close || !isLetter(s.at(i).unicode())) return -1;
  ++i;
  const qsizetype schemeRest = i;
  while (i < close && (isLetter(s.at(i).unicode()) || s.at(i) == u'+' || s.at(i) == u'-' || s.at(i) == u'.')) ++i;
  // Requires a second scheme character: "<a:b>" fails because nothing follows the first letter
  // before the colon.
  if (i == schemeRest || i >= close || s.at(i) != u':') return -1;
  return close + 1 - pos;
}

bool AutolinkSyntax::onMatch(InlineParser &parser, const QRegularExpressionMatch *,
                             qsizetype length) const {
  const QString uri = parser.source.mid(parser.pos + 1, length - 2);
  auto a = parser.makeNode<Element>(
      QStringLiteral("a"), parser.oneNodeList(parser.makeNode<Text>(parser.document.encodeHtml ? escapeHtml(uri) : uri)));
  a->attributes.set(QStringLiteral("href"), encodeFullUri(uri));
  parser.addNode(a);
  return true;
}

// ECMAScript: (?:\\|  +)\n
LineBreakSyntax::LineBreakSyntax() : InlineSyntax(R"((?:\\|  +)\n)", std::nullopt, "\\ ") {
  // A backslash needs a line feed next and a space needs another space, so these two cover both
  // forms.
  setSecondChars(" \n");
}

qsizetype LineBreakSyntax::matchAt(InlineParser &parser, qsizetype pos,
                                   std::optional<QRegularExpressionMatch> &) const {
  const QString &s = parser.source;
  const qsizetype n = s.size();
  // Any start other than a backslash is taken to be a space, as the syntax's first characters
  // promise.
  if (s.at(pos) == u'\\') return pos + 1 < n && s.at(pos + 1) == u'\n' ? 2 : -1;
  if (pos + 1 >= n || s.at(pos + 1) != u' ') return -1;
  auto &cache = parser.spaceRun;
  // Remembering where the spaces end keeps a long row of them from being scanned again at each
  // one.
  if (!(cache.from >= 0 && pos >= cache.from && pos < cache.end)) {
    qsizetype e = pos;
    while (e < n && s.at(e) == u' ') ++e;
    cache = {pos, e, -1};
  }
  // With three spaces at 1 to 3 and a line feed at 4, the match at 1 has length 4. At 3 the next
  // character is no space, so a single space before a line feed makes no break.
  return cache.end < n && s.at(cache.end) == u'\n' ? cache.end - pos + 1 : -1;
}

bool LineBreakSyntax::onMatch(InlineParser &parser, const QRegularExpressionMatch *,
                              qsizetype length) const {
  auto br = parser.makeNode<Element>(QStringLiteral("br"));
  // The attribute keeps the matched spaces with their line feed, but for the backslash form only
  // the line feed.
  if (parser.document.keepBreakText) {
    const bool backslash = parser.charAt(parser.pos) == u'\\';
    br->attributes.set(QStringLiteral("text"),
                       backslash ? QStringLiteral("\n") : parser.source.mid(parser.pos, length));
  }
  parser.addNode(br);
  return true;
}

// ECMAScript: \\[!"#$%&'()*+,\-./:;<=>?@\[\\\]^_`{|}~]
EscapeSyntax::EscapeSyntax()
    : InlineSyntax(R"(\\[!"#$%&'()*+,\-./:;<=>?@\[\\\]^_`{|}~])", std::nullopt, "\\") {
  setSecondChars("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
}

qsizetype EscapeSyntax::matchAt(InlineParser &parser, qsizetype pos,
                                std::optional<QRegularExpressionMatch> &) const {
  // A backslash at the very end has nothing to escape and stays text.
  return parser.charAt(pos) == '\\' && pos + 1 < parser.source.size() &&
                 isAsciiPunctuation(parser.charAt(pos + 1))
             ? 2
             : -1;
}

bool EscapeSyntax::onMatch(InlineParser &parser, const QRegularExpressionMatch *,
                           qsizetype) const {
  // Only the character after the backslash reaches the tree, while both are consumed. The "*" of
  // "\*" therefore never gets to the emphasis syntax.
  const char16_t c = parser.charAt(parser.pos + 1);
  QString text(QChar{c});
  if (parser.document.encodeHtml) {
    if (c == '"')
      text = QStringLiteral("&quot;");
    else if (c == '<')
      text = QStringLiteral("&lt;");
    else if (c == '>')
      text = QStringLiteral("&gt;");
  }
  parser.addNode(parser.makeNode<Text>(text));
  return true;
}

// --- delimiter runs ------------------------------------------------------------------------

DelimiterSyntax::DelimiterSyntax(const char *source, std::optional<char16_t> startCharacter,
                                 const char *firstChars, bool requiresDelimiterRun,
                                 bool allowIntraWord, std::vector<DelimiterTag> tags)
    : InlineSyntax(source, startCharacter, firstChars),
      requiresDelimiterRun_(requiresDelimiterRun),
      allowIntraWord_(allowIntraWord),
      tags_(std::move(tags)) {
  // firstChars must not be empty here: its first character picks the scan. A run syntax matches a
  // whole run of it; the others match the literal "![" or "[".
  if (requiresDelimiterRun_) {
    setRunCharacter(char16_t(firstChars[0]));
  } else if (firstChars[0] == '!') {
    setLiteral(QStringLiteral("!["));
    setSecondChars("[");
  } else {
    setLiteral(QStringLiteral("["));
  }
  // Keeps the order by indicator length that tags_ promises, whatever order the caller listed them
  // in.
  std::stable_sort(tags_.begin(), tags_.end(), [](const DelimiterTag &a, const DelimiterTag &b) {
    return a.indicatorLength < b.indicatorLength;
  });
}

namespace {

// The text of a delimiter. The short runs of one markup character share one string each, so
// the many delimiters of a text cost no copies.
QString markupRun(QStringView run) {
  // Row k belongs to characters[k] below, so the two tables must keep the same order. QString
  // shares its data, so returning an entry copies no characters.
  static const QString runs[][3] = {
      {QStringLiteral("*"), QStringLiteral("**"), QStringLiteral("***")},
      {QStringLiteral("_"), QStringLiteral("__"), QStringLiteral("___")},
      {QStringLiteral("~"), QStringLiteral("~~"), QStringLiteral("~~~")},
      {QStringLiteral("`"), QStringLiteral("``"), QStringLiteral("```")},
      {QStringLiteral("["), QStringLiteral("[["), QStringLiteral("[[[")},
  };
  static constexpr char16_t characters[] = {'*', '_', '~', '`', '['};
  const qsizetype length = run.size();
  if (length < 1 || length > 3) return run.toString();
  const char16_t c = run.front().unicode();
  // Mixed text such as "![" leaves here with a string of its own.
  for (qsizetype i = 1; i < length; ++i)
    if (run[i] != c) return run.toString();
  for (size_t k = 0; k < std::size(characters); ++k)
    if (characters[k] == c) return runs[k][length - 1];
  return run.toString();
}

}  // namespace

bool DelimiterSyntax::onMatch(InlineParser &parser, const QRegularExpressionMatch *,
                              qsizetype length) const {
  const qsizetype pos = parser.pos;
  const char16_t character = parser.charAt(pos);
  auto node = parser.makeNode<Text>(markupRun(QStringView(parser.source).mid(pos, length)));
  if (!requiresDelimiterRun_) {
    // Remembers the position just past the bracket, where the link's content begins.
    auto bracket = parser.makeDelimiter<SimpleDelimiter>(int(length), pos + length);
    bracket->character = character;
    bracket->syntax = this;
    parser.pushDelimiter(std::move(bracket), std::move(node));
    return true;
  }
  auto isWhite = [](char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // Both ends of the text count as line feeds, so a run at the start cannot close and one at the
  // end cannot open.
  const char16_t preceding = pos == 0 ? u'\n' : parser.charAt(pos - 1);
  const char16_t following = pos + length >= parser.source.size() ? u'\n' : parser.charAt(pos + length);
  // In "a *b* c" the first star has "b" after it and a space before it, so it can only open; the
  // second can only close. The star of "a*b" can do both.
  const bool canOpen = !isWhite(following);
  const bool canClose = !isWhite(preceding);
  // A run with white space on both sides can never pair. It stays text, and the node made above is
  // dropped unused.
  if (!canOpen && !canClose) {
    parser.advanceBy(length);
    return false;
  }
  auto run = parser.makeDelimiter<DelimiterRun>(int(length), canOpen, canClose);
  run->character = character;
  run->syntax = this;
  parser.pushDelimiter(std::move(run), std::move(node));
  return true;
}

// The default only wraps the children in the tag; it looks at neither delimiter.
NodePtr DelimiterSyntax::close(InlineParser &parser, Delimiter &, Delimiter *, const QString &tag,
                               const ChildrenFunction &getChildren) const {
  return parser.makeNode<Element>(tag, getChildren());
}

// shorten() changes the length alone, so the node's text lags behind until this runs. A "***"
// shortened by 2 still reads "***" before the call and "*" after it.
void Delimiter::sync() const {
  // A bracket's text never changes; a run's follows its length.
  if (bracket_ || !node || node->text.size() == length_) return;
  // Three characters are enough, as only lengths 1 to 3 use the shared strings. Longer runs get a
  // string of their own, and length 0 gives an empty one.
  const char16_t run[] = {character, character, character};
  node->text = length_ >= 1 && length_ <= 3 ? markupRun(QStringView(run, length_)) : QString(length_, QChar(character));
}

// The character is printed as its code, so "*" shows as 42.
QString DelimiterRun::toString() const {
  auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("<char: %1, length: %2, canOpen: %3, canClose: %4>")
      .arg(int(character))
      .arg(length_)
      .arg(flag(canOpen()), flag(canClose()));
}

LabelSyntax::LabelSyntax()
    : DelimiterSyntax("_+", std::nullopt, "_", true, true, {{"tt", 1}, {"label", 2}}) {}
EmphasisSyntax::EmphasisSyntax()
    : DelimiterSyntax(R"(\*+)", std::nullopt, "*", true, true, {{"em", 1}, {"strong", 2}}) {}
StrikethroughSyn::StrikethroughSyn()
    : DelimiterSyntax("~+", std::nullopt, "~", true, true, {{"u", 1}, {"del", 2}}) {}
// Backticks go through the delimiter stack like the other runs, but have a tag for length 1 only.
CodeSyntax::CodeSyntax() : DelimiterSyntax("`+", std::nullopt, "`", true, true, {{"code", 1}}) {}

const std::vector<std::shared_ptr<const InlineSyntax>> &defaultInlineSyntaxes() {
  // Built at the first call and then shared, so the syntaxes must not hold anything that belongs
  // to one parse. The order counts, as the first match at a position wins.
  static const std::vector<std::shared_ptr<const InlineSyntax>> list = {
      std::make_shared<EmailAutolinkSyntax>(),
      std::make_shared<AutolinkSyntax>(),
      std::make_shared<LineBreakSyntax>(),
      std::make_shared<EscapeSyntax>(),
      std::make_shared<TextSyntax>(R"( \* )", u' ', " ", QStringLiteral(" * ")),
      std::make_shared<TextSyntax>(" _ ", u' ', " ", QStringLiteral(" _ ")),
      std::make_shared<LabelSyntax>(),
      std::make_shared<EmphasisSyntax>(),
      std::make_shared<TextSyntax>(" ~ ", u' ', " ", QStringLiteral(" ~ ")),
      std::make_shared<StrikethroughSyn>(),
      std::make_shared<CodeSyntax>(),
  };
  return list;
}

// Handed out separately because the default list does not include it.
std::shared_ptr<const InlineSyntax> inlineHtmlSyntax() {
  static const auto s = std::make_shared<const InlineHtmlSyntax>();
  return s;
}

}  // namespace markdown
