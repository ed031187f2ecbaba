// The shortcut table and the tool list, and the text commands run through the
// key dispatch as the text layer runs them.
#include "editor/shortcut_table.h"
#include "editor/text_commands.h"
#include "page_fixture.h"
#include "utils/tool_list.h"

#include <QKeyEvent>
#include <QSet>

using EI = ExecutionInstruction;
using namespace document_keyboard_handler;

// Checks the shortcut names against the tool list as plain data, then runs commands by key press
// on the open note. CommandTest::key passes an event to the key dispatch, whose answer tells
// whether the key was used up (blocked) or left for others (continueExecution). The tests then
// read nodes, styles, selection and pending saves back from the note. Presses within a test build
// on each other, so their order matters. Style ranges include both ends while selections exclude
// the end: selecting 0-5 covers the style range 0-4.
TEST(ShortcutTable, FiftyNamesInOrderAndTheToolListsKeys) {
  const QList<Shortcut> &table = shortcutTable();
  ASSERT_EQ(table.size(), 50);
  EXPECT_EQ(table.first().key, "ENTER");
  EXPECT_EQ(table.last().key, "KEY + SPACE");
  QSet<QString> keys;
  for (const Shortcut &s : table) {
    EXPECT_TRUE(s.run) << s.key.toStdString();
    keys.insert(s.key);
  }
  // As many distinct names as entries, so no name appears twice.
  EXPECT_EQ(keys.size(), 50);
  EXPECT_EQ(keyCommandTable().size(), 50);
  // The result is empty both for a name without a command and for a name that is not in the table.
  auto command = [&](const QString &key) {
    for (const Shortcut &s : table)
      if (s.key == key) return s.command;
    return QString();
  };
  EXPECT_EQ(command("Ctrl + P"), "handleCode");
  EXPECT_EQ(command("Ctrl + Shift + C"), "handleCode");
  EXPECT_EQ(command("Ctrl + Shift + DOWN"), "handleMove");
  EXPECT_EQ(command("Ctrl + 6"), "handleCtrl6");
  EXPECT_EQ(command("ALT + LEFT"), "");

  // Every tool runs under a name of the table, or one the key dispatch handles itself.
  const QSet<QString> ownKeys{"Ctrl + M", "Ctrl + N", "Ctrl + Shift + T", "Ctrl + J", "Ctrl + L", "Ctrl + G"};
  const QList<tools::ToolEntry> &list = tools::toolList();
  ASSERT_EQ(list.size(), 30);
  QSet<QString> types;
  for (const tools::ToolEntry &tool : list) {
    types.insert(tool.type);
    // The inequality of the two lookups demands exactly one of them: a key found in both sets
    // fails, and so does a key found in neither.
    EXPECT_TRUE(keys.contains(tool.key) != ownKeys.contains(tool.key)) << tool.key.toStdString();
    EXPECT_TRUE(tool.icon.startsWith("assets/images/") && tool.icon.endsWith(".png"));
    EXPECT_FALSE(tool.name.isEmpty());
  }
  // Types must be unique, while keys may repeat, as the two tools sharing Ctrl + R show.
  EXPECT_EQ(types.size(), 30);
  EXPECT_EQ(list[0], (tools::ToolEntry{"image", "assets/images/video2.png", "Ctrl + M", "![alt](url) + 空格", "插入图片/视频"}));
  EXPECT_EQ(list[6].md, "|----|");
  EXPECT_EQ(list[11].md, "```+ 空格");
  EXPECT_EQ(list[9].key, list[29].key);  // clear and clearTxt share Ctrl + R
  EXPECT_EQ(list[29], (tools::ToolEntry{"clearTxt", "assets/images/eraser.png", "Ctrl + R", "", "清除文本样式"}));
}

