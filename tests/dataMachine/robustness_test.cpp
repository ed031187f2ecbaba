// Damaged, copied and unusual data folders: nothing crashes, hangs, writes
// outside the data folder or replaces another note.
#include "dataMachine/machine_testing.h"
#include "store_fixture.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <sys/stat.h>

namespace {
// Brackets are balanced, so the text is well-formed JSON and only its depth is unusual: deep(2)
// gives "[[]]".
std::string deep(int levels) { return std::string(size_t(levels), '[') + std::string(size_t(levels), ']'); }

// Swaps the first occurrence only. The text is taken by value, so the caller's bytes stay intact
// and can serve for several variants; a pattern that is not found fails the test with its name.
QByteArray replaced(QByteArray text, const char *from, const std::string &to) {
  const qsizetype at = text.indexOf(from);
  EXPECT_GE(at, 0) << from;
  return text.replace(at, qsizetype(strlen(from)), QByteArray::fromStdString(to));
}

// Starts from a small valid store. The tests alter its files on disk first and call load()
// afterwards, so the store meets the damage while starting up.
class RobustnessTest : public StoreTest {
protected:
  // Live top-level notes a-1 (open) and b-1 with their files and index.
  void SetUp() override {
    StoreTest::SetUp();
    a = note("a-1", "A");
    b = note("b-1", "B");
    OJson idx = index({a, b});
    // load() opens the note named here, so damage to a-1 hits the open note, while b-1 is listed
    // without being open.
    idx["curEntity"] = "a-1";
    writeJson("db.json", idx);
  }
  Entity a, b;
};
}  // namespace

TEST_F(RobustnessTest, DeeplyNestedNoteFilesAreRejectedAndKept) {
  const QByteArray good = read("entity/a-1.json");
  const std::string nest = deep(100000);
  // Strokes that cannot be read leave the note's text reachable: it opens without them.
  const struct {
    const char *name;
    QByteArray bytes;
    bool opens;
  } cases[] = {
      {"title", replaced(good, "\"title\":\"A\"", "\"title\":" + nest), false},
      {"children item", replaced(good, "\"children\":[]", "\"children\":[" + nest + "]"), false},
      {"paint text", replaced(good, "\"paint\":\"[]\"", "\"paint\":\"" + nest + "\""), true},
      {"messages text", replaced(good, "\"messages\":\"[]\"", "\"messages\":\"" + nest + "\""), false},
  };
  for (const auto &c : cases) {
    // Each variant is made from the same good bytes and overwrites the whole file, so damage does
    // not pile up from case to case.
    write("entity/a-1.json", c.bytes);
    auto m = load();  // a-1 is the open note
    EXPECT_EQ(m->state().currentEntity != nullptr, c.opens) << c.name;
    if (c.opens) {
      EXPECT_TRUE(m->state().currentEntity->paintDamaged) << c.name;
    }
    // A note that cannot be opened still keeps its place in the list.
    EXPECT_EQ(m->state().allNoteList, (QStringList{"a-1", "b-1"})) << c.name;
    // Leaving the note, coming back and saving are the moments at which the open note could be
    // written back. The comparison below is byte for byte, so even a reformatted rewrite would
    // fail.
    m->switchEntity("b-1");
    m->switchEntity("a-1");
    m->save();
    EXPECT_EQ(read("entity/a-1.json"), c.bytes) << c.name;
  }
}

TEST_F(RobustnessTest, DeeplyNestedIndexIsDamagedAndKept) {
  const std::string nest = deep(100000);
  OJson listItem = index({a, b});
  OJson extraKey = index({a, b});
  const std::string idx1 = listItem.dump();
  const std::string idx2 = extraKey.dump();
  // The first case puts the nest among the list's items, the second under an unknown key inside
  // b-1's record, so depth has to be noticed even in a value the store has no use for.
  const QByteArray cases[] = {
      replaced(QByteArray::fromStdString(idx1), "\"allNoteList\":[", "\"allNoteList\":[" + nest + ","),
      replaced(QByteArray::fromStdString(idx2), "{\"id\":\"b-1\"", "{\"x\":" + nest + ",\"id\":\"b-1\""),
  };
  for (const QByteArray &bytes : cases) {
    write("db.json", bytes);
    auto m = load();
    EXPECT_TRUE(m->state().indexSaveBlocked);
    EXPECT_TRUE(m->state().indexError.contains("nested")) << m->state().indexError.toStdString();
    // While the index is blocked, save() must report failure and leave the damaged bytes on disk;
    // a fresh index written here would destroy what could still be recovered.
    EXPECT_FALSE(m->save());
    EXPECT_EQ(read("db.json"), bytes);
  }
}

