// A merge from the web service into the open note, applied in place: the
// document, caret and histories stay, other paragraphs take the merged text,
// a paragraph typed and not saved keeps the user's text; the drawing and
// diagram layers take theirs through their own models.
#include "dataMachine/machine_testing.h"
#include "page_fixture.h"
#include "drawing_board/drawing_controller.h"
#include "editor/change_loop.h"
#include "editor/note_read.h"

#include <QSignalSpy>

namespace {
QString joined(const QStringList &paragraphs) { return paragraphs.join(QStringLiteral("\n\n")); }

class MergeTest : public PageTest {
protected:
  // The open note reloaded with these paragraphs.
  void open(const QStringList &paragraphs) {
    NoteMachineTesting::inMemory(first).update({.content = joined(paragraphs)});
    em->setIsInit(true);
    em->reInit(first);
  }
  // The store's record takes the service's text, then the controller merges it.
  bool merge(const QStringList &paragraphs) {
    NoteMachineTesting::inMemory(first).update({.content = joined(paragraphs)});
    return em->mergeOpenNote(first);
  }
  QStringList texts() {
    QStringList out;
    for (int i = 0; i < doc().nodeCount(); ++i) out << text(i);
    return out;
  }
  void type(int node, int offset, const QString &s) {
    caret(doc().getNodeAt(node)->id(), offset);
    em->note().editContext->operations().insertCharacter(s);
  }
};
}  // namespace

TEST_F(MergeTest, TheDocumentCaretAndTheUserStepStay) {
  open({"p0", "p1", "p2", "p3"});
  // One step of the user's, saved.
  clock += 10000;
  type(1, 1, "X");
  QSignalSpy saved(autosave.get(), &TextAutosave::saved);
  ASSERT_TRUE(waitFor([&] { return saved.count() == 1; }));
  ASSERT_EQ(em->histories().historyList.size(), 2);
  const MutableDocument *document = &doc();
  const DocumentNodePtr edited = doc().getNodeAt(1);
  caret(edited->id(), 2);

  ASSERT_TRUE(merge({"p0", "pX1", "p2", "p3 from the service", "p4"}));
  EXPECT_EQ(&doc(), document);
  EXPECT_EQ(texts(), QStringList({"p0", "pX1", "p2", "p3 from the service", "p4"}));
  EXPECT_EQ(doc().getNodeAt(1), edited);
  ASSERT_TRUE(em->note().composer->selection());
  EXPECT_EQ(*em->note().composer->selection(), DocumentSelection::collapsed({edited->id(), TextNodePosition(2)}));
  // Nothing of the user's is unsaved: no save follows the merge.
  EXPECT_EQ(autosave->pendingCount(), 0);

  // The user's step is the one before the merged text, with the service's
  // paragraphs in it: an undo takes back the user's change alone.
  EXPECT_EQ(em->histories().historyList.size(), 2);
  em->historyUndo(EditorLayer::text);
  EXPECT_EQ(texts(), QStringList({"p0", "p1", "p2", "p3 from the service", "p4"}));
  em->historyUndo(EditorLayer::text);  // nothing before the opened text
  EXPECT_EQ(texts(), QStringList({"p0", "p1", "p2", "p3 from the service", "p4"}));
  em->historyRedo(EditorLayer::text);
  EXPECT_EQ(texts(), QStringList({"p0", "pX1", "p2", "p3 from the service", "p4"}));
}

