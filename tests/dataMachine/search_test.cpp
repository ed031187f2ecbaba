#include "store_fixture.h"
#include "dataMachine/note_services.h"

#include "base/job.h"
#include "dataMachine/machine_testing.h"
#include "dataMachine/search_texts.h"
#include "support/file_opens.h"

#include <QSignalSpy>
#include <functional>

namespace {
class SearchTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    Entity todo = note("n-todo", "my todo list");
    todo.updateTime = 300;
    Entity tagged = note("n-tag", "groceries");
    tagged.tags = {"todo"};
    tagged.updateTime = 200;
    Entity mind = note("n-mind", "plain");
    mind.mindMapContent = R"({"text":"TODO in a map"})";
    mind.updateTime = 100;
    writeJson(Entity::filePathFor(mind.id), mind.toJson());
    Entity other = note("n-other", "other", 0, "", "nothing here");
    other.updateTime = 400;
    Entity bin = note("n-bin", "todo in bin", 1);
    // The files as the store writes them: the records' times and tags.
    for (const Entity *e : {&todo, &tagged, &other}) writeJson(Entity::filePathFor(e->id), e->toJson());
    OJson idx = index({todo, tagged, mind, other}, {bin});
    idx["curEntity"] = "n-other";
    writeJson("db.json", idx);
    m = load();
  }
  // Waits for the running search and for stray answers of stopped ones.
  bool finished() const {
    return waitFor([&] { return !m->search().isRunning() && jobs::activeCount(jobs::Pool::search) == 0; }, 30000);
  }
  QStringList ids() const {
    QStringList out;
    for (const auto &e : m->search().rows()) out << e.id;
    return out;
  }
  NoteServices::Owned m;
};
}  // namespace

TEST_F(SearchTest, ListIsNewestFirst) {
  EXPECT_EQ(ids(), (QStringList{"n-other", "n-todo", "n-tag", "n-mind"}));
  const SearchRow first = m->search().rows().first();
  EXPECT_EQ(first.title, "other");
  EXPECT_EQ(first.summary, "nothing here");
  EXPECT_FALSE(first.isSecret);
  EXPECT_EQ(m->search().rows()[1].updateTime, 300);
}

TEST_F(SearchTest, TextAndTagSearch) {
  QSignalSpy spy(&m->search(), &NoteSearch::rowsChanged);
  m->search().find("Todo");
  EXPECT_TRUE(m->search().isRunning());
  ASSERT_TRUE(finished());
  EXPECT_EQ(ids(), (QStringList{"n-todo", "n-tag", "n-mind"}));  // the bin is not searched
  EXPECT_GE(spy.count(), 1);
  // The same rows again (the texts kept): the list is not made again.
  const quint64 revision = m->search().revision();
  m->search().find("todo");
  ASSERT_TRUE(finished());
  EXPECT_EQ(m->search().revision(), revision);
  EXPECT_EQ(ids(), (QStringList{"n-todo", "n-tag", "n-mind"}));
  // Found through its file, and not kept loaded.
  EXPECT_FALSE(m->getEntityById("n-mind")->isContentLoaded());
  m->search().find("to", true);
  EXPECT_FALSE(m->search().isRunning());
  EXPECT_TRUE(ids().isEmpty());
  m->search().find("TODO", true);
  EXPECT_EQ(ids(), QStringList{"n-tag"});
  m->search().find("");
  EXPECT_EQ(ids().size(), 4);
}

