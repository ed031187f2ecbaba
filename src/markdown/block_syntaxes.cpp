/*
 * Recognises and parses the block syntaxes of the markdown parser. BlockParser asks each syntax's
 * canParse() in list order, and the first that accepts consumes lines with advance() and returns
 * one node or null. Checks run from cheap to dear: the cached LineStart, then a hand-written scan
 * or a regular expression. Containers strip their markers and hand the remaining lines to a child
 * BlockParser one level deeper, on the same document. Headings leave their text as UnparsedContent
 * for inline parsing, while raw HTML becomes finished Text. The syntaxes are shared static
 * objects, so what changes during a parse lives in the BlockParser.
 */
#include "markdown/block_syntaxes.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

#include "markdown/util.h"

Q_LOGGING_CATEGORY(lcFenceCheck, "korvane.markdown.fence", QtWarningMsg)

namespace markdown {

namespace block_patterns {
// ECMAScript: ^(?:[ \t]*)$
const QRegularExpression &empty() {
  // Compiled once, on the first call. The patterns end in \z because $ in Qt's engine also matches
  // before a final line feed, which ECMAScript's $ without the multiline flag does not.
  static const auto re = pattern(R"(^[ \t]*\z)");
  return re;
}

bool isEmptyLine(QStringView line) {
  // A line of no characters is empty too. A line feed is neither space nor tab, so a chunk that
  // holds one does not count as empty.
  return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}
// ECMAScript: ^[ ]{0,3}(=+|-+)\s*$
const QRegularExpression &setext() {
  static const auto re = pattern(R"(^[ ]{0,3}(=+|-+))" ECMA_S R"(*\z)");
  return re;
}
// ECMAScript: ^ {0,3}(#{1,6})[ \x09\x0b\x0c]((?:.|\n)*?)#*$
// Group 2 is taken greedily here (the same lines match); headerText() drops the closing run.
const QRegularExpression &header() {
  static const auto re = pattern(R"(^ {0,3}(#{1,6})[ \t\x0B\f]()" ECMA_DOT_OR_LF R"(*)\z)");
  return re;
}
namespace {
// Whether ECMA_DOT_OR_LF "*" takes the whole text: it holds no carriage return and no line or
// paragraph separator.
bool dotOrLineFeedToEnd(QStringView text) {
  return std::none_of(text.begin(), text.end(), [](QChar c) {
    return c == u'\r' || c.unicode() == 0x2028 || c.unicode() == 0x2029;
  });
}
}  // namespace

// Scans by hand for what checkbox() matches and returns where its group 1, the text, starts. "-
// [x] buy" gives 6; "- [ ]" gives 5, the line's length, so the text is empty; "-[X]" gives
// nothing, since a capital X needs the one space before the box.
std::optional<qsizetype> checkboxTextStart(QStringView line) {
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n && line[i] == u' ') ++i;
  // Testing i == n before line[i] keeps the read inside the line; the steps below guard their
  // reads the same way.
  if (i > 24 || i == n || line[i] != u'-') return std::nullopt;
  ++i;
  // "[]" and "[x]" may follow any one white space or none; "[ ]" and "[X]" only one space.
  const bool oneSpace = i < n && line[i] == u' ';
  if (i < n && ecma::isSpace(line[i].unicode())) ++i;
  if (i == n || line[i] != u'[') return std::nullopt;
  ++i;
  // The mark is optional: for "[]" nothing is consumed and the next test finds the bracket at
  // once.
  if (i < n && (line[i] == u'x' || (oneSpace && (line[i] == u'X' || line[i] == u' ')))) ++i;
  if (i == n || line[i] != u']') return std::nullopt;
  ++i;
  if (i < n && line[i] == u' ') ++i;
  // A carriage return or a line or paragraph separator anywhere in the text refuses the whole
  // line, as the pattern would. Line feeds pass.
  if (!dotOrLineFeedToEnd(line.mid(i))) return std::nullopt;
  return i;
}

// Scans for what header() matches and returns the start and end of the run of '#'. "## Title"
// gives {0, 2}: the difference is the level, and the text starts one past the end, behind the
// separator.
std::optional<std::pair<qsizetype, qsizetype>> headerStart(QStringView line) {
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n && line[i] == u' ') ++i;
  if (i > 3) return std::nullopt;
  qsizetype j = i;
  while (j < n && line[j] == u'#') ++j;
  // Refuses no '#', more than six, and a run that reaches the end of the line: a bare "##" lacks
  // the white space a heading needs.
  if (j == i || j - i > 6 || j == n) return std::nullopt;
  const char16_t c = line[j].unicode();
  if (c != u' ' && c != u'\t' && c != 0x0B && c != u'\f') return std::nullopt;
  if (!dotOrLineFeedToEnd(line.mid(j + 1))) return std::nullopt;
  return std::pair{i, j};
}
// ECMAScript: ^[ ]{0,24}\-(?:\s?\[x?\]| \[[ X]\])[ ]?((?:.|\n)*)$
const QRegularExpression &checkbox() {
  static const auto re =
      pattern(R"(^[ ]{0,24}-(?:)" ECMA_S R"(?\[x?\]| \[[ X]\])[ ]?()" ECMA_DOT_OR_LF R"(*)\z)");
  return re;
}
// ECMAScript: ^[ ]{0,24}>[ ]?((?:.|\n)*)$
const QRegularExpression &blockquote() {
  static const auto re = pattern(R"(^[ ]{0,24}>[ ]?()" ECMA_DOT_OR_LF R"(*)\z)");
  return re;
}
// ECMAScript: ^(?:    | {0,3}\t)(.*)$
const QRegularExpression &indent() {
  // Takes no line feed, unlike the patterns that use ECMA_DOT_OR_LF, so a chunk of several lines
  // does not match.
  static const auto re = pattern(R"(^(?:    | {0,3}\t)()" ECMA_DOT R"(*)\z)");
  return re;
}
// ECMAScript: ^[ ]{0,24}(`{3,})[ ]?((?:.|\n)*)$
const QRegularExpression &code() {
  static const auto re = pattern(R"(^[ ]{0,24}(`{3,})[ ]?()" ECMA_DOT_OR_LF R"(*)\z)");
  return re;
}
// ECMAScript: ^\s*(`{3,})((?:.|\n)*)$
const QRegularExpression &codeFence() {
  static const auto re = pattern("^" ECMA_S R"(*(`{3,})()" ECMA_DOT_OR_LF R"(*)\z)");
  return re;
}
// ECMAScript: ^ {0,3}([-*_])[ \t]*\1[ \t]*\1(?:\1|[ \t])*$
// One alternative per rule character instead of the back-reference, so the tail is a class
// and a long rule line needs no backtracking stack.
const QRegularExpression &hr() {
  static const auto re = pattern(
      R"(^ {0,3}(?:-[ \t]*-[ \t]*-[- \t]*|\*[ \t]*\*[ \t]*\*[* \t]*|_[ \t]*_[ \t]*_[_ \t]*)\z)");
  return re;
}
// ECMAScript: ^([ ]{0,24})(\d{1,9})([\.)])(([ \t])([ \t]*)((?:.|\n)*))?$
const QRegularExpression &ol() {
  static const auto re =
      pattern(R"(^([ ]{0,24})(\d{1,9})([.)])(([ \t])([ \t]*)()" ECMA_DOT_OR_LF R"(*))?\z)");
  return re;
}
// ECMAScript: ^([ ]{0,24})()([*+-])(([ \t])([ \t]*)((?:.|\n)*))?$
const QRegularExpression &ul() {
  // The empty group 2 stands where ol() has its digits, so both patterns number their groups
  // alike.
  static const auto re =
      pattern(R"(^([ ]{0,24})()([*+-])(([ \t])([ \t]*)()" ECMA_DOT_OR_LF R"(*))?\z)");
  return re;
}
// Scans for what ol() or ul() matches and returns the groups as [start, end) spans. For " 12.
// abc" the spans are preceding {0, 1}, digits {1, 3}, marker {3, 4}, whole {4, 9}, first {4, 5},
// rest {5, 6} and content {6, 9}.
std::optional<ListItemStart> listItemStart(QStringView line, bool ordered) {
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n && line[i] == u' ') ++i;
  if (i > 24) return std::nullopt;
  ListItemStart m{};
  m.preceding = {0, i};
  if (ordered) {
    qsizetype e = i;
    while (e < n && isDigit(line[e].unicode())) ++e;
    // One to nine digits, as in ol(); a tenth makes the line no list item.
    if (e == i || e - i > 9) return std::nullopt;
    m.digits = {i, e};
    i = e;
    if (i >= n || (line[i] != u'.' && line[i] != u')')) return std::nullopt;
  } else {
    m.digits = {i, i};
    if (i >= n || (line[i] != u'*' && line[i] != u'+' && line[i] != u'-')) return std::nullopt;
  }
  m.marker = {i, i + 1};
  ++i;
  // A start of -1 marks a group that took no part. A marker that ends the line, such as "-" alone,
  // is still an item and returns with these four unset.
  m.whole = m.first = m.rest = m.content = {-1, -1};
  if (i == n) return m;
  // White space must follow the marker, so "1.5" and "-abc" are not list items.
  if (line[i] != u' ' && line[i] != u'\t') return std::nullopt;
  qsizetype j = i + 1;
  while (j < n && (line[j] == u' ' || line[j] == u'\t')) ++j;
  if (!dotOrLineFeedToEnd(line.mid(j))) return std::nullopt;
  m.whole = {i, n};
  m.first = {i, i + 1};
  m.rest = {i + 1, j};
  m.content = {j, n};
  return m;
}

