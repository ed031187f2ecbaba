#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <optional>

#include "serialization_test_util.h"

#include <gtest/gtest.h>

using markdown::serializeDocumentToMarkdown;
using markdown::toMarkdown;

TEST(MarkdownWriter, EmptyDocumentsAndParagraphs) {
  EXPECT_EQ(write({}), "");
  EXPECT_EQ(write({para("")}), "\n\n");
  EXPECT_EQ(write({para("a"), para("h", "header2"), para("q", "blockquote"), para("c", "code")}),
            "a\n\n## h\n\n> q\n\n```\nc\n```\n\n");
  // Text that would read as another block gets one backslash; an empty line inside a text is
  // a backslash line break, so the block stays one chunk.
  EXPECT_EQ(write({para("1. x"), para("# y"), para("---"), para("a\n\nb")}),
            "1\\. x\n\n\\# y\n\n\\---\n\na\n\\\nb\n\n");
  // Text that reads as itself is written unchanged.
  EXPECT_EQ(write({para("1999 a*b #1 [x] C# a_b 2.5")}), "1999 a*b #1 [x] C# a_b 2.5\n\n");
}

// A NUL character is text: a block opening with one in italics is written with its markers,
// reads back in italics, and a second save writes what the first did.
TEST(MarkdownWriter, ABlockOpeningWithANulCharacter) {
  const QString nul(QChar(0));
  for (const QString &text : {nul, nul + "a", "a" + nul}) {
    SCOPED_TRACE(text.toUtf8().toHex().toStdString());
    const QString once = write({ParagraphNode::create(newId(), styled(text, {{italicsAttribution, 0, 0}}))});
    const MutableDocumentPtr read = markdown::deserializeMarkdownToDocument(once.chopped(2));
    const auto first = std::static_pointer_cast<TextNode>(read->getNodeAt(0));
    EXPECT_EQ(first->text()->text(), text);
    EXPECT_TRUE(first->text()->hasAttributionsWithin({italicsAttribution}, {0, 0}));
    EXPECT_EQ(serializeDocumentToMarkdown(*read), once);
  }
  // Nor is "-" and a NUL a list item.
  EXPECT_EQ(write({para("-" + nul)}), "-" + nul + "\n\n");
}

// Spans that do not pair (a start with no end) cannot be written as markers: the text is
// written plain, after its block's marker, and the blocks around it as always.
TEST(MarkdownWriter, TextWithUnpairedSpansIsWrittenPlain) {
  auto broken = [](const QString &blockType) {
    auto node = std::dynamic_pointer_cast<TextNode>(para("", blockType));
    node->setText(AttributedText::create(QStringLiteral("a*b"),
                                         AttributedSpans({{boldAttribution, 0, SpanMarkerType::start}})));
    return node;
  };
  EXPECT_EQ(write({para("x", "header1"), broken({}), broken("header2"), broken("blockquote"), para("*y*")}),
            "# x\n\na*b\n\n## a*b\n\n> a*b\n\n\\*y\\*\n\n");
}

// Markers to escape and line ends to write as references are found wherever they stand
// in a long text: the text reads back as it was, not as a styled run or cut lines.
TEST(MarkdownWriter, LongTextsKeepEveryCharacterThatNeedsWriting) {
  const QString pad = QString(140, QChar(u'中'));
  for (const QString &piece : {QStringLiteral("*x*"), QStringLiteral("_x_"), QStringLiteral("`x`"),
                               QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\u2028"),
                               QStringLiteral("\u2029")})
    for (const int at : {1, 7, 62, 63, 64, 126, 127, 128, 136}) {
      SCOPED_TRACE(QStringLiteral("U+%1 at %2").arg(piece.at(0).unicode(), 4, 16, QLatin1Char('0')).arg(at).toStdString());
      const QString text = QString(pad).replace(at, piece.size(), piece);
      const QString once = write({para(text)});
      const auto read = std::static_pointer_cast<TextNode>(
          markdown::deserializeMarkdownToDocument(once.chopped(2))->getNodeAt(0));
      EXPECT_EQ(read->text()->text(), text);
    }
}