// An undo after a merge never takes the service's change back: the user's
// earlier steps take it in, and a step of the user's in the paragraphs the
// service changed is no longer reachable (the undo stops at the merge).
TEST_F(MergeTest, AnUndoKeepsTheServicesChange) {
  struct Case {
    const char *name;
    int node;  // of the user's saved step
    QStringList service, undone;
  };
  const QList<Case> cases{
      {"the service's change after the user's", 0, {"a!", "b", "c", "D"}, {"a", "b", "c", "D"}},
      {"the service's change before the user's", 3, {"A", "b", "c", "d!"}, {"A", "b", "c", "d"}},
      {"a paragraph added before the user's", 2, {"a", "new", "b", "c!", "d"}, {"a", "new", "b", "c", "d"}},
      {"the same paragraph", 1, {"a", "B", "c", "d"}, {"a", "B", "c", "d"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    open({"a", "b", "c", "d"});
    clock += 10000;
    type(c.node, 1, "!");
    ASSERT_TRUE(waitFor([&] { return autosave->pendingCount() == 0; }));
    ASSERT_TRUE(merge(c.service));
    ASSERT_EQ(texts(), c.service);
    em->historyUndo(EditorLayer::text);
    EXPECT_EQ(texts(), c.undone);
    em->historyUndo(EditorLayer::text);
    EXPECT_EQ(texts(), c.undone);
    em->historyRedo(EditorLayer::text);
    EXPECT_EQ(texts(), c.service);
  }
}

// The background PDF and the grid of a merged note reach the open page in
// place: the document stays, the layer signal tells the page.
TEST_F(MergeTest, TheBackgroundAndTheGridFollowTheNote) {
  open({"a", "b"});
  const MutableDocument *document = &doc();
  QSignalSpy layer(em.get(), &EditorMachine::layerChanged);
  NoteMachineTesting::inMemory(first).update({.bgFilePath = QStringLiteral("file/merged.pdf"), .isShowBg = true});
  ASSERT_TRUE(em->mergeOpenNote(first));
  EXPECT_TRUE(em->layers().isShowBg);
  EXPECT_EQ(layer.count(), 1);
  EXPECT_EQ(&doc(), document);
  EXPECT_EQ(em->note().entity->bgFilePath, QStringLiteral("file/merged.pdf"));
  // Nothing new: no layer signal.
  ASSERT_TRUE(em->mergeOpenNote(first));
  EXPECT_EQ(layer.count(), 1);
  NoteMachineTesting::inMemory(first).update({.isShowBg = false});
  ASSERT_TRUE(em->mergeOpenNote(first));
  EXPECT_FALSE(em->layers().isShowBg);
  EXPECT_EQ(layer.count(), 2);
}

TEST_F(MergeTest, TheCaretGoesWithItsParagraph) {
  open({"a", "b", "c"});
  caret(doc().getNodeAt(1)->id(), 1);
  ASSERT_TRUE(merge({"a", "b changed", "c"}));
  EXPECT_EQ(texts(), QStringList({"a", "b changed", "c"}));
  EXPECT_FALSE(em->note().composer->selection());
}

// Typing not saved yet wins over the service's version of that paragraph
// wherever the service moved it; the rest takes the merged text, and the
// save that follows writes both.
TEST_F(MergeTest, AParagraphBeingEditedKeepsTheUsersText) {
  struct Case {
    const char *name;
    QStringList service, shown;
  };
  const QList<Case> cases{
      {"edited on both sides", {"a", "b from the service", "c", "d from the service"},
       {"a", "b!", "c", "d from the service"}},
      {"a paragraph added before", {"a", "x", "b", "c", "d"}, {"a", "x", "b!", "c", "d"}},
      {"a paragraph added after", {"a", "b", "y", "c", "d"}, {"a", "b!", "y", "c", "d"}},
      {"the next one removed", {"a", "b", "d"}, {"a", "b!", "d"}},
      {"the one before changed too", {"A", "B", "c", "d"}, {"A", "b!", "c", "d"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    open({"a", "b", "c", "d"});
    type(1, 1, "!");
    ASSERT_EQ(autosave->pendingCount(), 1);
    ASSERT_TRUE(merge(c.service));
    EXPECT_EQ(texts(), c.shown);
    // The caret stays in the kept paragraph.
    EXPECT_EQ(em->note().composer->selection()->base.nodeId, doc().getNodeAt(c.shown.indexOf("b!"))->id());
    ASSERT_TRUE(waitFor([&] { return autosave->pendingCount() == 0; }));
    // As the autosave writes it: every paragraph closed by a blank line.
    EXPECT_EQ(*first->content, joined(c.shown) + "\n\n");
    EXPECT_EQ(storedContent(first->id), joined(c.shown) + "\n\n");
    // Saved: a later merge takes that paragraph too.
    QStringList again = c.shown;
    again[c.shown.indexOf("b!")] = QStringLiteral("b again");
    ASSERT_TRUE(merge(again));
    EXPECT_EQ(texts(), again);
  }
}

// After a merge only what the user changes later goes up: the change loop's
// snapshot is the merged note.
TEST_F(MergeTest, TheChangeLoopSendsOnlyTheUsersParagraph) {
  struct Recorder : SyncClient {
    bool canSync() const override { return true; }
    bool isSyncing() const override { return false; }
    void updateDockLines(const QString &, const QString &kind, const QList<QVariantMap> &changes, Done done) override {
      if (kind == QLatin1String("contents")) sent << changes;
      done({});
    }
    void updateExtra(const QString &, const QString &, const QVariant &, Done done) override { done({}); }
    QList<QList<QVariantMap>> sent;
  } client;
  ChangeLoop loop(machine.get(), em.get(), &client);
  open({"a", "b", "c"});
  loop.tick();  // the snapshot of the note
  type(0, 1, "!");
  ASSERT_TRUE(merge({"a", "b", "c from the service"}));
  ASSERT_TRUE(waitFor([&] { return autosave->pendingCount() == 0; }));
  loop.tick();
  ASSERT_EQ(client.sent.size(), 1);
  QHash<int, QVariant> byIndex;
  for (const QVariantMap &change : std::as_const(client.sent[0])) byIndex.insert(change.value("index").toInt(), change.value("content"));
  EXPECT_EQ(byIndex.value(0), "a!");
  EXPECT_FALSE(byIndex.contains(1));
  EXPECT_FALSE(byIndex.contains(2));
}

TEST_F(MergeTest, TheTitleTakesTheMergedOneUnlessBeingTyped) {
  open({"a"});
  NoteMachineTesting::inMemory(first).update({.title = QStringLiteral("云端标题")});
  ASSERT_TRUE(em->mergeOpenNote(first));
  EXPECT_EQ(em->note().titleController->text(), "云端标题");
  em->note().titleController->setText(QStringLiteral("正在输入"));
  NoteMachineTesting::inMemory(first).update({.title = QStringLiteral("又一个")});
  ASSERT_TRUE(em->mergeOpenNote(first));
  EXPECT_EQ(em->note().titleController->text(), "正在输入");
}

TEST_F(MergeTest, AStrokeAddedRemotelyReachesTheDrawingModel) {
  open({"a"});
  const std::shared_ptr<DrawingController> drawing = em->note().drawingController;
  NoteMachineTesting::inMemory(first).update({.paint = QStringList{kStroke}});
  ASSERT_TRUE(em->mergeOpenNote(first));
  EXPECT_EQ(em->note().drawingController, drawing);
  EXPECT_EQ(drawing->getHistoryData(), QStringList{kStroke});
  EXPECT_EQ(drawing->historyRender().size(), 1u);

  // A stroke of the user's not stored yet stays; the change loop stores it.
  em->switchMode(EditorLayer::paint, {.entity = first});
  drawing->startDraw(QPointF(100, 100));
  for (int i = 1; i <= 10; ++i) drawing->drawing(QPointF(100 + 5 * i, 100 + 3 * i));
  drawing->endDraw(QPointF(150, 130));
  const QStringList mine = drawing->getHistoryData();
  ASSERT_EQ(mine.size(), 2);
  NoteMachineTesting::inMemory(first).update({.paint = QStringList{kStroke, kStroke}});
  ASSERT_TRUE(em->mergeOpenNote(first));
  EXPECT_EQ(drawing->getHistoryData(), mine);
}

TEST_F(MergeTest, ADiagramChangedRemotelyLoadsIntoTheSameModel) {
  const QByteArray box = QByteArrayLiteral(
      R"({"components":[{"id":"a","position":[1.0,2.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"type":"rect","z_order":1,"parent_id":null,"children_ids":[],"connections":[],"dynamic_data":{"color":"4294967295","borderColor":"4278190080","textColor":"4278190080"}}],"links":[]})");
  open({"a"});
  DiagramEditorContext *flow = em->diagramContext(EditorLayer::flow);
  ASSERT_EQ(componentCount(flow), 0);
  NoteMachineTesting::inMemory(first).update({.flowChartContent = box});
  ASSERT_TRUE(em->mergeOpenNote(first));
  EXPECT_EQ(em->diagramContext(EditorLayer::flow), flow);
  EXPECT_EQ(componentCount(flow), 1);
  EXPECT_FALSE(em->isDiagramEdited(EditorLayer::flow));
  EXPECT_EQ(em->histories().flowHistoryList.last(), box);

  // A chart edited and not stored yet stays.
  editLayer(flow, EditorLayer::flow, em->defaultDiagramData(EditorLayer::flow));
  NoteMachineTesting::inMemory(first).update({.flowChartContent = QByteArray()});
  ASSERT_TRUE(em->mergeOpenNote(first));
  EXPECT_EQ(componentCount(flow), 0);
  editLayer(flow, EditorLayer::flow, box);
  NoteMachineTesting::inMemory(first).update({.flowChartContent = em->defaultDiagramData(EditorLayer::flow)});
  ASSERT_TRUE(em->mergeOpenNote(first));
  EXPECT_EQ(componentCount(flow), 1);
}

TEST_F(MergeTest, NothingIsMergedIntoANoteNotHeld) {
  open({"a"});
  const ConstEntityPtr other = machine->getEntityDetailById(first->id == "n1" ? QStringLiteral("n2") : QStringLiteral("n1"));
  EXPECT_FALSE(em->mergeOpenNote(other));
  em->setIsInit(true);
  EXPECT_FALSE(em->mergeOpenNote(first));
}

// Whatever part of the text is read again, the merged document is the one
// the merged text opens as.
TEST_F(MergeTest, TheMergedDocumentIsTheMergedTextsDocument) {
  QStringList many;
  for (int i = 0; i < 30; ++i) many << QStringLiteral("段落 %1").arg(i);
  const QString plain = many.join("\n\n");
  struct Case {
    const char *name;
    QString before, after;
  };
  const QList<Case> cases{
      {"one paragraph changed", plain, QString(plain).replace("段落 15", "段落 15 改")},
      {"one added", plain, QString(plain).replace("段落 15", "段落 15\n\n新段落")},
      {"one removed", plain, QString(plain).replace("段落 15\n\n", "")},
      {"the first changed", plain, QString(plain).replace("段落 0", "开头")},
      {"the last changed", plain, QString(plain).replace("段落 29", "结尾")},
      {"blank lines added", plain, QString(plain).replace("段落 15", "段落 15\n\n\n\n\n\n")},
      {"a blank run changed", "a\n\n\n\n\n\nb\n\nc", "a\n\n\n\nb\n\nc"},
      {"a heading made", plain, QString(plain).replace("段落 15", "# 段落 15")},
      {"a list item made", plain, QString(plain).replace("段落 15", "- 段落 15")},
      {"beside a list", "- a\n\n- b\n\nc\n\nd\n\ne\n\nf", "- a\n\n- b\n\nc\n\nd\n\nE\n\nf"},
      {"beside a table", "| a | b |\n\n| --- | --- |\n\n| 1 | 2 |\n\nx\n\ny", "| a | b |\n\n| --- | --- |\n\n| 1 | 2 |\n\nx\n\nY"},
      {"a table made", plain, QString(plain).replace("段落 15", "| a | b |")},
      {"inside a fence", "x\n\n```\n\ncode\n\nmore\n\n```\n\ny", "x\n\n```\n\ncode\n\nMORE\n\n```\n\ny"},
      {"a fence opened", plain, QString(plain).replace("段落 15", "```")},
      {"trailing breaks", plain + "\n\n\n\n", plain + "\n\n尾\n\n\n\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NoteMachineTesting::inMemory(first).update({.content = c.before});
    em->setIsInit(true);
    em->reInit(first);
    NoteMachineTesting::inMemory(first).update({.content = c.after});
    ASSERT_TRUE(em->mergeOpenNote(first));
    const MutableDocumentPtr expected = markdown::deserializeMarkdownToDocument(note_read::textToOpen(c.after));
    EXPECT_EQ(markdown::serializeDocumentToMarkdown(doc()), markdown::serializeDocumentToMarkdown(*expected));
    EXPECT_EQ(doc().nodeCount(), expected->nodeCount());
  }
}
