/*
 * Runs edit commands through a DocumentEditor against small documents and checks the nodes, texts
 * and metadata they leave. Commands name nodes by id and are applied one after another to the same
 * document, so each step starts from the result of the one before. A command that does not suit
 * its target may leave the document alone, while others throw. Two tests also redirect the Logger,
 * which is shared state and has to be put back.
 */
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/list_item_commands.h"
#include "rich_editor/default_editor/multi_node_editing.h"
#include "rich_editor/default_editor/text_commands.h"
#include "rich_editor/infrastructure/logging.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

namespace {
// Holds a document and an editor working on that same document, so edits can be read back through
// doc. The order of the members matters: doc is initialized first because editor is built from it.
struct EditorFixture {
  explicit EditorFixture(QList<DocumentNodePtr> nodes)
      : doc(std::make_shared<MutableDocument>(std::move(nodes))), editor(doc) {}
  MutableDocumentPtr doc;
  DocumentEditor editor;
  // Gives null when node i is of another type; i itself must be a valid index.
  TextNodePtr text(int i) const { return std::dynamic_pointer_cast<TextNode>(doc->nodes()[i]); }
  ListItemNodePtr item(int i) const { return std::dynamic_pointer_cast<ListItemNode>(doc->nodes()[i]); }
};

AttributedTextPtr t(const QString &s) { return AttributedText::create(s); }
}  // namespace

TEST(EditorCommands, InsertText) {
  EditorFixture f({paragraph("p", "abcd"), std::make_shared<ImageNode>("i", "u.png")});
  // "XY" occupies offsets 2 and 3, and span ends are inclusive, hence bold from 2 to 3.
  f.editor.executeCommand(InsertTextCommand(textPos("p", 2), "XY", {boldAttribution}));
  EXPECT_EQ(textOf(*f.doc, 0), "abXYcd");
  EXPECT_EQ(spansOf(*f.text(0)->text()), (QList<std::tuple<QString, int, int>>{{"bold", 2, 3}}));
  // The last argument overrides the offset in the position: the spaces land at 0 although the
  // position says 2.
  f.editor.executeCommand(InsertTextCommand(textPos("p", 2), "    ", {}, 0));
  EXPECT_EQ(textOf(*f.doc, 0), "    abXYcd");
  f.editor.executeCommand(InsertTextCommand(blockPos("i"), "x", {}));  // refused
  EXPECT_EQ(*f.doc->nodes()[1], ImageNode("i", "u.png"));
}

TEST(EditorCommands, SplitParagraph) {
  EditorFixture f({paragraph("p", "hello", blockType(header1Attribution))});
  // The final flag decides whether the new node takes over the block type. With true, "llo" is a
  // header too; the split below passes false and its new node has empty metadata.
  f.editor.executeCommand(SplitParagraphCommand("p", TextNodePosition(2), "n", true));
  EXPECT_EQ(textOf(*f.doc, 0), "he");
  EXPECT_EQ(textOf(*f.doc, 1), "llo");
  EXPECT_EQ(f.text(1)->metadata(), blockType(header1Attribution));
  f.editor.executeCommand(SplitParagraphCommand("n", TextNodePosition(1), "m", false));
  EXPECT_TRUE(f.text(2)->metadata().isEmpty());
  EXPECT_EQ(f.doc->nodeCount(), 3);

  EditorFixture list({ListItemNode::unordered("l", 0, t("ab"))});
  list.editor.executeCommand(SplitParagraphCommand("l", TextNodePosition(1), "x", true));  // not a paragraph
  EXPECT_EQ(list.doc->nodeCount(), 1);
}

