// Change handling and autosave: coalesced saves of the newest state, saves
// bound to their note, title saves, failures, the empty check, the caret text,
// the caret-following step and the height check.
#include "page_fixture.h"

#include <QSignalSpy>
#include <QTest>

TEST_F(PageTest, TypingIsSavedOnceWithTheNewestText) {
  const QString id = first->id;
  QSignalSpy saved(autosave.get(), &TextAutosave::saved);
  const qint64 indexTimeBefore = machine->state().lastUpdateTime;
  caret(doc().getNodeAt(0)->id(), 1);
  for (const char *c : {"x", "y", "z"}) {
    em->note().editContext->operations().insertCharacter(QString::fromLatin1(c));
    autosave->onChange();
  }
  EXPECT_EQ(autosave->pendingCount(), 1);
  EXPECT_EQ(storedContent(id), "a\n\nb");  // nothing written before the delay
  ASSERT_TRUE(waitFor([&] { return saved.count() >= 1; }));
  // No save left pending: a second one cannot come.
  EXPECT_EQ(autosave->pendingCount(), 0);
  EXPECT_EQ(saved.count(), 1);
  EXPECT_EQ(storedContent(id), "axyz\n\nb\n\n");
  EXPECT_EQ(first->summary.left(4), "axyz");
  EXPECT_GE(machine->state().lastUpdateTime, indexTimeBefore);
  const OJson index = readJson("db.json");
  EXPECT_EQ(QString::fromStdString(index["entityVos"][id.toStdString()].value("summary", "")).left(4), "axyz");
  EXPECT_EQ(machine->search().rows().first().id, id);
  ASSERT_FALSE(em->histories().historyList.isEmpty());
  EXPECT_EQ(em->histories().historyList.last(), (TextHistoryEntry{"axyz\n\nb\n\n", "0-4"}));
}

TEST_F(PageTest, EditedNoteMovesToTheTopOfTheSearchList) {
  machine->search().find(QString());
  const QString other = first->id == "n1" ? QStringLiteral("n2") : QStringLiteral("n1");
  em->setIsInit(true);
  em->reInit(machine->getEntityDetailById(other));
  // Another note edited last: it leads the list, and the edit below is newer. The fixture's
  // notes are made within a millisecond or two, so the save is dated just after the top one.
  const qint64 top = machine->search().rows().first().updateTime;
  ASSERT_TRUE(machine->saveEditedEntity(first, {.title = first->title, .updateTime = top + 1}));
  ASSERT_NE(machine->search().rows().first().id, other);
  ASSERT_TRUE(waitFor([&] { return Entity::nowMs() > first->updateTime; }));
  caret(doc().getNodeAt(0)->id(), 0);
  em->note().editContext->operations().insertCharacter(QStringLiteral("q"));
  autosave->onChange();
  EXPECT_TRUE(waitFor([&] { return machine->search().rows().first().id == other; }));
}

TEST_F(PageTest, TitleSaveWritesTitleOnly) {
  const QString id = first->id;
  const int historyBefore = int(em->histories().historyList.size());
  autosave->autoSave(QStringLiteral("新标题"));
  autosave->autoSave(QStringLiteral("新标题2"));
  ASSERT_TRUE(waitFor([&] { return autosave->pendingCount() == 0; }));
  EXPECT_EQ(QString::fromStdString(stored(id).value("title", "")), "新标题2");
  EXPECT_EQ(storedContent(id), "a\n\nb");
  EXPECT_EQ(em->histories().historyList.size(), historyBefore);
  EXPECT_EQ(machine->search().rows().first().title, "新标题2");
}

