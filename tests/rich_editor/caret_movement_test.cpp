/*
 * Drives caret movement and selection commands against a fake layout and reads the outcome from
 * the fixture's selection. caret() stands for a selection whose two ends coincide, and in a
 * DocumentSelection the base comes first and the moving extent second. Left and right step through
 * offsets and cross into neighbouring nodes, while up and down look for the nearest x on the next
 * line. Moves need a layout, and several tests take away parts of it to see which calls return
 * false and which throw.
 */
#include "fake_layout.h"
#include "rich_editor/default_editor/image_node.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

namespace {
// Both texts are ten characters long, so offset 10 is the end of either node.
QList<DocumentNodePtr> twoParagraphs() { return {paragraph("A", "first line"), paragraph("B", "second one")}; }
}  // namespace

TEST(CaretMovement, LeftAndRight) {
  OperationsFixture f(twoParagraphs());
  EXPECT_FALSE(f.ops.moveCaretUpstream());  // no selection

  f.place(textPos("B", 0));
  EXPECT_TRUE(f.ops.moveCaretUpstream());
  // Crossing a node border takes one move of its own: from the start of B to the end of A, without
  // also skipping a character.
  EXPECT_EQ(f.selection(), caret(textPos("A", 10)));
  f.place(textPos("A", 0));
  EXPECT_FALSE(f.ops.moveCaretUpstream());

  f.place(textPos("B", 10));
  EXPECT_FALSE(f.ops.moveCaretDownstream());
  f.place(textPos("A", 10));
  EXPECT_TRUE(f.ops.moveCaretDownstream());
  EXPECT_EQ(f.selection(), caret(textPos("B", 0)));

  f.place(textPos("B", 3));
  EXPECT_TRUE(f.ops.moveCaretUpstream(true));  // Shift: the base stays
  EXPECT_EQ(f.selection(), (DocumentSelection{textPos("B", 3), textPos("B", 2)}));

  f.place(textPos("A", 8));
  EXPECT_TRUE(f.ops.moveCaretUpstream(false, {MovementModifier::word}));
  // Offset 8 lies inside "line", which begins at 6, so the word move stops there.
  EXPECT_EQ(f.selection(), caret(textPos("A", 6)));
  EXPECT_TRUE(f.ops.moveCaretDownstream(false, {MovementModifier::line}));
  EXPECT_EQ(f.selection(), caret(textPos("A", 10)));
}

TEST(CaretMovement, ExpandedSelectionCollapsesWithoutMoving) {
  OperationsFixture f(twoParagraphs());
  f.select(textPos("B", 4), textPos("A", 2));
  // The base is B 4 and the extent A 2. Moving upstream picks the end that is earlier in the
  // document, whichever way the selection was made, and takes no further step to A 1. Downstream
  // picks the later end in the same way.
  EXPECT_TRUE(f.ops.moveCaretUpstream());
  EXPECT_EQ(f.selection(), caret(textPos("A", 2)));
  f.select(textPos("A", 2), textPos("B", 4));
  EXPECT_TRUE(f.ops.moveCaretUpstream());
  EXPECT_EQ(f.selection(), caret(textPos("A", 2)));
  f.select(textPos("B", 4), textPos("A", 2));
  EXPECT_TRUE(f.ops.moveCaretDownstream());
  EXPECT_EQ(f.selection(), caret(textPos("B", 4)));
}

TEST(CaretMovement, AcrossBlocksAndMissingComponents) {
  OperationsFixture f({paragraph("A", "abc"), std::make_shared<ImageNode>("I", "u.png"), paragraph("C", "xyz")});
  f.place(textPos("A", 3));
  EXPECT_TRUE(f.ops.moveCaretDownstream());
  EXPECT_EQ(f.selection(), caret(blockPos("I")));
  // An image has a single caret position, so one move enters it and the next leaves it.
  EXPECT_TRUE(f.ops.moveCaretDownstream());
  EXPECT_EQ(f.selection(), caret(textPos("C", 0)));

  // The node stays in the document but the layout no longer has a component for it. Moving
  // downstream into it throws and names the node, while moving upstream into it just returns
  // false.
  f.layout.withoutComponent.insert("I");
  f.place(textPos("A", 3));
  try {
    f.ops.moveCaretDownstream();
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Could not find next component to move the selection horizontally. Next node ID: I");
  }
  f.place(textPos("C", 0));
  EXPECT_FALSE(f.ops.moveCaretUpstream());
  f.layout.withoutComponent.insert("C");
  EXPECT_FALSE(f.ops.moveCaretUpstream());
}