TEST(EditorCommands, SplitListItem) {
  // One split: the item, the offset to cut at, the two texts expected, and the type, indent and
  // index expected of the new item.
  struct Case {
    ListItemNodePtr item;
    int at;
    QString first, second;
    ListItemType type;
    int indent, index;
  };
  // Cutting at 0 or at the end leaves an empty item on one side. An ordered item numbered 3 is
  // followed by 4, and splitting a code line at indent -1 gives a new line at indent 0, not
  // another -1.
  const QList<Case> cases = {
      {ListItemNode::unordered("l", 2, t("abc")), 0, "", "abc", ListItemType::unordered, 2, 0},
      {ListItemNode::checkbox("l", 0, t("abc")), 3, "abc", "", ListItemType::checkbox, 0, 0},
      {ListItemNode::ordered("l", 1, 3, t("abc")), 1, "a", "bc", ListItemType::ordered, 1, 4},
      {ListItemNode::code("l", -1, t("abc")), 1, "a", "bc", ListItemType::code, 0, 0},
  };
  for (const auto &c : cases) {
    EditorFixture f({c.item});
    f.editor.executeCommand(SplitListItemCommand("l", TextNodePosition(c.at), "n"));
    // Stops here on a wrong count, since the checks below read node 1.
    ASSERT_EQ(f.doc->nodeCount(), 2);
    EXPECT_EQ(textOf(*f.doc, 0), c.first);
    EXPECT_EQ(textOf(*f.doc, 1), c.second);
    EXPECT_EQ(f.item(1)->type(), c.type);
    EXPECT_EQ(f.item(1)->indent(), c.indent);
    EXPECT_EQ(f.item(1)->index(), c.index);
    EXPECT_EQ(f.item(1)->id(), "n");
  }
}

TEST(EditorCommands, IndentAndUnindent) {
  QStringList trace;
  Logger::setEnabled(true);
  // The sink holds a reference to the local trace, so it must be taken out again before this test
  // returns.
  Logger::setSink([&](const QString &line) { trace << line; });
  EditorFixture f({ListItemNode::unordered("a", 5, t("x")), ListItemNode::code("c", -1, t("y"))});
  f.editor.executeCommand(IndentListItemCommand("a"));
  EXPECT_EQ(f.item(0)->indent(), 6);
  // At indent 6 the command changes nothing and only logs a warning.
  f.editor.executeCommand(IndentListItemCommand("a"));
  EXPECT_EQ(f.item(0)->indent(), 6);
  EXPECT_TRUE(trace.contains("[list_items] - IndentListItemCommand: WARNING: Editor does not support an indent level beyond 6."));
  // Code lines are not indented by this command; the indent of -1 stays.
  f.editor.executeCommand(IndentListItemCommand("c"));
  EXPECT_EQ(f.item(1)->indent(), -1);
  Logger::setSink({});
  Logger::setEnabled(false);

  f.editor.executeCommand(UnIndentListItemCommand("a"));
  EXPECT_EQ(f.item(0)->indent(), 5);
  // Kept so that the check below can compare pointers and not just contents.
  const auto codeText = f.item(1)->text();
  // Unindenting the code line turns it into a paragraph that keeps its id and has no metadata.
  f.editor.executeCommand(UnIndentListItemCommand("c"));
  const auto converted = std::dynamic_pointer_cast<ParagraphNode>(f.doc->nodes()[1]);
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->id(), "c");
  EXPECT_EQ(converted->text(), codeText);  // the same text object
  EXPECT_TRUE(converted->metadata().isEmpty());
  // c is a paragraph now, and this command throws for it instead of ignoring it.
  EXPECT_THROW(f.editor.executeCommand(IndentListItemCommand("c")), std::runtime_error);
}

TEST(EditorCommands, CombineParagraphs) {
  EditorFixture f({paragraph("h", "Head", blockType(header2Attribution)), ListItemNode::unordered("l", 0, t("item")),
                   paragraph("p", "para"), std::make_shared<HorizontalRuleNode>("r"), paragraph("q", "q")});
  f.editor.executeCommand(CombineParagraphsCommand("h", "p"));  // h is not directly above p
  EXPECT_EQ(f.doc->nodeCount(), 5);
  f.editor.executeCommand(CombineParagraphsCommand("r", "q"));  // rule above
  EXPECT_EQ(f.doc->nodeCount(), 5);
  // The first id names the upper node, which survives with its block type; the second node's text
  // is appended. A list item can be joined into a paragraph this way.
  f.editor.executeCommand(CombineParagraphsCommand("h", "l"));
  EXPECT_EQ(f.doc->nodeCount(), 4);
  EXPECT_EQ(textOf(*f.doc, 0), "Headitem");
  EXPECT_EQ(f.text(0)->metadata(), blockType(header2Attribution));
  f.editor.executeCommand(CombineParagraphsCommand("x", "h"));  // top of document
  EXPECT_EQ(f.doc->nodeCount(), 4);
}