class CommandTest : public PageTest {
protected:
  // Calls the handler directly, with no window or focus involved. The text argument is what the
  // key would type, which the tests pass for Space and Return.
  ExecutionInstruction key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString &text = {}) {
    QKeyEvent e(QEvent::KeyPress, k, m, text);
    return keys->keyHandler(*em->note().editContext, e);
  }
  // Spans count from 0 and include both ends, so {0, 3} covers four characters. Spans of different
  // styles may overlap.
  static DocumentNodePtr styled(const QString &id, const QString &text, const QList<AttributionSpan> &spans) {
    auto t = AttributedText::create(text);
    for (const AttributionSpan &s : spans) t->addAttribution(s.attribution, {s.start, s.end});
    return ParagraphNode::create(id, t);
  }
  // The cast gives null for a node without text, so at() may only be used on the index of a text
  // node.
  std::shared_ptr<TextNode> textNode(int index) { return std::dynamic_pointer_cast<TextNode>(doc().getNodeAt(index)); }
  AttributionSet at(int index, int offset) { return textNode(index)->text()->getAllAttributionsAt(offset); }
  // Null unless the node is a list item, which lets the tests use it as a check of the node's
  // kind.
  ListItemNode *item(int index) { return dynamic_cast<ListItemNode *>(doc().getNodeAt(index).get()); }
  void select(const QString &id, int base, int extent) {
    em->note().composer->setSelection(DocumentSelection{{id, TextNodePosition(base)}, {id, TextNodePosition(extent)}});
  }
  DocumentSelection caretAt(const QString &id, int offset) {
    return DocumentSelection::collapsed({id, TextNodePosition(offset)});
  }
};

TEST_F(CommandTest, HeadingReplacesTheNodeWithPlainText) {
  auto bold = std::make_shared<ListItemNode>("li", ListItemType::unordered, AttributedText::create("bold"));
  bold->text()->addAttribution(boldAttribution, {0, 3});
  useDocument({bold});
  caret("li", 1);
  EXPECT_EQ(key(Qt::Key_2, Qt::ControlModifier), EI::blocked);
  auto *heading = dynamic_cast<ParagraphNode *>(doc().getNodeAt(0).get());
  ASSERT_TRUE(heading && heading->blockType());
  EXPECT_EQ(*heading->blockType(), header2Attribution);
  // A heading is a new node with a new id, unlike clearing and the list conversions, which keep
  // the id. The caret goes to the end of the text, here from 1 to 4.
  EXPECT_NE(heading->id(), "li");
  EXPECT_EQ(text(0), "bold");
  EXPECT_TRUE(at(0, 1).isEmpty());
  EXPECT_EQ(em->note().composer->selection(), caretAt(heading->id(), 4));
  // A heading becomes a heading of the asked level; the text is saved.
  EXPECT_EQ(key(Qt::Key_5, Qt::ControlModifier), EI::blocked);
  EXPECT_EQ(*dynamic_cast<ParagraphNode *>(doc().getNodeAt(0).get())->blockType(), header5Attribution);
  EXPECT_TRUE(waitFor([&] { return storedContent(first->id).startsWith("##### bold"); }));
}

TEST_F(CommandTest, InlineStylesLeaveExactlyOneStyle) {
  useDocument({styled("a", "hello world", {{boldAttribution, 0, 4}, {italicsAttribution, 0, 4}})});
  select("a", 0, 5);
  // Bold replaces the italics as well instead of being added to them, and a second press does not
  // switch it off.
  for (int round = 0; round < 2; ++round) {  // pressing again keeps it
    EXPECT_EQ(key(Qt::Key_B, Qt::ControlModifier), EI::blocked);
    EXPECT_EQ(at(0, 2), AttributionSet{boldAttribution});
  }
  EXPECT_TRUE(at(0, 7).isEmpty());
  // Writes the save left by the styling above, so that the zero at the end of the test speaks for
  // the caret presses alone.
  autosave->flush();
  // A caret switches the typing style on and off.
  caret("a", 11);
  const struct {
    int key;
    Attribution attribution;
  } cases[] = {{Qt::Key_B, boldAttribution},        {Qt::Key_I, italicsAttribution},
               {Qt::Key_U, underlineAttribution},   {Qt::Key_O, strikethroughAttribution},
               {Qt::Key_E, labelAttribution},       {Qt::Key_W, ttAttribution}};
  // Two presses per key, on and then off, so the next key starts with no typing style.
  for (const auto &c : cases) {
    EXPECT_EQ(key(c.key, Qt::ControlModifier), EI::blocked);
    EXPECT_EQ(em->note().composer->composerPreferences().styles(), AttributionSet{c.attribution}) << c.attribution.id().toStdString();
    key(c.key, Qt::ControlModifier);
    EXPECT_TRUE(em->note().composer->composerPreferences().styles().isEmpty());
  }
  // Only the style of the next characters changed: nothing to save.
  EXPECT_EQ(autosave->pendingCount(), 0);
}

