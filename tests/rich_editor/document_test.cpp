/*
 * Tests MutableDocument: editing its node list, finding nodes by id or by content, ordering
 * positions, and announcing changes. The document listens to the nodes it holds, so an edit to a
 * node's text reaches the document's own listeners. It also counts changes with a revision, a
 * structure revision and a stamp per node. Every edit of the list has to keep index, stamps and
 * listeners matched to the right nodes, which the later tests check after each kind of edit and
 * over long runs of them.
 */
#include "rich_editor/default_editor/image_node.h"
#include "test_helpers.h"

#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>

namespace {
// Counts the two kinds of notification from a document and logs them in one list, so their
// relative order shows. The lambdas keep its address, so it has to stay in place for as long as
// the document may notify.
struct Counter {
  int listeners = 0;
  int callbacks = 0;
  QStringList order;
  void watch(MutableDocument &doc) {
    doc.addListener([this] {
      ++listeners;
      order << "listener";
    });
    doc.setChangeCallback([this] {
      ++callbacks;
      order << "callback";
    });
  }
};

MutableDocument threeParagraphs() {
  // Each text is 6 characters long, so 6 is the end offset in any of the three nodes.
  return MutableDocument({paragraph("A", "aaaaaa"), paragraph("B", "bbbbbb"), paragraph("C", "cccccc")});
}
}  // namespace

TEST(MutableDocument, NotificationChain) {
  auto doc = threeParagraphs();
  Counter c;
  c.watch(doc);
  // A change inside a node reaches both channels, the callback first.
  std::dynamic_pointer_cast<TextNode>(doc.nodes()[1])->text()->addAttribution(boldAttribution, {0, 1});
  EXPECT_EQ(c.order, QStringList({"callback", "listener"}));
  // A change of the node list goes to the listeners only, so the callback count stays at 1.
  doc.insertNodeAt(0, paragraph("D", ""));
  EXPECT_EQ(c.callbacks, 1);
  EXPECT_EQ(c.listeners, 2);
}

// Listeners learn which node changed (none for a change of the node list),
// also for a change made while they hear another.
TEST(MutableDocument, ListenersHearWhichNodeChanged) {
  auto doc = threeParagraphs();
  auto setText = [&](int index, const char *text) {
    std::static_pointer_cast<TextNode>(doc.nodes()[index])->setText(AttributedText::create(QString::fromUtf8(text)));
  };
  QStringList heard;
  // Gives "-" when the document names no changing node, as for an insert or a delete.
  auto changing = [&] { return doc.changingNode() ? doc.changingNode()->id() : QStringLiteral("-"); };
  bool nest = true;
  doc.addListener([&] {
    heard << changing();
    // The exchange lets the nested edit happen only during the first notification, the one for B.
    if (std::exchange(nest, false) && changing() == QLatin1String("B")) {
      setText(2, "c");
      // Back from the nested change of C, the document must name B again, since the notification
      // for B is still running.
      heard << changing();
    }
  });
  setText(1, "b");
  doc.insertNodeAt(0, paragraph("D", ""));
  setText(0, "d");
  doc.deleteNodeAt(0);
  // B, C and B come from the first setText and the edit nested in it, the dashes from the insert
  // and the delete, and D from the edit between them.
  EXPECT_EQ(heard, QStringList({"B", "C", "B", "-", "D", "-"}));
  EXPECT_EQ(doc.changingNode(), nullptr);
}

