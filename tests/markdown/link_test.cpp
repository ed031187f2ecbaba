/*
 * Checks how brackets turn into links and images, from whole texts down to the two step functions
 * that read a label and a destination with its title. A bracket whose tail can't be read must come
 * back as literal text with nothing lost. Reference links depend on state: parseLines has to fill
 * the Document before parseInline looks a label up in it.
 */
#include "markdown/inline_parser.h"
#include "md_test_util.h"

#include <gtest/gtest.h>

using namespace markdown;

TEST(MarkdownLinks, InlineLinksAndTitles) {
  struct Case {
    QString text, tree;
  };
  // Balanced parentheses belong to the destination, and angle brackets allow a space but no line
  // feed. An empty title yields no title attribute. A backslash before a letter becomes %5C.
  const QList<Case> cases = {
      {"[t](korvane://6a1f-22)", "a href=korvane://6a1f-22\n  \"t\"\n"},
      {"[t](/u \"ti\")", "a href=/u title=ti\n  \"t\"\n"},
      {"[t](/u (ti))", "a href=/u title=ti\n  \"t\"\n"},
      {"[t](/u 'ti')", "a href=/u title=ti\n  \"t\"\n"},
      {"[t](/u \"ti\" x)", "\"[t](/u \\\"ti\\\" x)\"\n"},
      {"[t](</a b>)", "a href=/a%20b\n  \"t\"\n"},
      {"[t](</a\nb>)", "\"[t](</a\\nb>)\"\n"},
      {"[t](a(b)c)", "a href=a(b)c\n  \"t\"\n"},
      {"[t](a\\)b)", "a href=a)b\n  \"t\"\n"},
      {"[t](a\\qb)", "a href=a%5Cqb\n  \"t\"\n"},
      {"[t](a \"\")", "a href=a\n  \"t\"\n"},
      {"[t]( a )", "a href=a\n  \"t\"\n"},
      {"[t](a", "\"[t](a\"\n"},
      {"[t](<a>", "\"[t](<a>\"\n"},
      {"[t](a\\", "\"[t](a\\\\\"\n"},
      {"[t](\"a", "\"[t](\\\"a\"\n"},
      {"[**b** x](u)", "a href=u\n  strong\n    \"b\"\n  \" x\"\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(inlines(c.text), c.tree) << c.text.toStdString();
}

TEST(MarkdownLinks, ImagesAndNesting) {
  struct Case {
    QString text, tree;
  };
  // A link can't contain a link: the inner one wins and the outer brackets turn back into text. An
  // image may contain one, but keeps just its text as alt.
  const QList<Case> cases = {
      {"![pic](a.png)", "img src=a.png alt=pic\n"},
      {"![a *b* c](x.png \"T&q\")", "img src=x.png alt=\"a b c\" title=T&amp;q\n"},
      {"![doc](file/report.pdf)", "img src=file/report.pdf alt=doc\n"},
      {"[a [b](u) c](v)", "\"[a \"\na href=u\n  \"b\"\n\" c](v)\"\n"},
      {"![a [b](u)](v)", "img src=v alt=\"a b\"\n"},
      {"[t]", "\"[t]\"\n"},
      {"[t][]", "\"[t][]\"\n"},
      {"[t][r]", "\"[t][r]\"\n"},
      {"a]b", "\"a]b\"\n"},
      {"![]()", "img src=\"\" alt=\"\"\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(inlines(c.text), c.tree) << c.text.toStdString();
}

// The note format writes an address's white space, control characters and a leading "<" behind
// a backslash; other readers keep that backslash.
TEST(MarkdownLinks, EscapedSpacesInDestinationsWhenAsked) {
  struct Case {
    QString text, asked, plain;
  };
  // The flag affects a backslash before white space and before a leading "<". "\(" and "\\" lose
  // one backslash in both readings.
  const QList<Case> cases = {
      {"![a](x\\ y.png)", "img src=\"x y.png\" alt=a\n", "img src=\"x\\\\ y.png\" alt=a\n"},
      {"![a](\\<x\\\ny)", "img src=\"<x\\ny\" alt=a\n", "img src=\"\\\\<x\\\\\\ny\" alt=a\n"},
      {"![a](\\\tx\\(\\\\)", "img src=\"\\tx(\\\\\" alt=a\n", "img src=\"\\\\\\tx(\\\\\" alt=a\n"},
  };
  for (const auto &c : cases) {
    Document document;
    document.escapedDestinationSpaces = true;
    EXPECT_EQ(dumpTree(document.parseInline(c.text)), c.asked) << c.text.toStdString();
    EXPECT_EQ(inlines(c.text), c.plain) << c.text.toStdString();
  }
}

TEST(MarkdownLinks, ReferenceLinksResolveThroughTheDocument) {
  Document d;
  d.parseLines({"[R]: /ref \"rt\""});
  // All four forms reach the same definition whatever the case of the label: full, shortcut,
  // collapsed, then full with the lower-case "r".
  EXPECT_EQ(dumpTree(d.parseInline("[t][r] [R] [R][] [x][r]")),
            "a href=/ref title=rt\n  \"t\"\n\" \"\na href=/ref title=rt\n  \"R\"\n\" \"\n"
            "a href=/ref title=rt\n  \"R\"\n\" \"\na href=/ref title=rt\n  \"x\"\n");
  // A blank second label does not fall back to "t", so the text stays as written.
  EXPECT_EQ(dumpTree(d.parseInline("[t][ ]")), "\"[t][ ]\"\n");
}

TEST(MarkdownLinks, LabelAndLinkSteps) {
  Document d;
  InlineParser label("[a\\]b\\c]", d);
  // The backslash goes before "]" but stays before "c". The position ends on the closing bracket,
  // index 7, not behind it.
  EXPECT_EQ(parseReferenceLinkLabel(label), "a]b\\c");
  EXPECT_EQ(label.pos, 7);
  InlineParser nested("[a[b]", d);
  // An unescaped "[" inside a label makes the label fail.
  EXPECT_FALSE(parseReferenceLinkLabel(nested).has_value());
  InlineParser link("( <x\\>y> 'z' )", d);
  const auto parsed = parseInlineLink(link);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->destination, "x>y");
  EXPECT_EQ(parsed->title, "z");
  // The position is left on the closing parenthesis, so the caller still has to step over it.
  EXPECT_EQ(link.source.at(link.pos), u')');
}
