/*
 * Exercises deletion through the fixture's editing operations: a test sets up a small document,
 * puts a caret or a selection in it, runs a delete, then checks the return value, what is left and
 * where the caret went. Steps within a test share one document, so later expectations build on
 * earlier deletes. Text offsets count UTF-16 units, while blocks such as images have a single
 * block position instead of offsets.
 */
#include "fake_layout.h"
#include "rich_editor/default_editor/image_node.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

namespace {
std::shared_ptr<ImageNode> image(const QString &id) { return ImageNode::create(id, id + ".png"); }
}  // namespace

TEST(Deleting, BackspaceInListsAndAtParagraphStarts) {
  OperationsFixture f({ListItemNode::unordered("L", 2, AttributedText::create("item")),
                       paragraph("H", "Head", blockType(header1Attribution)), paragraph("P", "para")});
  // Backspace at the start of a list item works on the item before it joins anything: from indent
  // 2 the first one leaves indent 1, and two more end in a plain paragraph with the same id and
  // text.
  f.place(textPos("L", 0));
  EXPECT_TRUE(f.ops.deleteUpstream());
  EXPECT_EQ(std::dynamic_pointer_cast<ListItemNode>(f.doc->nodes()[0])->indent(), 1);
  f.ops.deleteUpstream();
  f.ops.deleteUpstream();
  EXPECT_TRUE(std::dynamic_pointer_cast<ParagraphNode>(f.doc->nodes()[0]));
  EXPECT_EQ(f.texts()[0], "item");
  EXPECT_EQ(f.selection(), caret(textPos("L", 0)));

  // Joining keeps the upper node, with its id and block type, and appends the lower text. "Head"
  // has 4 characters, so the caret lands on the seam at offset 4.
  f.place(textPos("P", 0));
  EXPECT_TRUE(f.ops.deleteUpstream());
  EXPECT_EQ(f.texts(), QStringList({"item", "Headpara"}));
  EXPECT_EQ(f.text(1)->metadata(), blockType(header1Attribution));
  EXPECT_EQ(f.selection(), caret(textPos("H", 4)));

  f.place(textPos("L", 0));  // first node with text
  EXPECT_FALSE(f.ops.deleteUpstream());
  // An empty first paragraph reports true even though both texts stay as they were, unlike the
  // first paragraph with text just above.
  OperationsFixture empty({paragraph("E", ""), paragraph("F", "f")});
  empty.place(textPos("E", 0));
  EXPECT_TRUE(empty.ops.deleteUpstream());
  EXPECT_EQ(empty.texts(), QStringList({"", "f"}));
}

TEST(Deleting, BackspaceAroundImages) {
  OperationsFixture f({paragraph("A", "above"), image("I"), paragraph("P", "text"), image("J"), paragraph("E", "")});
  f.place(textPos("P", 0));
  EXPECT_TRUE(f.ops.deleteUpstream());  // only moves onto the image
  EXPECT_EQ(f.selection(), caret(blockPos("I")));
  EXPECT_EQ(f.doc->nodeCount(), 5);
  EXPECT_TRUE(f.ops.deleteUpstream());  // deletes the image
  EXPECT_EQ(f.doc->getNodeById("I"), nullptr);
  // With the image gone, the caret goes to the end of the node above, offset 5 of "above", rather
  // than staying with the paragraph below.
  EXPECT_EQ(f.selection(), caret(textPos("A", 5)));

  // Here one backspace is enough to remove a node, because the paragraph has no text to keep. The
  // image stays and takes the caret.
  f.place(textPos("E", 0));  // empty paragraph below an image
  EXPECT_TRUE(f.ops.deleteUpstream());
  EXPECT_EQ(f.doc->getNodeById("E"), nullptr);
  EXPECT_EQ(f.selection(), caret(blockPos("J")));

  // With no node above the image, the caret falls back to the start of the node below.
  OperationsFixture first({image("I"), paragraph("P", "x")});
  first.place(blockPos("I"));
  EXPECT_TRUE(first.ops.deleteUpstream());
  EXPECT_EQ(first.selection(), caret(textPos("P", 0)));

  // Deleting the only node leaves an empty document, which has no place for a caret, so the
  // selection is cleared.
  OperationsFixture only({image("I")});
  only.place(blockPos("I"));
  EXPECT_TRUE(only.ops.deleteUpstream());
  EXPECT_EQ(only.doc->nodeCount(), 0);
  EXPECT_FALSE(only.composer.selection());
}