TEST(MarkdownWriter, ListItems) {
  using T = ListItemType;
  EXPECT_EQ(write({item(T::ordered, "a", 0, 1), item(T::ordered, "b", 0, 1),
                   item(T::ordered, "c", 0, 5)}),
            "1. a\n\n1. b\n\n5. c\n\n");
  EXPECT_EQ(write({item(T::unordered, "x", 2), item(T::checkbox, "t", 0, 0, true),
                   item(T::checkbox, "o"), item(T::blockquote, "q", 1)}),
            "    * x\n\n- [x] t\n\n- [] o\n\n  > q\n\n");
}

TEST(MarkdownWriter, CodeRunsGetOnePairOfFences) {
  using T = ListItemType;
  EXPECT_EQ(write({item(T::code, "", -1), item(T::code, "a"), item(T::code, "b"),
                   item(T::code, "", -2)}),
            "```\n\na\n\nb\n\n```\n\n");
  // The closing fence stands on a line of its own, after the run's last line.
  EXPECT_EQ(write({item(T::code, "x"), item(T::code, "y")}), "```x\n\ny\n```\n\n");
  EXPECT_EQ(write({item(T::code, "a"), item(T::code, "b"), para("p"), item(T::code, "c"),
                   item(T::code, "d")}),
            "```a\n\nb\n```\n\np\n\n```c\n\nd\n```\n\n");
  // A last line that would read as a fence or lose its blank keeps its reference.
  EXPECT_EQ(write({item(T::code, "a", -1), item(T::code, "```", -2)}), "```a\n\n&#96;``\n```\n\n");
  EXPECT_EQ(write({item(T::code, "a", -1), item(T::code, " b", -2)}), "```a\n\n&#32;b\n```\n\n");
  // A lone code item gets a closing fence of its own, so fences stay paired.
  EXPECT_EQ(write({item(T::code, "x"), para("p")}), "```x\n\n```\n\np\n\n");
}

TEST(MarkdownWriter, TablesImagesFilesRules) {
  EXPECT_EQ(write({TableNode::create(newId(), {{"h1", "h2"}, {"a", "b"}}, std::nullopt, true)}),
            "| h1 | h2 |\n\n| :---- | :---- |\n\n| a | b |\n\n");
  EXPECT_EQ(write({TableNode::create(newId(), {{"a", "b"}}, QStringList{"center", "right"})}),
            "| :----: | ----: |\n\n| a | b |\n\n");
  EXPECT_EQ(write({TableNode::create(newId(), {{"a|b"}})}), "| a\\|b |\n\n");
  EXPECT_EQ(write({TableNode::create(newId(), {}, std::nullopt, true)}), "");
  EXPECT_EQ(write({ImageNode::create(newId(), "{Link}/p.png", "pic"),
                   FileNode::create(newId(), "file/r.pdf", "r.pdf"),
                   HorizontalRuleNode::create(newId())}),
            "![pic]({Link}/p.png)\n\n![r.pdf](file/r.pdf)\n\n---\n\n");
}

TEST(MarkdownWriter, InlineMarkersOpenOnceAndNest) {
  EXPECT_EQ(toMarkdown(AttributedText()), "");
  EXPECT_EQ(toMarkdown(*styled("ab", {{boldAttribution, 0, 1}, {italicsAttribution, 1, 1}})),
            "**a*b***");
  EXPECT_EQ(toMarkdown(*styled("all", {{codeAttribution, 0, 2}, {boldAttribution, 0, 2},
                                       {underlineAttribution, 0, 2}, {italicsAttribution, 0, 2},
                                       {strikethroughAttribution, 0, 2}, {labelAttribution, 0, 2},
                                       {ttAttribution, 0, 2}})),
            "`**~*~~___all___~~*~**`");
  const LinkAttribution link(QUrl("korvane://6a1f"));
  EXPECT_EQ(toMarkdown(*styled("a link", {{link, 2, 5}, {boldAttribution, 2, 2}})),
            "a [**l**ink](korvane://6a1f)");
  // A style that ends inside another closes the inner one and opens it again.
  EXPECT_EQ(toMarkdown(*styled("abc", {{boldAttribution, 0, 1}, {italicsAttribution, 1, 2}})), "**a*b****c*");
}

