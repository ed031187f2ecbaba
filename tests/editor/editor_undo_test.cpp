// The undo histories: merge window, redo entries, capacity and applying entries.
#include "editor/editor_machine_testing.h"
#include "editor_fixture.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/serialization/markdown_serialization.h"

using diagram_texts::defaultMindData;
using diagram_texts::emptyDiagramData;

namespace {
// Takes the texts alone, so comparisons of a history leave the caret positions out.
QStringList conts(const QList<TextHistoryEntry> &list) {
  QStringList out;
  for (const auto &e : list) out << e.cont;
  return out;
}
}  // namespace

// Every test starts with the note "A" open, which is entry 0 of the text history. Time comes from
// the fixture's clock, so a test decides whether a push falls inside the merge window: in these
// tests 3001 ms opens a new entry, while 1000 ms overwrites the current one.
class UndoTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    note = makeNote(QStringLiteral("u1"), {.content = QStringLiteral("A")});
    em->reInit(note);
  }
  // Moves the clock and pushes a text snapshot.
  void pushAfter(qint64 ms, const QString &cont, const QString &posi = QStringLiteral("0-0")) {
    // The clock moves before the push, so ms is the time since the push before it, or since the
    // load for the first one. The position is written as node index, a dash and the offset in that
    // node.
    clock += ms;
    em->historyAdd(cont, posi);
  }
  // The entity the machine has open. Undo and redo write into it, so tests read their result here.
  EntityPtr note;
};

TEST_F(UndoTest, TextPushesUndoAndDiscardedRedo) {
  pushAfter(3001, "B");
  pushAfter(3001, "C");
  EXPECT_EQ(conts(em->histories().historyList), (QStringList{"A", "B", "C"}));
  em->historyUndo(EditorLayer::text);
  em->historyUndo(EditorLayer::text);
  EXPECT_EQ(em->histories().historyIndex, 0);
  // Undo does more than move the index: the entry's text goes back into the note.
  EXPECT_EQ(note->content, "A");
  em->historyUndo(EditorLayer::text);  // at the first entry: nothing
  EXPECT_EQ(em->histories().historyIndex, 0);
  // A push past the window, made at index 0, cuts off everything after that entry. B and C can no
  // longer be redone, and D becomes entry 1.
  pushAfter(3001, "D");
  EXPECT_EQ(conts(em->histories().historyList), (QStringList{"A", "D"}));
  EXPECT_EQ(em->histories().historyIndex, 1);
}

