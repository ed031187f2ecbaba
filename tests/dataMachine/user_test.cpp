/*
 * Checks what signing in, signing out and cleaning do to the local store. Notes without an account
 * are indexed in db.json, those of an account in a file named after its phone, here 138-db.json;
 * the user_phone preference decides which one is loaded. A test writes an index, loads the
 * machine, runs one account operation, then compares memory, files and preferences. Cleaning and
 * signing out finish on jobs, the writer and the event loop, so the tests wait for a callback, a
 * signal or a state before they check the files.
 */
#include "store_fixture.h"
#include "dataMachine/note_services.h"
#include "base/job.h"
#include "dataMachine/machine_testing.h"
#include "support/memory_keyring.h"
#include <QSignalSpy>

TEST_F(StoreTest, SignInFromTheAnonymousStore) {
  OJson idx = index({note("a-1", "A"), note("b-1", "B")});
  idx["lastUpdateTime"] = 42;
  writeJson("db.json", idx);
  auto m = load();
  NoteServices::of(*m).settings().setThemeMode(ThemeMode::dark);
  store_testing::setAccount(*m, {{"phone", "138"}});
  // With true the anonymous notes are handed to the account: its index takes both ids, db.json is
  // left with an empty list, and memory is emptied.
  NoteServices::of(*m).account().userChange(true);
  EXPECT_TRUE(m->state().allNoteList.isEmpty());
  EXPECT_TRUE(m->state().entityMap.isEmpty());
  EXPECT_EQ(NoteServices::of(*m).settings().themeMode(), ThemeMode::dark);  // settings stay
  EXPECT_EQ(readJson("138-db.json")["allNoteList"], OJson::array({"a-1", "b-1"}));
  EXPECT_EQ(readJson("db.json")["allNoteList"], OJson::array());

  // userChange does not show the account's notes by itself; they appear once the phone is in the
  // preferences and init() loads the index it names.
  preferences::setString("user_phone", "138");
  m->init();
  EXPECT_EQ(m->state().allNoteList, (QStringList{"a-1", "b-1"}));
}

TEST_F(StoreTest, SignInWithAnAccountStoreWritesNothing) {
  preferences::setString("user_phone", "138");
  writeJson("138-db.json", index({note("a-1", "A")}));
  auto m = load();
  // The bytes are compared, not the parsed JSON, so even a rewrite with the same content but
  // another layout would show.
  const QByteArray before = read("138-db.json");
  NoteServices::of(*m).account().userChange(false);
  EXPECT_TRUE(m->state().allNoteList.isEmpty());
  EXPECT_EQ(read("138-db.json"), before);
  EXPECT_FALSE(QFile::exists(data + "/db.json"));

  store_testing::setAccount(*m, {{"phone", ""}});
  NoteServices::of(*m).account().userChange(true);  // no account: nothing happens
  EXPECT_FALSE(QFile::exists(data + "/db.json"));
}

TEST_F(StoreTest, CleanAllDataKeepsSharedFiles) {
  // The account's notes reference pic-a (only theirs) and pic-shared, which a
  // note file that stays (a deleted note kept for sync) also references;
  // pic-other belongs to no cleared note.
  preferences::setString("user_phone", "138");
  // pic-shared carries an extra part after "||" here and none in kept-1; both must count as the
  // same picture.
  Entity mine = note("mine-1", "mine", 0, "", "![]({FILE}/pic-a.png) ![]({FILE}/pic-shared.png||http://x)");
  Entity bin = note("bin-1", "bin", 1);
  writeJson("138-db.json", index({mine}, {bin}));
  Entity kept = note("kept-1", "kept", 0, "", "![]({FILE}/pic-shared.png)");
  // kept-1 is in neither list of the index, so the picture it needs can be found to be in use only
  // through its file on disk.
  kept.status = 2;
  writeJson("entity/kept-1.json", kept.toJson());
  QDir().mkpath(data + "/file");
  for (const char *f : {"pic-a.png", "pic-shared.png", "pic-other.png"}) write(QString("file/") + f, "img");

  auto m = load();
  ASSERT_EQ(m->state().allNoteList, QStringList{"mine-1"});
  bool cleared = false;
  NoteServices::of(*m).account().cleanAllData([&] { cleared = true; });
  // The records go at once; the files on jobs.
  EXPECT_TRUE(m->state().allNoteList.isEmpty());
  ASSERT_TRUE(waitFor([&] { return cleared; }));
  m->waitForWrites();
  EXPECT_FALSE(QFile::exists(data + "/entity/mine-1.json"));
  EXPECT_FALSE(QFile::exists(data + "/entity/bin-1.json"));
  EXPECT_TRUE(QFile::exists(data + "/entity/kept-1.json"));
  EXPECT_FALSE(QFile::exists(data + "/file/pic-a.png"));
  EXPECT_TRUE(QFile::exists(data + "/file/pic-shared.png"));
  EXPECT_TRUE(QFile::exists(data + "/file/pic-other.png"));
  EXPECT_EQ(readJson("138-db.json")["allNoteList"], OJson::array());
  EXPECT_EQ(preferences::getString("user_phone"), "");
  // With the phone cleared the machine is back on the anonymous index.
  EXPECT_EQ(m->indexName(), "db.json");
  EXPECT_TRUE(m->state().isLoaded);
  EXPECT_EQ(m->state().allNoteList.size(), 6);  // an empty anonymous store gets the guide notes
}