TEST_F(CommandTest, ClearLineOrSelection) {
  auto box = std::make_shared<ListItemNode>("c", ListItemType::checkbox, AttributedText::create("task"));
  // Bold covers the whole text and the link covers "link". Clearing 3-6 strips "ink", so the "l"
  // at offset 2 still has both styles.
  useDocument({box, styled("p", "a link", {{boldAttribution, 0, 5}, {LinkAttribution(QUrl("http://x")), 2, 5}})});
  caret("c", 2);
  EXPECT_EQ(key(Qt::Key_R, Qt::ControlModifier), EI::blocked);
  auto *plain = dynamic_cast<ParagraphNode *>(doc().getNodeAt(0).get());
  ASSERT_TRUE(plain);
  // With only a caret, the key turns the checkbox into a paragraph that keeps its id and text.
  EXPECT_EQ(plain->id(), "c");
  EXPECT_EQ(text(0), "task");
  select("p", 3, 6);
  EXPECT_EQ(key(Qt::Key_R, Qt::ControlModifier), EI::blocked);
  EXPECT_TRUE(at(1, 4).isEmpty());
  EXPECT_EQ(at(1, 2).size(), 2);  // outside the selection both stay
}

TEST_F(CommandTest, ListKindsKeepTheTextAndItsStyles) {
  // Keys are given as Qt reports them with Shift held, such as Key_Exclam instead of Key_1 on a US
  // keyboard.
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    ListItemType type;
  } cases[] = {{Qt::Key_T, Qt::ControlModifier, ListItemType::checkbox},
               {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, ListItemType::ordered},
               {Qt::Key_Asterisk, Qt::ControlModifier | Qt::ShiftModifier, ListItemType::unordered},
               {Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier, ListItemType::blockquote}};
  for (const auto &c : cases) {
    // A new paragraph for each kind, so no case starts from the list item of the one before.
    useDocument({styled("p", "some text", {{boldAttribution, 5, 8}})});
    caret("p", 9);
    EXPECT_EQ(key(c.key, c.mods), EI::blocked);
    ASSERT_TRUE(item(0));
    EXPECT_EQ(item(0)->type(), c.type);
    EXPECT_EQ(item(0)->id(), "p");
    EXPECT_FALSE(item(0)->isCheck());
    EXPECT_EQ(text(0), "some text");
    EXPECT_EQ(at(0, 6), AttributionSet{boldAttribution});
    EXPECT_TRUE(at(0, 2).isEmpty());
    // The conversion moves the caret from the end, 9, to the start.
    EXPECT_EQ(em->note().composer->selection(), caretAt("p", 0));
  }
}