TEST_F(RobustnessTest, AFileIsTheNoteItsNameSays) {
  // A renamed backup copy of a-1 with other content.
  Entity copy = a;
  // Only title and text change. The copy keeps the id a-1 inside a file named copy-1.json, and
  // that mismatch is what the test is about.
  copy.update({.title = QStringLiteral("COPY"), .content = QStringLiteral("old text")});
  writeJson("entity/copy-1.json", copy.toJson());
  const QByteArray copyBytes = read("entity/copy-1.json");

  // First pass: the copy is a stray file the index does not mention. Second pass: the index lists
  // it as a note of its own.
  for (bool listed : {false, true}) {
    if (listed) {
      OJson idx = index({a, b});
      idx["allNoteList"].push_back("copy-1");
      // The record borrows b's summary but carries the id copy-1, so the index agrees with itself
      // and only the id inside the file disagrees.
      OJson rec = b.toSubJson();
      rec["id"] = "copy-1";
      idx["entityVos"]["copy-1"] = rec;
      writeJson("db.json", idx);
    }
    auto m = load();
    EXPECT_EQ(m->getEntityById("a-1")->title, "A") << listed;
    EXPECT_EQ(m->getEntityDetailById("copy-1"), nullptr) << listed;
    EXPECT_FALSE(m->state().errorTxt.isEmpty()) << listed;
    m->switchEntity("a-1");
    ASSERT_TRUE(m->state().currentEntity);
    EXPECT_EQ(m->state().currentEntity->title, "A");
    // Saving a-1 must reach a-1.json and not the copy that claims the same id, hence the check of
    // both files.
    m->updateEntity("a-1", {.content = QStringLiteral("new text")});
    EXPECT_EQ(readJson("entity/a-1.json")["title"], "A");
    EXPECT_EQ(readJson("entity/a-1.json")["content"], "new text");
    EXPECT_EQ(read("entity/copy-1.json"), copyBytes);
    EXPECT_FALSE(m->state().foldList.contains("copy-1")) << listed;
  }
}

TEST_F(RobustnessTest, LinksLeadingOutOfTheDataFolderAreNotFollowed) {
  const QString outside = testenv::freshDir("outside");
  // A listed note whose file is a link to a file outside, and an unlisted one.
  const QByteArray bBytes = read("entity/b-1.json");
  file::writeAbsolute(outside + "/b-1.json", bBytes);
  QFile::remove(data + "/entity/b-1.json");
  ASSERT_TRUE(QFile::link(outside + "/b-1.json", data + "/entity/b-1.json"));
  // The index is not written again after this, so o-1 exists as a file only.
  Entity orphan = note("o-1", "orphan");
  file::writeAbsolute(outside + "/o-1.json", read("entity/o-1.json"));
  QFile::remove(data + "/entity/o-1.json");
  ASSERT_TRUE(QFile::link(outside + "/o-1.json", data + "/entity/o-1.json"));
  const QByteArray orphanBytes = read("entity/o-1.json");

  auto m = load();
  EXPECT_FALSE(m->state().allNoteList.contains("o-1"));
  EXPECT_EQ(m->getEntityDetailById("b-1"), nullptr);
  // Writes of the summary record and of a full record both leave the outside
  // file alone, and both are reported as failed.
  QSignalSpy failed(m.get(), &NoteMachine::writeFailed);
  // The file could not be loaded, so this update has just the summary to work with.
  EXPECT_FALSE(m->updateEntity("b-1", {.title = QStringLiteral("summary only")}));
  EXPECT_EQ(failed.count(), 1);
  m->toggleFav("b-1");
  m->setToSecret(m->getEntityById("b-1"), true);
  ConstEntityPtr full = m->state().entityMap.value("b-1");
  // Text is put straight into the record, because it cannot come from the file. The next update
  // then has a full record to write, which is the second way of writing to cover.
  NoteMachineTesting::inMemory(full).content = QStringLiteral("would be written outside");
  // Clears signals from the steps in between, so the count below belongs to the next update alone.
  failed.clear();
  EXPECT_FALSE(m->updateEntity("b-1", {.title = QStringLiteral("changed")}));
  EXPECT_EQ(failed.count(), 1);
  // Both kinds of removal are tried, to the bin and for good. Neither may touch the target
  // outside, and the link itself must still be there at the end.
  m->deleteEntity(full, true);
  m->deleteEntityForever("b-1");
  QFile f(outside + "/b-1.json");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bBytes);
  QFile o(outside + "/o-1.json");
  ASSERT_TRUE(o.open(QIODevice::ReadOnly));
  EXPECT_EQ(o.readAll(), orphanBytes);
  EXPECT_TRUE(QFileInfo(data + "/entity/b-1.json").isSymLink());
}