// Takes the group numbers of ol() and ul(), so n must be 1 to 7; it is not checked. A group that
// took no part gives a null string, an empty span an empty one.
QString ListItemStart::captured(const QString &line, int n) const {
  const std::array<qsizetype, 2> groups[] = {preceding, digits, marker, whole, first, rest, content};
  const auto [start, end] = groups[n - 1];
  return start < 0 ? QString() : line.mid(start, end - start);
}

// ECMAScript: ^\s{2,}
const QRegularExpression &indentSpace() {
  static const auto re = pattern("^" ECMA_S "{2,}");
  return re;
}
// ECMAScript: ^ {0,3}<
const QRegularExpression &htmlStart() {
  static const auto re = pattern("^ {0,3}<");
  return re;
}
// ECMAScript: ^ {0,3}</?(?:address|…|ul)(?:\s|>|/>|$)
const QRegularExpression &blockTag() {
  // The name must be followed by white space, ">", "/>" or the end of the line. That keeps
  // "<divx>" out, and lets "colgroup" match although "col" stands before it in the list.
  static const auto re = pattern(
      "^ {0,3}</?(?:address|article|aside|base|basefont|blockquote|body|caption|center|col|"
      "colgroup|dd|details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|footer|form|frame|"
      "frameset|h1|head|header|hr|html|iframe|legend|li|link|main|menu|menuitem|meta|nav|"
      "noframes|ol|optgroup|option|p|param|section|source|summary|table|tbody|td|tfoot|th|"
      "thead|title|tr|track|ul)(?:" ECMA_S "|>|/>|\\z)");
  return re;
}
// ECMAScript: ^ {0,3}</?\w+(?:>|\s+[^>]*>)\s*$
// "\s+[^>]*" is written "\s[^>]*" (the same texts match) so a long run of spaces cannot
// backtrack quadratically.
const QRegularExpression &otherTag() {
  static const auto re = pattern(R"(^ {0,3}</?\w+(?:>|)" ECMA_S R"([^>]*>))" ECMA_S R"(*\z)");
  return re;
}
}  // namespace block_patterns