TEST_F(SearchTest, TextSearchSeesWhatTheStoreHolds) {
  // A record in memory newer than its file, bytes the writer still holds,
  // and a file's flowchart text; equal times keep the list's order.
  m.reset();
  Entity flow = note("n-flow", "f");
  flow.flowChartContent = R"({"text":"needle in a chart"})";
  flow.updateTime = 400;
  writeJson(Entity::filePathFor(flow.id), flow.toJson());
  Entity held = note("n-held", "h", 0, "", "nothing");
  held.updateTime = 400;
  Entity edited = note("n-edit", "e", 0, "", "nothing");
  edited.updateTime = 50;
  Entity none = note("n-none", "no match", 0, "", "hay");
  for (const Entity &e : {held, edited}) writeJson(Entity::filePathFor(e.id), e.toJson());
  writeJson("db.json", index({flow, held, edited, none}));
  m = load();
  WriterHold hold;
  ConstEntityPtr queued = m->getEntityDetailById("n-held");
  ASSERT_TRUE(m->saveEditedEntity(queued, {.content = QStringLiteral("a NEEDLE queued"), .updateTime = 400}, NoteWrite::layer));
  m->unloadNote(queued);
  ASSERT_FALSE(queued->isContentLoaded());
  m->switchEntityOnly("n-edit");
  NoteMachineTesting::record(*m, m->state().curEntityId)->content = QStringLiteral("needle only in memory");

  m->search().find("Needle");
  ASSERT_TRUE(finished());
  EXPECT_EQ(ids(), (QStringList{"n-flow", "n-held", "n-edit"}));
  EXPECT_FALSE(m->getEntityById("n-held")->isContentLoaded());
  EXPECT_FALSE(m->getEntityById("n-flow")->isContentLoaded());
  // A record changed since is searched as it is now.
  ASSERT_TRUE(m->updateEntity("n-none", {.title = QStringLiteral("a needle now"), .updateTime = 10}));
  m->search().find("needle");
  ASSERT_TRUE(finished());
  EXPECT_EQ(ids(), (QStringList{"n-flow", "n-held", "n-edit", "n-none"}));
}

TEST_F(SearchTest, EachSearchSeesTheLiveNotesAsTheyAreThen) {
  m->search().find("todo");
  ASSERT_TRUE(finished());
  EXPECT_EQ(ids(), (QStringList{"n-todo", "n-tag", "n-mind"}));
  // Binned, tagged no more, a new note and one back from the bin.
  m->deleteEntity(m->getEntityById("n-todo"), false);
  ASSERT_TRUE(m->updateEntity("n-tag", {.tags = QStringList{}}));
  const ConstEntityPtr added = m->addEntity(0);
  ASSERT_TRUE(added);
  ASSERT_TRUE(m->updateEntity(added->id, {.title = QStringLiteral("todo too"), .updateTime = 500}));
  m->search().find("todo");
  ASSERT_TRUE(finished());
  EXPECT_EQ(ids(), (QStringList{added->id, "n-mind"}));
  m->recycleEntity("n-bin");
  m->setCurFoldType("ALL");
  m->search().find("todo");
  ASSERT_TRUE(finished());
  EXPECT_TRUE(ids().contains("n-bin"));
  EXPECT_FALSE(ids().contains("n-todo"));
}

TEST_F(SearchTest, ALaterSearchOrFilterStopsARunningOne) {
  m->search().find("todo");
  m->search().find("other");
  ASSERT_TRUE(finished());
  EXPECT_EQ(ids(), QStringList{"n-other"});

  m->search().find("todo");
  m->setCurFoldType("RECYCLE");
  EXPECT_FALSE(m->search().isRunning());
  ASSERT_TRUE(finished());
  EXPECT_EQ(ids(), QStringList{"n-bin"});
}