// A cleaning removes the account's copies of the guide notes; the anonymous
// store is loaded once those removals are written, lists every guide again,
// and the guides' files are there once the writer is done.
TEST_F(StoreTest, GuidesComeBackWhileTheCleaningsRemovalsAreQueued) {
  // This machine lives just long enough to give the guide ids; startInit is off because no store
  // needs loading for that.
  const QStringList guides = NoteServices::make(NoteMachine::Options{.startInit = false})->guides().ids();
  ASSERT_EQ(guides.size(), 6);
  preferences::setString("user_phone", "138");
  QList<Entity> copies;
  for (const QString &id : guides) {
    // The account's copies have the guides' own ids, so the removals and the new guides concern
    // the same file paths. A guide written before its queued removal would be deleted by it.
    copies.append(note(id, "账号里的指南"));
    writeJson("entity/" + id + ".json", copies.last().toJson());
  }
  writeJson("138-db.json", index(copies));
  auto m = load();
  ASSERT_EQ(m->state().allNoteList.size(), 6);
  {
    // The writer is held until the end of this block, which keeps the removals queued while the
    // checks run.
    WriterHold hold;
    NoteServices::of(*m).account().cleanAllData();
    // Not while the removals are queued.
    EXPECT_TRUE(waitFor([] { return jobs::activeCount(jobs::Pool::storage) == 0; }));
    // Gives a reload that was started too early the chance to run, so that the checks below would
    // notice it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m->state().allNoteList.isEmpty());
    EXPECT_EQ(m->indexName(), "138-db.json");
  }
  // The reload runs on the event loop.
  EXPECT_TRUE(waitFor([&] { return m->state().isLoaded && m->state().allNoteList.size() == 6; }));
  EXPECT_EQ(m->indexName(), "db.json");
  EXPECT_TRUE(m->waitForWrites());
  for (const QString &id : guides) EXPECT_TRUE(QFile::exists(data + "/entity/" + id + ".json")) << id.toStdString();
  EXPECT_EQ(readJson("db.json")["allNoteList"].size(), 6u);
}

TEST_F(StoreTest, ClearAllKeepsSettings) {
  OJson idx = index({note("a-1", "A")});
  idx["fontSize"] = 20.0;
  idx["lastUpdateTime"] = 7;
  idx["md5key"] = "k";
  writeJson("db.json", idx);
  auto m = load();
  const QByteArray before = read("db.json");
  // clearAll works on memory alone: the notes, the open note and md5key go, the font size and the
  // last update time stay, and db.json keeps its bytes.
  m->clearAll();
  EXPECT_EQ(m->state().totalCount, 0);
  EXPECT_EQ(m->state().curEntityId, "");
  EXPECT_EQ(m->state().md5key, "");
  EXPECT_EQ(NoteServices::of(*m).settings().fontSize(), 20.0);
  EXPECT_EQ(m->state().lastUpdateTime, 7);
  EXPECT_EQ(read("db.json"), before);
}

TEST_F(StoreTest, LogoutClearsTheAccountButKeepsThePhoneAndTheNotes) {
  writeJson("db.json", index({note("a-1", "A")}));
  auto m = load();
  const QVariantMap signedIn{{"name", "小明"}, {"phone", "138"}, {"token", "t"}, {"id", "u1"},
                             {"cloud", true},  {"totalSpace", 5},  {"useSpace", 2}};
  store_testing::setAccount(*m, signedIn);
  // Passing the map back through setUserInfo puts the fields in the preferences too, so the
  // sign-out has stored values to blank.
  NoteServices::of(*m).account().setUserInfo(NoteServices::of(*m).account().userInfo());
  ASSERT_FALSE(m->state().curEntityId.isEmpty());
  QSignalSpy spy(m.get(), &NoteMachine::accountChanged);
  NoteServices::of(*m).account().logout();
  // The sign-out finishes later, so the fields are read after accountChanged has arrived.
  EXPECT_TRUE(waitFor([&] { return spy.count() >= 1; }));
  EXPECT_EQ(NoteServices::of(*m).account().userInfo()["name"], "");
  EXPECT_EQ(NoteServices::of(*m).account().userInfo()["token"], "");
  EXPECT_EQ(NoteServices::of(*m).account().userInfo()["id"], "");
  EXPECT_EQ(NoteServices::of(*m).account().userInfo()["cloud"], false);
  EXPECT_EQ(NoteServices::of(*m).account().userInfo()["phone"], "138");
  EXPECT_EQ(NoteServices::of(*m).account().userInfo()["totalSpace"], 5);
  EXPECT_EQ(preferences::getString("user_token").value_or(""), "");
  // The fallback "x" tells a missing name from an empty one: the key has to be there and blank.
  // The fallback true does the same for the cloud switch.
  EXPECT_EQ(preferences::getString("user_name").value_or("x"), "");
  EXPECT_EQ(preferences::getBool("user_cloud").value_or(true), false);
  EXPECT_EQ(preferences::getString("user_phone").value_or(""), "138");
  EXPECT_TRUE(m->state().curEntityId.isEmpty());
  EXPECT_FALSE(m->state().currentEntity);
  // A sign-out without cleaning closes the open note but leaves its file and its entry in the
  // list.
  EXPECT_TRUE(QFile::exists(data + "/entity/a-1.json"));
  EXPECT_EQ(m->state().allNoteList, QStringList{"a-1"});
}

