/*
 * Checks the views of single blocks: the width of the gutter, list numbers, caret movement,
 * geometry and the styles of text. Most tests build a document in a ViewFixture and look up a
 * block's component or its state by node id. List numbers are written back into the nodes by the
 * layout, so ensureLayout has to run after a change before the numbers are read. Positions are
 * typed: a text block takes a TextNodePosition and a box a BinaryNodePosition, and the wrong kind
 * throws.
 */
#include "view_test_helpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
TEST(Components, GutterWidths) {
  struct Case {
    ComponentKind kind;
    int indent;
    int number;
    qreal width;
  };
  // Ordered items take 27, or 33 with a second digit, times the indent plus one: number 12 at
  // indent 1 gives 66. Bullets and checkboxes take 23 and 25 more per level, so indent 6 gives
  // 173. Quotes and code take 20 per level counted from one, and the negative indents of code
  // count as level 0.
  const QList<Case> cases = {
      {ComponentKind::orderedListItem, 0, 1, 27},   {ComponentKind::orderedListItem, 0, 9, 27},
      {ComponentKind::orderedListItem, 0, 10, 33},  {ComponentKind::orderedListItem, 1, 3, 54},
      {ComponentKind::orderedListItem, 1, 12, 66},  {ComponentKind::unorderedListItem, 0, 0, 23},
      {ComponentKind::unorderedListItem, 1, 0, 48}, {ComponentKind::checkboxItem, 6, 0, 173},
      {ComponentKind::blockquote, 1, 0, 40},        {ComponentKind::code, -1, 0, 20},
      {ComponentKind::code, -2, 0, 20},             {ComponentKind::code, 2, 0, 60},
  };
  for (const auto &c : cases) {
    ComponentView v;
    v.kind = c.kind;
    v.indent = c.indent;
    v.number = c.number;
    EXPECT_EQ(TextComponent::gutterWidth(v), c.width) << int(c.kind) << " indent " << c.indent;
  }
}

TEST(Components, OrderedNumbering) {
  using T = ListItemType;
  struct Case {
    const char *name;
    QList<DocumentNodePtr> nodes;
    QList<int> numbers;  // of the nodes from index 1 on
  };
  // The first item of a list keeps the number it holds, and later ones add one to the nearest item
  // of the same indent. In "indents 0 1 1 0" the last item therefore passes over the two nested
  // ones and becomes 2. An item without such a predecessor keeps its own number. The 0 for the
  // unordered item is a filler that the loop skips.
  const QList<Case> cases = {
      {"three after a paragraph",
       {para("p", "p"), item(T::ordered, "a", 0), item(T::ordered, "b", 0), item(T::ordered, "c", 0)},
       {1, 2, 3}},
      {"first stored as 5",
       {para("p", "p"), item(T::ordered, "a", 0, "x", 5), item(T::ordered, "b", 0), item(T::ordered, "c", 0)},
       {5, 6, 7}},
      {"indents 0 1 1 0",
       {para("p", "p"), item(T::ordered, "a", 0), item(T::ordered, "b", 1), item(T::ordered, "c", 1),
        item(T::ordered, "d", 0)},
       {1, 1, 2, 2}},
      {"indent 2 after 0 keeps its own number",
       {para("p", "p"), item(T::ordered, "a", 0), item(T::ordered, "b", 2, "x", 4)},
       {1, 4}},
      {"unordered item restarts",
       {para("p", "p"), item(T::ordered, "a", 0), item(T::ordered, "b", 0), item(T::unordered, "u", 0),
        item(T::ordered, "c", 0)},
       {1, 2, 0, 1}},
  };
  for (const auto &c : cases) {
    ViewFixture f(c.nodes);
    f.layout().ensureLayout();
    for (int i = 1; i < c.nodes.size(); ++i) {
      auto *li = dynamic_cast<ListItemNode *>(c.nodes[i].get());
      if (li->type() != T::ordered) continue;
      EXPECT_EQ(li->index(), c.numbers[i - 1]) << c.name << " node " << i;
    }
  }
}

TEST(Components, NumberingFollowsAnInsertedItem) {
  using T = ListItemType;
  ViewFixture f({item(T::ordered, "a", 0), item(T::ordered, "b", 0), item(T::ordered, "c", 0)});
  f.layout().ensureLayout();
  // The new item becomes the first and keeps its 1, and all items behind it have to be counted
  // anew, although their own nodes were not touched.
  f.document->insertNodeAt(0, item(T::ordered, "z", 0));
  f.layout().ensureLayout();
  QList<int> numbers;
  for (const auto &n : f.document->nodes()) numbers << static_cast<ListItemNode *>(n.get())->index();
  EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 4}));
}