TEST_F(PageTest, PendingSaveWritesItsOwnNoteWhenAnotherOpens) {
  const QString id = first->id;
  const QString other = id == "n1" ? QStringLiteral("n2") : QStringLiteral("n1");
  caret(doc().getNodeAt(0)->id(), 0);
  em->note().editContext->operations().insertCharacter(QStringLiteral("k"));
  autosave->onChange();
  autosave->autoSave(QStringLiteral("T1"));
  const QByteArray otherBefore = storedBytes(other);
  em->setIsInit(true);  // the controller lets the note go: pending saves are written first
  EXPECT_EQ(autosave->pendingCount(), 0);
  EXPECT_TRUE(storedContent(id).startsWith("ka"));
  EXPECT_EQ(QString::fromStdString(stored(id).value("title", "")), "T1");
  em->reInit(machine->getEntityDetailById(other));
  // Nothing pending, nothing queued: no late save reaches the other note.
  EXPECT_EQ(autosave->pendingCount(), 0);
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_EQ(storedBytes(other), otherBefore);
}

TEST_F(PageTest, PendingSaveIsWrittenWhenTheTextLayerLeavesTheTop) {
  // Written before the next layer's changes, so the change loop compares what was typed.
  const QString id = first->id;
  caret(doc().getNodeAt(0)->id(), 0);
  em->note().editContext->operations().insertCharacter(QStringLiteral("k"));
  autosave->onChange();
  ASSERT_EQ(autosave->pendingCount(), 1);
  em->switchMode(EditorLayer::paint, {.entity = first});
  EXPECT_EQ(autosave->pendingCount(), 0);
  EXPECT_TRUE(first->content->startsWith("ka"));
  EXPECT_TRUE(storedContent(id).startsWith("ka"));
}

TEST_F(PageTest, FailedSaveKeepsFilesReportsOnceAndRetries) {
  const QString id = first->id;
  QSignalSpy failed(machine.get(), &NoteMachine::writeFailed);
  QSignalSpy saved(autosave.get(), &TextAutosave::saved);
  // What the start stores after its look at the note files (the tree's
  // places) is written before the failures.
  bool looked = false;
  machine->files().whenOtherAccountIdsKnown(machine.get(), [&] { looked = true; });
  ASSERT_TRUE(waitFor([&] { return looked; }));
  machine->waitForWrites();
  const QByteArray before = storedBytes(id), indexBefore = read("db.json");
  caret(doc().getNodeAt(0)->id(), 0);
  file::testing::setWritesFail(true);
  for (int i = 0; i < 2; ++i) {
    em->note().editContext->operations().insertCharacter(QStringLiteral("w"));
    autosave->onChange();
    ASSERT_TRUE(waitFor([&] { return saved.count() == i + 1; }));
  }
  machine->waitForWrites();
  EXPECT_EQ(failed.count(), 1);
  EXPECT_TRUE(failed.first().first().toString().startsWith("保存失败"));
  EXPECT_EQ(storedBytes(id), before);
  EXPECT_EQ(read("db.json"), indexBefore);
  file::testing::setWritesFail(false);
  em->note().editContext->operations().insertCharacter(QStringLiteral("v"));
  autosave->onChange();
  EXPECT_TRUE(waitFor([&] { return storedContent(id) == "wwva\n\nb\n\n"; }));
  EXPECT_EQ(failed.count(), 1);
}

TEST_F(PageTest, AdjacentRunsOfOneStyleAreWrittenAsOneRun) {
  auto t = AttributedText::create(QStringLiteral("xabcdy"));
  t->addAttribution(boldAttribution, {1, 2});
  t->addAttribution(boldAttribution, {3, 4});
  auto code = AttributedText::create(QStringLiteral("created_at__date__gte foo_bar__baz_qux"));
  useDocument({ParagraphNode::create("p1", t), ParagraphNode::create("p2", code)});
  caret("p1", 0);
  autosave->onChange();
  ASSERT_TRUE(waitFor([&] { return autosave->pendingCount() == 0; }));
  const QString saved = storedContent(first->id);
  EXPECT_TRUE(saved.startsWith("x**abcd**y\n\n")) << saved.toStdString();
  // Literal text comes back as typed.
  const MutableDocumentPtr back = markdown::deserializeMarkdownToDocument(saved);
  ASSERT_GE(back->nodeCount(), 2);
  EXPECT_EQ(dynamic_cast<TextNode *>(back->getNodeAt(1).get())->text()->text(),
            "created_at__date__gte foo_bar__baz_qux");
}

