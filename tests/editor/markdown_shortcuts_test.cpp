// Markdown typed at a paragraph's start or before the caret, converted on
// Space and Enter: the patterns as tables, then the conversions through the
// key dispatch.
#include "editor/markdown_shortcuts.h"
#include "editor/text_commands.h"
#include "page_fixture.h"

#include <QKeyEvent>

using EI = ExecutionInstruction;
using namespace document_keyboard_handler;
using namespace document_keyboard_handler::markdown_input;

TEST(MarkdownPatterns, LineStarts) {
  const struct {
    const char *text;
    // True when the text must be the marker and nothing else, false when the marker may be
    // followed by more: "- word" matches only with false.
    bool whole;
    std::optional<LineForm> form;
    // Counted in QString's UTF-16 units and including leading space, so " [x]" is 4 and "1。" is 2.
    // The longest form wins: "- [x]" is a checkbox of 5, not a bullet of 1.
    int length;
  } cases[] = {
      {"#", true, LineForm::header, 1},           {"######", true, LineForm::header, 6},
      {"#######", true, std::nullopt, 0},         {"######## x", false, LineForm::header, 6},
      {"1.", true, LineForm::ordered, 2},         {"1。", true, LineForm::ordered, 2},
      {"12.", true, std::nullopt, 0},             {"1234567890.", true, std::nullopt, 0},
      {"-", true, LineForm::unordered, 1},        {"*", true, LineForm::unordered, 1},
      {"+", true, LineForm::unordered, 1},        {" -", true, std::nullopt, 0},
      {"- [x]", true, LineForm::checkbox, 5},     {"-[]", true, LineForm::checkbox, 3},
      {"[]", true, LineForm::checkbox, 2},        {" [x]", true, LineForm::checkbox, 4},
      {"\u3000[]", true, LineForm::checkbox, 3},  {"- [y]", true, std::nullopt, 0},
      {">", true, LineForm::quote, 1},            {"》", true, LineForm::quote, 1},
      {"```", true, LineForm::code, 3},           {"`````", true, LineForm::code, 5},
      {"``", true, std::nullopt, 0},              {"- word", false, LineForm::unordered, 1},
      {"- [x] task", false, LineForm::checkbox, 5}, {"```js", false, LineForm::code, 3},
      {"1.5 kg", false, LineForm::ordered, 2},    {"text", false, std::nullopt, 0},
  };
  for (const auto &c : cases) {
    const auto got = lineStart(QString::fromUtf8(c.text), c.whole);
    // An ASSERT, so that neither optional is read below when only one of them has a value.
    ASSERT_EQ(got.has_value(), c.form.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->form, *c.form) << c.text;
      EXPECT_EQ(got->length, c.length) << c.text;
    }
  }
  EXPECT_EQ(orderedIndex("1."), 1);
  // The ideographic full stop makes an ordered item too, but its number is not read and the index
  // is 0.
  EXPECT_EQ(orderedIndex("1。"), 0);
  EXPECT_EQ(orderedIndex(" \t7."), 7);
}

