// The note area: the loading view while the controller loads, then the loaded
// note's page, reloaded when another note opens.
#include "dataMachine/machine_testing.h"
#include "dataMachine/store_fixture.h"
#include "dataMachine/note_services.h"
#include "editor/editor_machine.h"
#include "editor/editor_machine_testing.h"
#include "note_page/note_area.h"
#include "note_page/editor_board.h"
#include "note_page/note_page.h"
#include "note_page/tags_row.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/view/default_document_layout.h"
#include "rich_editor/view/rich_editor.h"

#include <QLineEdit>
#include <QPointer>

#include <QLabel>

class NoteAreaTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeJson("db.json", index({note(QStringLiteral("a1"), QStringLiteral("甲"), 0, QString(), "第一段"),
                                note(QStringLiteral("b2"), QStringLiteral("乙"), 0, QString(), "第二段")}));
    machine = load();
    em = std::make_unique<EditorMachine>();
    em->setStore(machine.get());
  }
  NoteServices::Owned machine;
  std::unique_ptr<EditorMachine> em;
};

TEST_F(NoteAreaTest, LoadingViewThenTheOpenNote) {
  em->setIsInit(true);
  NoteArea view(machine.get(), em.get());
  EXPECT_TRUE(view.isLoadingShown());
  EXPECT_EQ(view.loadingText(), "  加载中...");
  auto *box = view.findChild<QWidget *>("loadingBox");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->size(), QSize(300, 100));

  // The store's error text replaces the loading text.
  EXPECT_EQ(machine->getEntityDetailById(QStringLiteral("no-such-note")), nullptr);
  view.refreshNow();
  EXPECT_EQ(view.loadingText(), "文件打开异常，请重试或联系客服处理");

  // Loaded lazily once the controller is no longer busy.
  EditorMachineTesting::state(*em).note.isInit = false;
  view.refreshNow();
  ASSERT_FALSE(view.isLoadingShown());
  EXPECT_TRUE(machine->state().errorTxt.isEmpty());
  EXPECT_EQ(em->note().entity, machine->state().currentEntity);
  NotePage *page = view.page();
  ASSERT_TRUE(page);
  EXPECT_EQ(em->note().pageObject.data(), page);
  EXPECT_EQ(page->board()->titleField()->text(), machine->state().currentEntity->title);
  EXPECT_EQ(page->stack().last(), note_page::PageLayer::textBoard);
  EXPECT_EQ(&page->textEditor()->documentEditor(), em->note().documentEditor.get());
}

TEST_F(NoteAreaTest, AnotherNoteReplacesThePage) {
  NoteArea view(machine.get(), em.get());
  view.refreshNow();
  const QString first = em->note().entity->id;
  const QString other = first == "a1" ? QStringLiteral("b2") : QStringLiteral("a1");
  em->setIsInit(true);
  view.refreshNow();
  EXPECT_TRUE(view.isLoadingShown());
  machine->switchEntity(other);
  em->reInit(machine->state().currentEntity);
  view.refreshNow();
  NotePage *page = view.page();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->board()->titleField()->text(), machine->state().currentEntity->title);
  EXPECT_EQ(em->note().entity->id, other);

  // A layer switch updates the same page.
  em->switchMode(EditorLayer::mind);
  view.refreshNow();
  EXPECT_EQ(page->stack().last(), note_page::PageLayer::mind);
  EXPECT_EQ(view.page(), page);
}

// A new page lays its text out once, at the width it is shown at (not first
// at the view's initial width and again at the page's).
TEST_F(NoteAreaTest, ANewPageLaysItsTextOutOnceAtItsWidth) {
  for (const int width : {400, 1000}) {
    NoteArea view(machine.get(), em.get());
    view.resize(width + 200, 700);
    em->reportContentSize(QSizeF(width, 700));
    view.refreshNow();
    NotePage *page = view.page();
    ASSERT_TRUE(page);
    const DefaultDocumentLayout &layout = page->textEditor()->documentLayout();
    ASSERT_GT(layout.laidOutRowCount(), 0);
    EXPECT_EQ(layout.layoutCount(), layout.laidOutRowCount()) << width;
    EXPECT_EQ(page->textEditor()->width(), page->board()->width()) << width;
  }
}