TEST_F(PageTest, EmptyCheck) {
  auto list = [](const QString &id, ListItemType type) {
    return std::make_shared<ListItemNode>(id, type, AttributedText::create());
  };
  const struct {
    const char *what;
    QList<DocumentNodePtr> nodes;
    bool empty;
  } cases[] = {
      {"no nodes", {}, true},
      {"one empty paragraph", {para("a", "")}, true},
      {"text", {para("a", "hi")}, false},
      {"text in a later node", {para("a", ""), para("b", "x")}, false},
      {"image only", {ImageNode::create("i", "{FILE}/x.png")}, false},
      {"empty paragraph then table", {para("a", ""), TableNode::create("t", {{"", ""}})}, false},
      {"file only", {FileNode::create("f", "{FILE}/x.pdf", "x")}, false},
      {"empty checkbox first", {list("c", ListItemType::checkbox), para("b", "")}, false},
      {"empty list item first", {list("c", ListItemType::unordered)}, false},
      {"rule first", {HorizontalRuleNode::create("r"), para("b", "")}, false},
      {"empty paragraph, rule, empty paragraphs", {para("a", ""), HorizontalRuleNode::create("r"), para("b", ""), para("c", "")}, true},
  };
  for (const auto &c : cases) {
    MutableDocument d(c.nodes);
    EXPECT_EQ(TextAutosave::isDocumentEmpty(d), c.empty) << c.what;
  }
  useDocument({para("a", "")});
  autosave->checkCurEntityEmpty();
  EXPECT_TRUE(em->requests().isCurEntityEmpty);
  caret("a", 0);
  em->note().editContext->operations().insertCharacter(QStringLiteral("z"));
  autosave->onChange();
  EXPECT_FALSE(em->requests().isCurEntityEmpty);
}

TEST_F(PageTest, CaretText) {
  MutableDocument d({para("a", ""), para("b", ""), para("c", "0123456789"), para("d", ""),
                     ImageNode::create("img", "{FILE}/x.png")});
  EXPECT_EQ(TextAutosave::caretText(d, DocumentSelection::collapsed({"c", TextNodePosition(7)})), "2-7");
  EXPECT_EQ(TextAutosave::caretText(d, DocumentSelection::collapsed({"img", BinaryNodePosition()})), "4-0");
  EXPECT_EQ(TextAutosave::caretText(d, DocumentSelection::collapsed({"gone", TextNodePosition(3)})), "0-3");
}

TEST(CaretFollow, StepsAreStrict) {
  const struct {
    double caretTop, position, height;
    int step;
  } cases[] = {
      {50, 100, 676, -60},   // 50 px above the visible top
      {60, 100, 676, 0},     // exactly 40 px above
      {606, 100, 676, 60},   // 170 px above the visible bottom
      {596, 100, 676, 0},    // exactly 180 px above it
      {300, 100, 676, 0},
      {50, 100, 100, 0},     // both at once: a very low note area
  };
  for (const auto &c : cases)
    EXPECT_EQ(TextAutosave::caretScrollStep(c.caretTop, c.position, c.height), c.step) << c.caretTop;
}

TEST_F(PageTest, HeightCheckGrowsTheNoteAfterATextSave) {
  attachPage().height = 3000;
  caret(doc().getNodeAt(0)->id(), 0);
  autosave->onChange();
  // The save, the height check and the growth each run on the event loop.
  EXPECT_TRUE(waitFor([&] { return stored(first->id).value("height", 0) == 3000; }));
  EXPECT_EQ(first->height, 3000);
}