// The sign-outs of the settings page and of the navigation menu ("退出并清空本地数据")
// take the token from the keyring and from the file.
TEST_F(StoreTest, SignOutTakesTheTokenFromKeyringAndFile) {
  writeJson("db.json", index({note("a-1", "A")}));
  for (const bool clean : {false, true}) {
    SCOPED_TRACE(clean ? "with cleaning" : "plain");
    // The shared part outlives the keyring object the machine owns, so the test can still look
    // into it after the sign-out.
    auto ring = std::make_shared<MemoryKeyring::Shared>();
    ring->values.insert("user_token", "t-ring");
    // Slow answers make the sign-out overlap with keyring work that is still running.
    ring->delayMs = 50;
    auto m = NoteServices::make(NoteMachine::Options{
        .startInit = false, .keyring = [ring] { return std::make_unique<MemoryKeyring>(ring); }});
    m->init();
    // The token is read from the keyring after init() returns, so signing out has to wait until it
    // has been loaded.
    ASSERT_TRUE(waitFor([&] { return NoteServices::of(*m).account().tokenStore().isLoaded(); }));
    ASSERT_EQ(NoteServices::of(*m).account().tokenStore().token(), "t-ring");
    // A second copy lies in the preferences, as a different text; the sign-out must remove this
    // one as well as the keyring's.
    preferences::setString("user_token", "t-stale");
    bool done = false;
    NoteServices::of(*m).account().logout(false, clean, [&] { done = true; });
    // The callback does not prove that the keyring is finished, so the token store must be idle
    // too.
    ASSERT_TRUE(waitFor([&] { return done && NoteServices::of(*m).account().tokenStore().isIdle(); }));
    EXPECT_FALSE(ring->values.contains("user_token"));
    // The key itself must be gone here; an empty value would not pass.
    EXPECT_FALSE(preferences::getString("user_token").has_value());
  }
}

// Removals queued a slice per turn: the cleaning ends once, after the last
// is written, with every file gone and the account's index emptied.
TEST_F(StoreTest, ACleaningOverSeveralTurnsRemovesEveryNote) {
  NoteMachine::delays().removalSlice = 0;
  preferences::setString("user_phone", "138");
  QList<Entity> notes;
  for (int i = 0; i < 150; ++i) notes << note(QString("n-%1").arg(i), "N");
  // 100 live notes and 50 in the bin: a cleaning has to take both lists.
  writeJson("138-db.json", index(notes.mid(0, 100), notes.mid(100)));
  auto m = load();
  ASSERT_EQ(m->state().allNoteList.size(), 100);
  // A counter instead of a flag, so that a callback made once per turn would be caught.
  int cleared = 0;
  NoteServices::of(*m).account().cleanAllData([&] { ++cleared; });
  ASSERT_TRUE(waitFor([&] { return cleared > 0; }));
  m->waitForWrites();
  EXPECT_EQ(cleared, 1);
  for (const Entity &e : std::as_const(notes)) EXPECT_FALSE(QFile::exists(data + "/" + e.filePath())) << e.id.toStdString();
  EXPECT_EQ(readJson("138-db.json")["allNoteList"], OJson::array());
  EXPECT_EQ(readJson("138-db.json")["recycleList"], OJson::array());
  EXPECT_EQ(m->indexName(), "db.json");
  EXPECT_EQ(m->state().allNoteList.size(), 6);
}

TEST_F(StoreTest, LogoutWithCleaningDeletesTheAccountsNotes) {
  preferences::setString("user_phone", "138");
  writeJson("138-db.json", index({note("a-1", "A")}));
  auto m = load();
  ASSERT_EQ(m->state().allNoteList, QStringList{"a-1"});
  // The second argument asks for the cleaning. No callback is passed, so the test watches the note
  // list instead, which is empty for a while between the two stores.
  NoteServices::of(*m).account().logout(false, true);
  // The reload of the anonymous store runs on the event loop; it brings the guide notes.
  EXPECT_TRUE(waitFor([&] { return !m->state().allNoteList.isEmpty() && !m->state().allNoteList.contains("a-1"); }));
  m->waitForWrites();
  EXPECT_FALSE(QFile::exists(data + "/entity/a-1.json"));
  // Unlike a plain sign-out, which keeps the phone, one with cleaning blanks it.
  EXPECT_EQ(NoteServices::of(*m).account().userInfo()["phone"], "");
  EXPECT_FALSE(m->state().allNoteList.contains("a-1"));
}