LineStart::LineStart(const QString &line) {
  // Only spaces are counted: a line opening with a tab has 0 spaces and the tab as its first
  // character. A line of nothing but spaces leaves first at 0.
  const qsizetype n = line.size();
  while (spaces < n && line.at(spaces) == QLatin1Char(' ')) ++spaces;
  first = spaces < n ? line.at(spaces).unicode() : 0;
}

namespace {

// Trims the end only; white space before the first line stays.
QString joinTrimmed(const QStringList &lines) { return ecma::trimRight(lines.join('\n')); }

bool matches(const QRegularExpression &re, const QString &s) { return re.match(s).hasMatch(); }

}  // namespace

bool interpretableAsParagraph(const QString &line) { return interpretableAsParagraph(line, LineStart(line)); }

// `ls` must be the start of this same line. Its first character picks the few patterns that could
// match, so ordinary text runs hardly any. Raw HTML starts and "=" underlines are not tested, so
// "<div>" counts as paragraph text here.
bool interpretableAsParagraph(const QString &line, const LineStart &ls) {
  using namespace block_patterns;
  if (line.isEmpty()) return false;  // _emptyPattern
  // Only such lines can be indented code or empty. An indented chunk with line feeds fails
  // indent() and goes on to the tests below.
  if (ls.first == 0 || ls.first == '\t' || ls.spaces >= 4) {
    if (matches(indent(), line) || isEmptyLine(line)) return false;
  }
  // The tests below allow at most 24 leading spaces, so none of them could match.
  if (ls.spaces > 24) return true;
  switch (ls.first) {
    case '#': return !headerStart(line);
    case '>': return !matches(blockquote(), line);
    case '`': return !matches(code(), line);
    case '-':
      return !(checkboxTextStart(line) || matches(hr(), line) || listItemStart(line, false));
    case '*':
    case '_':
    case '+': return !(matches(hr(), line) || listItemStart(line, false));
    default: return !(isDigit(ls.first) && listItemStart(line, true));
  }
}

