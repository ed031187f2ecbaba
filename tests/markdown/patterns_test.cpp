// Table tests of the hand-translated patterns: each row is what the ECMAScript original
// answers, with the traps of PCRE in mind ('$' before a final line feed, '.', \s beyond ASCII).
#include "markdown/block_syntaxes.h"
#include "markdown/inline_parser.h"
#include "markdown/util.h"

#include "md_test_util.h"

#include <gtest/gtest.h>

using namespace markdown;

namespace {
// With the default group 0 and a null captured text, a row asks just whether the input matches.
struct Case {
  QString input;
  bool matches;
  int group = 0;
  QString captured = {};
};

// Matches with the plain match call, so a pattern has to hold its own anchors. An invalid pattern
// ends the check at once, because hasMatch would be false on every row and rows that expect no
// match would pass.
void check(const QRegularExpression &re, const QList<Case> &cases, const char *name) {
  ASSERT_TRUE(re.isValid()) << name << ": " << re.errorString().toStdString();
  for (const Case &c : cases) {
    const auto m = re.match(c.input);
    EXPECT_EQ(m.hasMatch(), c.matches) << name << ": " << c.input.toStdString();
    // Captured text is compared for groups above 0; a row with group 0 tests the match alone.
    if (m.hasMatch() && c.group > 0) {
      EXPECT_EQ(m.captured(c.group), c.captured) << name << ": " << c.input.toStdString();
    }
  }
}

// For inline patterns, which must match exactly at the start position. Unlike check, it can also
// compare group 0, the whole match.
void checkAnchored(const QRegularExpression &re, const QList<Case> &cases, const char *name) {
  for (const Case &c : cases) {
    const auto m = matchAt(re, c.input, 0);
    EXPECT_EQ(m.hasMatch(), c.matches) << name << ": " << c.input.toStdString();
    // A null captured text means the row does not care. An empty but non-null one would be
    // compared.
    if (m.hasMatch() && c.group >= 0 && !c.captured.isNull()) {
      EXPECT_EQ(m.captured(c.group), c.captured) << name;
    }
  }
}

// White space to ECMAScript's \s, but not to PCRE's unless Unicode properties are switched on.
const QString ideographicSpace = u"\u3000"_qs;
// A line terminator in ECMAScript, so '.' must not match it there, whereas PCRE's '.' does by
// default.
const QString lineSeparator = u"\u2028"_qs;
}  // namespace

TEST(MarkdownPatterns, EmptyAndSetext) {
  using namespace block_patterns;
  // Space and tab are the blanks that count here. A lone line feed must fail, although PCRE's '$'
  // would match in front of it.
  check(empty(), {{"", true}, {" \t ", true}, {"\n", false}, {" a", false},
                  {ideographicSpace, false}}, "empty");
  // Trailing white space is wide here: a line feed and the ideographic space are both accepted
  // after the underline, and group 1 leaves them out. Mixed "=-" fails.
  check(setext(), {{"===", true, 1, "==="}, {"---  ", true, 1, "---"}, {"   ==", true},
                   {"    ==", false}, {"=-", false}, {"==\n", true},
                   {"==" + ideographicSpace, true}, {"== x", false}}, "setext");
}