TEST_F(CommandTest, CodeRunOfThreeItemsThenTheCaretAtTheTextsEnd) {
  useDocument({styled("p", "let x", {{italicsAttribution, 4, 4}}), para("q", "after")});
  caret("p", 2);
  EXPECT_EQ(key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier), EI::blocked);
  // The paragraph became three code items, an empty one on either side of the text, and "after"
  // makes the fourth node.
  ASSERT_EQ(doc().nodeCount(), 4);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(item(i) && item(i)->type() == ListItemType::code);
  EXPECT_EQ(item(0)->indent(), -1);
  EXPECT_EQ(item(2)->indent(), -2);
  EXPECT_EQ(text(0), "");
  EXPECT_EQ(text(1), "let x");
  EXPECT_EQ(at(1, 4), AttributionSet{italicsAttribution});
  EXPECT_EQ(text(2), "");
  EXPECT_EQ(text(3), "after");
  const QString middle = item(1)->id();
  // The caret is set on a later turn of the event loop, so the test waits for it. "let x" has 5
  // characters.
  EXPECT_TRUE(waitFor([&] { return em->note().composer->selection() == caretAt(middle, 5); }));
  // With an expanded selection the key styles it as code instead.
  select(middle, 0, 3);
  EXPECT_EQ(key(Qt::Key_P, Qt::ControlModifier), EI::blocked);
  EXPECT_EQ(at(1, 1), AttributionSet{codeAttribution});
}

TEST_F(CommandTest, ConvertingKeepsOnlyStylesFromTheStartOnAndNeverSpansTwoNodes) {
  // "-" and a bold run over "-ab": Space makes an item whose bold covers "ab".
  useDocument({styled("p", "-abc", {{boldAttribution, 0, 2}})});
  caret("p", 1);
  EXPECT_EQ(key(Qt::Key_Space, Qt::NoModifier, " "), EI::blocked);
  ASSERT_TRUE(item(0));
  EXPECT_EQ(text(0), "abc");
  // Removing the dash shifts the bold run from 0-2 to 0-1, so "c" stays plain. Neither the dash
  // nor the typed space remains in the text.
  EXPECT_EQ(at(0, 0), AttributionSet{boldAttribution});
  EXPECT_EQ(at(0, 1), AttributionSet{boldAttribution});
  EXPECT_TRUE(at(0, 2).isEmpty());

  // A selection over two nodes converts nothing and keeps the styles.
  useDocument({styled("a", "one", {{boldAttribution, 0, 2}}), para("b", "two")});
  em->note().composer->setSelection(DocumentSelection{{"a", TextNodePosition(1)}, {"b", TextNodePosition(1)}});
  // The key is still used up, although nothing is converted.
  EXPECT_EQ(key(Qt::Key_T, Qt::ControlModifier), EI::blocked);
  EXPECT_TRUE(dynamic_cast<ParagraphNode *>(doc().getNodeAt(0).get()));
  EXPECT_EQ(at(0, 0), AttributionSet{boldAttribution});
  EXPECT_EQ(at(0, 2), AttributionSet{boldAttribution});
}

TEST_F(CommandTest, TabAndShiftTab) {
  useDocument({para("p", "text"), std::make_shared<ListItemNode>("li", ListItemType::unordered, AttributedText::create("i"))});
  caret("p", 2);
  EXPECT_EQ(key(Qt::Key_Tab), EI::blocked);
  // Four spaces go in at the start of the paragraph, not at the caret, which moves along with its
  // text from 2 to 6.
  EXPECT_EQ(text(0), "    text");
  EXPECT_EQ(em->note().composer->selection(), caretAt("p", 6));
  EXPECT_EQ(key(Qt::Key_Tab, Qt::ControlModifier), EI::continueExecution);
  // Qt reports Shift + Tab as Key_Backtab.
  EXPECT_EQ(key(Qt::Key_Backtab, Qt::ShiftModifier), EI::blocked);
  EXPECT_EQ(text(0), "text");
  EXPECT_EQ(em->note().composer->selection(), caretAt("p", 2));
  EXPECT_EQ(key(Qt::Key_Backtab, Qt::ShiftModifier), EI::blocked);  // no four spaces: nothing
  EXPECT_EQ(text(0), "text");
  caret("li", 1);
  // On a list item Tab changes the indent level and not the text.
  key(Qt::Key_Tab);
  EXPECT_EQ(item(1)->indent(), 1);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(item(1)->indent(), 0);
}

