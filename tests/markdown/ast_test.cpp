/*
 * Builds small node trees by hand and compares what text collection, a logging visitor, ordered
 * attributes and the escaping helpers make of them. The trees reach 50000 levels, so walking and
 * freeing them must not depend on the call stack. The helper tests need no tree: they compare
 * strings before and after escaping, label folding and address encoding.
 */
#include "markdown/ast.h"
#include "markdown/util.h"

#include "md_test_util.h"

#include <gtest/gtest.h>

using namespace markdown;

namespace {
struct Recorder : NodeVisitor {
  QStringList calls;
  QString skip;
  void visitText(Text &t) override { calls << "text:" + t.text; }
  bool visitElementBefore(Element &e) override {
    calls << "before:" + e.tag;
    // False refuses the element: its children and its visitElementAfter are left out. An unset
    // skip equals no real tag, so the walk then enters every element.
    return e.tag != skip;
  }
  void visitElementAfter(Element &e) override { calls << "after:" + e.tag; }
};
}  // namespace

TEST(MarkdownAst, TextContentAndEmptiness) {
  Element absent("hr");
  // isEmpty asks whether a child list exists, not whether it has entries: "hr" has none, while
  // "li" has one of length zero.
  Element empty("li", {});
  EXPECT_TRUE(absent.isEmpty());
  EXPECT_FALSE(empty.isEmpty());
  EXPECT_EQ(absent.textContent(), "");
  EXPECT_EQ(empty.textContent(), "");
  Element p("p", {std::make_shared<Text>("a"), Element::text("em", "b"),
                  std::make_shared<UnparsedContent>("c")});
  EXPECT_EQ(p.textContent(), "abc");
}

TEST(MarkdownAst, VisitorOrderSkipsRefusedElementsAndUnparsedContent) {
  auto root = std::make_shared<Element>(
      "p", NodeList{std::make_shared<Text>("a"), Element::text("em", "b"),
                    std::make_shared<UnparsedContent>("hidden"), Element::text("strong", "c")});
  Recorder r;
  r.skip = "em";
  root->accept(r);
  EXPECT_EQ(r.calls, QStringList({"before:p", "text:a", "before:em", "before:strong", "text:c",
                                  "after:strong", "after:p"}));
}

TEST(MarkdownAst, DeepTreesNeitherOverflowNorLeak) {
  NodePtr node = std::make_shared<Text>("x");
  for (int i = 0; i < 50000; ++i) node = std::make_shared<Element>("em", NodeList{node});
  EXPECT_EQ(node->textContent(), "x");
  Recorder r;
  node->accept(r);
  // 50000 before calls, one text and 50000 after calls.
  EXPECT_EQ(r.calls.size(), 100001);
  node.reset();  // destruction walks the tree without recursion
}

TEST(MarkdownAst, AttributesKeepInsertionOrder) {
  Element e("ol");
  e.attributes.set("start", "3");
  e.attributes.set("indentNum", "0");
  e.attributes.set("indexNum", "3");
  // Setting a known key changes its value in place, so "start" stays at index 0 and the size stays
  // 3.
  e.attributes.set("start", "4");
  ASSERT_EQ(e.attributes.entries().size(), 3);
  EXPECT_EQ(e.attributes.entries()[0], qMakePair(QString("start"), QString("4")));
  EXPECT_EQ(e.attributes.entries()[2].first, "indexNum");
  EXPECT_FALSE(e.attributes.get("title").has_value());
}

TEST(MarkdownUtil, Escaping) {
  EXPECT_EQ(escapeHtml(R"(<a href="x">&'</a>)"), R"(&lt;a href="x"&gt;&amp;'&lt;/a&gt;)");
  EXPECT_EQ(escapeHtmlAttribute(R"(<"'&>)"), "&lt;&quot;'&amp;&gt;");
  struct Case { QString in, out; };
  // A backslash vanishes before punctuation, becomes %5C before other characters and stays as it
  // is at the end. A bare quote gives %22, an escaped one &quot;.
  const QList<Case> cases = {
      {R"(\a)", "%5Ca"},       {R"(\*)", "*"},          {R"(\")", "&quot;"},
      {R"(")", "%22"},         {R"(a\)", R"(a\)"},      {R"(\\)", R"(\)"},
      {R"(\@\~)", "@~"},       {"korvane://1-2", "korvane://1-2"}, {"\\中", "%5C中"},
  };
  for (const auto &c : cases) EXPECT_EQ(escapeAttribute(c.in), c.out) << c.in.toStdString();
}

TEST(MarkdownUtil, NormalizeLinkLabel) {
  EXPECT_EQ(normalizeLinkLabel(" Foo\n  Bar "), "foo bar");
  EXPECT_EQ(normalizeLinkLabel("A\t\r\nB"), "a b");
  // Only [ \n\r\t] runs collapse; the ideographic space stays but is trimmed at the ends.
  EXPECT_EQ(normalizeLinkLabel(u"\u3000a\u3000b\u3000"_qs), u"a\u3000b"_qs);
}

TEST(MarkdownUtil, EncodeFullUri) {
  EXPECT_EQ(encodeFullUri("http://a.b/c?d=1&e=f#g"), "http://a.b/c?d=1&e=f#g");
  EXPECT_EQ(encodeFullUri("mailto:a b@c"), "mailto:a%20b@c");
  EXPECT_EQ(encodeFullUri(u"http://x/中"_qs), "http://x/%E4%B8%AD");
  // The emoji is a surrogate pair in a QString and must be encoded as one four-byte sequence, not
  // as two halves.
  EXPECT_EQ(encodeFullUri(u"😀a\u00e9"_qs), "%F0%9F%98%80a%C3%A9");
  EXPECT_EQ(encodeFullUri("a<b>\"{}|^`[]%"), "a%3Cb%3E%22%7B%7D%7C%5E%60%5B%5D%25");
}