TEST(MarkdownPatterns, HeaderAndItsText) {
  using namespace block_patterns;
  // The text may run over a line feed, but a carriage return or U+2028 makes the whole line fail.
  // Seven signs are too many, and so is an indent of four spaces.
  check(header(), {{"# a", true, 1, "#"}, {"###### a", true, 1, "######"},
                   {"####### a", false}, {"#a", false}, {"   # a", true}, {"    # a", false},
                   {"#\ta", true}, {"#\x0b" "a", true}, {"# a\nb", true}, {"# a\rb", false},
                   {"# a" + lineSeparator, false}, {"# ", true}}, "header");
  // The scan answers as the pattern does, groups included.
  for (const QString &line : {QString("# a"), QString("###### a"), QString("####### a"), QString("#a"),
                              QString("   # a"), QString("    # a"), QString("#\ta"), QString("#\x0b" "a"),
                              QString("#\fa"), QString("# a\nb"), QString("# a\rb"), "# a" + lineSeparator,
                              QString("# "), QString("#"), QString(""), QString("## C#"), QString("\t# a")}) {
    const auto m = header().match(line);
    // The scan returns the bounds of the run of "#". For "   # a" they are 3 and 4, so the text
    // starts at 5, one white space character further on.
    const auto scanned = headerStart(line);
    ASSERT_EQ(scanned.has_value(), m.hasMatch()) << line.toStdString();
    if (!scanned) continue;
    EXPECT_EQ(line.mid(scanned->first, scanned->second - scanned->first), m.captured(1));
    EXPECT_EQ(line.mid(scanned->second + 1), m.captured(2));
    // A null and an empty QString compare equal, so nullness needs its own check. mid gives null
    // when the start lies beyond the end of the line and an empty string when it lies exactly at
    // the end.
    EXPECT_EQ(line.mid(scanned->second + 1).isNull(), m.captured(2).isNull());
  }
  struct T { QString line, text; int level; };
  // A closing run of "#" is dropped when it stands apart and ends the line: "# Title #" loses it,
  // "C#" keeps its sign, and "a ##" keeps both because spaces follow them.
  const QList<T> texts = {{"# Title #", "Title", 1},   {"## C#", "C#", 2},
                          {"# a ##  ", "a ##", 1},        {"# #", "", 1},
                          {"### a\nb", "a\nb", 3},     {"# " + ideographicSpace + "x", "x", 1}};
  for (const T &t : texts) {
    // Reset for every row, so a level left by the row before can't pass for an answer.
    int level = 0;
    EXPECT_EQ(headerText(t.line, &level), t.text) << t.line.toStdString();
    EXPECT_EQ(level, t.level);
  }
}

TEST(MarkdownPatterns, CheckboxQuoteCode) {
  using namespace block_patterns;
  // The indent limit is 24 spaces. The text may contain a line feed and even end with one, which
  // stays in group 1, but a carriage return makes the match fail.
  check(checkbox(), {{"- [x] done", true, 1, "done"}, {"- [] open", true, 1, "open"},
                     {"-[x]a", true, 1, "a"}, {"- [ ] a", true, 1, "a"}, {"- [X] a", true, 1, "a"}, {"- [y] a", false}, {"-" + ideographicSpace + "[]x", true, 1, "x"},
                     {QString(24, ' ') + "- [] a", true}, {QString(25, ' ') + "- [] a", false},
                     {"- [x] a\nb", true, 1, "a\nb"}, {"- [x] a\n", true, 1, "a\n"},
                     {"- [x] a\r", false},
                     // "[ ]" and "[X]" only after "-" and one space; older notes hold the rest as text.
                     {"-[ ] a", false}, {"-[X] a", false}, {"-\t[ ] a", false}, {"-" + ideographicSpace + "[X] a", false}}, "checkbox");
  // One space after ">" belongs to the marker and further ones to the text, so ">  q" captures "
  // q".
  check(blockquote(), {{"> q", true, 1, "q"}, {">q", true, 1, "q"}, {">  q", true, 1, " q"},
                       {QString(24, ' ') + "> q", true}, {QString(25, ' ') + "> q", false},
                       {"> a\nb", true, 1, "a\nb"}}, "blockquote");
  check(code(), {{"```", true, 1, "```"}, {"```` js", true, 2, "js"}, {"``", false},
                 {"  ```x\ny", true, 2, "x\ny"}}, "code");
  // The fence pattern accepts a backtick behind the fence, although the parser makes such a line a
  // paragraph. A match here is therefore not yet a code block.
  check(codeFence(), {{"```yaml", true, 2, "yaml"}, {"\t ```", true, 1, "```"},
                      {ideographicSpace + "```", true}, {"``", false}, {"```a`b", true, 2, "a`b"},
                      {"```x\n", true, 2, "x\n"}}, "codeFence");
  // Four spaces count as an indent, and so do two spaces followed by a tab. A line feed inside the
  // line makes the match fail.
  check(indent(), {{"    a", true, 1, "a"}, {"  \ta", true, 1, "a"}, {"   a", false},
                   {"    a\nb", false}}, "indent");
}