TEST_F(SearchTest, UnreadableFilesAreToldOnceAndLeftAlone) {
  m.reset();
  const QByteArray damaged = "{\"id\": \"n-bad\", \"content\": ";
  Entity bad = note("n-bad", "b");
  write(Entity::filePathFor("n-bad"), damaged);
  Entity big = note("n-big", "g");
  {
    QFile f(data + "/" + Entity::filePathFor("n-big"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(file::kMaxNoteFileBytes + 1));  // sparse
  }
  Entity gone = note("n-gone", "x");
  QFile::remove(data + "/" + Entity::filePathFor("n-gone"));
  Entity found = note("n-found", "y", 0, "", "the word");
  writeJson("db.json", index({bad, big, gone, found}));
  m = load();
  QSignalSpy told(m.get(), &NoteMachine::readFailed);

  m->search().find("word");
  ASSERT_TRUE(finished());
  EXPECT_EQ(ids(), QStringList{"n-found"});
  ASSERT_EQ(told.count(), 1);
  EXPECT_TRUE(told.first().first().toString().contains(QStringLiteral("3 篇笔记")));
  m->search().find("wor");
  ASSERT_TRUE(finished());
  EXPECT_EQ(told.count(), 1);
  EXPECT_EQ(read(Entity::filePathFor("n-bad")), damaged);
  EXPECT_FALSE(QFile::exists(data + "/" + Entity::filePathFor("n-gone")));
}

TEST_F(SearchTest, FilterCaptionsAndSwitching) {
  struct Case {
    const char *type, *tag, *caption;
  } cases[] = {{"FAVOURITE", "", "收藏"},  {"RECYCLE", "", "回收站"}, {"TAG", "work", "#work"},
               {"TAG", "", "所有笔记"}, {"ALL", "", "所有笔记"}};
  for (const auto &c : cases) {
    m->setCurFoldType(c.type);
    m->setCurTag(c.tag);
    EXPECT_EQ(m->curFoldText(), QString::fromUtf8(c.caption)) << c.type;
  }
  m->setCurFoldType("ALL");
  QSignalSpy spy(m.get(), &NoteMachine::listsChanged);
  m->setCurFoldType("RECYCLE");
  m->setCurFoldType("RECYCLE");
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(ids(), QStringList{"n-bin"});
}

TEST_F(SearchTest, StrayIdsAreDroppedLater) {
  NoteMachine::delays().searchCleanup = 5;
  // An index that lists an id without a record.
  m.reset();
  OJson idx = readJson("db.json");
  idx["allNoteList"].push_back("ghost-1");
  writeJson("db.json", idx);
  m = load();
  m->search().showList(m->state().allNoteList);
  EXPECT_TRUE(m->state().allNoteList.contains("ghost-1"));
  EXPECT_TRUE(waitFor([&] { return !m->state().allNoteList.contains("ghost-1"); }));

  // The record goes, its row stays until the list is looked at again.
  m->deleteEntityForever("n-mind", false, false);
  m->search().refreshTexts();
  EXPECT_TRUE(ids().contains("n-mind"));
  EXPECT_TRUE(waitFor([&] { return !ids().contains("n-mind"); }));
}

TEST_F(SearchTest, AfterChangeRebuildsOnlyWhenNeeded) {
  QSignalSpy spy(&m->search(), &NoteSearch::rowsChanged);
  m->search().placeAfterChange("n-other");
  EXPECT_EQ(spy.count(), 0);
  NoteMachineTesting::record(*m, "n-mind")->update({.title = "edited"});
  m->search().placeAfterChange("n-mind");
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(ids().first(), "n-mind");
  NoteMachineTesting::record(*m, "n-tag")->title = "renamed";
  m->search().refreshTexts();
  EXPECT_EQ(m->search().rows()[ids().indexOf("n-tag")].title, "renamed");
}

TEST_F(SearchTest, SwitchEntityUnloadsTheOldAndOpensTheNew) {
  m->setCurFoldType("RECYCLE");
  m->setCurTag("x");
  const qint64 stamp = readJson("db.json")["lastUpdateTime"].is_number() ? readJson("db.json")["lastUpdateTime"].get<qint64>() : -1;
  ConstEntityPtr old = m->state().currentEntity;
  ASSERT_TRUE(old && old->isContentLoaded());
  m->switchEntity("n-todo");
  EXPECT_FALSE(old->isContentLoaded());
  EXPECT_EQ(m->state().curEntityId, "n-todo");
  ASSERT_TRUE(m->state().currentEntity);
  EXPECT_TRUE(m->state().currentEntity->isContentLoaded());
  EXPECT_TRUE(m->state().currentEntity->isOpen);
  EXPECT_EQ(m->state().curFoldType, "ALL");
  EXPECT_EQ(m->state().curTag, "");
  EXPECT_EQ(ids().size(), 4);
  const OJson idx = readJson("db.json");
  EXPECT_EQ(idx["curEntity"], "n-todo");
  if (stamp >= 0) {
    EXPECT_EQ(idx["lastUpdateTime"].get<qint64>(), stamp);
  }

  m->switchEntityOnly();
  EXPECT_EQ(m->state().curEntityId, m->state().allNoteList.first());
  m->switchEntity("missing");
  EXPECT_EQ(m->state().currentEntity, nullptr);
  EXPECT_FALSE(m->state().errorTxt.isEmpty());
}

TEST_F(SearchTest, OpeningTheOpenNoteAgainKeepsItsLoadedRecord) {
  ConstEntityPtr open = m->state().currentEntity;
  ASSERT_TRUE(open && open->isContentLoaded());
  const QString content = *open->content;
  m->switchEntityOnly(m->state().curEntityId);
  ASSERT_EQ(m->state().currentEntity, open);
  ASSERT_TRUE(open->isContentLoaded());
  // The same text, not one read from the file again.
  EXPECT_TRUE(open->content->isSharedWith(content));
  EXPECT_TRUE(open->isOpen);
  // Another note still takes the place of the open one, which is unloaded.
  m->switchEntityOnly("n-todo");
  EXPECT_FALSE(open->isContentLoaded());
  EXPECT_TRUE(m->state().currentEntity->isContentLoaded());
}

TEST_F(SearchTest, SearchControllerIsMadeOnce) {
  TextController &c = m->search().controller();
  c.setText("abc");
  EXPECT_EQ(&m->search().controller(), &c);
  m->search().clear();
  EXPECT_EQ(c.text(), "");
}

// Typing a query character by character: each file is read once, a query
// that holds the last one looks only among its matches (and the tags, which
// match whole), and a note written since is read again. Counted by the
// kernel's open events; the rows are those of a store that keeps nothing.
TEST_F(SearchTest, ARunOfSearchesReadsEachFileOnce) {
  const QStringList queries{"t", "to", "tod", "todo", "todo i", "o", "grocer"};
  auto rowsOf = [](const NoteMachine &store) {
    QStringList out;
    for (const auto &e : store.search().rows()) out << e.id;
    return out;
  };
  std::vector<QStringList> expected;
  for (const QString &query : queries) {
    auto ref = load();  // a fresh store: nothing learned
    NoteMachineTesting::setSearchTextLimit(*ref, 0);
    ref->search().find(query);
    ASSERT_TRUE(waitFor([&] { return !ref->search().isRunning(); }, 30000));
    expected.push_back(rowsOf(*ref));
  }
  ASSERT_TRUE(expected[3].contains("n-tag"));  // by its tag, which "tod" does not match
  FileOpens opens(data + "/entity");
  ASSERT_TRUE(opens.isValid());
  // Counted after each search: the kernel merges an open like the last unread one.
  long counted = 0;
  for (qsizetype i = 0; i < queries.size(); ++i) {
    m->search().find(queries[i]);
    ASSERT_TRUE(finished()) << queries[i].toStdString();
    EXPECT_TRUE(ids() == expected[size_t(i)]) << queries[i].toStdString();
    counted = opens.count();
  }
  EXPECT_LE(counted, 3);  // n-todo, n-tag and n-mind; n-other is open
  EXPECT_FALSE(m->getEntityById("n-mind")->isContentLoaded());
  // Written since: that note's file only is read again, and its new text found.
  ASSERT_TRUE(m->getEntityDetailById("n-tag"));
  ASSERT_TRUE(m->updateEntity("n-tag", {.mindMapContent = QByteArrayLiteral(R"({"text":"a todo in a map now"})")}));
  m->unloadNote(m->getEntityById("n-tag"));
  ASSERT_TRUE(m->waitForWrites());
  const long before = opens.count();
  m->search().find("todo i");
  ASSERT_TRUE(finished());
  EXPECT_EQ(ids(), (QStringList{"n-tag", "n-mind"}));
  EXPECT_EQ(opens.count() - before, 1);
}

// A longer query that matches the same notes leaves the list as it is while
// it shows them, and shows them again once the list showed something else.
TEST_F(SearchTest, ALongerQueryWithTheSameMatchesKeepsOrShowsThem) {
  m->search().find("to");
  ASSERT_TRUE(finished());
  const QStringList matches = ids();
  ASSERT_EQ(matches, (QStringList{"n-todo", "n-mind"}));
  const quint64 revision = m->search().revision();
  m->search().find("tod");
  ASSERT_TRUE(finished());
  EXPECT_EQ(ids(), matches);
  EXPECT_EQ(m->search().revision(), revision);
  m->search().showList(m->state().allNoteList);
  ASSERT_EQ(ids().size(), 4);
  m->search().find("tod");
  ASSERT_TRUE(finished());
  EXPECT_EQ(ids(), matches);
}

// The box emptied shows every note again and keeps what the search knows of
// them; a note changed, added or taken away after that is searched as it is
// now when a query is typed again. The steps follow one another.
TEST_F(SearchTest, AQueryAfterTheBoxIsEmptiedSeesLaterChanges) {
  struct Step {
    const char *name;
    std::function<void(NoteMachine &)> change;
    QStringList found;  // sorted; "new" for the note a step adds
  } steps[] = {
      {"nothing", [](NoteMachine &) {}, {"n-mind", "n-tag", "n-todo"}},
      {"another list shown",
       [](NoteMachine &s) {
         s.setCurFoldType("RECYCLE");
         s.setCurFoldType("ALL");
       },
       {"n-mind", "n-tag", "n-todo"}},
      {"tagged", [](NoteMachine &s) { ASSERT_TRUE(s.tagNote(s.state().entityMap.value("n-other"), "todo")); },
       {"n-mind", "n-other", "n-tag", "n-todo"}},
      {"title", [](NoteMachine &s) { ASSERT_TRUE(s.updateEntity("n-todo", {.title = QStringLiteral("done")})); },
       {"n-mind", "n-other", "n-tag"}},
      {"text", [](NoteMachine &s) { ASSERT_TRUE(s.updateEntity("n-todo", {.content = QStringLiteral("a todo here")})); },
       {"n-mind", "n-other", "n-tag", "n-todo"}},
      {"added", [](NoteMachine &s) { ASSERT_TRUE(s.addEntity(-1, {.title = QStringLiteral("todo new")})); },
       {"n-mind", "n-other", "n-tag", "n-todo", "new"}},
      {"to the bin", [](NoteMachine &s) { s.deleteEntity(s.getEntityById("n-tag"), false); },
       {"n-mind", "n-other", "n-todo", "new"}},
      {"back from the bin", [](NoteMachine &s) { s.recycleEntity("n-bin"); },
       {"n-bin", "n-mind", "n-other", "n-todo", "new"}},
  };
  const QStringList known{"n-todo", "n-tag", "n-mind", "n-other", "n-bin"};
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    m->search().find("todo");
    ASSERT_TRUE(finished());
    m->search().find("");
    ASSERT_EQ(ids().size(), m->state().allNoteList.size());
    step.change(*m);
    m->search().find("todo");
    ASSERT_TRUE(finished());
    QStringList found = ids();
    for (QString &id : found)
      if (!known.contains(id)) id = "new";
    found.sort();
    EXPECT_EQ(found.join(' ').toStdString(), step.found.join(' ').toStdString());
  }
}

