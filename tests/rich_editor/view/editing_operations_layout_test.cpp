// The layout-dependent editing operations against the real layout.
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/text_tools.h"
#include "view_test_helpers.h"

#include <gtest/gtest.h>

namespace {
// Puts CommonEditorOperations on top of the real layout of ViewFixture. The operations change the
// composer's selection, and the listener copies each change into the view, so the two agree when a
// test makes its next move.
struct OperationsFixture : ViewFixture {
  explicit OperationsFixture(QList<DocumentNodePtr> nodes, int width = 646) : ViewFixture(std::move(nodes), width) {
    editor = std::make_unique<DocumentEditor>(document);
    view->setSelection(std::nullopt);
    composerListener = composer.addListener([this] { view->setSelection(composer.selection()); });
    ops = std::make_unique<CommonEditorOperations>(editor.get(), &composer, [this]() -> DocumentLayout * { return &layout(); });
  }
  // Dereferences the optional selection, so one must be set first, as caretAt does.
  DocumentPosition extent() const { return composer.selection()->extent; }
  void caretAt(const QString &id, int offset) { composer.setSelection(collapsedAt(textPos(id, offset))); }

  std::unique_ptr<DocumentEditor> editor;
  DocumentComposer composer;
  Notifier::Handle composerListener;
  // Holds raw pointers to the editor and the composer. Declared last, it is destroyed first,
  // before either of them.
  std::unique_ptr<CommonEditorOperations> ops;
};

TEST(EditingOperationsWithLayout, VerticalMoves) {
  // A narrow column makes the first paragraph wrap onto several lines.
  OperationsFixture f({para("a", "aaaa bbbb cccc dddd eeee"), para("b", "bbbb")}, 46 + 200);
  f.caretAt("a", 1);
  EXPECT_TRUE(f.ops->moveCaretUp());
  EXPECT_EQ(f.extent(), textPos("a", 0));  // first line of the first node: to its start
  // Offset 22 is inside "eeee" (20 to 24), on the paragraph's last line, so the move down has to
  // leave the node.
  f.caretAt("a", 22);
  EXPECT_TRUE(f.ops->moveCaretDown());
  EXPECT_EQ(f.extent().nodeId, "b");
  EXPECT_TRUE(f.ops->moveCaretUp());
  EXPECT_EQ(f.extent().nodeId, "a");
  EXPECT_GT(f.extent().nodePosition.offset(), 10);  // the last line of the paragraph above
  f.caretAt("b", 2);
  EXPECT_TRUE(f.ops->moveCaretDown());
  EXPECT_EQ(f.extent(), textPos("b", 4));  // last line of the last node: to its end
}

TEST(EditingOperationsWithLayout, HorizontalMovesAcrossNodes) {
  OperationsFixture f({para("a", "ab"), HorizontalRuleNode::create("img"), para("c", "cd")});
  f.caretAt("a", 2);
  // Offset 2 is the end of "ab", so the next stop is the rule itself, which takes a
  // BinaryNodePosition in place of a text offset.
  EXPECT_TRUE(f.ops->moveCaretDownstream(false, {}));
  EXPECT_EQ(f.extent(), (DocumentPosition{"img", BinaryNodePosition()}));
  f.caretAt("c", 0);
  EXPECT_TRUE(f.ops->moveCaretUpstream(false, {}));
  EXPECT_EQ(f.extent(), (DocumentPosition{"img", BinaryNodePosition()}));
  f.caretAt("a", 0);
  EXPECT_FALSE(f.ops->moveCaretUpstream(false, {}));
  f.caretAt("a", 2);
  // The line modifier carries the caret from 2 to 0 in one move.
  EXPECT_TRUE(f.ops->moveCaretUpstream(false, {MovementModifier::line}));
  EXPECT_EQ(f.extent(), textPos("a", 0));
}

TEST(EditingOperationsWithLayout, WordAndParagraphSelection) {
  OperationsFixture f({para("a", "hello big world")});
  auto word = getWordSelection(f.layout(), textPos("a", 7));
  ASSERT_TRUE(word);
  // "hello " takes offsets 0 to 5, so "big" runs from 6 to an exclusive end of 9, without the
  // spaces around it.
  EXPECT_EQ(*word, (DocumentSelection{textPos("a", 6), textPos("a", 9)}));
  auto paragraph = getParagraphSelection(f.layout(), textPos("a", 7));
  ASSERT_TRUE(paragraph);
  EXPECT_EQ(*paragraph, (DocumentSelection{textPos("a", 0), textPos("a", 15)}));
}
}  // namespace
