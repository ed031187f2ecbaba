#include "markdown/inline_parser.h"
#include "md_test_util.h"

#include <gtest/gtest.h>

#include <thread>

using namespace markdown;

namespace {
struct InlineCase {
  QString text;
  QString tree;
};
void checkInlines(const QList<InlineCase> &cases) {
  for (const InlineCase &c : cases) EXPECT_EQ(inlines(c.text), c.tree) << c.text.toStdString();
}
}  // namespace

TEST(MarkdownInline, DelimiterRuns) {
  checkInlines({
      {"**b**", "strong\n  \"b\"\n"},
      {"*i*", "em\n  \"i\"\n"},
      {"***x***", "em\n  strong\n    \"x\"\n"},
      {"__l__", "label\n  \"l\"\n"},
      {"_t_", "tt\n  \"t\"\n"},
      {"a_b_c", "\"a\"\ntt\n  \"b\"\n\"c\"\n"},
      {"~u~", "u\n  \"u\"\n"},
      {"~~s~~", "del\n  \"s\"\n"},
      {"`c`", "code\n  \"c\"\n"},
      {"``c``", "code\n  code\n    \"c\"\n"},
      {"`a*b*c`", "code\n  \"a\"\n  em\n    \"b\"\n  \"c\"\n"},
      {"a ** b", "\"a ** b\"\n"},
      {"5 * 3", "\"5 * 3\"\n"},
      {"a _ b", "\"a _ b\"\n"},
      {"a ~ b", "\"a ~ b\"\n"},
      {"**a", "\"**a\"\n"},
      {"*a**", "em\n  \"a\"\n\"*\"\n"},
      {"**a* b*", "em\n  em\n    \"a\"\n  \" b\"\n"},
      {"*中文*", "em\n  \"中文\"\n"},
  });
}

TEST(MarkdownInline, EscapesEntitiesHtmlAndBreaks) {
  checkInlines({
      {"\\*a*", "\"*a*\"\n"},
      {"\\<b", "\"&lt;b\"\n"},
      {"\\\"q", "\"&quot;q\"\n"},
      {"\\a", "\"\\\\a\"\n"},
      {"&amp; &#35;", "\"&amp; &#35;\"\n"},
      {"<b>x</b>", "\"<b>x</b>\"\n"},
      {"a\\\nb", "\"a\"\nbr\n\"b\"\n"},
      {"a  \nb", "\"a\"\nbr\n\"b\"\n"},
      {"a \nb", "\"a \\nb\"\n"},
      {"<me@x.org>", "a href=mailto:me@x.org\n  \"me@x.org\"\n"},
      {"<http://a.b/?x=<y>", "a href=http://a.b/?x=%3Cy\n  \"http://a.b/?x=&lt;y\"\n"},
  });
  // The note reader asks for plain characters instead of entities.
  Document plain;
  plain.encodeHtml = false;
  EXPECT_EQ(dumpTree(plain.parseInline("\\<\\>\\\" <http://a/?b<c>")),
            "\"<>\\\" \"\na href=http://a/?b%3Cc\n  \"http://a/?b<c\"\n");
}

TEST(MarkdownInline, DelimiterRunDescription) {
  DelimiterRun run(2, true, false);
  run.character = '*';
  EXPECT_EQ(run.toString(), "<char: 42, length: 2, canOpen: true, canClose: false>");
}

namespace {
// Kept text that joins the text around it: the word syntax matters only where another syntax
// could match inside a word, as this one can at a "b".
class LetterBSyntax final : public InlineSyntax {
 public:
  LetterBSyntax() : InlineSyntax("b", std::nullopt, "b") { setLiteral(QStringLiteral("b")); }
  bool onMatch(InlineParser &parser, const QRegularExpressionMatch *, qsizetype) const override {
    parser.addNode(parser.makeNode<Element>(QStringLiteral("B")));
    return true;
  }
};
}  // namespace

TEST(MarkdownInline, JoinedKeptTextReadsTheSameWhicheverSyntaxMayMatchInsideWords) {
  const struct {
    QString text;
    QString plain;     // the default syntaxes
    QString withB;     // and one that can start inside a word
  } cases[] = {
      {"ab cd", "\"ab cd\"\n", "\"ab cd\"\n"},  // the word "ab" is stepped over as a whole
      {"b", "\"b\"\n", "B\n"},                  // no white space after it: not a word match
      {"ab  \ncd *x*", "\"ab\"\nbr\n\"cd \"\nem\n  \"x\"\n", "\"ab\"\nbr\n\"cd \"\nem\n  \"x\"\n"},
      {"a * b _ c", "\"a * b _ c\"\n", "\"a * \"\nB\n\" _ c\"\n"},  // " * " ends on the "b"
  };
  for (const bool withB : {false, true}) {
    Document document;
    document.joinKeptText = true;
    if (withB) document.inlineSyntaxes.push_back(std::make_shared<LetterBSyntax>());
    for (const auto &c : cases)
      EXPECT_EQ(dumpTree(document.parseInline(c.text)), withB ? c.withB : c.plain) << c.text.toStdString();
  }
}

// The nodes of a parse share its memory: any of them may outlive the parse, the document, the
// text and the other nodes, here and on another thread.
TEST(MarkdownInline, NodesOutliveTheirParseAndOneAnother) {
  NodePtr link, emphasis;
  {
    Document document;
    NodeList nodes = document.parseInline(QStringLiteral("x *a **b*** [c](u) y"));
    ASSERT_EQ(nodes.size(), 5u);
    emphasis = nodes[1];
    link = nodes[3];
  }
  EXPECT_EQ(emphasis->textContent(), "a b");
  std::thread other([node = std::move(emphasis)]() mutable { node.reset(); });
  EXPECT_EQ(dumpTree({link}), "a href=u\n  \"c\"\n");
  link.reset();
  other.join();
}

// The child lists of a parse live in that memory too: after the parse they may grow on several
// threads at once, and the list the parse hands out stays usable once its nodes are gone.
TEST(MarkdownInline, ChildListsGrowOnAnyThreadAfterTheParse) {
  Document document;
  NodeList nodes = document.parseInline(QStringLiteral("*a* ").repeated(8));
  std::vector<std::thread> threads;
  for (const NodePtr &node : nodes) {
    Element *e = asElement(node);
    if (!e) continue;
    threads.emplace_back([e] {
      for (int i = 0; i < 2000; ++i) {
        e->children->push_back(std::make_shared<Text>(QString::number(i % 10)));
        e->children->shrink_to_fit();  // a new block at every step
      }
    });
  }
  ASSERT_EQ(threads.size(), 8u);
  for (std::thread &t : threads) t.join();
  const QString digits = QStringLiteral("0123456789").repeated(200);
  for (const NodePtr &node : nodes) {
    if (Element *e = asElement(node)) {
      EXPECT_EQ(e->textContent(), "a" + digits);
    }
  }
  nodes.clear();
  nodes.shrink_to_fit();
  nodes.push_back(std::make_shared<Text>(QStringLiteral("z")));
  EXPECT_EQ(dumpTree(nodes), "\"z\"\n");
}