TEST_F(RobustnessTest, SpecialFilesNeverHangAndAreLeftAlone) {
  // A FIFO named like a listed note and like an orphan, and a link to an endless device.
  QFile::remove(data + "/entity/b-1.json");
  // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never reaches
  // an end. A plain open and read would therefore hang the test instead of failing it.
  ASSERT_EQ(mkfifo(QFile::encodeName(data + "/entity/b-1.json").constData(), 0644), 0);
  ASSERT_EQ(mkfifo(QFile::encodeName(data + "/entity/f-1.json").constData(), 0644), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", data + "/entity/z-1.json"));
  auto m = load();
  EXPECT_EQ(m->state().allNoteList, (QStringList{"a-1", "b-1"}));
  EXPECT_EQ(m->getEntityDetailById("b-1"), nullptr);
  m->updateEntity("b-1", {.title = QStringLiteral("x")});
  m->deleteEntity(m->getEntityById("b-1"), true);
  m->deleteEntityForever("b-1");
  // Queued writes must be finished first, or the checks below could pass before a late write
  // replaced the FIFO.
  m->waitForWrites();
  // Both checks are needed: something still has the name, and it is not a regular file put in the
  // FIFO's place.
  EXPECT_FALSE(QFileInfo(data + "/entity/b-1.json").isFile());
  EXPECT_TRUE(QFileInfo::exists(data + "/entity/b-1.json"));

  // The index's own name held by a FIFO: nothing is read or written over it.
  QFile::remove(data + "/db.json");
  ASSERT_EQ(mkfifo(QFile::encodeName(data + "/db.json").constData(), 0644), 0);
  auto m2 = load();
  EXPECT_TRUE(m2->state().indexSaveBlocked);
  EXPECT_FALSE(QFileInfo(data + "/db.json").isFile());
}

TEST_F(RobustnessTest, OversizedFilesGiveAClearError) {
  const QByteArray noteBytes = read("entity/a-1.json");
  // Sparse files: the size is checked before anything is read.
  {
    QFile f(data + "/entity/a-1.json");
    // One byte over the limit is the smallest size that must be refused. Growing the file keeps
    // its valid JSON at the start, followed by zeros.
    ASSERT_TRUE(f.resize(file::kMaxNoteFileBytes + 1));
  }
  auto m = load();
  EXPECT_EQ(m->state().currentEntity, nullptr);
  EXPECT_TRUE(m->state().errorTxt.contains("MB")) << m->state().errorTxt.toStdString();
  // An unchanged size shows that the refused file was neither cut short nor written over.
  EXPECT_EQ(QFileInfo(data + "/entity/a-1.json").size(), file::kMaxNoteFileBytes + 1);
  // Puts the good note back, so the second half meets an oversized index and nothing else.
  write("entity/a-1.json", noteBytes);

  {
    QFile f(data + "/db.json");
    ASSERT_TRUE(f.resize(file::kMaxIndexBytes + 1));
  }
  auto m2 = load();
  EXPECT_TRUE(m2->state().indexSaveBlocked);
  EXPECT_TRUE(m2->state().indexError.contains("larger")) << m2->state().indexError.toStdString();
  EXPECT_EQ(QFileInfo(data + "/db.json").size(), file::kMaxIndexBytes + 1);
}

TEST_F(RobustnessTest, DuplicateIdsInListsAreDroppedOnLoad) {
  Entity c = note("c-1", "C");
  // All three notes have files and records, so whatever disappears from the lists goes because it
  // is repeated, not because its note is missing.
  OJson idx = index({a, b, c}, {});
  // The first occurrence keeps its place: a-1, b-1, (a-1), c-1, (b-1), (a-1) becomes a-1, b-1,
  // c-1.
  idx["allNoteList"] = OJson::array({"a-1", "b-1", "a-1", "c-1", "b-1", "a-1"});
  idx["foldList"] = OJson::array({"a-1", "a-1", "b-1", "c-1", "c-1"});
  idx["favList"] = OJson::array({"c-1", "c-1", "a-1"});
  idx["tagList"] = OJson::array({"x", "y", "x"});
  writeJson("db.json", idx);
  auto m = load();
  EXPECT_EQ(m->state().allNoteList, (QStringList{"a-1", "b-1", "c-1"}));
  EXPECT_EQ(m->state().foldList, (QStringList{"a-1", "b-1", "c-1"}));
  // c-1 stays ahead of a-1, so duplicates are dropped without sorting the list.
  EXPECT_EQ(m->state().favList, (QStringList{"c-1", "a-1"}));
  EXPECT_EQ(m->state().tagList, (QStringList{"x", "y"}));
  // Rows and total follow the shortened list: 3, not the 6 entries in the file.
  EXPECT_EQ(m->search().rows().size(), 3);
  EXPECT_EQ(m->state().totalCount, 3);
}