// --- headings ---------------------------------------------------------------------------

QString headerText(const QString &line, int *level) {
  // A line that is no heading gives level 0 and empty text. `level` may be null when the caller
  // wants the text alone.
  const auto hashes = block_patterns::headerStart(line);
  if (level) *level = hashes ? int(hashes->second - hashes->first) : 0;
  QString text = hashes ? line.mid(hashes->second + 1) : QString();
  // A closing run of '#' counts only after white space or when it is all the text holds, so
  // a heading that ends in "C#" keeps its last characters.
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1) == QLatin1Char('#')) --end;
  // "## Title ##" leaves "Title ##"; the scan stops behind the space, at 6, and the cut and trim
  // give "Title". For "# C#" the scan stops behind the "C", so nothing is cut.
  if (end < text.size() && (end == 0 || ecma::isSpace(text.at(end - 1).unicode())))
    text.truncate(end);
  return ecma::trim(text);
}

bool HeaderSyntax::canParse(BlockParser &parser) const {
  const LineStart &ls = parser.currentStart();
  return ls.spaces <= 3 && ls.first == '#' && block_patterns::headerStart(parser.current());
}

// Relies on canParse() having accepted the line, which makes the level 1 to 6; otherwise the tag
// would be "h0". The line is read before advance(), which changes what current() returns.
NodePtr HeaderSyntax::parse(BlockParser &parser) const {
  int level = 0;
  const QString text = headerText(parser.current(), &level);
  parser.advance();
  return std::make_shared<Element>(QStringLiteral("h%1").arg(level),
                                   NodeList{std::make_shared<UnparsedContent>(text)});
}

bool SetextHeaderSyntax::canParse(BlockParser &parser) const {
  // An underline needs a line of its own below the title, so the last line can't start such a
  // heading.
  if (!parser.peek(1)) return false;
  if (!interpretableAsParagraph(parser.current(), parser.currentStart())) return false;
  // Accepts when an underline comes before any line that is no paragraph text, so a title may span
  // several lines.
  return parser.setextLookahead();
}

NodePtr SetextHeaderSyntax::parse(BlockParser &parser) const {
  QStringList lines;
  QString tag;
  // Gathers title lines up to the underline that canParse() found: "Two", "lines", "===" becomes
  // an h1 holding "Two\nlines". An underline of '-' makes an h2.
  while (!parser.isDone()) {
    const auto m = block_patterns::setext().match(parser.current());
    if (m.hasMatch()) {
      tag = m.captured(1).startsWith(QLatin1Char('=')) ? QStringLiteral("h1")
                                                       : QStringLiteral("h2");
      parser.advance();
      break;
    }
    lines.append(parser.current());
    parser.advance();
  }
  return std::make_shared<Element>(tag,
                                   NodeList{std::make_shared<UnparsedContent>(joinTrimmed(lines))});
}

