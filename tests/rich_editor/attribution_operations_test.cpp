/*
 * Runs formatting commands through a fixture that ties a document, a composer and the operations
 * together. A test sets the selection with place() or select(), calls an operation, then reads the
 * result from the node's spans or from the composer's styles. Selection ends are caret positions
 * and leave out the character after them, while spans include their last offset, so selecting 2 to
 * 6 formats 2 to 5.
 */
#include "fake_layout.h"
#include "rich_editor/default_editor/image_node.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

using Spans = QList<std::tuple<QString, int, int>>;

TEST(AttributionOperations, ToggleOnSelection) {
  OperationsFixture f({paragraph("A", "0123456789"), paragraph("B", "abcdef"), paragraph("C", "")});
  f.place(textPos("A", 3));
  // A bare caret gives the selection toggle nothing to format. It returns false and leaves the
  // composer's styles alone; toggleComposerAttributions is the call that changes those.
  EXPECT_FALSE(f.ops.toggleAttributionsOnSelection({boldAttribution}));
  EXPECT_TRUE(f.composer.composerPreferences().styles().isEmpty());

  f.select(textPos("A", 2), textPos("A", 6));
  EXPECT_TRUE(f.ops.toggleAttributionsOnSelection({boldAttribution}));
  EXPECT_EQ(spansOf(*f.text(0)->text()), Spans({{"bold", 2, 5}}));
  f.select(textPos("A", 3), textPos("A", 5));  // wholly inside bold: removed there
  // Carets 3 and 5 enclose characters 3 and 4. Taking bold from them cuts the span 2 to 5 into two
  // single characters, 2 and 5.
  f.ops.toggleAttributionsOnSelection({boldAttribution});
  EXPECT_EQ(spansOf(*f.text(0)->text()), Spans({{"bold", 2, 2}, {"bold", 5, 5}}));
  f.select(textPos("A", 0), textPos("A", 10));  // partly bold: all bold
  f.ops.toggleAttributionsOnSelection({boldAttribution});
  EXPECT_EQ(spansOf(*f.text(0)->text()), Spans({{"bold", 0, 9}}));

  int docChanges = 0;
  // Added after the earlier toggles, so the count covers just the next one.
  f.doc->addListener([&] { ++docChanges; });
  f.select(textPos("A", 8), textPos("B", 0));  // ends at offset 0: B unchanged
  f.ops.toggleAttributionsOnSelection({italicsAttribution});
  EXPECT_EQ(spansOf(*f.text(0)->text()), Spans({{"bold", 0, 9}, {"italics", 8, 9}}));
  EXPECT_TRUE(spansOf(*f.text(1)->text()).isEmpty());
  EXPECT_EQ(docChanges, 1);

  // Each node decides on its own; an empty node gets nothing.
  f.select(textPos("C", 0), textPos("A", 0));
  // The selection runs backwards over the whole document. A is bold throughout and loses it, while
  // plain B gains it. One decision for the whole range would see it as partly bold and leave A
  // bold.
  f.ops.toggleAttributionsOnSelection({boldAttribution});
  EXPECT_TRUE(spansOf(*f.text(0)->text()).contains(std::tuple<QString, int, int>{"italics", 8, 9}));
  EXPECT_FALSE(spansOf(*f.text(0)->text()).contains(std::tuple<QString, int, int>{"bold", 0, 9}));
  EXPECT_EQ(spansOf(*f.text(1)->text()), Spans({{"bold", 0, 5}}));
  EXPECT_TRUE(f.text(2)->text()->spans().markers().isEmpty());
}

TEST(AttributionOperations, ClearOnSelection) {
  const LinkAttribution link(QUrl("https://example.com"));
  OperationsFixture f({ParagraphNode::create("A", styled("0123456789", {{link, 0, 9}, {boldAttribution, 2, 6}}))});
  f.select(textPos("A", 3), textPos("A", 5));
  // Characters 3 and 4 lose both attributions, the link included. Bold 2 to 6 leaves 2 and 5 to 6,
  // and the link 0 to 9 leaves 0 to 2 and 5 to 9.
  EXPECT_TRUE(f.ops.clearAttributionsFromSelection());
  EXPECT_EQ(spansOf(*f.text(0)->text()),
            Spans({{"bold", 2, 2}, {"bold", 5, 6}, {"link", 0, 2}, {"link", 5, 9}}));
  f.place(textPos("A", 3));
  EXPECT_FALSE(f.ops.clearAttributionsFromSelection());
}

TEST(AttributionOperations, ComposerStylesAndQueries) {
  const LinkAttribution link(QUrl("https://x"));
  OperationsFixture f({ParagraphNode::create("A", styled("abcdef", {{link, 0, 0}, {boldAttribution, 2, 3}})),
                       std::make_shared<ImageNode>("I", "u.png")});
  // Nothing is selected yet: both queries answer with an empty result instead of throwing.
  EXPECT_TRUE(f.ops.getAttributions().isEmpty());
  EXPECT_TRUE(f.ops.getSpanMarkers(link).isEmpty());

  // Composer styles can be toggled without a selection, and a second toggle undoes the first.
  f.ops.toggleComposerAttributions({boldAttribution});
  f.ops.toggleComposerAttributions({boldAttribution});
  EXPECT_TRUE(f.composer.composerPreferences().styles().isEmpty());
  f.ops.toggleComposerAttributions({italicsAttribution});
  EXPECT_TRUE(f.ops.clearComposerAttributions());
  EXPECT_TRUE(f.composer.composerPreferences().styles().isEmpty());

  f.place(textPos("A", 0));
  EXPECT_TRUE(f.ops.getAttributions(false, true).isEmpty());  // offset -1
  EXPECT_EQ(f.ops.getAttributions(), AttributionSet({link}));
  f.place(textPos("A", 1));
  // With both flags set, the character after the caret's offset is the one read: 1 + 1 = 2 is
  // bold. The link at offset 0 is not mixed in.
  EXPECT_EQ(f.ops.getAttributions(true, true), AttributionSet({boldAttribution}));
  const auto markers = f.ops.getSpanMarkers(link);
  // The link covers one character, so its start and end markers share offset 0. They are found
  // although the caret stands at 1, just past the link.
  ASSERT_EQ(markers.size(), 2);
  EXPECT_EQ(markers[0].offset, 0);
  EXPECT_EQ(markers[1].offset, 0);
  f.place(blockPos("I"));
  // A caret on an image throws, unlike the missing selection above, which gives an empty set.
  EXPECT_THROW(f.ops.getAttributions(), std::runtime_error);
}

TEST(AttributionOperations, TextInSelection) {
  MutableDocument doc({paragraph("A", "abcd"), ImageNode::create("I", "u.png"), paragraph("C", "xyz")});
  // Nodes are joined with a newline, and an image contributes its source. The next check passes
  // the same ends reversed and still expects document order.
  EXPECT_EQ(CommonEditorOperations::textInSelection(doc, {textPos("A", 2), textPos("C", 1)}), "cd\nu.png\nx");
  EXPECT_EQ(CommonEditorOperations::textInSelection(doc, {textPos("C", 1), textPos("A", 2)}), "cd\nu.png\nx");
  EXPECT_EQ(CommonEditorOperations::textInSelection(doc, {textPos("A", 1), textPos("A", 3)}), "bc");
  // The carets touch A at its end and C at its start, so both add empty text, yet both separators
  // stay.
  EXPECT_EQ(CommonEditorOperations::textInSelection(doc, {textPos("A", 4), textPos("C", 0)}), "\nu.png\n");
}
