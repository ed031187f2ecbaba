// The index and the note files after a kill, and two accounts sharing one
// data folder.
#include "sync_fixture.h"
#include "dataMachine/note_services.h"

#include "base/job.h"

#include <QDateTime>
#include <QSignalSpy>

namespace {
// Sets a file's modification time some seconds into the past.
void age(const QString &abs, int seconds) {
  QFile f(abs);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}
}  // namespace

// A note file written after the index (the index write was cut off by a kill).
TEST_F(StoreTest, NoteFilesNewerThanTheIndexUpdateTheirRecords) {
  Entity edited = note("edited-1", "旧标题", 0, "", "旧正文");
  Entity recycled = note("recycled-1", "回收", 0);
  Entity renumbered = note("renumbered-1", "排序", 0);
  Entity same = note("same-1", "不变", 0);
  renumbered.askParentId = "3";
  renumbered.updateTime += 5000;  // the index's record is newer than its file
  OJson idx = index({edited, recycled, renumbered, same});
  idx["lastUpdateTime"] = 77;
  writeJson("db.json", idx);
  age(data + "/db.json", 60);

  Entity e2 = edited;
  e2.update({.title = QStringLiteral("新标题"), .content = QStringLiteral("崩溃前的编辑")});
  e2.updateTime = edited.updateTime + 1000;
  writeJson("entity/edited-1.json", e2.toJson());
  Entity r2 = recycled;
  r2.status = 1;
  r2.updateTime = recycled.updateTime + 1000;
  writeJson("entity/recycled-1.json", r2.toJson());

  auto m = load();
  ConstEntityPtr e = m->getEntityById("edited-1");
  ASSERT_TRUE(e);
  // The note files are looked at on a job: the load itself leaves the
  // records as the index has them (but the open note's, read whole).
  EXPECT_TRUE(m->state().recycleList.isEmpty());
  EXPECT_TRUE(m->state().allNoteList.contains("recycled-1"));
  QSignalSpy changed(m.get(), &NoteMachine::notesChanged);
  ASSERT_TRUE(waitFor([&] { return !m->state().recycleList.isEmpty(); }));
  ASSERT_GE(changed.count(), 1);
  EXPECT_TRUE(changed.first().first().toStringList().contains("recycled-1"));
  EXPECT_EQ(e->title, "新标题");
  EXPECT_EQ(e->updateTime, e2.updateTime);
  EXPECT_EQ(m->getEntityDetailById("edited-1")->content, QStringLiteral("崩溃前的编辑"));
  EXPECT_EQ(m->state().recycleList, QStringList{"recycled-1"});
  EXPECT_FALSE(m->state().allNoteList.contains("recycled-1"));
  EXPECT_FALSE(m->state().foldList.contains("recycled-1"));
  // The index's newer place and an unchanged note stay as the index has them.
  EXPECT_EQ(m->getEntityById("renumbered-1")->askParentId, "3");
  EXPECT_EQ(m->getEntityById("same-1")->updateTime, same.updateTime);
  // The store's time moves, and the index is written with the records.
  EXPECT_GT(m->state().lastUpdateTime, 77);
  ASSERT_TRUE(m->waitForWrites());
  const OJson stored = readJson("db.json");
  EXPECT_EQ(stored["entityVos"]["edited-1"]["updateTime"], std::to_string(e2.updateTime));
  EXPECT_EQ(stored["lastUpdateTime"], m->state().lastUpdateTime);
  EXPECT_EQ(stored["recycleList"], OJson::array({"recycled-1"}));

  // Nothing newer the next time: the index stays as written.
  const QByteArray before = read("db.json");
  auto again = load();
  ASSERT_TRUE(waitFor([] { return jobs::activeCount(jobs::Pool::noteRead) == 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(again->state().lastUpdateTime, m->state().lastUpdateTime);
  again->waitForWrites();
  EXPECT_EQ(read("db.json"), before);
}

// Killed after an edit reached the note file and before the index write: the
// next start's sync sends the edit, and another device gets it.
TEST_F(SyncTest, AnEditWhoseIndexWriteWasLostStillSyncs) {
  QString id;
  {
    auto m = machine();
    ConstEntityPtr n = m->addEntity(-1, {.title = "笔记"});
    id = n->id;
    ASSERT_TRUE(m->saveEditedEntity(n, {.content = QStringLiteral("第一版")}));
    ASSERT_TRUE(run(*m).ok);
  }
  const QString indexFile = QStringLiteral("%1-db.json").arg(kAccount);
  age(data + "/" + indexFile, 30);
  OJson stored = readJson(Entity::filePathFor(id));
  ASSERT_TRUE(stored.is_object());
  stored["content"] = "崩溃前的第二版";
  // Stored as the note file stores it (a text or a number).
  const OJson &was = stored["updateTime"];
  const qint64 t = was.is_string() ? std::stoll(was.get<std::string>()) : was.get<qint64>();
  stored["updateTime"] = std::to_string(t + 1000);
  writeJson(Entity::filePathFor(id), stored);

  {
    // The run waits for the start's look at the note files (a job).
    auto m = machine();
    const SyncRunResult r = run(*m);
    ASSERT_TRUE(r.ok) << r.msg.toStdString();
    EXPECT_EQ(m->getEntityDetailById(id)->content, QStringLiteral("崩溃前的第二版"));
  }
  // Another device: a fresh data folder of the account.
  QDir(data + "/entity").removeRecursively();
  QDir().mkpath(data + "/entity");
  QFile::remove(data + "/" + indexFile);
  auto other = machine();
  ASSERT_TRUE(run(*other).ok);
  ConstEntityPtr got = other->getEntityDetailById(id);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->content, QStringLiteral("崩溃前的第二版"));
}

// Two accounts on one data folder: each load, merge and clearing keeps to
// the notes its own index lists.
TEST_F(StoreTest, EachAccountKeepsToItsOwnNotes) {
  QDir().mkpath(data + "/file");
  for (const char *f : {"pic-1.png", "pic-2.png"}) write(QString("file/") + f, "img");
  Entity first = note("first-1", "账号一", 0, "", "![]({FILE}/pic-1.png)");
  Entity firstBin = note("first-bin", "账号一回收", 1);
  Entity shared = note("shared-1", "两个账号都列出");
  writeJson("138-db.json", index({first, shared}, {firstBin}));
  Entity second = note("second-1", "账号二", 0, "", "![]({FILE}/pic-2.png)");
  writeJson("139-db.json", index({second, shared}));
  note("nobody-1", "无人列出");

  preferences::setString("user_phone", "139");
  auto m = load();
  EXPECT_EQ(QSet<QString>(m->state().allNoteList.cbegin(), m->state().allNoteList.cend()),
            (QSet<QString>{"second-1", "shared-1", "nobody-1"}));
  EXPECT_TRUE(m->state().recycleList.isEmpty());
  EXPECT_FALSE(m->getEntityById("first-1"));

  const QByteArray firstIndex = read("138-db.json");
  bool cleared = false;
  NoteServices::of(*m).account().cleanAllData([&] { cleared = true; });
  ASSERT_TRUE(waitFor([&] { return cleared; }));
  m->waitForWrites();
  for (const char *gone : {"second-1", "nobody-1"})
    EXPECT_FALSE(QFile::exists(data + "/entity/" + gone + ".json")) << gone;
  for (const char *kept : {"first-1", "first-bin", "shared-1"})
    EXPECT_TRUE(QFile::exists(data + "/entity/" + kept + ".json")) << kept;
  EXPECT_FALSE(QFile::exists(data + "/file/pic-2.png"));
  EXPECT_TRUE(QFile::exists(data + "/file/pic-1.png"));
  EXPECT_EQ(read("138-db.json"), firstIndex);

  // The first account loads its notes whole.
  m.reset();
  preferences::setString("user_phone", "138");
  auto back = load();
  EXPECT_EQ(back->state().allNoteList, (QStringList{"first-1", "shared-1"}));
  EXPECT_EQ(back->state().recycleList, QStringList{"first-bin"});
  EXPECT_EQ(back->getEntityDetailById("first-1")->content, QStringLiteral("![]({FILE}/pic-1.png)"));
}

// An index of another account that cannot be read: no note file is adopted
// and none is deleted on its behalf.
TEST_F(StoreTest, AnUnreadableOtherIndexKeepsEveryFileItMightList) {
  write("138-db.json", "{ damaged");
  note("stray-1", "谁的");
  Entity mine = note("mine-1", "我的");
  writeJson("139-db.json", index({mine}));
  preferences::setString("user_phone", "139");
  auto m = load();
  EXPECT_EQ(m->state().allNoteList, QStringList{"mine-1"});
  bool cleared = false;
  NoteServices::of(*m).account().cleanAllData([&] { cleared = true; });
  ASSERT_TRUE(waitFor([&] { return cleared; }));
  m->waitForWrites();
  EXPECT_TRUE(QFile::exists(data + "/entity/stray-1.json"));
  EXPECT_TRUE(QFile::exists(data + "/entity/mine-1.json"));
}

// A reply naming a note another account's index lists: skipped, that
// account's file unchanged.
TEST_F(SyncTest, AReplyNamingAnotherAccountsNoteChangesNothing) {
  Entity theirs = note("theirs-1", "别的账号");
  writeJson("13900000001-db.json", index({theirs}));
  const QByteArray before = read(Entity::filePathFor("theirs-1"));
  auto m = machine();
  ASSERT_FALSE(m->state().allNoteList.contains("theirs-1"));
  fake.notes().put(account(), Json{{"docId", "theirs-1"}, {"status", 0}, {"parentId", "0"}, {"title", "覆盖"},
                                   {"contents", contents({"覆盖的正文"})}});
  fake.notes().put(account(), Json{{"docId", "mine-1"}, {"status", 0}, {"parentId", "0"}, {"title", "我的"},
                                   {"contents", contents({"我的正文"})}});
  const SyncRunResult r = run(*m);
  EXPECT_TRUE(r.ok) << r.msg.toStdString();
  EXPECT_FALSE(m->state().allNoteList.contains("theirs-1"));
  EXPECT_TRUE(m->state().allNoteList.contains("mine-1"));
  m->waitForWrites();
  EXPECT_EQ(read(Entity::filePathFor("theirs-1")), before);
}

// The same with the other account's index written after the load, so its
// ids are read for the run (off the window's thread) before any merge.
TEST_F(SyncTest, ARunKnowsTheNotesOfAnIndexWrittenAfterTheLoad) {
  auto m = machine();
  Entity theirs = note("theirs-1", "别的账号");
  writeJson("13900000001-db.json", index({theirs}));
  const QByteArray before = read(Entity::filePathFor("theirs-1"));
  fake.notes().put(account(), Json{{"docId", "theirs-1"}, {"status", 0}, {"parentId", "0"}, {"title", "覆盖"},
                                   {"contents", contents({"覆盖的正文"})}});
  const SyncRunResult r = run(*m);
  EXPECT_TRUE(r.ok) << r.msg.toStdString();
  EXPECT_FALSE(m->state().allNoteList.contains("theirs-1"));
  m->waitForWrites();
  EXPECT_EQ(read(Entity::filePathFor("theirs-1")), before);
}

// An import killed before a folder's note was written: its children show on
// the top level; a child its parent's file does not list yet joins it. No
// record's parent or time changes, so nothing of it is sent as an edit.
TEST_F(StoreTest, NotesWhoseParentIsMissingShowOnTheTopLevel) {
  Entity folder = note("folder-1", "文件夹");
  Entity listedChild = note("listed-child", "已列出", 0, "never-written");
  writeJson("db.json", index({folder, listedChild}));
  const Entity orphan = note("orphan-child", "孤儿", 0, "never-written");
  note("unlisted-child", "未列出", 0, "folder-1");
  note("grandchild", "孙", 0, "orphan-child");

  auto m = load();
  for (const char *id : {"listed-child", "orphan-child"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(m->state().foldList.contains(id));
    EXPECT_EQ(m->getEntityById(id)->parent, "never-written");
  }
  EXPECT_EQ(m->getEntityById("orphan-child")->updateTime, orphan.updateTime);
  // A parent that is in the store keeps its child under it.
  EXPECT_FALSE(m->state().foldList.contains("grandchild"));
  EXPECT_EQ(m->getEntityById("orphan-child")->children, QStringList{"grandchild"});
  EXPECT_EQ(m->getEntityById("folder-1")->children, QStringList{"unlisted-child"});
  EXPECT_EQ(m->getEntityById("folder-1")->updateTime, folder.updateTime);
  EXPECT_EQ(readJson(Entity::filePathFor("folder-1"))["children"], OJson::array({"unlisted-child"}));
  EXPECT_FALSE(m->state().foldList.contains("unlisted-child"));
  const OJson stored = readJson("db.json");
  EXPECT_NE(std::find(stored["foldList"].begin(), stored["foldList"].end(), "orphan-child"), stored["foldList"].end());

  // Moved under a folder, it leaves the top level.
  ASSERT_TRUE(m->moveEntity(m->getEntityById("orphan-child"), m->getEntityById("folder-1"), true));
  EXPECT_FALSE(m->state().foldList.contains("orphan-child"));
  EXPECT_TRUE(m->getEntityById("folder-1")->children.contains("orphan-child"));
}

// An index that lost its records is rebuilt from its own lists' note files,
// a note another account's index lists too included.
TEST_F(StoreTest, ARebuiltIndexKeepsTheNotesItSharesWithAnotherAccount) {
  Entity shared = note("shared-1", "共享");
  Entity mine = note("mine-1", "我的");
  writeJson("138-db.json", index({shared}));
  OJson lost = index({shared, mine});
  lost["entityVos"] = OJson::object();
  writeJson("139-db.json", lost);
  preferences::setString("user_phone", "139");
  auto m = load();
  EXPECT_EQ(m->state().allNoteList, (QStringList{"shared-1", "mine-1"}));
  ASSERT_TRUE(m->getEntityById("shared-1"));
  EXPECT_EQ(m->getEntityById("shared-1")->title, "共享");
}