TEST(MarkdownPatterns, TablesRulesImagesAndLinks) {
  EXPECT_TRUE(isTableRow("|a|b|"));
  EXPECT_TRUE(isTableRow("|||"));
  // A row needs something between its outer pipes, even if only another pipe, as in "|||".
  EXPECT_FALSE(isTableRow("||"));
  EXPECT_FALSE(isTableRow("|a|\n|b|"));
  EXPECT_FALSE(isTableRow(" |a|"));
  EXPECT_EQ(tableCells("| a | b |"), (QStringList{"a", "b"}));
  // Cells are trimmed, and an empty one is kept so that the columns stay in place.
  EXPECT_EQ(tableCells("|a||b|"), (QStringList{"a", "", "b"}));
  QString wide = "|";
  for (int i = 0; i < 1000; ++i) wide += " c |";
  EXPECT_TRUE(isTableRow(wide));
  EXPECT_EQ(tableCells(wide).size(), 1000);
  // A plain "---" and an unknown cell both fall back to left.
  EXPECT_EQ(tabAlignTrans({":---", "---:", ":---:", "---", "x"}),
            (QStringList{"left", "right", "center", "left", "left"}));

  EXPECT_TRUE(isRule("---"));
  EXPECT_TRUE(isRule("-----"));
  EXPECT_FALSE(isRule("--"));
  EXPECT_FALSE(isRule("--- "));

  // The second argument asks for the image to be the whole text. The address ends at the first
  // space, so "big" is not part of it.
  const auto img = image("![a cat](pic.png big)", true);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->alt, "a cat");
  EXPECT_EQ(img->address, "pic.png");
  EXPECT_FALSE(image("![a](b) tail", true));
  const auto prefix = image("![a](b) tail", false);
  ASSERT_TRUE(prefix);
  // "![a](b)" is 7 characters; the tail is not counted.
  EXPECT_EQ(prefix->length, 7);
  EXPECT_FALSE(image("![a](b", false));
  EXPECT_FALSE(image("![a]\n(b)", false));

  const auto l = link("see [two](http://a.b c)");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->textStart, 5);
  EXPECT_EQ(l->textEnd, 8);
  EXPECT_EQ(l->address, "http://a.b");
  EXPECT_EQ(l->writtenLength, 12);
  // Of two links the last is taken, the one nearest the caret.
  const auto second = link("[a](x) and [b](y)");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->textStart, 12);
  EXPECT_EQ(second->address, "y");
  for (const char *none : {"[x](", "x](y)", "[x]\n(y)", "[x] (y)"}) EXPECT_FALSE(link(none)) << none;

  // The last address wins here as well, and the full stop that ends the sentence is left out of
  // it.
  const auto web = webAddress("a http://x.org/p b https://y.com/q?z=1.");
  ASSERT_TRUE(web);
  EXPECT_EQ(web->address, "https://y.com/q?z=1");
  EXPECT_EQ(web->start, 19);
  EXPECT_FALSE(webAddress("mailto:x@y"));
}

TEST(MarkdownPatterns, InlineStylesTakeTheRightmostPair) {
  const struct {
    // The text up to the caret, so the closing marker is its last part.
    const char *before;
    // The offset of the opening marker, or nullopt when nothing is to be styled. In "a **b** c
    // **d**" the rightmost pair opens at 10. A doubled marker is read as one of length 2, not as
    // two single ones; markers with nothing between them, or with a line break between them, do
    // not pair.
    std::optional<int> start;
    int marker;
    Attribution attribution;
  } cases[] = {
      {"**x**", 0, 2, boldAttribution},        {"a **b** c **d**", 10, 2, boldAttribution},
      {"*x*", 0, 1, italicsAttribution},        {"~~x~~", 0, 2, strikethroughAttribution},
      {"~x~", 0, 1, underlineAttribution},      {"`x`", 0, 1, codeAttribution},
      {"__x__", 0, 2, labelAttribution},        {"_x_", 0, 1, ttAttribution},
      {"*😀*", 0, 1, italicsAttribution},       {"**", std::nullopt, 0, {}},
      {"a*\nb*", std::nullopt, 0, {}},          {"x*", std::nullopt, 0, {}},
  };
  for (const auto &c : cases) {
    const auto got = inlineStyle(QString::fromUtf8(c.before));
    ASSERT_EQ(got.has_value(), c.start.has_value()) << c.before;
    if (!got) continue;
    EXPECT_EQ(got->start, *c.start) << c.before;
    EXPECT_EQ(got->markerLength, c.marker) << c.before;
    EXPECT_EQ(got->attribution, c.attribution) << c.before;
  }
}