TEST(MutableDocument, InsertDeleteReplace) {
  auto doc = threeParagraphs();
  Counter c;
  c.watch(doc);
  // An index equal to the count appends.
  doc.insertNodeAt(3, paragraph("E", ""));
  EXPECT_EQ(doc.nodes().last()->id(), "E");
  // An index past the end is ignored without a notification: still one call and 4 nodes.
  doc.insertNodeAt(9, paragraph("F", ""));
  EXPECT_EQ(c.listeners, 1);
  EXPECT_EQ(doc.nodeCount(), 4);

  EXPECT_FALSE(doc.deleteNode(*paragraph("X", "")));
  EXPECT_EQ(c.listeners, 2);  // still notifies
  // Deleting by an index out of range is silent, unlike deleting a node that is not in the
  // document.
  doc.deleteNodeAt(7);
  EXPECT_EQ(c.listeners, 2);

  // The pointer keeps the old node alive after it is replaced, so it can be edited below to show
  // that the document no longer hears it.
  const auto oldB = std::dynamic_pointer_cast<TextNode>(doc.getNodeById("B"));
  const auto newB = paragraph("B2", "new");
  doc.replaceNode(*oldB, newB);
  EXPECT_EQ(doc.getNodeIndexById("B2"), 1);
  EXPECT_EQ(doc.getNodeById("B"), nullptr);
  const int before = c.listeners;
  oldB->text()->addAttribution(boldAttribution, {0, 0});
  EXPECT_EQ(c.listeners, before);
  newB->text()->addAttribution(boldAttribution, {0, 0});
  EXPECT_EQ(c.listeners, before + 1);
  try {
    // The old node already left the document, so there is nothing to replace; the message names
    // its id.
    doc.replaceNode(*oldB, paragraph("Z", ""));
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Could not find oldNode: B");
  }

  // The order is now A, A2, B2, C, E, which puts E at 4. Removing A moves E to 3 and A2 to 0.
  doc.insertNodeAfter(*doc.getNodeById("A"), paragraph("A2", ""));
  EXPECT_EQ(doc.getNodeIndexById("A2"), 1);
  EXPECT_EQ(doc.getNodeIndexById("E"), 4);
  doc.deleteNodeAt(0);
  EXPECT_EQ(doc.getNodeIndexById("E"), 3);
  EXPECT_EQ(doc.getNodeIndex(*paragraph("A2", "")), 0);
  EXPECT_EQ(doc.getNodeIndex(*paragraph("A2", "different")), -1);  // index by equality
}

TEST(MutableDocument, Lookups) {
  auto doc = threeParagraphs();
  // Asking beyond either end gives null instead of throwing.
  EXPECT_EQ(doc.getNodeBefore(*doc.nodes()[0]), nullptr);
  EXPECT_EQ(doc.getNodeAfter(*doc.nodes()[2]), nullptr);
  EXPECT_EQ(doc.getNodeAfter(*doc.nodes()[0])->id(), "B");
  EXPECT_EQ(doc.getRangeBetween(textPos("A", 2), textPos("A", 7)), (DocumentRange{textPos("A", 7), textPos("A", 2)}));
  EXPECT_EQ(doc.getRangeBetween(textPos("C", 1), textPos("A", 2)), (DocumentRange{textPos("A", 2), textPos("C", 1)}));
  // The order of the two positions does not matter, and the nodes holding them are included, so A
  // to C gives 3.
  EXPECT_EQ(doc.getNodesInside(textPos("C", 1), textPos("A", 2)), doc.getNodesInside(textPos("A", 2), textPos("C", 1)));
  EXPECT_EQ(doc.getNodesInside(textPos("C", 1), textPos("A", 2)).size(), 3);
  try {
    doc.getRangeBetween(textPos("A", 0), textPos("Q", 0));
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_TRUE(QString(e.what()).startsWith("No such position in document: [DocumentPosition] - node: \"Q\""));
  }
  // Documents compare by their nodes in order: two separate builds are equal, but the same nodes
  // in another order are not.
  EXPECT_EQ(threeParagraphs(), threeParagraphs());
  MutableDocument reordered({paragraph("B", "bbbbbb"), paragraph("A", "aaaaaa"), paragraph("C", "cccccc")});
  EXPECT_NE(threeParagraphs(), reordered);
}

