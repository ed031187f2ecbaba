/*
 * Feeds chunks or line lists to a fresh Document and compares the dumped block tree, in which
 * inline text is still marked unparsed. The single-chunk tables hand over one line even when it
 * holds a line feed, whereas the QStringList cases split the text into real lines; the two often
 * give different trees. Reference definitions have no node of their own to show, so those tests
 * keep the Document and look into its linkReferences after parseLines.
 */
#include "markdown/block_parser.h"
#include "md_test_util.h"

#include <gtest/gtest.h>

using namespace markdown;

namespace {
struct BlockCase {
  QString chunk;
  QString tree;
};
void checkBlocks(const QList<BlockCase> &cases) {
  // Every case gets its own Document inside blocks(), so a reference defined by one row can't
  // affect the next.
  for (const BlockCase &c : cases) EXPECT_EQ(blocks(c.chunk), c.tree) << c.chunk.toStdString();
}
}  // namespace

TEST(MarkdownBlocks, HeadingsQuotesCheckboxesRules) {
  // indentNum is half the leading spaces, rounded down: 1 gives 0, 3 gives 1 and 24 gives 12. With
  // 25 spaces the quote marker no longer counts and the line is a paragraph. Headings are
  // stricter, since four spaces already make them text.
  checkBlocks({
      {"# Title #", "h1\n  unparsed \"Title\"\n"},
      {"###### six", "h6\n  unparsed \"six\"\n"},
      {"#Title", "p\n  unparsed \"#Title\"\n"},
      {"    # x", "p\n  unparsed \"    # x\"\n"},
      {"# a\nb", "h1\n  unparsed \"a\\nb\"\n"},
      {"- [x] done", "checkbox indentNum=0 isCheck=true\n  p\n    unparsed \"done\"\n"},
      {"- [] open", "checkbox indentNum=0 isCheck=false\n  p\n    unparsed \"open\"\n"},
      {"-[x]a", "checkbox indentNum=0 isCheck=true\n  p\n    unparsed \"a\"\n"},
      {"- [] a [x] b", "checkbox indentNum=0 isCheck=false\n  p\n    unparsed \"a [x] b\"\n"},
      {"   > q", "blockquote indentNum=1\n  p\n    unparsed \"q\"\n"},
      {" > q", "blockquote indentNum=0\n  p\n    unparsed \"q\"\n"},
      {QString(24, ' ') + "> q", "blockquote indentNum=12\n  p\n    unparsed \"q\"\n"},
      {QString(25, ' ') + "> q", "p\n  unparsed \"" + QString(25, ' ') + "> q\"\n"},
      {"---", "hr\n"},
      {"***", "hr\n"},
      {"___", "hr\n"},
      {"", ""},
      {"  \t", ""},
  });
}

TEST(MarkdownBlocks, FencedCode) {
  // In a single chunk the text behind the fence is both the source of the class and the code
  // itself: "```  js x\ny" gives language-js and still keeps "  js x\ny". A backtick in that text
  // turns the whole chunk into a paragraph.
  checkBlocks({
      {"```a < b && c", "pre\n  code indentNum=0 class=language-a\n    \"a &lt; b &amp;&amp; c\"\n"},
      {"```  js x\ny", "pre\n  code indentNum=0 class=language-js\n    \"  js x\\ny\"\n"},
      {"    ```x", "pre\n  code indentNum=2 class=language-x\n    \"x\"\n"},
      {"```", "pre\n  code indentNum=0\n    \"\"\n"},
      {"```a`b", "p\n  unparsed \"```a`b\"\n"},
  });
  // With real lines the fence's own text is put after the content, so "x\n" is followed by "yaml".
  EXPECT_EQ(blocks(QStringList{"```yaml", "x", "```"}),
            "pre\n  code indentNum=0 class=language-yaml\n    \"x\\nyaml\"\n");
  // Without a closing fence the code runs to the end; a longer fence closes a shorter one.
  EXPECT_EQ(blocks(QStringList{"```", "a", "b"}), "pre\n  code indentNum=0\n    \"a\\nb\\n\"\n");
  // Text behind the closing fence is dropped: "rest" appears nowhere, and "p" starts a new
  // paragraph.
  EXPECT_EQ(blocks(QStringList{"```", "a", "````rest", "p"}),
            "pre\n  code indentNum=0\n    \"a\\n\"\np\n  unparsed \"p\"\n");
}