// --- blank lines and rules ---------------------------------------------------------------

bool BlockSyntax::canParse(BlockParser &parser) const {
  // A syntax without a pattern accepts nothing here and has to override canParse().
  const QRegularExpression *re = pattern();
  return re && re->match(parser.current()).hasMatch();
}

bool EmptyBlockSyntax::canParse(BlockParser &parser) const {
  return block_patterns::isEmptyLine(parser.current());
}

NodePtr EmptyBlockSyntax::parse(BlockParser &parser) const {
  // Null makes parseLines() add no node. The line must still be consumed, or its loop would meet
  // the same line forever.
  parser.encounteredBlankLine = true;
  parser.advance();
  return nullptr;
}

bool HorizontalRuleSyntax::canParse(BlockParser &parser) const {
  const LineStart &ls = parser.currentStart();
  // The two cheap tests spare most lines the regular expression, which could not match them
  // anyway.
  return ls.spaces <= 3 && (ls.first == '-' || ls.first == '*' || ls.first == '_') &&
         BlockSyntax::canParse(parser);
}

NodePtr HorizontalRuleSyntax::parse(BlockParser &parser) const {
  parser.advance();
  return std::make_shared<Element>(QStringLiteral("hr"));
}

// --- raw HTML blocks ----------------------------------------------------------------------

namespace {
bool htmlCandidate(BlockParser &parser) {
  const LineStart &ls = parser.currentStart();
  return ls.spaces <= 3 && ls.first == '<';
}
}  // namespace

bool BlockTagBlockHtmlSyntax::canParse(BlockParser &parser) const {
  const QString &line = parser.current();
  return htmlCandidate(parser) && matches(block_patterns::blockTag(), line);
}

NodePtr BlockTagBlockHtmlSyntax::parse(BlockParser &parser) const {
  QStringList lines;
  // The block runs to the next empty line or the end of input, whether or not the tag is closed by
  // then.
  while (!parser.isDone() && !block_patterns::isEmptyLine(parser.current())) {
    lines.append(parser.current());
    parser.advance();
  }
  // A Text rather than UnparsedContent, so the HTML is not left for inline parsing.
  return std::make_shared<Text>(joinTrimmed(lines));
}

bool OtherTagBlockHtmlSyntax::canParse(BlockParser &parser) const {
  const QString &line = parser.current();
  // Both forms of the pattern need a '>', so a line without one is refused before it runs.
  return htmlCandidate(parser) && line.contains(QLatin1Char('>')) &&
         matches(block_patterns::otherTag(), line);
}

// The namespace is spelled out because inside the class the member pattern() hides the function of
// that name.
LongBlockHtmlSyntax::LongBlockHtmlSyntax(const char *start, const char *end)
    : start_(markdown::pattern(start)), end_(markdown::pattern(end)) {}

bool LongBlockHtmlSyntax::canParse(BlockParser &parser) const {
  return htmlCandidate(parser) && BlockSyntax::canParse(parser);
}

// Takes lines up to and including the first that matches the end pattern. The opening line is
// tested too, so "<!-- a -->" is a block of one line. Empty lines don't end the block, and without
// an end it takes all remaining lines.
NodePtr LongBlockHtmlSyntax::parse(BlockParser &parser) const {
  QStringList lines;
  while (!parser.isDone()) {
    lines.append(parser.current());
    const bool ends = end_.match(parser.current()).hasMatch();
    parser.advance();
    if (ends) break;
  }
  return std::make_shared<Text>(joinTrimmed(lines));
}

// --- quotes and checkboxes ----------------------------------------------------------------

bool ContainerSyntax::canParse(BlockParser &parser) const {
  // At the nesting limit containers refuse the line, so no child parser is made and the recursion
  // ends.
  if (parser.depth() >= BlockParser::kMaxNesting) return false;
  const LineStart &ls = parser.currentStart();
  return ls.spaces <= 24 && ls.first == marker() && textStart(parser.current());
}

std::optional<qsizetype> ContainerSyntax::textStart(const QString &line) const {
  // Needs a pattern whose group 1 is the text behind the marker: "> hi" gives 2 for the quote
  // pattern. The pointer is used unchecked, so pattern() must not return null.
  const auto m = pattern()->match(line);
  return m.hasMatch() ? std::optional(m.capturedStart(1)) : std::nullopt;
}

