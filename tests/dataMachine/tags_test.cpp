/*
 * Exercises tags, favourites, flags, note heights and text import against a real store on disk. A
 * typical test writes entity files and db.json, loads a machine from them, calls it, then checks
 * the in-memory state, the emitted signals and the JSON written back. Files must be in place
 * before load(), and waitForWrites() comes before checks that depend on pending writes being
 * finished.
 */
#include "store_fixture.h"
#include "dataMachine/note_services.h"

#include "dataMachine/note_import.h"

#include <QSignalSpy>

namespace {
// Starts each test with two notes, where a-1 carries "a" twice so that tests can tell removing one
// occurrence from removing all.
class TagsTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    Entity a = note("a-1", "A");
    a.tags = {"a", "b", "a"};
    // The entity file and the index are both written before load(), which reads the store as it
    // stands at that moment.
    writeJson(Entity::filePathFor("a-1"), a.toJson());
    OJson idx = index({a, note("b-1", "B")});
    idx["tagList"] = OJson::array({"a", "b"});
    writeJson("db.json", idx);
    m = load();
  }
  NoteServices::Owned m;
};

QString writeText(const QString &dir, const QString &name, const QByteArray &bytes) {
  const QString path = dir + "/" + name;
  file::writeAbsolute(path, bytes);
  return path;
}
}  // namespace

TEST_F(TagsTest, TagList) {
  QSignalSpy spy(m.get(), &NoteMachine::listsChanged);
  // Adding a known tag leaves the list without a duplicate, yet listsChanged is still emitted
  // once.
  m->addTag("a");
  EXPECT_EQ(m->state().tagList, (QStringList{"a", "b"}));
  EXPECT_EQ(spy.count(), 1);
  m->removeTag("a");  // still carried
  EXPECT_TRUE(m->state().tagList.contains("a"));
  // Unlike removeTag, this also edits the notes that carry the tag. It takes out the first
  // occurrence, so a-1 goes from a, b, a to b, a, while the tag list loses "a" altogether.
  m->removeCurTag("a");
  EXPECT_EQ(m->getEntityById("a-1")->tags, (QStringList{"b", "a"}));
  EXPECT_FALSE(m->state().tagList.contains("a"));
  EXPECT_EQ(readJson("entity/a-1.json")["tags"], OJson::array({"b", "a"}));
  m->dealWithTag(QStringList{"b", "c"});
  // nullopt leaves the list as the previous call set it; a list value replaces it whole.
  m->dealWithTag(std::nullopt);
  EXPECT_EQ(m->state().tagList, (QStringList{"b", "c"}));
  // curTag keeps the case it was given, but the search ignores case: "B" finds a-1 through its tag
  // "b".
  m->setCurTag("B");
  EXPECT_EQ(m->state().curTag, "B");
  ASSERT_EQ(m->search().rows().size(), 1);
  EXPECT_EQ(m->search().rows()[0].id, "a-1");
}

TEST_F(TagsTest, TaggingANoteIsOneChange) {
  QSignalSpy lists(m.get(), &NoteMachine::listsChanged);
  QSignalSpy notes(m.get(), &NoteMachine::notesChanged);
  const ConstEntityPtr b = m->state().entityMap.value("b-1");
  ASSERT_TRUE(b);
  EXPECT_TRUE(m->tagNote(b, "新"));
  // b was fetched before the call, so seeing the new tag through it shows that the note is changed
  // in place, not swapped for a copy.
  EXPECT_EQ(b->tags, QStringList{"新"});
  EXPECT_EQ(lists.count(), 1);
  ASSERT_EQ(notes.count(), 1);
  EXPECT_EQ(notes[0][0].toStringList(), QStringList{"b-1"});
  EXPECT_EQ(readJson("entity/b-1.json")["tags"], OJson::array({"新"}));
  EXPECT_EQ(readJson("db.json")["tagList"], OJson::array({"a", "b", "新"}));
  // Tagged again: the note stays as it was, the list is told once more.
  EXPECT_TRUE(m->tagNote(b, "新"));
  EXPECT_EQ(b->tags, QStringList{"新"});
  EXPECT_EQ(notes.count(), 1);
  EXPECT_EQ(lists.count(), 2);
  // A null note is refused before the tag list is touched, so "x" does not get in.
  EXPECT_FALSE(m->tagNote(nullptr, "x"));
  EXPECT_FALSE(m->state().tagList.contains("x"));
}