TEST(CaretMovement, UpAndDown) {
  // "A" has two lines: offsets 0-9 and 10-14.
  OperationsFixture f({paragraph("A", "0123456789abcde"), paragraph("B", "0123456789xyz")});
  f.place(textPos("A", 12));
  EXPECT_TRUE(f.ops.moveCaretUp());
  // Offset 12 is column 2 of the second line, which puts the caret at offset 2 on the first.
  EXPECT_EQ(f.selection(), caret(textPos("A", 2)));
  EXPECT_TRUE(f.ops.moveCaretUp());  // first line of the first node: to its start
  EXPECT_EQ(f.selection(), caret(textPos("A", 0)));

  f.place(textPos("B", 3));
  EXPECT_TRUE(f.ops.moveCaretUp());  // to the last line of A at the nearest x
  // B 3 is at column 3, and the last line of A begins at 10, hence 13.
  EXPECT_EQ(f.selection(), caret(textPos("A", 13)));
  EXPECT_TRUE(f.ops.moveCaretDown());
  EXPECT_EQ(f.selection(), caret(textPos("B", 3)));
  EXPECT_TRUE(f.ops.moveCaretDown(true));
  EXPECT_EQ(f.selection(), (DocumentSelection{textPos("B", 3), textPos("B", 13)}));
  f.place(textPos("B", 11));
  EXPECT_TRUE(f.ops.moveCaretDown());  // last line of the last node: to its end
  EXPECT_EQ(f.selection(), caret(textPos("B", 13)));

  f.select(textPos("A", 1), textPos("A", 12));
  // The move starts from the extent, 12, and gives 2. Collapsing to 1 first would have ended at 0,
  // since Up on the first line goes to the start.
  EXPECT_TRUE(f.ops.moveCaretUp());  // Up does not collapse first
  EXPECT_EQ(f.selection(), caret(textPos("A", 2)));
}

TEST(CaretMovement, NeedsALayout) {
  auto doc = std::make_shared<MutableDocument>(QList<DocumentNodePtr>{paragraph("A", "abc")});
  DocumentEditor editor(doc);
  DocumentComposer composer;
  // The layout is fetched through a callback, so a null one is accepted here and throws once a
  // move needs it.
  CommonEditorOperations ops(&editor, &composer, [] { return nullptr; });
  composer.setSelection(caret(textPos("A", 1)));
  EXPECT_THROW(ops.moveCaretUpstream(), std::runtime_error);
}

TEST(Selecting, AllStartRegionNext) {
  OperationsFixture empty({});
  EXPECT_FALSE(empty.ops.selectAll());
  EXPECT_FALSE(empty.ops.selectStart());

  OperationsFixture image({std::make_shared<ImageNode>("I", "u.png")});
  EXPECT_TRUE(image.ops.selectAll());
  // A lone block has one position, so selecting everything gives equal ends and still returns
  // true.
  EXPECT_EQ(image.selection(), (DocumentSelection{blockPos("I"), blockPos("I")}));

  OperationsFixture f({paragraph("A", "Hello"), paragraph("B", "world"), paragraph("C", "!")});
  EXPECT_TRUE(f.ops.selectStart());
  // The caret lands after "Hello", at the end of the first node's text, not at offset 0.
  EXPECT_EQ(f.selection(), caret(textPos("A", 5)));
  EXPECT_TRUE(f.ops.selectAll());
  EXPECT_EQ(f.selection(), (DocumentSelection{textPos("A", 0), textPos("C", 1)}));
  // An unknown node id is refused. The next call shows that a backward region is accepted and
  // keeps its direction.
  EXPECT_FALSE(f.ops.selectRegion(textPos("A", 0), textPos("Z", 0)));
  EXPECT_TRUE(f.ops.selectRegion(textPos("B", 4), textPos("A", 1)));
  EXPECT_EQ(f.selection(), (DocumentSelection{textPos("B", 4), textPos("A", 1)}));

  int changes = 0;
  f.composer.addListener([&] { ++changes; });
  EXPECT_TRUE(f.ops.addSelection("B", 1, 3));
  EXPECT_EQ(changes, 2);  // none first, then the selection
  EXPECT_EQ(f.selection(), (DocumentSelection{textPos("B", 1), textPos("B", 3)}));

  // The offsets apply to the node after the selected one, here C. Without a following node the
  // selection stays as it was.
  f.ops.selectNext(0, 1);
  EXPECT_EQ(f.selection(), (DocumentSelection{textPos("C", 0), textPos("C", 1)}));
  f.ops.selectNext(0, 3);  // already in the last node
  EXPECT_EQ(f.selection(), (DocumentSelection{textPos("C", 0), textPos("C", 1)}));
}