TEST(MarkdownBlocks, Lists) {
  // indexNum repeats the number for "3." but is 0 for "3)", while start is 3 for both. "007." is
  // read as 7. "- - -" becomes a list without items, not a rule as "---" does. The line feed in
  // "1. a\n2. b" does not start a second item, because the chunk counts as one line.
  checkBlocks({
      {"* a", "ul start=null indentNum=0 indexNum=0\n  li\n    unparsed \"a\"\n"},
      {"  * a", "ul start=null indentNum=1 indexNum=0\n  li\n    unparsed \"a\"\n"},
      {"      - a", "ul start=null indentNum=3 indexNum=0\n  li\n    unparsed \"a\"\n"},
      {"3. x", "ol start=3 indentNum=0 indexNum=3\n  li\n    unparsed \"x\"\n"},
      {"3) x", "ol start=3 indentNum=0 indexNum=0\n  li\n    unparsed \"x\"\n"},
      {"007. x", "ol start=7 indentNum=0 indexNum=7\n  li\n    unparsed \"x\"\n"},
      {"1. a\n2. b", "ol start=1 indentNum=0 indexNum=1\n  li\n    unparsed \"a\\n2. b\"\n"},
      {"- - -", "ul start=null indentNum=0 indexNum=0\n"},
      {"* * *", "ul start=null indentNum=0 indexNum=0\n"},
      {"*", "ul start=null indentNum=0 indexNum=0\n  li\n"},
      // Boxes as other programs write them are checkboxes too.
      {"- [ ] a", "checkbox indentNum=0 isCheck=false\n  p\n    unparsed \"a\"\n"},
      {"  - [X] a", "checkbox indentNum=1 isCheck=true\n  p\n    unparsed \"a\"\n"},
      {"* > q", "ul start=null indentNum=0 indexNum=0\n  li\n    blockquote indentNum=0\n"
                "      p\n        unparsed \"q\"\n"},
  });
  Document d;
  const NodeList star = d.parseLines({"*"});
  // The item of a lone "*" has a child list with nothing in it, which isEmpty tells apart from
  // having no list.
  EXPECT_FALSE(asElement(asElement(star[0])->children->at(0))->isEmpty());
}

TEST(MarkdownBlocks, MultiLineListsAndLooseItems) {
  // A change of marker from "*" to "+" ends the first list and opens another.
  EXPECT_EQ(blocks(QStringList{"* a", "* b", "+ c"}),
            "ul start=null indentNum=0 indexNum=0\n  li\n    unparsed \"a\"\n  li\n"
            "    unparsed \"b\"\nul start=null indentNum=0 indexNum=0\n  li\n    unparsed \"c\"\n");
  // The blank line makes the list loose, so the text of both items is wrapped in a paragraph.
  EXPECT_EQ(blocks(QStringList{"1. a", "", "2. b"}),
            "ol start=1 indentNum=0 indexNum=1\n  li\n    p\n      unparsed \"a\"\n  li\n"
            "    p\n      unparsed \"b\"\n");
  // The indent of the continuation line is removed before it is joined to the item with a line
  // feed.
  EXPECT_EQ(blocks(QStringList{"- a", "  continued", "- b"}),
            "ul start=null indentNum=0 indexNum=0\n  li\n    unparsed \"a\\ncontinued\"\n  li\n"
            "    unparsed \"b\"\n");
}

