/*
 * Checks how the layout stacks the rows of a document and translates between points, document
 * positions and selections. The fixture's row and box give a node's row and the area of its text,
 * and expected values are built from these. Changes come in through the document or the view's
 * selection and are read back from the component states, which the layout keeps by node id.
 * Further tests cover how little work an edit causes and how dragging a row reorders the nodes.
 */
#include "view_test_helpers.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {
using T = ListItemType;

TEST(DocumentLayout, SpacingBetweenRows) {
  // The paragraph with block type "code" is not a code list item, so it keeps the usual gap of 8
  // on both sides. Neighbouring quotes and neighbouring code items touch.
  ViewFixture f({item(T::blockquote, "q1", 0), item(T::blockquote, "q2", 0), para("p", "p"),
                 item(T::code, "c1", 0), item(T::code, "c2", 0),
                 para("cp", "code paragraph", blockType(NamedAttribution("code"))), para("last", "end")});
  f.layout().ensureLayout();
  auto gap = [&](const char *a, const char *b) { return f.row(b).top() - f.row(a).bottom(); };
  EXPECT_EQ(f.row("q1").top(), 4);
  EXPECT_EQ(gap("q1", "q2"), 0);
  EXPECT_EQ(gap("q2", "p"), 18);
  EXPECT_EQ(gap("p", "c1"), 8);
  EXPECT_EQ(gap("c1", "c2"), 0);
  EXPECT_EQ(gap("c2", "cp"), 8);
  EXPECT_EQ(gap("cp", "last"), 8);
  // Below the last row come its gap of 8 and 300 of empty space, which belong to the height of the
  // content.
  EXPECT_EQ(f.layout().contentHeight(), f.row("last").bottom() + 8 + 300);
}

TEST(DocumentLayout, HitTestingGutterGapsAndNearest) {
  ViewFixture f({para("a", "alpha"), para("b", "beta")});
  const QRectF a = f.row("a");
  auto inGutter = f.layout().getDocumentPositionAtOffset({10, a.center().y()});
  ASSERT_TRUE(inGutter);
  EXPECT_EQ(inGutter->nodeId, "a");
  // The middle of the 8 between two paragraphs. The nearest-position search finds nothing here
  // either: it corrects a point sideways but does not jump to another row.
  const qreal gapY = a.bottom() + 4;
  EXPECT_FALSE(f.layout().getDocumentPositionAtOffset({100, gapY}));
  EXPECT_FALSE(f.layout().getDocumentPositionNearestToOffset({100, gapY}));
  EXPECT_FALSE(f.layout().getDocumentPositionAtOffset({100, 1}));
  EXPECT_EQ(f.layout().getDocumentPositionNearestToOffset({-50, a.center().y()}),
            f.layout().getDocumentPositionAtOffset({1, a.center().y()}));
  // Far to the right of the row the point counts as its end, offset 4 in "beta".
  auto end = f.layout().getDocumentPositionNearestToOffset({5000, f.row("b").center().y()});
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, textPos("b", 4));
  // The text cursor is wanted over the text itself, not over the empty rest of the line.
  EXPECT_EQ(f.layout().getDesiredCursorAtOffset({f.box("a").left() + 3, f.box("a").center().y()}), Qt::IBeamCursor);
  EXPECT_FALSE(f.layout().getDesiredCursorAtOffset({f.box("a").right() - 3, f.box("a").center().y()}));
}

TEST(DocumentLayout, RectForPositionIsInLayoutCoordinates) {
  ViewFixture f({para("a", "alpha"), para("b", "beta")});
  auto r = f.layout().getRectForPosition(textPos("b", 0));
  ASSERT_TRUE(r);
  // The second block is used because its offset in the layout is not zero; a rectangle left in the
  // component's own coordinates would not match.
  EXPECT_EQ(r->topLeft(), f.box("b").topLeft());
  EXPECT_FALSE(f.layout().getRectForPosition(textPos("missing", 0)));
}

TEST(DocumentLayout, SelectionInRegion) {
  ViewFixture f({para("a", "alpha"), para("b", "beta"), para("c", "gamma")});
  const qreal x1 = f.box("a").left() + 1;
  // Upward over three rows: base in the bottom row, extent in the top one.
  auto up = f.layout().getDocumentSelectionInRegion({x1, f.row("c").center().y()}, {x1, f.row("a").center().y()});
  ASSERT_TRUE(up);
  EXPECT_EQ(up->base.nodeId, "c");
  EXPECT_EQ(up->extent.nodeId, "a");
  EXPECT_EQ(up->base.nodePosition.offset(), 0);
  // Horizontal drag inside one row.
  auto level = f.layout().getDocumentSelectionInRegion({x1, f.row("b").center().y()}, {5000, f.row("b").center().y()});
  ASSERT_TRUE(level);
  EXPECT_EQ(*level, (DocumentSelection{textPos("b", 0), textPos("b", 4)}));
  // A region whose bottom edge lies on a row's top edge does not include that row.
  auto touching = f.layout().getDocumentSelectionInRegion({x1, f.box("a").center().y()}, {x1, f.box("b").top()});
  ASSERT_TRUE(touching);
  EXPECT_EQ(touching->extent.nodeId, "a");
  // The region ends above the first row.
  EXPECT_FALSE(f.layout().getDocumentSelectionInRegion({x1, 0}, {x1, 2}));
}