// Writing again with the blocks of the last write gives what a fresh write
// gives, whatever changed in between: a node's content, its kind of block, or
// only its neighbours (a code line's fences follow the run it stands in, two
// tables that meet are parted).
TEST(MarkdownWriter, KeptBlocksFollowEveryChange) {
  using T = ListItemType;
  auto doc = std::make_shared<MutableDocument>(QList<DocumentNodePtr>{
      para("intro"), para("title", "header2"), item(T::code, "lone"), para("between"),
      item(T::ordered, "one", 0, 1), item(T::code, "a"), item(T::code, "b"), item(T::code, "c"), para("end"),
      TableNode::create(newId(), {{"a", "b"}}, std::nullopt, false), para("gap"),
      TableNode::create(newId(), {{"c", "d"}}, std::nullopt, false)});
  auto text = [&](int i) { return std::dynamic_pointer_cast<TextNode>(doc->nodes()[i]); };
  struct Change {
    const char *what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"typing", [&] { text(0)->setText(text(0)->text()->insertString("x", 5)); }},
      {"style in place", [&] { text(0)->text()->addAttribution(boldAttribution, {0, 2}); }},
      {"block type in place",
       [&] {
         text(1)->metadata().insert(ParagraphNode::blockTypeKey,
                                    QVariant::fromValue<Attribution>(NamedAttribution("header4")));
         text(1)->notifyListeners();
       }},
      {"a lone code line joins a run", [&] { doc->insertNodeAt(3, item(T::code, "next")); }},
      {"the run loses its last line", [&] { doc->deleteNodeAt(8); }},
      {"the run's middle goes", [&] { doc->deleteNodeAt(6); }},
      {"list number", [&] { std::dynamic_pointer_cast<ListItemNode>(doc->nodes()[5])->setIndex(7); }},
      {"replaced node", [&] { doc->replaceNode(*doc->nodes()[0], para("> quoted")); }},
      {"two tables meet", [&] { doc->deleteNodeAt(doc->nodeCount() - 2); }},
      {"node moved", [&] {
         const DocumentNodePtr moved = doc->nodes()[1];
         doc->deleteNodeAt(1);
         doc->insertNodeAt(doc->nodeCount(), moved);
       }},
  };
  markdown::MarkdownBlockCache cache;
  EXPECT_EQ(serializeDocumentToMarkdown(*doc, &cache), serializeDocumentToMarkdown(*doc));
  for (const Change &c : changes) {
    c.apply();
    EXPECT_EQ(serializeDocumentToMarkdown(*doc, &cache), serializeDocumentToMarkdown(*doc)) << c.what;
  }
  // The same nodes in another document, and an edit there: still in step.
  auto other = std::make_shared<MutableDocument>(doc->nodes());
  text(0)->setText(styled("changed in both"));
  EXPECT_EQ(serializeDocumentToMarkdown(*other, &cache), serializeDocumentToMarkdown(*other));
  EXPECT_EQ(serializeDocumentToMarkdown(*doc, &cache), serializeDocumentToMarkdown(*doc));
  // Blocks of nodes that left are dropped in time.
  for (int i = 0; i < 200; ++i) {
    doc->replaceNode(*doc->nodes()[0], para(QString::number(i)));
    serializeDocumentToMarkdown(*doc, &cache);
  }
  EXPECT_LE(cache.size(), 2 * doc->nodeCount() + 64 + 1);
}