TEST(MarkdownPatterns, RulesAndLists) {
  using namespace block_patterns;
  // Three or more of one character, with blanks allowed between them and at most three spaces in
  // front. "---\n" must fail, unlike the setext row that ends in a line feed. "- - -" matches too,
  // yet the parser reads it as a list.
  check(hr(), {{"---", true}, {"***", true}, {"___", true}, {"- - -", true}, {"   ---", true},
               {"    ---", false}, {"--", false}, {"-*-", false}, {"---\n", false},
               {"--- -- -\t", true}, {"___ _", true}, {"***x", false}}, "hr");
  // Group 2 is the number, 3 the delimiter, 6 the white space beyond the first character after the
  // marker, and 7 the content. In "1.  \tx" the first space is set apart and group 6 keeps " \t".
  // Ten digits are too many for a list number.
  check(ol(), {{"3. x", true, 2, "3"}, {"3) x", true, 3, ")"}, {"1.", true}, {"1.x", false},
               {"1234567890. x", false}, {"1. a\n2. b", true, 7, "a\n2. b"},
               {"1.  \tx", true, 6, " \t"}, {"1. \r", false}}, "ol");
  check(ul(), {{"* a", true, 7, "a"}, {"*", true}, {"+\tb", true, 5, "\t"}, {"-a", false},
               {"      - a", true, 1, "      "}, {"- [ ] a", true, 7, "[ ] a"}}, "ul");
  // capturedStart is -1 for a group that took no part, while a group that matched nothing would
  // still have a position.
  EXPECT_FALSE(ul().match("*").capturedStart(7) >= 0);  // absent, not empty
  // Two white space characters make one step of indent, and here the ideographic space counts as
  // one of them.
  check(indentSpace(), {{"  a", true, 0, "  "}, {" a", false},
                        {ideographicSpace + ideographicSpace, true}}, "indentSpace");
}

TEST(MarkdownPatterns, HtmlBlocks) {
  using namespace block_patterns;
  // The tag name has to end where the known name ends: "<p" is enough without its ">", but
  // "<divx>" is not a div.
  check(blockTag(), {{"<div>", true}, {"</table>", true}, {"<p", true}, {"<pre>", false},
                     {"<divx>", false}, {"   <hr/>", true}}, "blockTag");
  // Such a tag must stand alone on its line, trailing blanks aside. In the last row the "x" is
  // refused only after 50000 spaces have been crossed.
  check(otherTag(), {{"<span>", true}, {"</x1>  ", true}, {"<a href='x'>", true},
                     {"<a>b", false}, {"<a", false}, {"<a" + QString(50000, ' ') + ">x", false}},
        "otherTag");
}

TEST(MarkdownPatterns, InlineSyntaxes) {
  // The indexes below rely on the order of the default list: email, autolink, line break, escape.
  // A syntax inserted before or between them shifts the patterns under test.
  const auto &defaults = defaultInlineSyntaxes();
  const auto &email = defaults[0]->pattern();
  const auto &autolink = defaults[1]->pattern();
  const auto &lineBreak = defaults[2]->pattern();
  const auto &escape = defaults[3]->pattern();
  checkAnchored(inlineHtmlSyntax()->pattern(),
                {{"<b>", true, 0, "<b>"}, {"</b>", true, 0, "</b>"},
                 {"<a href=\"x\">y", true, 0, "<a href=\"x\">"}, {"<1>", false},
                 {"<a\nb>", true, 0, "<a\nb>"}, {"<ab", false}},
                "inlineHtml");
  // Group 1 leaves out the angle brackets. A host can't begin with a hyphen, though a single name
  // without a dot is enough.
  checkAnchored(email, {{"<a.b+c@x-y.org>", true, 1, "a.b+c@x-y.org"}, {"<a@b>", true, 1, "a@b"},
                        {"<a@-b>", false}, {"<a b@c>", false}},
                "email");
  checkAnchored(autolink, {{"<http://x.y/z?a=1>", true, 1, "http://x.y/z?a=1"},
                           {"<korvane://abc>", true, 2, "korvane"},
                           {"<a:b>", false},  // scheme needs two characters
                           {"<ht tp://x>", false}, {"<http://x" + ideographicSpace + ">", false}},
                "autolink");
  checkAnchored(lineBreak, {{"\\\n", true}, {"  \n", true}, {"     \n", true}, {" \n", false}},
                "lineBreak");
  checkAnchored(escape, {{"\\*", true}, {"\\\"", true}, {"\\a", false}, {"\\\\", true},
                         {"\\`", true}, {"\\~", true}},
                "escape");
  // The word pattern is matched by a scan; the original pattern and the scan agree.
  markdown::Document doc;
  // The match takes words up to the last one that has white space behind it and leaves that white
  // space out: "abc  def x" gives "abc  def". A lone "abc" fails because nothing follows it, and
  // leading blanks are kept.
  const QList<Case> words = {{"abc def", true, 0, "abc"}, {"abc  def x", true, 0, "abc  def"},
                             {"abc", false},               {"a b*", true, 0, "a"},
                             {"ab" + ideographicSpace, true, 0, "ab"}, {"a\tb\n", true, 0, "a\tb"},
                             {"  a ", true, 0, "  a"},     {"a ", true, 0, "a"}, {" ", false}};
  static const WordTextSyntax word;
  for (const Case &c : words) {
    InlineParser parser(c.input, doc);
    std::optional<QRegularExpressionMatch> unused;
    const qsizetype length = word.matchAt(parser, 0, unused);
    const auto expected = matchAt(word.pattern(), c.input, 0);
    // The scan answers with a length, where a negative value means no match.
    EXPECT_EQ(length >= 0, c.matches) << c.input.toStdString();
    EXPECT_EQ(expected.hasMatch(), c.matches) << c.input.toStdString();
    if (c.matches) {
      EXPECT_EQ(c.input.left(length), c.captured);
      EXPECT_EQ(expected.captured(0), c.captured);
    }
  }
}