TEST(Deleting, WholeCharacters) {
  // The literal is split before b because a hex escape takes every hex digit after it, and b is
  // one.
  const QString emoji = QString::fromUtf8("a\xF0\x9F\x98\x80" "b");  // a, a two-unit emoji, b
  OperationsFixture f({paragraph("A", emoji)});
  // The units are a at 0, the emoji at 1 and 2, and b at 3. Backspace from 3 has to take both
  // emoji units, or half a surrogate pair would stay in the text.
  f.place(textPos("A", 3));
  EXPECT_TRUE(f.ops.deleteUpstream());
  EXPECT_EQ(f.texts()[0], "ab");
  EXPECT_EQ(f.selection(), caret(textPos("A", 1)));

  OperationsFixture g({paragraph("A", emoji)});
  g.place(textPos("A", 1));
  EXPECT_TRUE(g.ops.deleteDownstream());
  EXPECT_EQ(g.texts()[0], "ab");
  EXPECT_EQ(g.selection(), caret(textPos("A", 1)));

  // The start bound steps back from 3 over both emoji units to 1. At the ends of the text both
  // functions return the offset they were given: 0 stays 0 and 4 stays 4.
  EXPECT_EQ(getCharacterStartBounds(emoji, 3), 1);
  EXPECT_EQ(getCharacterEndBounds(emoji, 2), 3);  // inside the emoji
  EXPECT_EQ(getCharacterEndBounds(emoji, 4), 4);
  EXPECT_EQ(getCharacterStartBounds(emoji, 0), 0);
}

TEST(Deleting, DeleteKey) {
  OperationsFixture f({paragraph("P", "para"), ListItemNode::unordered("L", 0, AttributedText::create("item")), image("I")});
  // Delete at the end of a paragraph pulls the list item's text up into it. The caret stays at 4,
  // and the joined text is 8 long, which is the end used next.
  f.place(textPos("P", 4));
  EXPECT_TRUE(f.ops.deleteDownstream());
  EXPECT_EQ(f.texts(), QStringList({"paraitem", "<ImageNode>"}));
  EXPECT_EQ(f.selection(), caret(textPos("P", 4)));
  f.place(textPos("P", 8));
  EXPECT_TRUE(f.ops.deleteDownstream());  // a block after: the caret moves onto it
  EXPECT_EQ(f.selection(), caret(blockPos("I")));

  // Nothing follows the last node, so there is nothing to join and the call reports false.
  OperationsFixture last({paragraph("P", "end")});
  last.place(textPos("P", 3));
  EXPECT_FALSE(last.ops.deleteDownstream());
}

TEST(Deleting, Selections) {
  OperationsFixture f({paragraph("A", "abcd"), image("I"), paragraph("C", "xyz")});
  f.place(textPos("A", 2));
  // A collapsed selection holds nothing to delete.
  EXPECT_FALSE(f.ops.deleteSelection());
  // The selection runs backwards, from the image up into A. It still removes "bcd", and the caret
  // goes to the upper end whichever end was the base.
  f.select(blockPos("I"), textPos("A", 1));
  EXPECT_TRUE(f.ops.deleteSelection());
  EXPECT_EQ(f.texts(), QStringList({"a", "", "xyz"}));  // the image became an empty paragraph
  EXPECT_EQ(f.selection(), caret(textPos("A", 1)));

  // The image is the upper end here. Its replacement paragraph keeps the id I, so the caret
  // becomes a text position in I.
  OperationsFixture g({image("I"), paragraph("C", "xyz")});
  g.select(blockPos("I"), textPos("C", 1));
  EXPECT_TRUE(g.ops.deleteSelection());
  EXPECT_EQ(g.texts(), QStringList({"", "yz"}));
  EXPECT_EQ(g.selection(), caret(textPos("I", 0)));

  OperationsFixture h({paragraph("A", "abc"), image("I")});
  // A block selected alone is removed outright when another node remains, instead of turning into
  // an empty paragraph.
  h.select(blockPos("I"), blockPos("I"));  // both ends on one block
  EXPECT_TRUE(h.ops.deleteSelection());
  EXPECT_EQ(h.doc->nodeCount(), 1);
  EXPECT_EQ(h.selection(), caret(textPos("A", 3)));

  // Z is not in the document, so no position can be worked out from it.
  EXPECT_THROW(CommonEditorOperations::getDocumentPositionAfterDeletion(*f.doc, {textPos("Z", 0), textPos("A", 0)}),
               std::runtime_error);
}