// Exported markdown as other programs read it: code runs fenced on lines of their own
// (read back as one code block by a CommonMark parser), tables as one block with a header
// and a delimiter row.
TEST(MarkdownExport, CodeRunsAndTablesInTheFormOtherReadersTake) {
  using T = ListItemType;
  const auto table = TableNode::create(newId(), {{"名称", "数量"}, {"a|b", "1"}}, std::nullopt, true);
  const struct {
    const char *name;
    QList<DocumentNodePtr> nodes;
    QString expected;
    bool sameFromStore = true;  // whether the store's text reads back as these nodes
  } cases[] = {
      {"code run then table",
       {item(T::code, "int a;", -1), item(T::code, "b", 1), item(T::code, "c", -2), table, para("after")},
       "```\nint a;\n  b\nc\n```\n\n| 名称 | 数量 |\n| --- | --- |\n| a\\|b | 1 |\n\nafter\n\n"},
      {"lone code line", {item(T::code, "x"), para("p")}, "```\nx\n```\n\np\n\n", false},
      {"backticks in code", {item(T::code, "```", -1), item(T::code, "", -2)}, "````\n```\n\n````\n\n"},
      {"table without header, aligned",
       {TableNode::create(newId(), {{"a", "b"}, {"c"}}, QStringList{"center", "right"})},
       "|  |  |\n| :---: | ---: |\n| a | b |\n| c |  |\n\n", false},
      {"tasks", {item(T::checkbox, "open"), item(T::checkbox, "done", 1, 0, true)}, "- [ ] open\n\n  - [x] done\n\n"},
      {"pictures show their caption, files their name",
       {ImageNode::create(newId(), "{FILE}/a.png", "photo [1]::900x675::l"),
        ImageNode::create(newId(), "{FILE}/b.png||https://x.y/b.png", "placeholder::754x520::"),
        ImageNode::create(newId(), "{Link}/https://x.y/c.png", "placeholder::::l"),
        FileNode::create(newId(), "{FILE}/d.pdf", "report_*final*.pdf")},
       "![photo \\[1\\]]({FILE}/a.png)\n\n![b.png]({FILE}/b.png||https://x.y/b.png)\n\n"
       "![c.png]({Link}/https://x.y/c.png)\n\n![report\\_\\*final\\*.pdf]({FILE}/d.pdf)\n\n"},
      {"tables in a row", {table, table},
       "| 名称 | 数量 |\n| --- | --- |\n| a\\|b | 1 |\n\n| 名称 | 数量 |\n| --- | --- |\n| a\\|b | 1 |\n\n"},
  };
  for (const auto &c : cases) {
    const QString out = markdown::serializeDocumentForExport(MutableDocument(c.nodes));
    EXPECT_EQ(out, c.expected) << c.name;
    // The store's own text of the document exports the same.
    if (c.sameFromStore) {
      EXPECT_EQ(markdown::exportMarkdown(write(c.nodes)), out) << c.name;
    }
  }
}

namespace {

// The HTML a GFM reader makes of a text, or none when the reader is not installed.
std::optional<QString> gfmHtml(const QString &markdown) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
  if (tool.isEmpty()) return std::nullopt;
  QProcess process;
  process.start(tool, {QStringLiteral("-e"), QStringLiteral("tasklist")});
  process.write(markdown.toUtf8());
  process.closeWriteChannel();
  if (!process.waitForFinished(60000)) return std::nullopt;
  return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

// What a GFM reader makes of an export, and what the program makes of it again.
TEST(MarkdownExport, TasksAndPicturesReadByOtherProgramsAndBack) {
  using T = ListItemType;
  const QList<DocumentNodePtr> nodes{item(T::checkbox, "open"), item(T::checkbox, "done", 0, 0, true),
                                     ImageNode::create(newId(), "{FILE}/a.png", "photo [1]::900x675::l"),
                                     ImageNode::create(newId(), "{FILE}/b.png", "placeholder::::l")};
  const QString exported = markdown::exportMarkdown(write(nodes));
  // The program reads its export's tasks back as tasks.
  const QString dump = readDump(exported);
  EXPECT_TRUE(dump.contains(R"("type":"checkbox","indent":0,"isCheck":false,"text":"open")")) << dump.toStdString();
  EXPECT_TRUE(dump.contains(R"("type":"checkbox","indent":0,"isCheck":true,"text":"done")")) << dump.toStdString();
  const std::optional<QString> html = gfmHtml(exported);
  if (!html) GTEST_SKIP() << "cmark-gfm is not installed";
  // Items parted by empty lines make a loose list: each text in a paragraph.
  EXPECT_TRUE(html->contains(QRegularExpression(QStringLiteral("<li><input type=\"checkbox\" disabled=\"\" />\\s*(<p>)?open"))))
      << html->toStdString();
  EXPECT_TRUE(html->contains(
      QRegularExpression(QStringLiteral("<li><input type=\"checkbox\" checked=\"\" disabled=\"\" />\\s*(<p>)?done"))))
      << html->toStdString();
  EXPECT_TRUE(html->contains(QStringLiteral("alt=\"photo [1]\""))) << html->toStdString();
  EXPECT_TRUE(html->contains(QStringLiteral("alt=\"b.png\""))) << html->toStdString();
  EXPECT_FALSE(html->contains(QStringLiteral("placeholder"))) << html->toStdString();
}