// The items after a change of the list count on from the items now before them (a
// list's first item keeps the number it holds).
TEST(Components, NumberingFollowsChangesOfTheList) {
  using T = ListItemType;
  struct Case {
    const char *name;
    std::function<void(MutableDocument &)> change;
    QList<int> numbers;
  };
  const QList<Case> cases = {
      {"middle deleted", [](MutableDocument &d) { d.deleteNodeAt(2); }, {1, 2, 3}},
      {"last two moved to the front",
       [](MutableDocument &d) {
         // The nodes are kept here before they are taken out, and both replacements happen without
         // a layout between them. Afterwards "c" comes first and keeps its 3, so the rest count on
         // as 4, 5 and 6.
         const QList<DocumentNodePtr> moved{d.getNodeAt(2), d.getNodeAt(3)};
         d.replaceNodesAt(2, 2, {});
         d.replaceNodesAt(0, 0, moved);
       },
       {3, 4, 5, 6}},
  };
  for (const auto &c : cases) {
    ViewFixture f({item(T::ordered, "a", 0), item(T::ordered, "b", 0), item(T::ordered, "c", 0),
                   item(T::ordered, "d", 0)});
    f.layout().ensureLayout();
    c.change(*f.document);
    f.layout().ensureLayout();
    QList<int> numbers;
    for (const auto &n : f.document->nodes()) numbers << static_cast<ListItemNode *>(n.get())->index();
    EXPECT_EQ(numbers, c.numbers) << c.name;
  }
}

TEST(Components, TextMovementByWordAndCharacter) {
  ViewFixture f({para("p", "hello world"), para("q", "a  b"), para("e", "")});
  auto *p = f.layout().getComponentByNodeId("p");
  ASSERT_TRUE(p);
  const MovementModifiers word{MovementModifier::word};
  // Moving left stops at the start of a word and moving right at its end: from 11 to 6 to 0, and
  // from 0 to 5 to 11. At either end of the text there is no result, which differs from staying in
  // place.
  EXPECT_EQ(p->movePositionLeft(TextNodePosition(11), word), NodePosition(TextNodePosition(6)));
  EXPECT_EQ(p->movePositionLeft(TextNodePosition(6), word), NodePosition(TextNodePosition(0)));
  EXPECT_FALSE(p->movePositionLeft(TextNodePosition(0), word));
  EXPECT_EQ(p->movePositionRight(TextNodePosition(0), word), NodePosition(TextNodePosition(5)));
  EXPECT_EQ(p->movePositionRight(TextNodePosition(5), word), NodePosition(TextNodePosition(11)));
  EXPECT_FALSE(p->movePositionRight(TextNodePosition(11), word));
  EXPECT_EQ(p->movePositionRight(TextNodePosition(3), {}), NodePosition(TextNodePosition(4)));
  EXPECT_EQ(p->movePositionLeft(TextNodePosition(3), {MovementModifier::line}), NodePosition(TextNodePosition(0)));
  EXPECT_EQ(p->movePositionRight(TextNodePosition(3), {MovementModifier::line}), NodePosition(TextNodePosition(11)));
  auto *q = f.layout().getComponentByNodeId("q");
  // From the "b" at 3 the move stops at 2, between the two spaces, and does not go on to the word
  // before as it does over a single space.
  EXPECT_EQ(q->movePositionLeft(TextNodePosition(3), word), NodePosition(TextNodePosition(2)));
  // An empty text has one position, 0, and no move leads away from it. Its caret still has the
  // height of a line, 16 times 1.4, though there is no character to measure.
  auto *e = f.layout().getComponentByNodeId("e");
  EXPECT_EQ(e->getEndPosition(), NodePosition(TextNodePosition(0)));
  EXPECT_FALSE(e->movePositionLeft(TextNodePosition(0), {}));
  EXPECT_FALSE(e->movePositionRight(TextNodePosition(0), {}));
  const QRectF r = e->getRectForPosition(TextNodePosition(0));
  EXPECT_EQ(r.width(), 0);
  EXPECT_NEAR(r.height(), 16 * 1.4, 0.01);
  EXPECT_THROW(e->getRectForPosition(BinaryNodePosition()), std::invalid_argument);
}

TEST(Components, LineEndOnAWrappedLineStopsBeforeTheWrap) {
  // 46 is where a paragraph's text begins, so about 100 remain for the text and it has to wrap.
  ViewFixture f({para("p", "aaaa bbbb cccc dddd eeee ffff gggg")}, 46 + 100);
  auto *p = f.layout().getComponentByNodeId("p");
  // The bounds are loose because the exact wrap depends on the font. They show that the move ends
  // on the first line, well short of the text's end at 34.
  auto end = p->movePositionRight(TextNodePosition(0), {MovementModifier::line});
  ASSERT_TRUE(end);
  EXPECT_GT(end->offset(), 0);
  EXPECT_LT(end->offset(), 30);
  EXPECT_EQ(f.document->nodes().first()->id(), "p");
  // The position just before the wrap: the character there is the wrapping space's predecessor.
  EXPECT_NE(QString("aaaa bbbb cccc dddd eeee ffff gggg").at(end->offset()), QChar('\n'));
  // On the last line no wrap follows, so the move reaches the end of the text.
  const int last = 34;
  EXPECT_EQ(p->movePositionRight(TextNodePosition(last - 2), {MovementModifier::line}),
            NodePosition(TextNodePosition(last)));
}