TEST(EditorCommands, DeleteSelectionAcrossNodes) {
  EditorFixture f({paragraph("A", "aaaa", blockType(header1Attribution)), paragraph("B", "bbbb"), paragraph("C", "cccc")});
  // The selection runs upwards. "a" stays from A and "cc" from C, joined in the upper node, while
  // B between them goes entirely.
  f.editor.executeCommand(DeleteSelectionCommand({textPos("C", 2), textPos("A", 1)}));
  ASSERT_EQ(f.doc->nodeCount(), 1);
  EXPECT_EQ(textOf(*f.doc, 0), "acc");
  EXPECT_EQ(f.text(0)->id(), "A");
  EXPECT_EQ(f.text(0)->metadata(), blockType(header1Attribution));

  EditorFixture g({paragraph("A", "abcd"), std::make_shared<ImageNode>("I", "u.png")});
  // An image at the far end is replaced by an empty paragraph with its id and is not merged into
  // A.
  g.editor.executeCommand(DeleteSelectionCommand({textPos("A", 2), blockPos("I")}));
  ASSERT_EQ(g.doc->nodeCount(), 2);
  EXPECT_EQ(textOf(*g.doc, 0), "ab");
  EXPECT_EQ(*g.doc->nodes()[1], *paragraph("I", ""));

  EditorFixture h({std::make_shared<ImageNode>("I", "u.png"), paragraph("A", "abcd")});
  // A block selected by itself is removed, and no empty paragraph is left because A remains.
  h.editor.executeCommand(DeleteSelectionCommand({blockPos("I"), blockPos("I")}));
  ASSERT_EQ(h.doc->nodeCount(), 1);
  EXPECT_EQ(h.doc->nodes()[0]->id(), "A");

  EditorFixture single({paragraph("A", "abcdefg")});
  // Within one node the end offset is exclusive and the direction is ignored: "cde", at offsets 2
  // to 4, goes.
  single.editor.executeCommand(DeleteSelectionCommand({textPos("A", 5), textPos("A", 2)}));
  EXPECT_EQ(textOf(*single.doc, 0), "abfg");
  EXPECT_THROW(single.editor.executeCommand(DeleteSelectionCommand({textPos("A", 0), textPos("Z", 0)})),
               std::runtime_error);
}

TEST(EditorCommands, FunctionCommandAndNoRollback) {
  EditorFixture f({paragraph("A", "a")});
  EXPECT_THROW(f.editor.executeFunction([](MutableDocument &, DocumentEditorTransaction &tx) {
    // Changes made through the transaction reach the document at once, so the exception on the
    // next line comes too late to stop this one.
    tx.insertNodeAt(1, paragraph("B", "b"));
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  EXPECT_EQ(f.doc->nodeCount(), 2);  // the change before the failure stays
}

TEST(EditorCommands, TraceNeverHoldsNoteText) {
  QStringList trace;
  Logger::setEnabled(true);
  Logger::setSink([&](const QString &line) { trace << line; });
  EditorFixture f({paragraph("A", "secret words"), paragraph("B", "more secrets"), ListItemNode::unordered("L", 0, t("private"))});
  // Joins "sec" and "re secrets", so the command handles text from both paragraphs while the trace
  // is on.
  f.editor.executeCommand(DeleteSelectionCommand({textPos("A", 3), textPos("B", 2)}));
  f.editor.executeCommand(SplitListItemCommand("L", TextNodePosition(3), "N"));
  Logger::setSink({});
  Logger::setEnabled(false);
  // Without this, an empty trace would let the loop below pass without checking anything.
  EXPECT_FALSE(trace.isEmpty());
  for (const auto &line : trace) {
    EXPECT_FALSE(line.contains("secret")) << line.toStdString();
    // "pri" is the first half of the split item. Log wording that happens to contain these letters
    // would fail here too.
    EXPECT_FALSE(line.contains("pri")) << line.toStdString();
  }
}