// A new node's id is spelled out only when asked; lookups by text find it, and
// ids that differ only in case or braces stay different ids.
TEST(MutableDocument, NodesAreFoundByTheTextOfTheirIds) {
  // The id is made without its text; asking for it on the next line is what spells it out.
  const ParagraphNodePtr fresh = ParagraphNode::create(NodeId::fresh(), AttributedText::create("x"));
  const QString spelled = fresh->id();
  EXPECT_EQ(spelled.size(), 36);
  EXPECT_EQ(spelled, spelled.toLower());
  EXPECT_EQ(QUuid::fromString(spelled).version(), QUuid::Random);
  // Both calls return the same string object, so the text is stored and not built again.
  EXPECT_EQ(&fresh->id(), &fresh->id());  // spelled once
  // An id made of digits alone has no letters to raise, so its first character becomes 0 instead.
  const QString upper = spelled.toUpper() == spelled ? QStringLiteral("0") + spelled.mid(1).toUpper() : spelled.toUpper();
  const struct {
    QString id;
    int index;
  } cases[] = {
      {spelled, 0},
      {QStringLiteral("1"), 1},
      {QString(), 2},
      {QStringLiteral("{") + spelled + QStringLiteral("}"), 3},
      {upper, 4},
  };
  // The document starts with the fresh node at 0. The loop then inserts the others by rising
  // index, so each insert is an append at its listed place.
  MutableDocument doc({fresh});
  for (const auto &c : cases)
    if (c.index > 0) doc.insertNodeAt(c.index, paragraph(c.id, "y"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    EXPECT_EQ(doc.getNodeIndexById(c.id), c.index);
    EXPECT_EQ(doc.nodes()[c.index]->id(), c.id);
    EXPECT_EQ(doc.getNodeIndex(*doc.nodes()[c.index]), c.index);
  }
  // The first 35 characters of an id are not a match; the whole text has to agree.
  EXPECT_EQ(doc.getNodeIndexById(spelled.left(35)), -1);
  // A node made from the spelled id is the same node by content.
  EXPECT_EQ(*ParagraphNode::create(spelled, AttributedText::create("x")), *fresh);
  EXPECT_NE(*ParagraphNode::create(upper, AttributedText::create("x")), *fresh);
  // With the first node gone, the upper-case id moves from 4 to 3 and is still told apart from the
  // deleted one.
  doc.deleteNodeAt(0);
  EXPECT_EQ(doc.getNodeIndexById(spelled), -1);
  EXPECT_EQ(doc.getNodeIndexById(upper), 3);
}

TEST(MutableDocument, DocumentOrder) {
  auto doc = threeParagraphs();
  EXPECT_EQ(doc.selectUpstreamPosition(textPos("A", 3), textPos("A", 3)), textPos("A", 3));
  // When only the affinity differs, the second argument is returned, as in a single text node.
  EXPECT_EQ(doc.selectUpstreamPosition(textPos("A", 3), textPos("A", 3, TextAffinity::upstream)),
            textPos("A", 3, TextAffinity::upstream));
  EXPECT_EQ(doc.selectDownstreamPosition(textPos("C", 0), textPos("A", 5)), textPos("C", 0));

  // The base lies below the extent, so these checks show that collapsing goes by document order
  // and not by which end is the base.
  const DocumentSelection upward{textPos("C", 5), textPos("A", 2)};
  EXPECT_EQ(upward.collapseUpstream(doc), caret(textPos("A", 2)));
  EXPECT_EQ(upward.collapseDownstream(doc), caret(textPos("C", 5)));
  const DocumentSelection within{textPos("B", 7), textPos("B", 2)};
  EXPECT_EQ(within.collapseDownstream(doc), caret(textPos("B", 7)));
  EXPECT_EQ(within.collapseUpstream(doc), caret(textPos("B", 2)));

  // The nodes come out top to bottom even though the selection runs upwards.
  const auto ordered = doc.getNodesInContentOrder(upward);
  ASSERT_EQ(ordered.size(), 3);
  EXPECT_EQ(ordered.first()->id(), "A");
}

TEST(MutableDocument, SelectionContainsPosition) {
  auto doc = threeParagraphs();
  struct Case {
    DocumentPosition position;
    bool inside;
  };
  // The same selection in both directions must give the same answers.
  for (const DocumentSelection &s :
       {DocumentSelection{textPos("A", 2), textPos("C", 4)}, DocumentSelection{textPos("C", 4), textPos("A", 2)}}) {
    // Both ends count as inside, A at 2 and C at 4, while one step outside either does not. B lies
    // between the two, so its start is inside as well.
    for (const auto &c : QList<Case>{{textPos("A", 1), false},
                                     {textPos("A", 2), true},
                                     {textPos("A", 6), true},
                                     {textPos("B", 0), true},
                                     {textPos("C", 4), true},
                                     {textPos("C", 5), false}})
      EXPECT_EQ(doc.doesSelectionContainPosition(s, c.position), c.inside) << c.position.toString().toStdString();
  }
  // Within one node the offsets are put in order first: 4 to 1 covers 3 but not 5.
  const DocumentSelection inOne{textPos("B", 4), textPos("B", 1)};
  EXPECT_TRUE(doc.doesSelectionContainPosition(inOne, textPos("B", 3)));
  EXPECT_FALSE(doc.doesSelectionContainPosition(inOne, textPos("B", 5)));
  // A collapsed selection contains nothing, not even its own position.
  EXPECT_FALSE(doc.doesSelectionContainPosition(caret(textPos("B", 1)), textPos("B", 1)));
}

TEST(MutableDocument, DeletingANodeItIsHandedIsSafe) {
  auto doc = threeParagraphs();
  // This is a plain reference with no shared pointer behind it, so b must not be used after the
  // delete.
  const DocumentNode &b = *doc.nodes()[1];
  EXPECT_TRUE(doc.deleteNode(b));  // the document drops its only reference while comparing
  EXPECT_EQ(doc.nodeCount(), 2);
  EXPECT_EQ(doc.getNodeIndexById("C"), 1);
}

TEST(MutableDocument, RevisionsCountChanges) {
  // A named change, with structure telling whether it should raise the structure revision as well
  // as the revision.
  struct Case {
    const char *what;
    std::function<void(MutableDocument &)> change;
    bool structure;
  };
  // A text edit raises the revision alone; inserting, deleting and replacing raise both.
  const Case cases[] = {
      {"node text", [](MutableDocument &d) {
         auto n = std::static_pointer_cast<TextNode>(d.getNodeById("A"));
         n->setText(AttributedText::create(QStringLiteral("new")));
       }, false},
      {"insert", [](MutableDocument &d) { d.insertNodeAt(1, paragraph("X", "x")); }, true},
      {"delete by index", [](MutableDocument &d) { d.deleteNodeAt(0); }, true},
      {"delete node", [](MutableDocument &d) { d.deleteNode(*d.getNodeById("B")); }, true},
      {"replace", [](MutableDocument &d) { d.replaceNode(*d.getNodeById("C"), paragraph("Y", "y")); }, true},
  };
  for (const auto &c : cases) {
    auto doc = threeParagraphs();
    const quint64 revision = doc.revision(), structure = doc.structureRevision();
    c.change(doc);
    EXPECT_GT(doc.revision(), revision) << c.what;
    // Comparing two booleans covers both directions: the structure revision must grow for list
    // edits and must stand still for a text edit.
    EXPECT_EQ(doc.structureRevision() > structure, c.structure) << c.what;
  }
  // Nothing changed, nothing counted: deleting a node that is not there.
  auto doc = threeParagraphs();
  // Such a delete still notifies the listeners, as InsertDeleteReplace shows, yet the revision
  // must not move.
  const auto stranger = paragraph("Z", "z");
  const quint64 revision = doc.revision();
  doc.deleteNode(*stranger);
  EXPECT_EQ(doc.revision(), revision);
}

// A node's stamp changes with the node and when it enters a document, and
// never repeats, in this document or another.
TEST(MutableDocument, NodeStampsMarkChangedNodes) {
  auto doc = threeParagraphs();
  auto stamps = [&] {
    QList<quint64> out;
    for (const auto &n : doc.nodes()) out << doc.nodeStamp(*n);
    return out;
  };
  const QList<quint64> before = stamps();
  EXPECT_EQ(QSet<quint64>(before.begin(), before.end()).size(), 3);
  // 0 is what a node outside the document reports, so no node inside may have it.
  EXPECT_FALSE(before.contains(0));
  std::static_pointer_cast<TextNode>(doc.getNodeById("B"))->text()->addAttribution(boldAttribution, {0, 1});
  const QList<quint64> after = stamps();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_GT(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);

  // The pointer keeps C alive once it is deleted, so that it can be looked up and inserted again.
  const DocumentNodePtr c = doc.getNodeById("C");
  doc.deleteNode(*c);
  EXPECT_EQ(doc.nodeStamp(*c), 0u);
  doc.insertNodeAt(0, c);
  // after[1] was the latest stamp given out, so a larger one proves that C got a new stamp on its
  // return and not its old one.
  EXPECT_GT(doc.nodeStamp(*c), after[1]);
  // C now sits in two documents, and the second one stamps it higher still, so the numbers keep
  // rising across documents.
  MutableDocument other({c});
  EXPECT_GT(other.nodeStamp(*c), doc.nodeStamp(*c));
}

TEST(MutableDocument, ReplaceNodesAtIsOneChange) {
  // Replaces count nodes from index by the inserted ids; expected is the whole list of ids
  // afterwards.
  struct Case {
    int index, count;
    QStringList inserted, expected;
  };
  // The rows cover one node replaced by two, the whole list replaced, a pure insert at the end and
  // a pure removal. In the last row 2 + 2 goes past the 3 nodes, so the call is dropped as a
  // whole.
  const QList<Case> cases{
      {1, 1, {"X", "Y"}, {"A", "X", "Y", "C"}},
      {0, 3, {"X"}, {"X"}},
      {3, 0, {"X"}, {"A", "B", "C", "X"}},
      {0, 2, {}, {"C"}},
      {2, 2, {"X"}, {"A", "B", "C"}},  // beyond the list: nothing
  };
  for (const Case &c : cases) {
    auto doc = threeParagraphs();
    // Held from outside so that B can still be edited after it has left the document.
    const auto b = std::static_pointer_cast<TextNode>(doc.getNodeById("B"));
    Counter counter;
    counter.watch(doc);
    QList<DocumentNodePtr> nodes;
    for (const QString &id : c.inserted) nodes << paragraph(id, id.toLower());
    doc.replaceNodesAt(c.index, c.count, nodes);
    QStringList ids;
    for (const auto &n : doc.nodes()) ids << n->id();
    EXPECT_EQ(ids, c.expected) << c.index << "," << c.count;
    for (int i = 0; i < ids.size(); ++i) EXPECT_EQ(doc.getNodeIndexById(ids[i]), i);
    for (const QString &gone : QStringList{"A", "B", "C"})
      if (!ids.contains(gone)) {
        EXPECT_EQ(doc.getNodeById(gone), nullptr);
      }
    const bool changed = c.expected != QStringList{"A", "B", "C"};
    // One notification per call, however many nodes go out or come in, and none for the dropped
    // call.
    EXPECT_EQ(counter.listeners, changed ? 1 : 0);
    EXPECT_EQ(counter.callbacks, 0);
    // A node that left no longer reaches the document.
    b->setText(AttributedText::create(QStringLiteral("changed")));
    // Editing B adds one more call only if B is still in the list: 1 stays 1 after B was replaced,
    // while the insert at the end goes from 1 to 2.
    EXPECT_EQ(counter.listeners, (changed ? 1 : 0) + (ids.contains("B") ? 1 : 0));
  }
}

// After any edit of the node list, each node's stamp and listener stay its own: a change of
// one node restamps that node alone, and a node taken out no longer reaches the document.
TEST(MutableDocument, StampsAndListenersFollowTheirNodesThroughEdits) {
  // A node that had a listener before: the document's listener on it has another handle than
  // on the others, so a handle taken from the wrong node shows.
  auto paragraph = [](const QString &id, const QString &text) {
    // The lambda hides the helper of the same name, so the leading :: is needed to reach it.
    const DocumentNodePtr node = ::paragraph(id, text);
    node->removeListener(node->addListener([] {}));
    return node;
  };
  // Each edit builds its own new nodes when it runs, so the functions can be applied to many
  // documents.
  const struct {
    const char *what;
    std::function<void(MutableDocument &)> edit;
  } cases[] = {
      {"insert first", [&](MutableDocument &d) { d.insertNodeAt(0, paragraph("X", "x")); }},
      {"insert inside", [&](MutableDocument &d) { d.insertNodeAt(2, paragraph("X", "x")); }},
      {"delete first", [](MutableDocument &d) { d.deleteNodeAt(0); }},
      {"delete node", [](MutableDocument &d) { d.deleteNode(*d.getNodeById("B")); }},
      {"replace", [&](MutableDocument &d) { d.replaceNode(*d.getNodeById("B"), paragraph("X", "x")); }},
      {"replace a stretch", [&](MutableDocument &d) { d.replaceNodesAt(0, 2, {paragraph("X", "x"), paragraph("Y", "y"), paragraph("Z", "z")}); }},
      {"move to the end", [](MutableDocument &d) {
         // The pointer keeps A alive between the delete and the insert. The count is read after
         // the delete, so the insert is an append at 2.
         const DocumentNodePtr a = d.getNodeAt(0);
         d.deleteNodeAt(0);
         d.insertNodeAt(d.nodeCount(), a);
       }},
  };
  // Makes the first character bold. Each node is changed once per document, so this is a real
  // change every time it is called.
  auto change = [](const DocumentNodePtr &node) {
    std::static_pointer_cast<TextNode>(node)->text()->addAttribution(boldAttribution, {0, 0});
  };
  for (const auto &c : cases) {
    auto doc = threeParagraphs();
    c.edit(doc);
    const int count = doc.nodeCount();
    for (int changed = 0; changed < count; ++changed) {
      // Taken anew for each node, because the previous round raised one stamp.
      QList<quint64> before;
      for (const auto &n : doc.nodes()) before << doc.nodeStamp(*n);
      change(doc.getNodeAt(changed));
      for (int i = 0; i < count; ++i) {
        const quint64 now = doc.nodeStamp(*doc.getNodeAt(i));
        if (i == changed) EXPECT_GT(now, before[i]) << c.what << " node " << i;
        else EXPECT_EQ(now, before[i]) << c.what << " node " << i;
      }
    }
    // Each round removes a different node from a newly built document, so a listener left on the
    // wrong node shows at whichever place it happens.
    for (int gone = 0; gone < count; ++gone) {
      auto fresh = threeParagraphs();
      c.edit(fresh);
      const DocumentNodePtr out = fresh.getNodeAt(gone);
      fresh.deleteNodeAt(gone);
      // Read after the delete, which raises the revision itself.
      quint64 revision = fresh.revision();
      change(out);
      EXPECT_EQ(fresh.revision(), revision) << c.what << " without node " << gone;
      for (const DocumentNodePtr &n : fresh.nodes()) {
        change(n);
        EXPECT_GT(fresh.revision(), revision) << c.what << " without node " << gone;
        // Moves the mark up, so that the next node has to raise the revision on its own.
        revision = fresh.revision();
      }
    }
  }
}

// The index by key follows every kind of edit through growth and many removals: each node is
// found at its place, a node taken out nowhere.
TEST(MutableDocument, LookupsFollowLongRunsOfEdits) {
  // The list ids is edited alongside the document and serves as the model: after each phase both
  // must agree on every place.
  MutableDocument doc;
  QStringList ids;  // the order the document should have
  QStringList gone;
  int made = 0;
  // Ids are numbered and not reused, so an id in gone must stay unfound to the end.
  auto fresh = [&] { return QStringLiteral("n%1").arg(made++); };
  auto check = [&](const char *step) {
    SCOPED_TRACE(step);
    // A failed ASSERT leaves only this lambda; the test itself carries on with the next phase.
    ASSERT_EQ(doc.nodeCount(), ids.size());
    for (int i = 0; i < ids.size(); ++i) ASSERT_EQ(doc.getNodeIndexById(ids[i]), i) << qPrintable(ids[i]);
    for (const QString &id : gone) ASSERT_EQ(doc.getNodeIndexById(id), -1) << qPrintable(id);
  };
  for (int k = 0; k < 300; ++k) {  // the table grows several times
    // The places are scattered but repeatable. The + 1 allows the end: for k = 1 the place is 7 %
    // 2 = 1, an append, and for k = 3 it is 21 % 4 = 1, in the middle.
    const int at = int((k * 7) % (ids.size() + 1));
    ids.insert(at, fresh());
    doc.insertNodeAt(at, paragraph(ids[at], ""));
  }
  check("inserted");
  // 250 of the 300 nodes go, which leaves 50 for the next phase. Odd rounds delete by place, even
  // ones by node.
  for (int k = 0; k < 250; ++k) {  // many removals, by place and by node
    const int at = int((k * 13) % ids.size());
    gone << ids.takeAt(at);
    if (k % 2) doc.deleteNodeAt(at);
    else doc.deleteNode(*doc.getNodeAt(at));
  }
  check("deleted");
  for (int k = 0; k < 60; ++k) {  // one node replaced, or a stretch by more or fewer
    const int at = int((k * 5) % ids.size());
    if (k % 3 == 0) {
      gone << ids[at];
      ids[at] = fresh();
      doc.replaceNode(*doc.getNodeAt(at), paragraph(ids[at], ""));
      continue;
    }
    // Cut short at the end of the list, because a stretch reaching past it would be ignored by the
    // document while ids still changed.
    const int count = std::min(int(ids.size()) - at, k % 3);
    QList<DocumentNodePtr> nodes;
    QStringList added;
    // When k % 3 is 1, up to one node goes and two come; when it is 2, up to two go and one comes,
    // so the list both grows and shrinks.
    for (int j = 0; j < 3 - k % 3; ++j) {
      added << fresh();
      nodes << paragraph(added.back(), "");
    }
    // Takes from the same place each time, since the ids behind it move up.
    for (int j = 0; j < count; ++j) gone << ids.takeAt(at);
    for (int j = 0; j < added.size(); ++j) ids.insert(at + j, added[j]);
    doc.replaceNodesAt(at, count, nodes);
  }
  check("replaced");
}