class MarkdownInputTest : public PageTest {
protected:
  // Hands the key straight to the dispatch. blocked means the key was used up by a conversion;
  // continueExecution means it is left to be typed. No space is inserted by the test itself.
  ExecutionInstruction space() {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    return keys->keyHandler(*em->note().editContext, e);
  }
  ExecutionInstruction enter() {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    return keys->keyHandler(*em->note().editContext, e);
  }
  // A paragraph holding `text` with the caret at `offset` (its end by default).
  void typed(const QString &text, int offset = -1) {
    // Replaces the whole document, so each call starts from a single paragraph and nothing of the
    // case before remains.
    useDocument({para("p", text)});
    caret("p", offset < 0 ? int(text.size()) : offset);
  }
  // Null when the node is not a list item. The pointer is good only while the document keeps the
  // node, so fetch it again after another typed().
  ListItemNode *item(int index) { return dynamic_cast<ListItemNode *>(doc().getNodeAt(index).get()); }
  AttributionSet at(int index, int offset) {
    // The node at `index` must be a text node; the cast is not checked.
    return std::dynamic_pointer_cast<TextNode>(doc().getNodeAt(index))->text()->getAllAttributionsAt(offset);
  }
  std::optional<Attribution> blockType(int index) {
    // nullopt also stands for a node that is no paragraph.
    auto *p = dynamic_cast<ParagraphNode *>(doc().getNodeAt(index).get());
    return p ? p->blockType() : std::nullopt;
  }
  // Takes the id from the node now at `index`, since a conversion may have put a new node there.
  DocumentSelection caretAt(int index, int offset) {
    return DocumentSelection::collapsed({doc().getNodeAt(index)->id(), TextNodePosition(offset)});
  }
};

TEST_F(MarkdownInputTest, SpaceAfterALineStart) {
  typed("##");
  EXPECT_EQ(space(), EI::blocked);
  EXPECT_EQ(blockType(0), header2Attribution);
  EXPECT_EQ(text(0), "");
  typed("##title", 2);
  EXPECT_EQ(space(), EI::blocked);
  EXPECT_EQ(blockType(0), header2Attribution);
  EXPECT_EQ(text(0), "title");
  // A header leaves the caret at the end of the title, 5, while the list items below put it at the
  // start of their text.
  EXPECT_EQ(em->note().composer->selection(), caretAt(0, 5));

  const struct {
    const char *text;
    ListItemType type;
    int index;
    bool check;
  } lists[] = {{"-", ListItemType::unordered, 0, false}, {"*", ListItemType::unordered, 0, false},
               {"+", ListItemType::unordered, 0, false}, {"1.", ListItemType::ordered, 1, false},
               {"1。", ListItemType::ordered, 0, false},  {"- [x]", ListItemType::checkbox, 0, true},
               {"[]", ListItemType::checkbox, 0, false},  {"》", ListItemType::blockquote, 0, false},
               {">", ListItemType::blockquote, 0, false}};
  for (const auto &l : lists) {
    const QString marker = QString::fromUtf8(l.text);
    // The caret offset is taken from the QString, not the C string: "1。" is 4 bytes in UTF-8 but 2
    // units.
    typed(marker + "rest", int(marker.size()));
    EXPECT_EQ(space(), EI::blocked) << l.text;
    ASSERT_TRUE(item(0)) << l.text;
    EXPECT_EQ(item(0)->type(), l.type) << l.text;
    EXPECT_EQ(item(0)->index(), l.index) << l.text;
    EXPECT_EQ(item(0)->isCheck(), l.check) << l.text;
    EXPECT_EQ(text(0), "rest") << l.text;
    EXPECT_EQ(em->note().composer->selection(), caretAt(0, 0)) << l.text;
  }

  typed("```");
  EXPECT_EQ(space(), EI::blocked);
  ASSERT_EQ(doc().nodeCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(item(i)->type(), ListItemType::code);
  // The caret reaches the middle item only later, so it is waited for instead of checked at once.
  EXPECT_TRUE(waitFor([&] { return em->note().composer->selection() == caretAt(1, 0); }));
}

TEST_F(MarkdownInputTest, SpaceTypedWhenNothingConverts) {
  // Space wants the text before the caret to be the marker alone, so "######## x" stays as it is,
  // although as a prefix its first six signs would match.
  for (const char *written : {"12.", "1234567890.", "#######", "######## x", "[x](", "plain", " -", "**"}) {
    typed(QString::fromUtf8(written));
    EXPECT_EQ(space(), EI::continueExecution) << written;
    EXPECT_EQ(text(0), QString::fromUtf8(written)) << written;
    ASSERT_EQ(doc().nodeCount(), 1);
  }
}

TEST_F(MarkdownInputTest, SpaceMakesTablesRulesAndImages) {
  typed("|a|b|");
  EXPECT_EQ(space(), EI::blocked);
  auto *table = dynamic_cast<TableNode *>(doc().getNodeAt(0).get());
  ASSERT_TRUE(table);
  // The table takes over the paragraph's id.
  EXPECT_EQ(table->id(), "p");
  EXPECT_EQ(table->rows(), (QList<QStringList>{{"a", "b"}}));
  // An empty line follows the table, so that typing can go on below it.
  EXPECT_EQ(text(1), "");

  typed("|:---|---:|");
  EXPECT_EQ(space(), EI::blocked);
  table = dynamic_cast<TableNode *>(doc().getNodeAt(0).get());
  ASSERT_TRUE(table);
  // A row of alignment marks makes a table without rows; the marks become the column alignment.
  EXPECT_TRUE(table->rows().isEmpty());
  EXPECT_EQ(table->colAlign(), (QStringList{"left", "right"}));

  typed("---");
  EXPECT_EQ(space(), EI::blocked);
  EXPECT_TRUE(dynamic_cast<HorizontalRuleNode *>(doc().getNodeAt(0).get()));

  // The text after the caret moves below the image.
  typed("![cat](a.png)tail", 13);
  // The caret stands at 13, right after "![cat](a.png)".
  EXPECT_EQ(space(), EI::blocked);
  auto *image = dynamic_cast<ImageNode *>(doc().getNodeAt(0).get());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->imageUrl(), "a.png");
  EXPECT_EQ(image->altText(), "cat");
  EXPECT_EQ(text(1), "tail");
  EXPECT_EQ(em->note().composer->selection(), caretAt(1, 0));
}