TEST(MarkdownBlocks, ParagraphsAndReferenceDefinitions) {
  Document d;
  // A definition leaves an empty text node behind, hence the dump of two quotes.
  EXPECT_EQ(dumpTree(d.parseLines({"[x]: /url"})), "\"\"\n");
  EXPECT_EQ(dumpTree(d.parseLines({"[X]: /other \"t\""})), "\"\"\n");
  // Labels are folded to lower case, so "[x]" and "[X]" compete for one key.
  ASSERT_TRUE(d.linkReferences.contains("x"));
  EXPECT_EQ(d.linkReferences["x"].destination, "/url");  // the first definition wins
  EXPECT_FALSE(d.linkReferences["x"].title.has_value());

  Document two;
  // As two lines the definition is taken out and the rest stays a paragraph. The same text as one
  // line, below, is not a definition at all and registers nothing.
  EXPECT_EQ(dumpTree(two.parseLines({"[a]: /u", "ordinary text"})),
            "p\n  unparsed \"ordinary text\"\n");
  EXPECT_EQ(two.linkReferences.value("a").destination, "/u");

  Document one;
  EXPECT_EQ(dumpTree(one.parseLines({"[a]: /u\nordinary text"})),
            "p\n  unparsed \"[a]: /u\\nordinary text\"\n");
  EXPECT_TRUE(one.linkReferences.isEmpty());

  Document titled;
  titled.parseLines({"[Foo Bar]: <a b> (the title)"});
  EXPECT_FALSE(titled.linkReferences.contains("foo bar"));  // "<a b>" holds white space
  titled.parseLines({"[Foo\\]Bar]:\t<a> 'it''s'"});
  // A title can't hold its own quote character, so 'it''s' spoils the whole definition; 'its' on
  // the next call is accepted.
  EXPECT_TRUE(titled.linkReferences.isEmpty());
  titled.parseLines({"[Foo\\]Bar]:\t<a> 'its'"});
  // The escaped bracket does not close the label, and its backslash stays in the key.
  ASSERT_TRUE(titled.linkReferences.contains("foo\\]bar"));
  EXPECT_EQ(titled.linkReferences["foo\\]bar"].destination, "a");
  EXPECT_EQ(titled.linkReferences["foo\\]bar"].title, "its");
  titled.parseLines({"[ ]: /blank"});
  // A label of white space alone registers nothing, so the count stays at 1.
  EXPECT_EQ(titled.linkReferences.size(), 1);

  EXPECT_EQ(blocks("plain text  "), "p\n  unparsed \"plain text\"\n");
}

TEST(MarkdownBlocks, HtmlBlocksStayText) {
  // A div block ends at the blank line, while the comment below runs across blank lines until
  // "-->". Both become plain text nodes, not unparsed content.
  EXPECT_EQ(blocks(QStringList{"<div>", "text", "", "after"}),
            "\"<div>\\ntext\"\np\n  unparsed \"after\"\n");
  EXPECT_EQ(blocks(QStringList{"<!-- a", "", "b -->", "c"}),
            "\"<!-- a\\n\\nb -->\"\np\n  unparsed \"c\"\n");
  EXPECT_EQ(blocks("<span>"), "\"<span>\"\n");
}

TEST(MarkdownBlocks, SetextHeadings) {
  EXPECT_EQ(blocks(QStringList{"Title", "==="}), "h1\n  unparsed \"Title\"\n");
  // The underline turns all the paragraph lines gathered so far into the heading, and here "---"
  // means level 2, not a rule.
  EXPECT_EQ(blocks(QStringList{"Title", "more", "---"}), "h2\n  unparsed \"Title\\nmore\"\n");
  // The quote ends the paragraph "Title". The "===" line is then taken into the quote, where it
  // makes "q" the heading.
  EXPECT_EQ(blocks(QStringList{"Title", "> q", "==="}),
            "p\n  unparsed \"Title\"\nblockquote indentNum=0\n  h1\n    unparsed \"q\"\n");
}

TEST(MarkdownBlocks, BlankLineStateAndPeek) {
  Document d;
  BlockParser parser({"", "a"}, d);
  EXPECT_EQ(*parser.peek(1), "a");
  // Peeking past the last line gives a null pointer; a negative count throws.
  EXPECT_EQ(parser.peek(2), nullptr);
  EXPECT_THROW(parser.peek(-1), std::invalid_argument);
  try {
    parser.peek(-2);
  } catch (const std::invalid_argument &e) {
    // EXPECT_THROW can't show the message, so a second call catches the exception to check that it
    // names the value passed.
    EXPECT_STREQ(e.what(), "Invalid linesAhead: -2; must be >= 0.");
  }
  parser.parseLines();
  // The flag set by the empty first line is still set after the later line "a" has been parsed.
  EXPECT_TRUE(parser.encounteredBlankLine);
}