TEST_F(SearchTest, KeptTextsAreBoundedAndKeyedByWriteSerial) {
  SearchTexts texts(80);  // a note of at most 10 characters is kept
  texts.keep("a", 1, "aaaaaaaaaa");
  EXPECT_EQ(texts.find("a", 1), QString("aaaaaaaaaa"));
  EXPECT_FALSE(texts.find("a", 2));
  EXPECT_FALSE(texts.find("b", 1));
  texts.keep("big", 1, QString(11, 'x'));
  EXPECT_FALSE(texts.find("big", 1));
  texts.keep("none", 3, QString());
  ASSERT_TRUE(texts.find("none", 3));
  EXPECT_TRUE(texts.find("none", 3)->isNull());
  // A newer serial replaces the older text; the oldest go when full.
  texts.keep("a", 2, "bbbbb");
  EXPECT_FALSE(texts.find("a", 1));
  EXPECT_EQ(texts.chars(), 5);
  for (int i = 0; i < 8; ++i) texts.keep(QString::number(i), 1, "0123456789");
  EXPECT_LE(texts.chars(), 80);
  EXPECT_FALSE(texts.find("a", 2));
  EXPECT_TRUE(texts.find("7", 1));
  texts.clear();
  EXPECT_EQ(texts.chars(), 0);
  EXPECT_FALSE(texts.find("7", 1));
}