TEST_F(MarkdownInputTest, SpaceStylesTheTextBetweenMarkers) {
  const struct {
    const char *markup;
    Attribution attribution;
  } cases[] = {{"**", boldAttribution}, {"*", italicsAttribution}, {"~~", strikethroughAttribution},
               {"~", underlineAttribution}, {"`", codeAttribution}, {"__", labelAttribution},
               {"_", ttAttribution}};
  for (const auto &c : cases) {
    const QString m = QString::fromLatin1(c.markup);
    // The caret goes between the closing marker and the "!": 4 for "say ", the two markers, and 4
    // for "word". For "**" that is 12.
    typed("say " + m + "word" + m + "!", 4 + 2 * int(m.size()) + 4);
    EXPECT_EQ(space(), EI::blocked) << c.markup;
    EXPECT_EQ(text(0), "say word!") << c.markup;
    // In "say word!" the word covers 4 to 7. Both its ends are checked, then the space before it,
    // which must stay plain.
    EXPECT_EQ(at(0, 4), AttributionSet{c.attribution}) << c.markup;
    EXPECT_EQ(at(0, 7), AttributionSet{c.attribution}) << c.markup;
    EXPECT_TRUE(at(0, 3).isEmpty()) << c.markup;
    EXPECT_EQ(em->note().composer->selection(), caretAt(0, 8)) << c.markup;
  }
  // An emoji between the markers is styled whole.
  typed("*😀*");
  EXPECT_EQ(space(), EI::blocked);
  EXPECT_EQ(text(0), "😀");
  // The emoji is a surrogate pair, so both of its units must carry the style.
  EXPECT_EQ(at(0, 0), AttributionSet{italicsAttribution});
  EXPECT_EQ(at(0, 1), AttributionSet{italicsAttribution});
}

TEST_F(MarkdownInputTest, LongLinesOfMarkersConvertOnlyTheRightmostPair) {
  QString line;
  const QString chars = "*_~`";
  // A fixed mixture of the four marker characters, 100000 long, so that a search which tries every
  // pairing would take very long.
  for (int i = 0; i < 100000; ++i) line += chars[(i * 7 + i / 3) % 4];
  line += "x**";
  line.prepend("**");
  typed(line);
  EXPECT_EQ(space(), EI::blocked);
  // Only one pair of "**" is removed, 4 characters; the other markers stay in the text.
  EXPECT_EQ(text(0).size(), line.size() - 4);
  typed(line + "[x](");
  EXPECT_EQ(enter(), EI::blocked);
  EXPECT_EQ(doc().nodeCount(), 2);
}