TEST_F(CommandTest, DuplicateLineRuleAndLineBreak) {
  useDocument({styled("p", "line", {{boldAttribution, 0, 3}})});
  caret("p", 1);
  EXPECT_EQ(key(Qt::Key_D, Qt::ControlModifier), EI::blocked);
  ASSERT_EQ(doc().nodeCount(), 2);
  EXPECT_EQ(text(1), "line");
  // The copy takes the text without its bold, and the caret moves to the end of the copy.
  EXPECT_TRUE(at(1, 0).isEmpty());
  EXPECT_EQ(em->note().composer->selection(), caretAt(doc().getNodeAt(1)->id(), 4));
  EXPECT_EQ(key(Qt::Key_Return, Qt::ShiftModifier, "\r"), EI::blocked);
  // The break stays inside the node instead of splitting it, so the count below goes from 2 to 4
  // through Ctrl + H alone.
  EXPECT_EQ(text(1), "line\n");
  EXPECT_EQ(key(Qt::Key_H, Qt::ControlModifier), EI::blocked);
  // Two nodes are added: the rule, and one after it that receives the caret.
  ASSERT_EQ(doc().nodeCount(), 4);
  EXPECT_TRUE(dynamic_cast<HorizontalRuleNode *>(doc().getNodeAt(2).get()));
  EXPECT_EQ(em->note().composer->selection(), caretAt(doc().getNodeAt(3)->id(), 0));
}

TEST_F(CommandTest, UndoWithNothingToUndoChangesNothing) {
  useDocument({para("p", "x")});
  caret("p", 1);
  // Undo and redo use up their keys even with nothing to step to, and no save is queued.
  EXPECT_EQ(key(Qt::Key_Z, Qt::ControlModifier), EI::blocked);
  EXPECT_EQ(key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), EI::blocked);
  EXPECT_EQ(text(0), "x");
  EXPECT_EQ(autosave->pendingCount(), 0);
}

TEST_F(CommandTest, BackspaceAtAHeadingsStartJoinsAsPlainText) {
  useDocument({para("a", "one"), header("h", "two", header1Attribution)});
  caret("h", 0);
  EXPECT_EQ(key(Qt::Key_Backspace), EI::blocked);
  ASSERT_EQ(doc().nodeCount(), 1);
  EXPECT_EQ(text(0), "onetwo");
  EXPECT_FALSE(dynamic_cast<ParagraphNode *>(doc().getNodeAt(0).get())->blockType());
  // The caret stands at the seam, offset 3 after "one", so Delete then removes the "t" of "two".
  EXPECT_EQ(em->note().composer->selection(), caretAt("a", 3));
  EXPECT_EQ(key(Qt::Key_Delete), EI::blocked);
  EXPECT_EQ(text(0), "onewo");
}

TEST_F(CommandTest, TextCommandsOnABlockChangeNothing) {
  auto image = ImageNode::create("img", "{FILE}/x.png");
  useDocument({para("a", "text"), image, para("c", "")});
  const auto keysOnBlock = std::initializer_list<std::pair<int, Qt::KeyboardModifiers>>{
      {Qt::Key_D, Qt::ControlModifier}, {Qt::Key_Tab, Qt::NoModifier},
      {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_T, Qt::ControlModifier},
      {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_Space, Qt::NoModifier}};
  for (const auto &[k, m] : keysOnBlock) {
    // Set again before each key, so that one command's effect on the selection cannot reach the
    // next.
    caretOnBlock("img");
    EXPECT_EQ(key(k, m, k == Qt::Key_Space ? " " : ""), EI::continueExecution) << k;
    ASSERT_EQ(doc().nodeCount(), 3);
    // This compares pointers: the image must be the same object, and an equal copy put in its
    // place would fail.
    EXPECT_EQ(doc().getNodeAt(1), image);
  }
  caretOnBlock("img");
  EXPECT_EQ(key(Qt::Key_3, Qt::ControlModifier), EI::blocked);  // headings answer handled
  EXPECT_EQ(doc().getNodeAt(1), image);
}