// Patterns compile at their first match, so a broken one would pass unnoticed until a note
// needs it: every syntax's pattern compiles.
TEST(MarkdownPatterns, EverySyntaxPatternCompiles) {
  for (const BlockSyntax *syntax : standardBlockSyntaxes()) {
    // A block syntax may return no pattern at all, in which case there is nothing to compile.
    if (const QRegularExpression *re = syntax->pattern()) {
      // isValid forces the pattern to compile, so no sample text is needed.
      EXPECT_TRUE(re->isValid()) << re->pattern().toStdString() << ": " << re->errorString().toStdString();
    }
  }
  // A copy, so the insert below leaves the shared default list as it is.
  std::vector<std::shared_ptr<const InlineSyntax>> inlines = defaultInlineSyntaxes();
  inlines.insert(inlines.end(), {std::make_shared<WordTextSyntax>(), std::make_shared<LinkSyntax>(),
                                 std::make_shared<ImageSyntax>(), std::make_shared<EntityTextSyntax>(),
                                 std::make_shared<CodeSyntax>(), std::make_shared<EmphasisSyntax>(),
                                 inlineHtmlSyntax()});
  for (const auto &syntax : inlines) {
    EXPECT_TRUE(syntax->pattern().isValid())
        << syntax->pattern().pattern().toStdString() << ": " << syntax->pattern().errorString().toStdString();
  }
}

// Simple patterns are matched by scans; on every sample and offset they agree with the pattern.
TEST(MarkdownPatterns, ScansAgreeWithTheirPatterns) {
  // Holds plain pointers and owns nothing, so the syntaxes must live until the loops have ended.
  std::vector<const InlineSyntax *> syntaxes;
  for (const auto &s : defaultInlineSyntaxes()) syntaxes.push_back(s.get());
  static const WordTextSyntax word;
  static const LinkSyntax link;
  static const ImageSyntax image;
  static const EntityTextSyntax entity;
  syntaxes.insert(syntaxes.end(), {&word, &link, &image, &entity, inlineHtmlSyntax().get()});
  // The samples put tags, addresses and entities at their edges, such as cut off at the end of the
  // text. Host labels of 63 and 64 characters sit on both sides of the length limit. The last
  // sample holds a lone surrogate, which is invalid UTF-16, with tags before and after it.
  const QStringList samples = {
      "**a** _b_ ~~c~~ `d` ![e](f) [g] \\* \\a &amp; &#35; &x y; & ; <b> <a@b.c> <h://x>",
      " * a _ b ~ c  \n d\\\ne", "***___~~~```", "a\t b\u3000c", "<a href='x'", "&;&#;&ab",
      "\\", "!!![[", "x  ", "  \n",
      // Autolinks, addresses and tags at their edges.
      "<a.b+c@x-y.org> <a@-b> <a@b-> <a@b..c> <a@.b> <@b> <a b@c> <a@b.c.> <a@b@c> <a@b_c>",
      "<a:b> <ht+tp:x> <h-t.t:> <1a:b> <ab:c d> <ab:> <a\nb> </b > <!x> <?x a=1> <a-1> <a> <a",
      "<a@" + QString(63, u'x') + "> <a@" + QString(64, u'x') + ".b> <a@b." + QString(64, u'y') + ">",
      "</> <!> <ab\tc>d <ab\u3000c>", QStringLiteral("<a@b> ") + QChar(0xD800) + QStringLiteral(" <b> <x:yz> <a@b>")};
  markdown::Document doc;
  for (const QString &sample : samples) {
    for (const InlineSyntax *syntax : syntaxes) {
      // Offsets in the middle of a word or tag are tried too, so a scan can't count on being
      // called at a tidy boundary. A new parser at each offset keeps state from carrying over.
      for (qsizetype pos = 0; pos < sample.size(); ++pos) {
        InlineParser parser(sample, doc);
        std::optional<QRegularExpressionMatch> m;
        // A refusal by mayStartWith counts as no match. The comparison below thus also fails if
        // that quick filter turns away a character the pattern can start with.
        const qsizetype scanned =
            syntax->mayStartWith(sample.at(pos).unicode()) ? syntax->matchAt(parser, pos, m) : -1;
        EXPECT_EQ(scanned, syntax->patternMatchAt(sample, pos))
            << syntax->pattern().pattern().toStdString() << " at " << pos << " of "
            << sample.toStdString();
      }
    }
  }
}