// A selection from the start of a code run's opening fence line leaves no text on a fence line:
// what is left of the far end takes the fence's place, a paragraph when the far end is a fence
// line or a paragraph, a code line when it is one; a fence cut later keeps its text.
TEST(Deleting, SelectionsFromAFenceLinesStart) {
  auto code = [](const QString &id, int indent, const QString &text) {
    return ListItemNode::code(id, indent, AttributedText::create(text));
  };
  // Labels a code line with its indent and text and any other node as a paragraph. The unchecked
  // cast needs every node to hold text, which is so for the document built below.
  auto kind = [](const OperationsFixture &f, int i) {
    const DocumentNodePtr n = f.doc->getNodeAt(i);
    if (const auto *item = dynamic_cast<const ListItemNode *>(n.get()))
      return QStringLiteral("code%1:").arg(item->indent()) + item->text()->text();
    return "P:" + std::static_pointer_cast<TextNode>(n)->text()->text();
  };
  // F and G are the fence lines, with indents -1 and -2. In the backwards case "beta" loses its
  // first 2 characters and "ta" stays a code line; from offset 1 of the fence, "j" and "ta" join
  // to "jta" and the fence keeps its indent.
  const struct {
    const char *name;
    DocumentPosition from, to;
    QStringList left;
  } cases[] = {
      {"the whole run", textPos("F", 0), textPos("G", 0), {"P:", "P:after"}},
      {"the run and the paragraph after it", textPos("F", 0), textPos("P", 5), {"P:"}},
      {"into the paragraph after it", textPos("F", 0), textPos("P", 2), {"P:ter"}},
      {"backwards, into a code line", textPos("B", 2), textPos("F", 0), {"code0:ta", "code-2:", "P:after"}},
      {"from within the fence's text", textPos("F", 1), textPos("B", 2), {"code-1:jta", "code-2:", "P:after"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OperationsFixture f({code("F", -1, "js"), code("A", 0, "alpha"), code("B", 0, "beta"), code("G", -2, ""),
                         paragraph("P", "after")});
    f.select(c.from, c.to);
    EXPECT_TRUE(f.ops.deleteSelection());
    QStringList left;
    for (int i = 0; i < f.doc->nodeCount(); ++i) left << kind(f, i);
    EXPECT_EQ(left, c.left);
    // F is one end in every case and holds the smaller offset, so the minimum gives the caret: 0
    // when the fence is cut from its start, 1 for the last case.
    EXPECT_EQ(f.selection(), caret(textPos("F", std::min(c.from.nodePosition.offset(), c.to.nodePosition.offset()))));
  }
}

TEST(Deleting, DeleteNodeById) {
  OperationsFixture f({paragraph("A", "a"), paragraph("B", "b"), paragraph("C", "last")});
  EXPECT_TRUE(f.ops.deleteNode("B"));
  EXPECT_EQ(f.texts(), QStringList({"a", "last"}));
  // After a node is removed by id, the caret goes to the start of the node that followed it.
  EXPECT_EQ(f.selection(), caret(textPos("C", 0)));
  // C is the last node now, so it is emptied in place and keeps its id.
  EXPECT_TRUE(f.ops.deleteNode("C"));
  EXPECT_EQ(f.texts(), QStringList({"a", ""}));
  EXPECT_EQ(f.selection(), caret(textPos("C", 0)));

  OperationsFixture g({paragraph("A", "a"), image("I")});
  EXPECT_TRUE(g.ops.deleteNode("I"));  // a last block becomes an empty paragraph
  EXPECT_EQ(g.texts(), QStringList({"a", ""}));
  EXPECT_EQ(g.selection(), caret(textPos("I", 0)));
  EXPECT_THROW(g.ops.deleteNode("nope"), std::runtime_error);
}