TEST(DocumentLayout, NodeSelectionsAcrossNodes) {
  ViewFixture f({para("a", "alpha"), para("b", "beta"), para("c", "gamma")});
  // Both lookups fetch the state anew, so they show the view as it is after the latest selection.
  auto share = [&](const char *id) { return f.layout().componentState(id)->view().textSelection; };
  auto caretIn = [&](const char *id) { return f.layout().componentState(id)->view().showCaret; };
  f.view->setShowCaret(true);
  f.view->setSelection(DocumentSelection{textPos("a", 2), textPos("c", 3)});
  // The block where the selection starts is taken to its end, 2 to 5, the one between whole, and
  // the last from 0 to 3. The caret belongs to the block of the extent.
  EXPECT_EQ(share("a"), NodeSelection(TextNodeSelection(2, 5)));
  EXPECT_EQ(share("b"), NodeSelection(TextNodeSelection(0, 4)));
  EXPECT_EQ(share("c"), NodeSelection(TextNodeSelection(0, 3)));
  EXPECT_FALSE(caretIn("a"));
  EXPECT_TRUE(caretIn("c"));
  f.view->setSelection(DocumentSelection{textPos("c", 3), textPos("a", 2)});
  // With base and extent exchanged, the share of the extent's block runs backwards, 5 to 2, so its
  // caret falls on 2. The share of the base's block still runs 0 to 3.
  EXPECT_EQ(share("a"), NodeSelection(TextNodeSelection(5, 2)));
  EXPECT_EQ(share("c"), NodeSelection(TextNodeSelection(0, 3)));
  EXPECT_TRUE(caretIn("a"));
  EXPECT_FALSE(caretIn("c"));
  ASSERT_TRUE(f.layout().caretRect());
  // A selection naming a missing node selects nothing.
  f.view->setSelection(DocumentSelection{textPos("a", 2), textPos("gone", 3)});
  EXPECT_FALSE(share("a"));
  EXPECT_FALSE(f.layout().caretRect());
}

TEST(DocumentLayout, ComponentsSurviveByIdAndLeaveWithTheirNode) {
  ViewFixture f({para("a", "alpha"), para("b", "beta")});
  ComponentState *before = f.layout().componentState("a");
  // The new node has the old one's id, so the same state object has to go on and show the new
  // text.
  f.document->replaceNode(*f.document->getNodeById("a"), para("a", "replaced"));
  EXPECT_EQ(f.layout().componentState("a"), before);
  EXPECT_EQ(static_cast<TextComponent *>(before)->textView().plainText(), "replaced");
  f.document->deleteNode(*f.document->getNodeById("b"));
  EXPECT_FALSE(f.layout().getComponentByNodeId("b"));
  EXPECT_FALSE(f.layout().componentState("b"));
}

TEST(DocumentLayout, AKeystrokeRelaysOnlyTheChangedNode) {
  QList<DocumentNodePtr> nodes;
  for (int i = 0; i < 500; ++i) nodes << para(QString("n%1").arg(i), QString("paragraph %1").arg(i));
  ViewFixture f(nodes);
  f.view->setSelection(collapsedAt(textPos("n250", 3)));
  f.layout().ensureLayout();
  QImage image(646, 200, QImage::Format_ARGB32);
  const QRectF window(0, f.row("n250").top(), 646, 200);
  {
    // This painter must end before the second one begins, as Qt allows one active painter on an
    // image at a time.
    QPainter painter(&image);
    f.layout().paint(painter, window);
  }
  const int builds = f.layout().buildCount(), layouts = f.layout().layoutCount();
  auto node = std::static_pointer_cast<TextNode>(f.document->getNodeById("n250"));
  // Text and caret both change before the next layout, and the two together may cost one build and
  // one text layout, not one for each change or for each of the 500 nodes.
  node->setText(node->text()->insertString("x", 3));
  f.view->setSelection(collapsedAt(textPos("n250", 4)));
  f.layout().ensureLayout();
  EXPECT_EQ(f.layout().buildCount() - builds, 1);
  EXPECT_EQ(f.layout().layoutCount() - layouts, 1);
  // Painting the window again paints it without touching the layout.
  QPainter painter(&image);
  f.layout().paint(painter, window);
  EXPECT_EQ(f.layout().layoutCount() - layouts, 1);
}