// Collects the content of a container, leaving the parser on the first line that is not part of
// it. Marked lines lose their marker; an unmarked line is taken whole while it would only continue
// a paragraph. From "> a", "b", "# c" it returns "a" and "b" and stops at the heading.
QStringList ContainerSyntax::parseChildLines(BlockParser &parser) const {
  QStringList childLines;
  while (!parser.isDone()) {
    if (const auto start = textStart(parser.current())) {
      childLines.append(parser.current().mid(*start));
      parser.advance();
      continue;
    }
    const BlockSyntax *first = nullptr;
    for (const BlockSyntax *s : parser.blockSyntaxes()) {
      if (s->canParse(parser)) {
        first = s;
        break;
      }
    }
    // Compares addresses, which works because the standard list holds this one instance. An
    // unmarked line that starts an underlined heading is claimed by that syntax first, so it ends
    // the container too.
    if (first != &ParagraphSyntax::instance()) break;
    childLines.append(parser.current());
    parser.advance();
  }
  return childLines;
}

namespace {
// True when the box right after the '-' (and one optional white space) is "[x]" or "[X]".
bool boxTicked(const QString &line) {
  // Starts just behind the '-', so the line must already be known to be a checkbox. In "- [x]" i
  // goes from 1 to 2, the bracket, and the mark is read at 3.
  qsizetype i = LineStart(line).spaces + 1;
  if (i < line.size() && ecma::isSpace(line.at(i).unicode())) ++i;
  return i + 1 < line.size() && (line.at(i + 1) == QLatin1Char('x') || line.at(i + 1) == QLatin1Char('X'));
}
}  // namespace

NodePtr CheckboxSyntax::parse(BlockParser &parser) const {
  const QString indentNum = parser.indentNumber();
  // Must be read before parseChildLines() moves the parser past this line. The indent number does
  // not depend on the position: it describes the first line the parser was given.
  const bool ticked = boxTicked(parser.current());
  // The depth grows by one per container, which is what the limit in ContainerSyntax::canParse()
  // counts.
  BlockParser child(parseChildLines(parser), parser.document(), parser.depth() + 1);
  auto element = std::make_shared<Element>(QStringLiteral("checkbox"), child.parseLines());
  element->attributes.set(QStringLiteral("indentNum"), indentNum);
  element->attributes.set(QStringLiteral("isCheck"),
                          ticked ? QStringLiteral("true") : QStringLiteral("false"));
  return element;
}

NodePtr BlockquoteSyntax::parse(BlockParser &parser) const {
  const QString indentNum = parser.indentNumber();
  // One marker is stripped per level: "> > a" reaches the child as "> a", which becomes a quote
  // inside this one.
  BlockParser child(parseChildLines(parser), parser.document(), parser.depth() + 1);
  auto element = std::make_shared<Element>(QStringLiteral("blockquote"), child.parseLines());
  element->attributes.set(QStringLiteral("indentNum"), indentNum);
  return element;
}

// --- fenced code --------------------------------------------------------------------------

bool FencedCodeBlockSyntax::canParse(BlockParser &parser) const {
  const QString &line = parser.current();
  // Trace of the fence check; quiet unless the category is enabled, and never the note text.
  qCDebug(lcFenceCheck) << "fence check, line of" << line.size() << "characters";
  // Looks for the backtick by hand, so the regular expression runs only on lines that could be a
  // fence.
  qsizetype i = 0;
  while (i < line.size() && ecma::isSpace(line.at(i).unicode())) ++i;
  if (i >= line.size() || line.at(i) != QLatin1Char('`')) return false;
  const auto m = block_patterns::codeFence().match(line);
  // A backtick after the opening run refuses the line: "```a```" is code within a line, not a
  // fence.
  return m.hasMatch() && !m.captured(2).contains(QLatin1Char('`'));
}