TEST_F(NoteAreaTest, RefreshesAfterChanges) {
  NoteArea view(machine.get(), em.get());
  em->setIsInit(true);
  EXPECT_TRUE(waitFor([&] { return view.isLoadingShown(); }));
  EditorMachineTesting::state(*em).note.isInit = false;
  em->refresh();
  EXPECT_TRUE(waitFor([&] { return !view.isLoadingShown(); }));
}

// The page another note's page replaces stays, hidden, until after the new
// one shows; then it goes.
TEST_F(NoteAreaTest, AReplacedPageGoesAfterTheNewOneShows) {
  NoteArea view(machine.get(), em.get());
  view.refreshNow();
  const QPointer<NotePage> first = view.page();
  ASSERT_TRUE(first);
  const QString other = em->note().entity->id == "a1" ? QStringLiteral("b2") : QStringLiteral("a1");
  machine->switchEntity(other);
  em->reInit(machine->state().currentEntity);
  view.refreshNow();
  ASSERT_TRUE(view.page());
  EXPECT_NE(view.page(), first.data());
  EXPECT_EQ(em->note().pageObject.data(), view.page());
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->isVisibleTo(&view));
  EXPECT_TRUE(waitFor([&] { return first.isNull(); }));
  EXPECT_EQ(view.page()->board()->titleField()->text(), machine->state().currentEntity->title);
}

// A note file without a text opens with an empty one; opening writes nothing.
TEST_F(NoteAreaTest, NoteFileWithoutTextOpens) {
  OJson bare = machine->getEntityDetailById(QStringLiteral("b2"))->toJson();
  bare.erase("content");
  writeJson(Entity::filePathFor(QStringLiteral("b2")), bare);
  const QByteArray before = read(Entity::filePathFor(QStringLiteral("b2")));
  NoteMachineTesting::record(*machine, QStringLiteral("b2"))->clearContent();
  em->setIsInit(true);
  machine->switchEntity(QStringLiteral("b2"));
  ASSERT_TRUE(machine->state().currentEntity);
  em->reInit(machine->state().currentEntity);
  NoteArea view(machine.get(), em.get());
  view.refreshNow();
  ASSERT_FALSE(view.isLoadingShown());
  EXPECT_EQ(view.page()->board()->titleField()->text(), "乙");
  EXPECT_EQ(em->note().documentEditor->document().nodeCount(), 2);
  EXPECT_EQ(em->histories().historyList.first().cont, "\n\n");
  EXPECT_TRUE(em->requests().isCurEntityEmpty);
  EXPECT_EQ(read(Entity::filePathFor(QStringLiteral("b2"))), before);
}

// A note whose file cannot be read shows the store's error text, not the
// loading text for ever.
TEST_F(NoteAreaTest, UnreadableNoteShowsTheErrorText) {
  OJson wrongKind = machine->getEntityDetailById(QStringLiteral("b2"))->toJson();
  wrongKind["isShowBg"] = "no";
  writeJson(Entity::filePathFor(QStringLiteral("b2")), wrongKind);
  NoteMachineTesting::record(*machine, QStringLiteral("b2"))->clearContent();
  em->setIsInit(true);
  machine->switchEntity(QStringLiteral("b2"));
  em->reInit(machine->state().currentEntity);
  NoteArea view(machine.get(), em.get());
  view.refreshNow();
  EXPECT_TRUE(view.isLoadingShown());
  EXPECT_EQ(view.loadingText(), "文件打开异常，请重试或联系客服处理");
}

// The page follows the open note's tags (a change made elsewhere); the
// autosave of its own text leaves it alone.
TEST_F(NoteAreaTest, FollowsTheOpenNotesTagsButNotItsAutosave) {
  NoteArea view(machine.get(), em.get());
  view.refreshNow();
  NotePage *page = view.page();
  ASSERT_TRUE(page);
  auto *tags = page->findChild<TagsRow *>();
  ASSERT_TRUE(tags);
  const QString open = machine->state().curEntityId;
  machine->updateEntity(open, {.tags = QStringList{QStringLiteral("标签")}});
  ASSERT_TRUE(waitFor([&] { return tags->tags() == QStringList{QStringLiteral("标签")}; }));
  EXPECT_EQ(view.page(), page);

  // Marked by hand: a page refresh would put the record's tags back.
  tags->setTags({QStringLiteral("marker")});
  machine->saveEditedEntity(machine->state().currentEntity, {.content = QStringLiteral("改过\n\n")});
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_EQ(tags->tags(), QStringList{QStringLiteral("marker")});
}