TEST_F(SearchTest, WithNoRoomForTextsEverySearchReadsTheFilesAgain) {
  NoteMachineTesting::setSearchTextLimit(*m, 0);
  FileOpens opens(data + "/entity");
  m->search().find("tod");
  ASSERT_TRUE(finished());
  EXPECT_TRUE(ids() == (QStringList{"n-todo", "n-mind"}));
  ASSERT_EQ(opens.count(), 2);
  m->search().find("todo");
  ASSERT_TRUE(finished());
  EXPECT_TRUE(ids() == (QStringList{"n-todo", "n-tag", "n-mind"}));
  // "tod" reads n-tag and n-mind (n-todo's title matches); "todo" only
  // n-mind, the one match found in a file.
  EXPECT_EQ(opens.count(), 2 + 1);
}

TEST_F(SearchTest, ADataFolderGoneEndsTheSearchWithAClearMessage) {
  QSignalSpy told(m.get(), &NoteMachine::readFailed);
  ASSERT_TRUE(m->waitForWrites());
  ASSERT_TRUE(QDir(data + "/entity").removeRecursively());
  m->search().find("chart");
  ASSERT_TRUE(finished());
  EXPECT_TRUE(ids().isEmpty());
  ASSERT_EQ(told.count(), 1);
  EXPECT_TRUE(told.first().first().toString().contains(QStringLiteral("数据文件夹无法读取")));
  EXPECT_FALSE(QDir(data + "/entity").exists());  // nothing written back
}