namespace {

// The list item scan answers as the patterns do, group by group, null groups included.
TEST(MarkdownPatterns, ListItemStartsScanAsThePatternsMatch) {
  // The lines come in near pairs around the limits: nine and ten digits, 24 and 25 spaces, line
  // feed and carriage return. U+0661 is a digit in Unicode but not to ECMAScript's \d, so it shows
  // whether a scan accepts more digits than the pattern.
  const QStringList lines = {
      "", " ", "-", "- ", "- a", "-a", "-\t x", "  * item", "+x", "+ \t  content  ", "*",
      "1.", "1)", "1.a", "1. a", "01. x", "123456789. a", "1234567890. a", "1 . a", "a. b",
      QString(24, ' ') + "- a", QString(25, ' ') + "- a", QString(24, ' ') + "9) a",
      "- a\rb", "- a\nb", "- \r", QStringLiteral("- a\u2028b"), QStringLiteral("- a\u2029"),
      QStringLiteral("- \u3000a"), QStringLiteral("\u0661. a"), "- [x] a", "\t- a", "-\n"};
  for (const QString &line : lines) {
    // Every line goes through both scans, so a bullet line must also be refused by the ordered
    // scan, and a numbered one by the other.
    for (const bool ordered : {false, true}) {
      const auto m = (ordered ? block_patterns::ol() : block_patterns::ul()).match(line);
      const auto scanned = block_patterns::listItemStart(line, ordered);
      // Stops the test on a disagreement. After it, an empty scan result means that the pattern
      // refused the line as well.
      ASSERT_EQ(scanned.has_value(), m.hasMatch()) << ordered << " " << line.toStdString();
      if (!scanned) continue;
      for (int group = 1; group <= 7; ++group) {
        const QString captured = scanned->captured(line, group);
        EXPECT_EQ(captured, m.captured(group)) << group << " " << line.toStdString();
        // The comparison above takes null and empty as equal. This one separates a group that took
        // no part, like the content of a lone "*", from one that matched nothing.
        EXPECT_EQ(captured.isNull(), m.captured(group).isNull()) << group << " " << line.toStdString();
      }
    }
  }
}

}  // namespace

namespace {

TEST(MarkdownPatterns, CheckboxTextScansAsThePatternMatches) {
  // "[x]" and "[]" may follow the dash directly or after various white space, while "[ ]" and
  // "[X]" need exactly one plain space. The last six samples vary what stands before those two
  // stricter boxes.
  const QStringList lines = {"- [x] a", "- [ ] a", "-[x]a", "- [] a", "-\t[x]  a", "- [x]", "- [x] ",
                             QString(24, ' ') + "- [x] a", QString(25, ' ') + "- [x] a", "- [X] a",
                             "- [x] a\rb", "- [x] a\nb", "-\n[x] a", "-\r[x]", QStringLiteral("-\u3000[x] a"),
                             QStringLiteral("- [x]\u2028"), "-  [x] a", "* [x] a", "- [xx] a", "",
                             "-[ ] a", "-[X]", "-\v[ ] a", QStringLiteral("-\u00A0[X] a"), "- [ ]", "-  [ ] a"};
  for (const QString &line : lines) {
    const auto m = block_patterns::checkbox().match(line);
    // The scan returns an offset into the line: for "-[x]a" it is 4, where "a" starts.
    const auto start = block_patterns::checkboxTextStart(line);
    ASSERT_EQ(start.has_value(), m.hasMatch()) << line.toStdString();
    if (!start) continue;
    EXPECT_EQ(line.mid(*start), m.captured(1)) << line.toStdString();
    // An offset equal to the line's length gives an empty text, not a null one, and the pattern's
    // group has to agree on that too.
    EXPECT_EQ(line.mid(*start).isNull(), m.captured(1).isNull()) << line.toStdString();
  }
}

}  // namespace