// The document's own change path reaches the autosave through the controller;
// a text undo is written by the store's writer, so the index summary and the
// list row follow it as they follow a save.
TEST_F(PageTest, EditsAreSavedWithoutThePageAndAnUndoUpdatesTheIndexRow) {
  const QString id = first->id;
  auto indexSummary = [&] {
    return QString::fromStdString(readJson("db.json")["entityVos"][id.toStdString()].value("summary", ""));
  };
  auto rowSummary = [&] {
    for (const SearchRow &row : machine->search().rows())
      if (row.id == id) return row.summary;
    return QStringLiteral("<no row>");
  };
  clock += 10'000;  // a new undo entry, not the opening one overwritten
  caret(doc().getNodeAt(0)->id(), 0);
  em->note().editContext->operations().insertCharacter(QStringLiteral("k"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedContent(id) == "ka\n\nb\n\n"; }, 30000));
  EXPECT_EQ(indexSummary(), "kab");
  EXPECT_EQ(rowSummary(), "kab");
  ASSERT_EQ(em->histories().historyList.size(), 2);

  em->historyUndo(EditorLayer::text);
  EXPECT_EQ(autosave->pendingCount(), 0);  // an undo is no edit to save again
  EXPECT_EQ(storedContent(id), "a\n\nb");
  EXPECT_EQ(indexSummary(), "ab");
  EXPECT_EQ(rowSummary(), "ab");
  EXPECT_EQ(em->histories().historyList.size(), 2);  // redo stays possible
}

// The text's markdown is written on a job: a merge of the service's copy, or
// the note let go, at any moment around it (before the save fires, while it
// is written, after) loses neither what was typed nor what was merged.
TEST_F(PageTest, TypingSurvivesAMergeOrACloseWhileItsSaveIsWritten) {
  const QString id = first->id;
  // The save fires at the next turn of the event loop; the moments: before
  // it fired, just after it fired (its job under way), once it is written.
  TextAutosave::delays().save = 0;
  auto reach = [&](int moment) {
    if (moment == 1) {
      QCoreApplication::processEvents();
    } else if (moment == 2) {
      ASSERT_TRUE(waitFor([&] { return autosave->pendingCount() == 0; }));
    }
  };
  for (int turn = 0; turn < 6; ++turn) {
    SCOPED_TRACE(turn);
    caret(doc().getNodeAt(0)->id(), 0);
    em->note().editContext->operations().insertCharacter(QStringLiteral("k"));
    reach(turn % 3);
    const QString service = QStringLiteral("service %1").arg(turn);
    NoteMachineTesting::inMemory(first).update({.content = first->content.value_or(QString()) + QStringLiteral("\n\n") + service});
    ASSERT_TRUE(em->mergeOpenNote(first));
    ASSERT_TRUE(waitFor([&] { return autosave->pendingCount() == 0; }));
    ASSERT_TRUE(machine->waitForWrites());
    // The note as the store holds it (the service's copy is the store's to
    // write; a save after the merge writes it too).
    const QString held = first->content.value_or(QString());
    EXPECT_TRUE(held.startsWith(QString(turn + 1, u'k') + u'a')) << held.toStdString();
    EXPECT_TRUE(held.contains(service)) << held.toStdString();
    EXPECT_TRUE(storedContent(id).startsWith(QString(turn + 1, u'k') + u'a'));
  }
  for (int turn = 0; turn < 6; ++turn) {
    SCOPED_TRACE(turn);
    em->setIsInit(true);
    em->reInit(machine->getEntityDetailById(id));
    caret(doc().getNodeAt(0)->id(), 0);
    em->note().editContext->operations().insertCharacter(QStringLiteral("c"));
    reach(turn % 3);
    em->setIsInit(true);  // pending and running saves are written first
    EXPECT_EQ(autosave->pendingCount(), 0);
    EXPECT_TRUE(storedContent(id).startsWith(QString(turn + 1, u'c'))) << storedContent(id).toStdString();
    ASSERT_TRUE(testenv::runQueued());
    EXPECT_TRUE(storedContent(id).startsWith(QString(turn + 1, u'c'))) << storedContent(id).toStdString();
  }
}