TEST_F(MarkdownInputTest, WebAddressesAndLinks) {
  typed("see http://a.org/x");
  EXPECT_EQ(space(), EI::blocked);
  // The address is linked in place, and the Space that did it adds no character.
  EXPECT_EQ(text(0), "see http://a.org/x");
  const LinkAttribution toA{QUrl("http://a.org/x")};
  EXPECT_EQ(at(0, 4), AttributionSet{toA});
  // The address is 14 characters long from offset 4, so 17 is its last.
  EXPECT_EQ(at(0, 17), AttributionSet{toA});
  EXPECT_TRUE(at(0, 3).isEmpty());
  EXPECT_EQ(space(), EI::continueExecution);  // the second space is typed

  typed("go [there](http://b.org/ title)");
  EXPECT_EQ(space(), EI::blocked);
  // Brackets, address and title are all taken out, and only the linked text remains.
  EXPECT_EQ(text(0), "go there");
  EXPECT_EQ(at(0, 3), AttributionSet{LinkAttribution(QUrl("http://b.org/"))});
  EXPECT_EQ(em->note().composer->selection(), caretAt(0, 8));
}

TEST_F(MarkdownInputTest, EnterConvertsPrefixesThenBreaksTheLine) {
  // The caret is inside the word, yet the line is not split there: after a converted prefix the
  // new line opens at the end of the text. Only the "-" is removed, so the space after it stays in
  // " word".
  typed("- word", 3);
  EXPECT_EQ(enter(), EI::blocked);
  ASSERT_EQ(doc().nodeCount(), 2);
  EXPECT_EQ(item(0)->type(), ListItemType::unordered);
  EXPECT_EQ(text(0), " word");
  EXPECT_EQ(item(1)->type(), ListItemType::unordered);
  EXPECT_EQ(text(1), "");
  EXPECT_EQ(em->note().composer->selection(), caretAt(1, 0));

  typed("1. one");
  EXPECT_EQ(enter(), EI::blocked);
  EXPECT_EQ(item(0)->index(), 1);
  // The new item continues the numbering of the one before.
  EXPECT_EQ(item(1)->index(), 2);

  // The prefix is found even with the caret at the very start, since Enter looks at the whole
  // paragraph.
  typed("## Title", 0);
  EXPECT_EQ(enter(), EI::blocked);
  EXPECT_EQ(blockType(0), header2Attribution);
  EXPECT_EQ(text(0), " Title");
  EXPECT_EQ(text(1), "");

  typed("---", 1);
  EXPECT_EQ(enter(), EI::blocked);
  ASSERT_EQ(doc().nodeCount(), 2);
  EXPECT_TRUE(dynamic_cast<HorizontalRuleNode *>(doc().getNodeAt(0).get()));
  EXPECT_EQ(text(1), "");

  typed("|a|b|", 0);
  EXPECT_EQ(enter(), EI::blocked);
  ASSERT_TRUE(dynamic_cast<TableNode *>(doc().getNodeAt(0).get()));
  EXPECT_EQ(dynamic_cast<TableNode *>(doc().getNodeAt(0).get())->rows(), (QList<QStringList>{{"a", "b"}}));

  // Code with text: the three items, then the line after the text.
  typed("```js");
  EXPECT_EQ(enter(), EI::blocked);
  ASSERT_EQ(doc().nodeCount(), 4);
  // The text after the marker goes into the middle item, and the new line after it is the third
  // node, ahead of the closing item.
  EXPECT_EQ(text(1), "js");
  EXPECT_EQ(text(2), "");
  EXPECT_TRUE(waitFor([&] { return em->note().composer->selection() == caretAt(2, 0); }));

  // No prefix: the line breaks at the caret.
  typed("plain", 2);
  EXPECT_EQ(enter(), EI::blocked);
  EXPECT_EQ(text(0), "pl");
  EXPECT_EQ(text(1), "ain");
}

TEST_F(MarkdownInputTest, EnterInAListItemSplitsIt) {
  useDocument({std::make_shared<ListItemNode>("li", ListItemType::unordered, AttributedText::create("## x"))});
  caret("li", 2);
  // Markdown is not converted inside a list item: "## x" splits at the caret and does not become a
  // header.
  EXPECT_EQ(enter(), EI::blocked);
  ASSERT_EQ(doc().nodeCount(), 2);
  EXPECT_EQ(text(0), "##");
  EXPECT_EQ(text(1), " x");
  em->note().composer->clearSelection();
  EXPECT_EQ(enter(), EI::blocked);  // without a selection the dispatch stops first
  EXPECT_EQ(doc().nodeCount(), 2);
}