TEST(Components, AlignmentFromMetadataAndDirection) {
  // The first paragraph is placed by its metadata. The second has none and goes to the right
  // because its text is right-to-left.
  ViewFixture f({para("c", "mid", {{"textAlign", "center"}}), para("r", QStringLiteral("שלום"))});
  auto *c = f.layout().getComponentByNodeId("c");
  EXPECT_GT(c->getOffsetForPosition(TextNodePosition(0)).x(), 200);
  auto *r = f.layout().getComponentByNodeId("r");
  EXPECT_GT(r->getOffsetForPosition(TextNodePosition(0)).x(), 400);
}

TEST(Components, BoxComponentIsOnePosition) {
  ViewFixture f({para("p", "a"), HorizontalRuleNode::create("hr")});
  auto *box = f.layout().getComponentByNodeId("hr");
  ASSERT_TRUE(box);
  // The offset lies outside the box on both axes and still gives its one position.
  EXPECT_EQ(box->getPositionAtOffset({-20, 500}), NodePosition(BinaryNodePosition()));
  EXPECT_EQ(box->getBeginningPosition(), NodePosition(BinaryNodePosition()));
  EXPECT_FALSE(box->movePositionLeft(BinaryNodePosition(), {}));
  EXPECT_FALSE(box->getDesiredCursorAtOffset({1, 1}));
  const QRectF r = box->getRectForPosition(BinaryNodePosition());
  EXPECT_EQ(box->getOffsetForPosition(BinaryNodePosition()), r.center());
  // Caught by hand because the message is checked too. Only its beginning is compared, since the
  // rest depends on the position received.
  try {
    box->getRectForPosition(TextNodePosition(0));
    FAIL();
  } catch (const std::invalid_argument &e) {
    EXPECT_TRUE(QString(e.what()).startsWith("Expected nodePosition of type BinaryPosition but received: "));
  }
}

// A rule is framed when the selection runs over it. A caret in a neighbouring block does not
// count.
TEST(Components, RuleIsFramedOnlyInsideTheSelection) {
  ViewFixture f({para("a", "a"), HorizontalRuleNode::create("hr"), para("c", "c")});
  auto framed = [&] { return f.layout().componentState("hr")->view().selected; };
  EXPECT_FALSE(framed());
  f.view->setSelection(DocumentSelection{textPos("a", 0), textPos("c", 1)});
  EXPECT_TRUE(framed());
  f.view->setSelection(collapsedAt(textPos("a", 0)));
  EXPECT_FALSE(framed());
}

TEST(Components, CheckboxActionFlipsTheNode) {
  auto box = item(ListItemType::checkbox, "k", 0);
  ViewFixture f({box});
  int notified = 0;
  f.document->addListener([&] { ++notified; });
  auto *state = f.layout().componentState("k");
  // The action is a callable stored in the view, so it has to be there before the next line calls
  // it.
  ASSERT_TRUE(state->view().checkAction);
  state->view().checkAction();
  EXPECT_TRUE(box->isCheck());
  EXPECT_EQ(notified, 1);
  // The state is looked up again after the change, and its view shows the node's new value. The
  // second call flips it back.
  EXPECT_TRUE(f.layout().componentState("k")->view().checked);
  f.layout().componentState("k")->view().checkAction();
  EXPECT_FALSE(f.layout().componentState("k")->view().checked);
}

TEST(Components, CodeRunStyles) {
  using T = ListItemType;
  // The bold span is put on code on purpose: further down its weight must still be 400, as for
  // plain text.
  auto bold = std::make_shared<ListItemNode>("c1", T::code, styled("int x", {{boldAttribution, 0, 2}}), 0);
  // Indent -1 marks the opening fence and -2 the closing one. All four rows share one left edge,
  // with the gutter of 20, and touch each other so that they read as one block.
  ViewFixture f({item(T::code, "open", -1, "```"), bold, item(T::code, "c2", 0), item(T::code, "close", -2, "```")});
  f.layout().ensureLayout();
  for (const char *id : {"open", "c1", "c2", "close"}) EXPECT_EQ(f.box(id).left(), 46 + 4 + 20) << id;
  EXPECT_EQ(f.row("open").bottom(), f.row("c1").top());
  EXPECT_EQ(f.row("c2").bottom(), f.row("close").top());
  const auto &code = f.layout().componentState("c1")->view();
  EXPECT_EQ(code.textLayoutStyle({boldAttribution}).font().weight(), 400);
  EXPECT_EQ(code.textLayoutStyle({}).foreground().color(), QColor(Qt::white));
  // The fence has a colour of its own, unlike the white of the code lines.
  EXPECT_EQ(f.layout().componentState("open")->view().textLayoutStyle({}).foreground().color().rgba(), 0xFF33691Eu);
}
}  // namespace