TEST(DocumentLayout, ListGuttersPlaceTheText) {
  ViewFixture f({item(T::unordered, "u", 0), item(T::ordered, "o", 1), item(T::checkbox, "k", 0),
                 item(T::blockquote, "q", 0), para("p", "plain")});
  f.layout().ensureLayout();
  EXPECT_EQ(f.box("p").left(), 46);
  // A text starts at 46 plus the gutter of its kind plus a small distance. The gutters are those
  // of gutterWidth: 23 for a bullet or checkbox, 54 for number 1 at indent 1, 20 for a quote. The
  // quote adds 6 on the left and at the top.
  EXPECT_EQ(f.box("u").left(), 46 + 23 + 3);
  EXPECT_EQ(f.box("o").left(), 46 + 54);
  EXPECT_EQ(f.box("k").left(), 46 + 23 + 4);
  EXPECT_EQ(f.box("q").left(), 46 + 6 + 4 + 20);
  EXPECT_EQ(f.box("q").top(), f.row("q").top() + 6);
}

TEST(DocumentLayout, BlockDragMovesTheNode) {
  struct Case {
    const char *name;
    const char *dragged;
    std::optional<int> drop;
    QStringList order;
    int callbacks;
  };
  // The drop index names the row after which the node lands, and -1 the place before the first
  // row. Dropping "b" on row 0 puts it back after "a": the order stays, yet the document reports
  // one change. On its own row, or with no index, nothing is reported.
  const QList<Case> cases = {
      {"own row", "b", 1, {"a", "b", "c"}, 0},
      {"row above", "b", 0, {"a", "b", "c"}, 1},
      {"last row", "a", 2, {"b", "c", "a"}, 1},
      {"top strip", "c", -1, {"c", "a", "b"}, 1},
      {"released outside", "a", std::nullopt, {"a", "b", "c"}, 0},
  };
  for (const auto &c : cases) {
    ViewFixture f({para("a", "a"), para("b", "b"), para("c", "c")});
    int callbacks = 0;
    f.document->setChangeCallback([&] { ++callbacks; });
    f.view->setSelection(collapsedAt(textPos(c.dragged, 0)));
    f.layout().startDrag(c.dragged);
    // While its row is dragged, the block shows no selection; endDrag brings it back, whether or
    // not the node has moved.
    EXPECT_FALSE(f.layout().componentState(c.dragged)->view().textSelection) << c.name;
    f.layout().setDropIndex(c.drop);
    f.layout().endDrag(true);
    QStringList order;
    for (const auto &n : f.document->nodes()) order << n->id();
    EXPECT_EQ(order, c.order) << c.name;
    EXPECT_EQ(callbacks, c.callbacks) << c.name;
    EXPECT_TRUE(f.layout().componentState(c.dragged)->view().textSelection) << c.name;
  }
}

TEST(DocumentLayout, DropStrips) {
  ViewFixture f({para("a", "a"), para("b", "b")});
  f.layout().startDrag("b");
  // A drag starts with the dragged row's own index, so a release without moving changes nothing.
  EXPECT_EQ(f.layout().dropIndex(), 1);
  const QRectF a = f.row("a"), b = f.row("b");
  // The upper edge of the first row means before it, -1, and the lower edge of a row means after
  // that row. Below the last row there is no drop index.
  EXPECT_EQ(f.layout().dropIndexAt({100, a.top() + 1}), -1);
  EXPECT_EQ(f.layout().dropIndexAt({100, a.bottom() - 1}), 0);
  EXPECT_EQ(f.layout().dropIndexAt({100, b.bottom() - 1}), 1);
  EXPECT_FALSE(f.layout().dropIndexAt({100, b.bottom() + 3}));
  f.layout().endDrag(false);
  EXPECT_FALSE(f.layout().isDragging());
}

TEST(DocumentLayout, HandleOnlyOnTheBaseRow) {
  ViewFixture f({para("a", "a"), para("b", "b")});
  EXPECT_FALSE(f.layout().dragHandleRect());
  // The base is in the lower row and the extent in the upper, so the handle's place shows which of
  // the two it follows.
  f.view->setSelection(DocumentSelection{textPos("b", 0), textPos("a", 1)});
  ASSERT_TRUE(f.layout().dragHandleRect());
  // The handle lies 2 below the top of the row, and the insert hint of the same size starts where
  // it ends, at 20.
  EXPECT_EQ(*f.layout().dragHandleRect(), QRectF(0, f.row("b").top() + 2, 20, 22));
  EXPECT_EQ(*f.layout().insertHintRect(), QRectF(20, f.row("b").top() + 2, 20, 22));
}
}  // namespace