// The tree's "delete tag": the user confirmed it, so it is written and stays
// deleted after a restart.
TEST_F(TagsTest, ADeletedTagStaysDeletedAfterARestart) {
  m->removeCurTag("b");
  ASSERT_TRUE(m->waitForWrites());
  EXPECT_EQ(readJson("db.json")["tagList"], OJson::array({"a"}));
  m.reset();
  m = load();
  EXPECT_EQ(m->state().tagList, QStringList{"a"});
  // The list of a sound index is taken as it is, so a tag left on the note would not show up
  // there; the note needs its own check.
  EXPECT_FALSE(m->getEntityById("a-1")->tags.contains("b"));
}

// What the index lost, the notes still list: their tags make the tag list
// again, kept in memory while the damaged index is kept, written once it is
// set aside. A sound index's list is taken as it is.
TEST_F(StoreTest, TagsOfTheNotesRebuildTheTagListOfADamagedIndex) {
  auto tagged = [&](const char *id, QStringList tags, int status = 0) {
    Entity e = note(id, id, status);
    e.tags = tags;
    writeJson(Entity::filePathFor(id), e.toJson());
    return e;
  };
  // "读书" is on both notes and must be listed once. The tag of the binned note, status 1, must not
  // be listed at all.
  const Entity a = tagged("a-1", {"工作", "读书"}), b = tagged("b-1", {"读书", "旅行"}),
               binned = tagged("r-1", {"回收"}, 1);
  OJson lostRecords = index({a, b}, {binned});
  // The index still parses here, so saving is not blocked and its surviving tag "旧" is merged with
  // the three from the notes.
  lostRecords["entityVos"] = OJson::object();
  lostRecords["tagList"] = OJson::array({"旧"});
  OJson badTags = index({a, b}, {binned});
  badTags["tagList"] = "工作";
  struct Case {
    const char *name;
    QByteArray bytes;
    QStringList tags;
    bool blocked;
  } cases[] = {
      {"undecodable", "{\"tagList\":[", {"工作", "读书", "旅行"}, true},
      {"tag list of the wrong kind", QByteArray::fromStdString(badTags.dump()), {"工作", "读书", "旅行"}, true},
      {"records lost", QByteArray::fromStdString(lostRecords.dump()), {"旧", "工作", "读书", "旅行"}, false},
      {"sound", QByteArray::fromStdString(index({a, b}, {binned}).dump()), {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    write("db.json", c.bytes);
    auto m = load();
    ASSERT_EQ(m->state().indexSaveBlocked, c.blocked);
    QStringList shown = m->state().tagList;
    // Both sides are sorted because the order of a rebuilt list is not part of what is checked.
    std::sort(shown.begin(), shown.end());
    QStringList expected = c.tags;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    if (c.blocked) {
      m->waitForWrites();
      // While saving is blocked the damaged bytes must stay untouched; setting them aside lets the
      // rebuilt list be written.
      EXPECT_EQ(read("db.json"), c.bytes);
      ASSERT_TRUE(m->setDamagedIndexAside());
    }
    ASSERT_TRUE(m->waitForWrites());
    if (!c.tags.isEmpty()) {
      EXPECT_EQ(readJson("db.json")["tagList"].size(), size_t(c.tags.size()));
    }
    // Clears the set-aside copies so that the next case starts without them.
    for (const QString &f : QDir(data).entryList({"db.json.damaged-*"}, QDir::Files)) QFile::remove(data + "/" + f);
  }
}

TEST_F(TagsTest, FavouritesAndFlags) {
  m->toggleFav("b-1");
  m->toggleFav("a-1");
  // A new favourite goes to the front, so the last one toggled on comes first.
  EXPECT_EQ(m->state().favList, (QStringList{"a-1", "b-1"}));
  m->toggleFav("a-1");
  EXPECT_EQ(m->state().favList, QStringList{"b-1"});
  EXPECT_EQ(readJson("db.json")["favList"], OJson::array({"b-1"}));

  m->setIsFirstLaunch();
  EXPECT_FALSE(readJson("db.json")["isFirstLaunch"].get<bool>());
  EXPECT_EQ(m->getEntityDetailById("no-such-note"), nullptr);  // an error text
  ASSERT_FALSE(m->state().errorTxt.isEmpty());
  // Called without an argument, it clears the text left by the failed lookup.
  m->setErrorTxt();
  EXPECT_EQ(m->state().errorTxt, "");
}

TEST_F(TagsTest, HeightForContent) {
  Entity fresh(QStringLiteral("2.7.0"));
  auto lines = [](int n) { return QStringList(n, QStringLiteral("l")).join(QStringLiteral("\n\n")); };
  // Both results fit 40 per line plus 100: 40 lines give 1700 and 30 give 1300. At 29 lines the
  // answer is 0, meaning no new height.
  EXPECT_EQ(note_import::isHeightNeedUpdate(fresh, lines(40)), 1700);
  EXPECT_EQ(note_import::isHeightNeedUpdate(fresh, lines(30)), 1300);
  EXPECT_EQ(note_import::isHeightNeedUpdate(fresh, lines(29)), 0);
  Entity small = fresh;
  small.height = 500;
  // Three lines are far below that limit, so here it is the stored height of 500 that brings about
  // the update.
  EXPECT_EQ(note_import::isHeightNeedUpdate(small, lines(3)), 1286);
}

TEST_F(TagsTest, ImportNormalisesAndLinks) {
  const QString dir = testenv::freshDir("import");
  // The title ends at the first dot, so "notes.final.md" becomes "notes". In the text, a single
  // CRLF and a blank line both become one paragraph break, the zero-width space is dropped, and a
  // break is added at the end.
  const QString id = note_import::importFile(*m, writeText(dir, "notes.final.md", "x\r\ny\xe2\x80\x8b \xe4\xb8\xad\r\n\r\nz"));
  ASSERT_FALSE(id.isEmpty());
  ConstEntityPtr e = m->getEntityById(id);
  EXPECT_EQ(e->title, "notes");
  EXPECT_EQ(*e->content, QString::fromUtf8("x\n\ny \xe4\xb8\xad\n\nz\n\n"));
  EXPECT_TRUE(m->state().foldList.contains(id));
  EXPECT_TRUE(m->state().allNoteList.contains(id));
  EXPECT_EQ(readJson(Entity::filePathFor(id))["title"], "notes");

  // With a parent given, the note is linked into the children of b-1 and stays out of foldList,
  // where a note without a parent goes.
  const QString child = note_import::importFile(*m, writeText(dir, "c.txt", "c"), "b-1");
  ASSERT_FALSE(child.isEmpty());
  EXPECT_EQ(m->getEntityById("b-1")->children, QStringList{child});
  EXPECT_FALSE(m->state().foldList.contains(child));
  EXPECT_EQ(readJson("entity/b-1.json")["children"], OJson::array({child.toStdString()}));

  // 39 text lines and the new note's empty paragraph count 40 lines.
  const QString tall = note_import::importFile(*m, writeText(dir, "t.md", QStringList(39, "l").join("\n\n").toUtf8()));
  EXPECT_EQ(m->getEntityById(tall)->height, 1700);
}

TEST_F(TagsTest, FailedImportLeavesNothing) {
  // Pending writes are finished first, or a late one could change the file count between the two
  // readings.
  m->waitForWrites();
  const int files = QDir(data + "/entity").entryList(QDir::Files).size();
  const QStringList all = m->state().allNoteList;
  EXPECT_EQ(note_import::importFile(*m, data + "/missing.md"), "");
  EXPECT_EQ(note_import::importFile(*m, ""), "");
  const QString dir = testenv::freshDir("import");
  // This file is readable, so the unknown parent alone makes the import fail, and no orphan note
  // may remain in the list or on disk.
  EXPECT_EQ(note_import::importFile(*m, writeText(dir, "a.md", "a"), "no-parent"), "");
  EXPECT_EQ(m->state().allNoteList, all);
  m->waitForWrites();
  EXPECT_EQ(QDir(data + "/entity").entryList(QDir::Files).size(), files);
}