TEST_F(UndoTest, PushesInsideTheWindowMerge) {
  struct Case {
    const char *name;
    QList<std::pair<qint64, QString>> pushes;  // delay, cont
    QStringList expected;
    int index;
  };
  // The window runs from the push that opened an entry. In the third row C comes 2000 ms after B
  // and replaces it, but B's stamp stays. D comes 3500 ms after that stamp and opens an entry of
  // its own; with a renewed stamp it would be only 1500 ms away and would overwrite C.
  const QList<Case> cases{
      // Entry 0 is stamped at load: an early save overwrites it.
      {"save right after load", {{1000, "B"}}, {"B"}, 0},
      {"window opened by B, C a second later", {{3001, "B"}, {1000, "C"}}, {"A", "C"}, 1},
      {"merge does not renew the stamp", {{3001, "B"}, {2000, "C"}, {1500, "D"}}, {"A", "C", "D"}, 2},
      {"same text later", {{3001, "A"}}, {"A"}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Loads the note again, so each row starts with a history that holds only "A", stamped at the
    // current clock.
    em->reInit(note);
    for (const auto &[delay, cont] : c.pushes) pushAfter(delay, cont);
    EXPECT_EQ(conts(em->histories().historyList), c.expected);
    EXPECT_EQ(em->histories().historyIndex, c.index);
  }
}

TEST_F(UndoTest, SameTextLaterKeepsListAndStamp) {
  pushAfter(3001, "B");
  const qint64 stamp = em->histories().historyTime;
  // Same text, other caret. A caret move alone is no step: the entry keeps its old position "0-0",
  // and the stamp is not renewed either.
  pushAfter(3001, "B", "0-1");
  EXPECT_EQ(conts(em->histories().historyList), (QStringList{"A", "B"}));
  EXPECT_EQ(em->histories().historyList.last().posi, "0-0");
  EXPECT_EQ(em->histories().historyIndex, 1);
  EXPECT_EQ(em->histories().historyTime, stamp);
}

TEST_F(UndoTest, UndoThenQuickChangeKeepsRedo) {
  pushAfter(3001, "B");
  pushAfter(3001, "C");
  em->historyUndo(EditorLayer::text);
  // After the undo the current entry is B, at index 1. A push inside the window overwrites that
  // entry in place and leaves the ones after it, so C can still be redone. A push past the window
  // would have dropped C.
  pushAfter(1000, "B2");
  EXPECT_EQ(conts(em->histories().historyList), (QStringList{"A", "B2", "C"}));
  EXPECT_EQ(em->histories().historyIndex, 1);
}

TEST_F(UndoTest, Capacity) {
  // With the opened text that makes 51 entries for a limit of 50, so "A" falls out and "1" comes
  // first.
  for (int i = 1; i <= 50; ++i) pushAfter(3001, QString::number(i));
  EXPECT_EQ(em->histories().historyList.size(), 50);
  EXPECT_EQ(em->histories().historyList.first().cont, "1");
  for (int i = 1; i <= 20; ++i) {
    clock += 3001;
    // The diagram histories have a smaller limit: the opening entry and 20 pushes make 21, the
    // opening one is dropped, and the index ends on the last of 20.
    em->diagramHistoryAdd(EditorLayer::flow, "f" + QByteArray::number(i));
  }
  EXPECT_EQ(em->histories().flowHistoryList.size(), 20);
  EXPECT_EQ(em->histories().flowHistoryList.first(), "f1");
  EXPECT_EQ(em->histories().flowHistoryIndex, 19);
}

TEST_F(UndoTest, DiagramPushesIgnoreEmptyAndCurrent) {
  // Entry 0 is not stamped: the first push opens a new entry at once.
  em->diagramHistoryAdd(EditorLayer::mind, "m1");
  EXPECT_EQ(em->histories().mindHistoryList, (QList<QByteArray>{defaultMindData, "m1"}));
  const qint64 stamp = em->histories().mindHistoryTime;
  // Well past the window, so if the next two pushes add nothing, it is because of their content
  // and not because they were merged.
  clock += 5000;
  em->diagramHistoryAdd(EditorLayer::mind, QByteArray());
  em->diagramHistoryAdd(EditorLayer::mind, "m1");
  EXPECT_EQ(em->histories().mindHistoryList, (QList<QByteArray>{defaultMindData, "m1"}));
  EXPECT_EQ(em->histories().mindHistoryTime, stamp);
}

TEST_F(UndoTest, TextUndoRestoresCaret) {
  struct Case {
    QString posi;
    std::optional<int> node, offset;
  };
  // A position is used only if it has a node and an offset, both numbers, and the node exists. The
  // text below has two paragraphs, so node 5 is out of range; "x-1" has no node number and "1" no
  // offset.
  const QList<Case> cases{
      {"1-2", 1, 2},
      {"0-0", 0, 0},
      {"5-0", std::nullopt, std::nullopt},  // beyond the document
      {"x-1", std::nullopt, std::nullopt},
      {"1", std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(qPrintable(c.posi));
    em->reInit(note);
    // Entry 0 is overwritten by hand to give it the position under test. The push after it only
    // provides an entry to undo from.
    EditorMachineTesting::state(*em).histories.historyList[0] = {QStringLiteral("one\n\ntwo"), c.posi};
    pushAfter(3001, "later");
    em->historyUndo(EditorLayer::text);
    const MutableDocument &doc = em->note().documentEditor->document();
    EXPECT_EQ(doc.nodeCount(), 2);
    EXPECT_EQ(note->content, "one\n\ntwo");
    // A position that can't be used costs only the caret: the text above has been restored all the
    // same. This is an ASSERT because the lines below read the selection.
    ASSERT_EQ(em->requests().historySelection.has_value(), c.node.has_value());
    if (c.node) {
      EXPECT_EQ(em->requests().historySelection->extent.nodeId, doc.getNodeAt(*c.node)->id());
      EXPECT_EQ(em->requests().historySelection->extent.nodePosition, TextNodePosition(*c.offset));
      EXPECT_TRUE(em->requests().historySelection->isCollapsed());
    }
    // The undo reaches the store too, not only the entity in memory.
    EXPECT_EQ(QString::fromStdString(stored("u1")["content"].get<std::string>()), "one\n\ntwo");
    em->takeHistoryCaret();
  }
}

// Undo gives the text layer the entry's content in place: nodes equal at both
// ends stay as they are, only what differs is replaced, and the caret and
// typing styles are gone as with a new layer.
TEST_F(UndoTest, TextUndoReplacesOnlyWhatDiffers) {
  struct Case {
    const char *what;
    QString before, after;  // undo goes from `after` back to `before`
    // How many nodes at the start and at the end must be the very same objects after the undo,
    // compared by pointer and not by content.
    int keptFront, keptBack;
  };
  // Equal text is not enough to keep a node: its block type, styles, list number and checkbox
  // count as well. In the last row the Markdown differs by a trailing space but reads as the same
  // nodes, so both are kept, while the note still gets the older spelling back.
  const QList<Case> cases{
      {"middle paragraph", "a\n\nb\n\nc", "a\n\nB\n\nc", 1, 1},
      {"first paragraph", "a\n\nb\n\nc", "x\n\nb\n\nc", 0, 2},
      {"paragraph added at the end", "a\n\nb", "a\n\nb\n\nc", 2, 0},
      {"paragraphs removed", "a\n\nb\n\nc\n\nd", "a\n\nd", 1, 1},
      {"heading of the same text", "# a\n\nb", "a\n\nb", 0, 1},
      {"style of the same text", "**a**\n\nb", "a\n\nb", 0, 1},
      {"list number only", "1. a\n\n2. b", "1. a\n\n3. b", 1, 0},
      {"checkbox state only", "- [x] a\n\nb", "- [] a\n\nb", 0, 1},
      {"the same content written otherwise", "a \n\nb", "a\n\nb", 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    note->update({.content = c.after});
    em->reInit(note);
    // The layer shows `after`, and entry 0 now holds `before`. The push below can then add `after`
    // as entry 1; had entry 0 still held that text, the push would be ignored and there would be
    // nothing to undo.
    EditorMachineTesting::state(*em).histories.historyList[0] = {c.before, QStringLiteral("0-0")};
    pushAfter(3001, c.after);
    // A copy of the list, since the undo changes the document in place; `is` below refers to the
    // live list.
    const QList<DocumentNodePtr> was = em->note().documentEditor->document().nodes();
    const auto editor = em->note().documentEditor;
    // A caret and a typing style are set first, so that the checks at the end have something to
    // see cleared.
    em->note().composer->setSelection(DocumentSelection::collapsed({was.last()->id(), TextNodePosition(0)}));
    em->note().composer->composerPreferences().addStyles({boldAttribution});
    em->historyUndo(EditorLayer::text);
    ASSERT_EQ(em->note().documentEditor, editor);
    const QList<DocumentNodePtr> &is = em->note().documentEditor->document().nodes();
    EXPECT_EQ(markdown::dumpDocument(em->note().documentEditor->document()),
              markdown::dumpDocument(*markdown::deserializeMarkdownToDocument(c.before)));
    for (int i = 0; i < c.keptFront; ++i) EXPECT_EQ(is[i], was[i]) << "front " << i;
    for (int i = 1; i <= c.keptBack; ++i) EXPECT_EQ(is[is.size() - i], was[was.size() - i]) << "back " << i;
    // Looks at the first node between the kept ones, which must be new. With "paragraph added at
    // the end" there is none: both remaining nodes are kept, 2 < 2 - 0 is false, and the check is
    // skipped.
    if (c.keptFront < is.size() - c.keptBack) {
      EXPECT_FALSE(was.contains(is[c.keptFront]));
    }
    EXPECT_FALSE(em->note().composer->selection().has_value());
    EXPECT_TRUE(em->note().composer->composerPreferences().styles().isEmpty());
    EXPECT_EQ(note->content, c.before);
  }
}

TEST_F(UndoTest, DiagramUndoWritesTheNote) {
  QByteArray changed = defaultMindData;
  // Renaming the branches gives a text that differs from the default and still loads as a mind
  // map.
  changed.replace("分支主题", "x");
  // No clock step is needed, as the opening entry of a diagram has no stamp and the first push
  // always opens a new one.
  em->diagramHistoryAdd(EditorLayer::mind, changed);
  em->historyUndo(EditorLayer::mind);
  EXPECT_EQ(em->histories().mindHistoryIndex, 0);
  EXPECT_EQ(QByteArray::fromStdString(stored("u1")["mindMapContent"].get<std::string>()), defaultMindData);
  em->historyRedo(EditorLayer::mind);
  EXPECT_EQ(note->mindMapContent, changed);
  EXPECT_EQ(em->diagramData(EditorLayer::mind), changed);
  em->historyRedo(EditorLayer::mind);  // at the last entry: nothing
  EXPECT_EQ(em->histories().mindHistoryIndex, 1);
}

// Edits of a flowchart stored one after another (a move, a link, a style, a
// removal, an addition): the history keeps the records each changed, and
// undo and redo bring back every stored text exactly.
TEST_F(UndoTest, DiagramEntriesAreTheRecordsThatChanged) {
  em->switchMode(EditorLayer::flow);
  CanvasModelWriter &writer = *em->flowPolicySet()->canvasWriter().model;
  const CanvasModel &model = em->diagramContext(EditorLayer::flow)->canvasModel();
  auto shape = [](double x) {
    return std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF212121, 0xFF212121,
                                                                               QStringLiteral("步骤")),
                                           QSizeF(60, 30), QSizeF(120, 60), QStringLiteral("rect"), 0, std::nullopt,
                                           QPointF(x, 0));
  };
  QStringList ids;
  for (int i = 0; i < 300; ++i) ids << writer.addComponent(shape(i * 150.0));
  QList<QByteArray> texts;
  // Stores the layer the way an edit would be: the clock goes past the window so that each call
  // gets its own entry, and the text is kept to compare against later.
  auto store = [&] {
    clock += 3001;
    texts << *em->diagramData(EditorLayer::flow);
    em->diagramHistoryAdd(EditorLayer::flow, texts.last());
  };
  store();
  // The step from the empty layer holds every shape; the edits add little.
  const qsizetype loaded = em->histories().flowHistoryList.stepBytes();
  writer.moveComponent(ids[10], QPointF(3, 0));
  store();
  writer.connectTwoComponents(ids[1], ids[200], LinkStyle());
  store();
  model.getComponent(ids[5]).dynamicData().setColor(0xFF00FF00);
  writer.updateComponent(ids[5]);
  store();
  // This shape is the far end of the link made above, so the step removes a linked shape and its
  // undo has to bring the link back as well.
  writer.removeComponent(ids[200]);
  store();
  writer.addComponent(shape(-50));
  store();
  const DiagramHistory &history = em->histories().flowHistoryList;
  // One more than the stored texts, for the empty layer the note opened with; mid(1) below skips
  // it.
  ASSERT_EQ(history.size(), texts.size() + 1);
  EXPECT_EQ(history.texts().mid(1), texts);
  // Five edits of a 300-shape layer in less than a tenth of its text.
  EXPECT_LT(history.stepBytes() - loaded, texts.last().size() / 10);
  // Starts at the last but one text, since the last is what the layer shows now. It stops at
  // texts[0], the 300 shapes before any edit, and doesn't go back to the empty layer.
  for (qsizetype i = texts.size() - 2; i >= 0; --i) {
    em->historyUndo(EditorLayer::flow);
    EXPECT_EQ(em->diagramData(EditorLayer::flow), texts[i]) << i;
    EXPECT_EQ(note->flowChartContent, texts[i]) << i;
  }
  for (qsizetype i = 1; i < texts.size(); ++i) {
    em->historyRedo(EditorLayer::flow);
    EXPECT_EQ(em->diagramData(EditorLayer::flow), texts[i]) << i;
  }
  // 300 shapes, one removed and one added.
  EXPECT_EQ(model.components().size(), 300);
}

// Without data each layer falls back to its own default, and that text is written into the note:
// no components for the flowchart, two for the mind map.
TEST_F(UndoTest, ResetWithoutData) {
  em->resetDiagram(EditorLayer::flow, note);
  EXPECT_EQ(note->flowChartContent, emptyDiagramData);
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), 0);
  em->resetDiagram(EditorLayer::mind, note);
  EXPECT_EQ(note->mindMapContent, defaultMindData);
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::mind)), 2);
}

TEST_F(UndoTest, ResetWithBadTextKeepsLayer) {
  // The text can't be parsed, so the reset reports failure and changes neither side: the layer
  // keeps the two components of the default map, and the default text is not written into the note
  // as it is in the test above.
  EXPECT_FALSE(em->resetDiagram(EditorLayer::mind, note, QByteArrayLiteral("{]")));
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::mind)), 2);
  EXPECT_EQ(note->mindMapContent, "");
}