NodePtr FencedCodeBlockSyntax::parse(BlockParser &parser) const {
  const auto open = block_patterns::codeFence().match(parser.current());
  const QString fence = open.captured(1);
  const QString info = open.captured(2);
  parser.advance();
  QStringList codeLines;
  while (!parser.isDone()) {
    const auto close = block_patterns::codeFence().match(parser.current());
    // The closing run must be at least as long as the opening one: "````" closes "```", but not
    // the reverse. Without one the block takes all remaining lines.
    if (close.hasMatch() && close.captured(1).startsWith(fence)) {
      parser.advance();
      break;
    }
    codeLines.append(parser.current());
    parser.advance();
  }
  const QString indentNum = parser.indentNumber();
  // What followed the opening run goes in as the last code line: a fence with "js" around "a"
  // gives "a\njs", and one without gives "a\n".
  codeLines.append(info);
  const QString code = codeLines.join('\n');
  auto codeElement = Element::text(QStringLiteral("code"),
                                   parser.document().encodeHtml ? escapeHtml(code) : code);
  codeElement->attributes.set(QStringLiteral("indentNum"), indentNum);
  const QString trimmedInfo = ecma::trim(info);
  if (!trimmedInfo.isEmpty()) {
    // Only the word before the first space names the language: "js numbered" gives "language-js".
    // It is escaped whatever encodeHtml says, since it goes into an attribute.
    const QString word = trimmedInfo.section(QLatin1Char(' '), 0, 0);
    codeElement->attributes.set(QStringLiteral("class"),
                                QStringLiteral("language-") + escapeHtmlAttribute(word));
  }
  return std::make_shared<Element>(QStringLiteral("pre"), NodeList{codeElement});
}

// --- the list of syntaxes ------------------------------------------------------------------

const ParagraphSyntax &ParagraphSyntax::instance() {
  // The address serves as identity: parseChildLines() compares against it, so the standard list
  // must hold this very object.
  static const ParagraphSyntax s;
  return s;
}

const std::vector<const BlockSyntax *> &standardBlockSyntaxes() {
  // Stateless, so one instance of each serves every parser (the long HTML blocks included:
  // their patterns are compiled once).
  static const EmptyBlockSyntax empty;
  static const BlockTagBlockHtmlSyntax blockTag;
  static const LongBlockHtmlSyntax pre(R"(^ {0,3}<pre(?:)" ECMA_S R"(|>|\z))", "</pre>");
  static const LongBlockHtmlSyntax script(R"(^ {0,3}<script(?:)" ECMA_S R"(|>|\z))", "</script>");
  static const LongBlockHtmlSyntax style(R"(^ {0,3}<style(?:)" ECMA_S R"(|>|\z))", "</style>");
  static const LongBlockHtmlSyntax comment("^ {0,3}<!--", "-->");
  static const LongBlockHtmlSyntax processing(R"(^ {0,3}<\?)", R"(\?>)");
  static const LongBlockHtmlSyntax declaration("^ {0,3}<![A-Z]", ">");
  static const LongBlockHtmlSyntax cdata(R"(^ {0,3}<!\[CDATA\[)", R"(\]\]>)");
  static const OtherTagBlockHtmlSyntax otherTag;
  static const SetextHeaderSyntax setext;
  static const HeaderSyntax header;
  static const CheckboxSyntax checkbox;
  static const OrderedListSyntax ol;
  static const UnorderedListSyntax ul;
  static const BlockquoteSyntax blockquote;
  static const HorizontalRuleSyntax hr;
  // The order decides, as the first syntax to accept a line wins. The HTML blocks with their own
  // end come before otherTag, which also matches "<pre>"; checkbox comes before ul, since "- [x]
  // a" is a list item as well; setext comes before the paragraph, which stands last as the
  // fallback.
  static const std::vector<const BlockSyntax *> list = {
      &empty, &blockTag, &pre, &script, &style, &comment, &processing, &declaration, &cdata,
      &otherTag, &setext, &header, &checkbox, &ol, &ul, &blockquote, &hr,
      &ParagraphSyntax::instance()};
  return list;
}

std::shared_ptr<const BlockSyntax> fencedCodeBlockSyntax() {
  // Not in the standard list: a parser tries it only when the document's own syntaxes include it,
  // and then ahead of the standard ones.
  static const auto s = std::make_shared<const FencedCodeBlockSyntax>();
  return s;
}

}  // namespace markdown
