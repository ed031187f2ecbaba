/*
 * Drives the note store through load, change and save against a data folder on disk. A test
 * typically lays out db.json and note files, loads a store through the fixture, then compares the
 * state in memory with the bytes that ended up on disk. Writing is asynchronous: the fixture's
 * read() and write() drain the writer first, but a check that looks at the disk directly needs
 * waitForWrites() or a drain before it. Stores loaded within one test share its data folder, so a
 * second load sees what the first one wrote.
 */
#include "dataMachine/machine_testing.h"
#include "store_fixture.h"
#include "dataMachine/note_services.h"

#include "base/storage.h"

#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>

namespace {
// The guide notes have fixed ids, so a test can put a note or a deletion under a guide's id before
// the store loads. g1 is the top-level note and g2 to g6 are its children.
const QString g1 = "11111111-1111-1111-1111-111111111111";
const QString g2 = "22222222-2222-2222-2222-222222222222";
const QString g3 = "33333333-3333-3333-3333-333333333333";
const QString g4 = "44444444-4444-4444-4444-444444444444";
const QString g5 = "55555555-5555-5555-5555-555555555555";
const QString g6 = "66666666-6666-6666-6666-666666666666";

}  // namespace

TEST_F(StoreTest, FirstStartMakesTheGuideNotes) {
  auto m = load();
  // The two orders run against each other: the full list goes from g2 to g6 with the parent last,
  // while the parent's children go from g6 down to g2.
  EXPECT_EQ(m->state().allNoteList, (QStringList{g2, g3, g4, g5, g6, g1}));
  EXPECT_EQ(m->state().foldList, QStringList{g1});
  EXPECT_EQ(m->state().curEntityId, g1);
  ASSERT_TRUE(m->state().currentEntity);
  EXPECT_TRUE(m->state().currentEntity->isOpen);
  EXPECT_EQ(m->getEntityById(g1)->children, (QStringList{g6, g5, g4, g3, g2}));
  EXPECT_EQ(m->getEntityById(g3)->parent, g1);
  EXPECT_EQ(m->getEntityById(g3)->height, 2000);
  // The place is a zero-based position kept as text: in (g6, g5, g4, g3, g2) the note g3 stands at
  // 3.
  EXPECT_EQ(m->getEntityById(g3)->askParentId, "3");  // places rise along the children
  EXPECT_EQ(m->getEntityById(g1)->title, QStringLiteral("📁欢迎来到Korvane（柯凡文簿）"));
  EXPECT_TRUE(m->getEntityById(g6)->content->contains("### 设置密码注意事项"));
  EXPECT_TRUE(m->getEntityById(g2)->content->contains("![placeholder::754x520::]({FILE}/windows.png"));
  EXPECT_TRUE(m->state().isFirstLaunch);
  EXPECT_EQ(m->search().rows().size(), 6);
  // The directory checks below do not drain the writer as read() does, so the queued files must be
  // on disk first.
  m->waitForWrites();
  EXPECT_EQ(QDir(data + "/entity").entryList(QDir::Files).size(), 6);
  EXPECT_TRUE(QDir(data + "/file").exists());

  const OJson idx = readJson("db.json");
  // The comparison depends on order, so adding, dropping or moving a key of the index fails here.
  EXPECT_EQ(keysOf(idx), (std::vector<std::string>{"version", "md5key", "isFirstLaunch", "themeColor",
                                                    "themeColorDark", "themeMode", "theme", "fontSize",
                                                    "fontFamily", "totalCount", "curEntity", "lastUpdateTime",
                                                    "foldList", "recycleList", "favList", "allNoteList",
                                                    "deletedList", "tagList", "bar", "showMenu", "toolMenu",
                                                    "md5keyState", "resendList", "entityVos"}));
  // Checked in the raw bytes because parsed 16 and 16.0 compare equal. The decimal matters: an
  // index whose fontSize is the integer 16 counts as damaged when it is loaded.
  EXPECT_NE(read("db.json").indexOf("\"fontSize\":16.0"), -1);
  EXPECT_EQ(idx["themeMode"], "system");
  EXPECT_EQ(idx["entityVos"].size(), 6u);
  EXPECT_EQ(m->indexText(), m->toJson().dump());
}

TEST_F(StoreTest, TheGuidePicturesAreWrittenWithTheGuideNotesAndShowAtTheirSize) {
  // A picture the user put there stays as it is.
  QDir().mkpath(data + "/file");
  write("file/mindmap2.png", "mine");
  // The image reader below opens the files directly, so the writer must have finished with them.
  auto m = loadWritten();
  // Captures width, height and file name. The name ends at "|" or ")", so
  // "![placeholder::754x520::]({FILE}/windows.png" followed by either gives 754, 520 and
  // windows.png.
  static const QRegularExpression picture(QStringLiteral("!\\[placeholder::(\\d+)x(\\d+)::\\]\\(\\{FILE\\}/([^|)]+)"));
  QStringList linked;
  for (const QString &content : m->guides().contents()) {
    for (QRegularExpressionMatchIterator it = picture.globalMatch(content); it.hasNext();) {
      const QRegularExpressionMatch p = it.next();
      const QString name = p.captured(3);
      linked << name;
      // The user's file holds four letters and no image, so it has no size to compare. Its name
      // was added to the list before the skip and still counts as linked.
      if (name == "mindmap2.png") continue;
      QImageReader reader(data + "/file/" + name);
      EXPECT_EQ(reader.size(), QSize(p.captured(1).toInt(), p.captured(2).toInt())) << name.toStdString();
      EXPECT_FALSE(reader.read().isNull()) << name.toStdString();
    }
  }
  // The list counts a picture once per link, while the set below merges repeats. Set equality
  // fails both for a linked picture that is not shipped and for a shipped one that no guide links.
  EXPECT_EQ(linked.size(), 9);
  EXPECT_EQ(QSet<QString>(linked.cbegin(), linked.cend()),
            QSet<QString>(GuideNotes::pictures().cbegin(), GuideNotes::pictures().cend()));
  EXPECT_EQ(read("file/mindmap2.png"), "mine");
}

namespace {
// A guide picture as the program ships it (readable once a store has loaded).
QByteArray shipped(const QString &name) {
  QFile f(":/guide/" + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// A first start leaves the guide pictures to the writer: when init() returns
// they are queued with their shipped bytes and nothing of them is on disk;
// however the queue ends (drained, or the store closed at once), every
// picture is there whole and nothing else is.
TEST_F(StoreTest, AFirstStartQueuesTheGuidePicturesAndTheyEndWhole) {
  // Both endings run while the writer is still held. In the second the store is destroyed with its
  // pictures still queued, and the hold's destructor then drains them.
  struct Case {
    const char *name;
    std::function<void(NoteServices::Owned &)> end;
  } cases[] = {
      {"drained", [](NoteServices::Owned &m) { m->waitForWrites(); }},
      {"closed at once", [](NoteServices::Owned &m) { m.reset(); }},
  };
  QStringList pictures = GuideNotes::pictures();
  // The directory listing it is compared with is sorted by name.
  pictures.sort();
  for (const Case &c : cases) {
    // The cases share one data folder. Without emptying it the second case would find the first
    // one's index and would not be a first start.
    QDir(data).removeRecursively();
    QDir().mkpath(data + "/entity");
    // Declared outside the hold's block so that the drained case can still ask the store about its
    // files afterwards.
    NoteServices::Owned m;
    {
      // Must come before the load, or the writer could put pictures on disk before the checks
      // below run.
      WriterHold held;
      m = load();
      for (const QString &name : pictures) {
        EXPECT_FALSE(QFileInfo::exists(data + "/file/" + name)) << c.name << " " << name.toStdString();
        const NoteWriter::Pending p = NoteWriter::shared().pending(data + "/file/" + name);
        EXPECT_EQ(p.kind, NoteWriter::Pending::Kind::write) << c.name << " " << name.toStdString();
        EXPECT_EQ(p.bytes, shipped(name)) << c.name << " " << name.toStdString();
        EXPECT_TRUE(m->files().isWriting("file/" + name));
      }
      c.end(m);
    }
    // Hidden files are listed too, so that a leftover whose name starts with a dot would also fail
    // the comparison.
    EXPECT_EQ(QDir(data + "/file").entryList(QDir::Files | QDir::Hidden, QDir::Name), pictures) << c.name;
    for (const QString &name : pictures) {
      QFile f(data + "/file/" + name);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name << " " << name.toStdString();
      EXPECT_EQ(f.readAll(), shipped(name)) << c.name << " " << name.toStdString();
      // Null in the case that closed the store, where there is nothing left to ask.
      if (m) {
        EXPECT_FALSE(m->files().isWriting("file/" + name));
      }
    }
  }
}

// Readers of stored files wait for those still queued: the queued ones a
// text names are listed, and a wait for several answers once, after the last
// of them, unless its context went first; none queued, no wait.
TEST_F(StoreTest, AWaitForSeveralQueuedFilesAnswersOnceAfterTheLast) {
  WriterHold held;
  auto m = load();
  // Only two of the three names are queued: mine.png is no guide picture. The web address after
  // "||" is not part of the stored name, so the second link gives file/mindmap2.png.
  const QString text = "![a]({FILE}/windows.png) ![b]({FILE}/mindmap2.png||https://x.test/m.png) ![c]({FILE}/mine.png)";
  QStringList named = m->files().storedFilesWriting(text);
  named.sort();
  EXPECT_EQ(named, QStringList({"file/mindmap2.png", "file/windows.png"}));
  EXPECT_TRUE(m->files().storedFilesWriting("no pictures").isEmpty());
  QObject context;
  int answers = 0, gone = 0;
  // A false return also means that the callback is dropped: the final count of one leaves no room
  // for an answer from this call.
  EXPECT_FALSE(m->files().whenWritten(QStringList{"file/mine.png"}, &context, [&] { ++answers; }));
  // A name that is not queued does not keep the others from being waited for; the answer depends
  // on the two queued files.
  EXPECT_TRUE(m->files().whenWritten(named + QStringList{"file/mine.png"}, &context, [&] { ++answers; }));
  {
    QObject shortLived;
    // The context dies at the end of this block, before the writer is released, so this callback
    // must not run.
    EXPECT_TRUE(m->files().whenWritten(named, &shortLived, [&] { ++gone; }));
  }
  // From here the queue may run; up to this point every wait was registered with both pictures
  // still pending.
  NoteWriter::shared().hold(false);
  // The condition looks at the files alone, so the answer must have been given by the time neither
  // of them counts as being written.
  ASSERT_TRUE(waitFor([&] { return !m->files().isWriting("file/windows.png") && !m->files().isWriting("file/mindmap2.png"); }, 30000));
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(gone, 0);
}

// A data-folder move started while the guide pictures are still queued
// brings them all into the new folder; nothing stays in the old one.
TEST_F(StoreTest, AMoveRightAfterAFirstStartTakesTheGuidePicturesAlong) {
  NoteServices::Owned m;
  std::optional<file::MoveResult> result;
  QObject page;
  {
    WriterHold held;
    m = load();
    // Started under the hold, so the guide pictures are pending jobs for the old folder when the
    // move begins.
    file::modifyStoragePathAsync(testenv::freshDir("moved"), &page, {}, [&](const file::MoveResult &r) { result = r; });
    // The wait lies inside the hold's block: the move has to finish without the test releasing the
    // writer. Both the result and the end of the moving state are awaited before the store is used
    // again.
    ASSERT_TRUE(waitFor([&] { return result.has_value() && !file::isMovingStorage(); }, 30000));
  }
  ASSERT_EQ(result->error, "");
  const QString moved = result->dataFolder;
  ASSERT_NE(moved, data);
  // The store is told its new folder explicitly, and only then are its writes waited for.
  m->setLocalPath(moved);
  m->waitForWrites();
  QStringList pictures = GuideNotes::pictures();
  pictures.sort();
  EXPECT_EQ(QDir(moved + "/file").entryList(QDir::Files | QDir::Hidden, QDir::Name), pictures);
  for (const QString &name : pictures) {
    QFile f(moved + "/file/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(f.readAll(), shipped(name)) << name.toStdString();
  }
  // The old picture folder must be gone altogether, not just empty.
  EXPECT_FALSE(QDir(data + "/file").exists());
}

TEST_F(StoreTest, ReloadKeepsTheStore) {
  { auto m = load(); }
  // read() drains the writer, so these are the final bytes of the first start. An ordinary save
  // would stamp a new lastUpdateTime, which makes the byte comparison below a test for any save
  // during loading.
  const QByteArray first = read("db.json");
  auto m = load();
  EXPECT_EQ(m->state().allNoteList, (QStringList{g2, g3, g4, g5, g6, g1}));
  EXPECT_FALSE(m->state().indexSaveBlocked);
  // Loading reads the records from the index. The content of a note that is not open stays unread.
  EXPECT_FALSE(m->getEntityById(g2)->isContentLoaded());
  EXPECT_TRUE(m->getEntityById(g1)->isContentLoaded());  // the open note
  EXPECT_EQ(read("db.json"), first);                     // loading alone writes nothing
}

TEST_F(StoreTest, GuidesAreRecreatedWithoutDuplicatesOrOverwrites) {
  Entity kept = note("keep-1", "in bin", 1);
  // Guide 2 sits in the bin with its own file; guide 3 was deleted for ever;
  // guide 4 has a note file of its own that must be adopted as it is.
  Entity binGuide = note(g2, "my guide", 1);
  Entity own = note(g4, "mine", 0, "", "my own text");
  // The index has no live note, only two in the bin. The guides are made in this state although an
  // index exists; the tests whose index has a live note get none.
  OJson idx = index({}, {kept, binGuide});
  idx["deletedList"] = OJson::array({g3.toStdString()});
  writeJson("db.json", idx);
  const QByteArray ownBytes = read("entity/" + g4 + ".json");

  auto m = load();
  EXPECT_EQ(m->state().recycleList, (QStringList{"keep-1", g2}));
  EXPECT_FALSE(m->state().allNoteList.contains(g2));
  EXPECT_TRUE(m->state().allNoteList.contains(g3));
  EXPECT_FALSE(m->state().deletedList.contains(g3));
  // Adopting a note file leaves its bytes alone.
  EXPECT_EQ(read("entity/" + g4 + ".json"), ownBytes);
  EXPECT_EQ(m->getEntityById(g4)->title, "mine");
  // Two guides are missing among the children: g2 stays in the bin, and g4 keeps the empty parent
  // of the user's own file.
  EXPECT_EQ(m->getEntityById(g1)->children, (QStringList{g6, g5, g3}));
  for (const QString &id : m->state().allNoteList) EXPECT_FALSE(m->state().recycleList.contains(id)) << id.toStdString();
  // g4 is both a note file the index does not name and a guide's id, yet it may be listed only
  // once.
  EXPECT_EQ(m->state().allNoteList.count(g4), 1);
}

TEST_F(StoreTest, IndexWithListsButNoRecordsIsRebuilt) {
  Entity a = note("a-1", "A"), b = note("b-1", "B");
  OJson idx = index({a, b});
  // The lists still name both notes, but their records are gone and have to come from the note
  // files. The last check shows that the rebuilt records are also saved.
  idx["entityVos"] = OJson::object();
  writeJson("db.json", idx);
  auto m = load();
  EXPECT_EQ(m->state().allNoteList, (QStringList{"a-1", "b-1"}));
  EXPECT_EQ(m->getEntityById("b-1")->title, "B");
  EXPECT_EQ(readJson("db.json")["entityVos"].size(), 2u);
}

TEST_F(StoreTest, LostRecordsAreRebuiltEvenWhenTheIndexNamesAnOpenNote) {
  Entity a = note("a-1", "A"), b = note("b-1", "B"), c = note("c-1", "C");
  OJson idx = index({a, b, c});
  idx["entityVos"] = OJson::object();
  // Opening b-1 could bring back its record alone, which would make the store look less than
  // empty. The three rows show that the other records are rebuilt as well.
  idx["curEntity"] = "b-1";
  writeJson("db.json", idx);
  auto m = load();
  EXPECT_EQ(m->search().rows().size(), 3);
  EXPECT_EQ(m->state().curEntityId, "b-1");
  ASSERT_TRUE(m->state().currentEntity);
  EXPECT_TRUE(m->state().currentEntity->isContentLoaded());
  EXPECT_EQ(readJson("db.json")["entityVos"].size(), 3u);
}

TEST_F(StoreTest, OrphanNoteFilesAreAdopted) {
  Entity a = note("a-1", "A");
  writeJson("db.json", index({a}));
  note("orphan-live", "L");
  note("orphan-child", "C", 0, "a-1");
  note("orphan-bin", "R", 1);
  Entity gone = note("orphan-gone", "D");
  // Status 0 is a live note and 1 one in the bin. A file with status 2 is adopted into neither
  // list.
  gone.status = 2;
  writeJson("entity/orphan-gone.json", gone.toJson());
  write("entity/notes.txt", "not a note");

  auto m = load();
  // Compared as sets because the order in which files are adopted is not part of the rule.
  EXPECT_EQ(QSet<QString>(m->state().allNoteList.begin(), m->state().allNoteList.end()),
            (QSet<QString>{"a-1", "orphan-live", "orphan-child"}));
  EXPECT_TRUE(m->state().foldList.contains("orphan-live"));
  EXPECT_FALSE(m->state().foldList.contains("orphan-child"));
  EXPECT_EQ(m->state().recycleList, QStringList{"orphan-bin"});
  // Counts the live notes only: a-1 and two adopted ones, without the one in the bin.
  EXPECT_EQ(m->state().totalCount, 3);
  EXPECT_EQ(m->state().errorTxt, "");
  const OJson idx = readJson("db.json");
  EXPECT_EQ(idx["allNoteList"].size(), 3u);
}

TEST_F(StoreTest, IndexSettingsAreRead) {
  Entity a = note("a-1", "A");
  struct Case {
    const char *mode;
    ThemeMode expect;
  } cases[] = {{"dark", ThemeMode::dark}, {"light", ThemeMode::light}, {"sepia", ThemeMode::system}};
  for (const auto &c : cases) {
    OJson idx = index({a});
    idx["themeMode"] = c.mode;
    // Stored as decimal text, and above the range of a signed 32-bit integer, so it has to be read
    // as unsigned.
    idx["themeColor"] = "4294198070";
    idx["bar"] = 1;
    idx["showMenu"] = false;
    idx["fontSize"] = 18.5;
    // A number among the tags is turned into text and does not mark the index damaged.
    idx["tagList"] = OJson::array({"x", 3});
    writeJson("db.json", idx);
    auto m = load();
    EXPECT_EQ(NoteServices::of(*m).settings().themeMode(), c.expect) << c.mode;
    EXPECT_EQ(NoteServices::of(*m).settings().themeColor().rgba(), 4294198070u);
    EXPECT_EQ(NoteServices::of(*m).settings().bar(), 1);
    EXPECT_FALSE(NoteServices::of(*m).settings().showMenu());
    EXPECT_TRUE(m->state().isFirstLaunch);  // absent key
    EXPECT_DOUBLE_EQ(NoteServices::of(*m).settings().fontSize(), 18.5);
    EXPECT_EQ(m->state().tagList, (QStringList{"x", "3"}));
  }
}

// The canvas panel's switch reads anything but a boolean as shown, without
// marking the index damaged or rewriting it; a toggle stores a boolean.
TEST_F(StoreTest, ToolMenuOfAnotherKindReadsAsShown) {
  Entity a = note("a-1", "A");
  // The 0 is the telling case: it must not be taken for false, so the menu stays shown.
  for (const OJson &stored : {OJson("no"), OJson(0), OJson(nullptr), OJson::array()}) {
    OJson idx = index({a});
    idx["toolMenu"] = stored;
    writeJson("db.json", idx);
    const QByteArray before = read("db.json");
    auto m = load();
    EXPECT_TRUE(NoteServices::of(*m).settings().toolMenu()) << stored.dump();
    EXPECT_EQ(m->state().errorTxt, "") << stored.dump();
    EXPECT_EQ(read("db.json"), before) << stored.dump();
    NoteServices::of(*m).settings().switchToolMenu();
    EXPECT_FALSE(NoteServices::of(*m).settings().toolMenu());
    EXPECT_EQ(readJson("db.json")["toolMenu"], OJson(false)) << stored.dump();
  }
}

TEST_F(StoreTest, AccountIndexName) {
  // With startInit off the load waits for init(), which leaves time to set the phone number. The
  // index name changes from db.json to the account's own only once init() has run.
  auto m = NoteServices::make(NoteMachine::Options{.startInit = false});
  EXPECT_EQ(m->indexName(), "db.json");
  preferences::setString("user_phone", "13800000000");
  m->init();
  EXPECT_EQ(m->indexName(), "13800000000-db.json");
  m->waitForWrites();
  EXPECT_TRUE(QFile::exists(data + "/13800000000-db.json"));
  EXPECT_FALSE(QFile::exists(data + "/db.json"));
}

TEST_F(StoreTest, MissingNoteFileGivesNoneAndErrorText) {
  Entity a = note("a-1", "A");
  writeJson("db.json", index({a}));
  auto m = load();
  QFile::remove(data + "/entity/a-1.json");
  // Drops the content in memory, so that the next request has to go to the file that was just
  // removed.
  NoteMachineTesting::record(*m, "a-1")->clearContent();
  EXPECT_EQ(m->getEntityDetailById("a-1"), nullptr);
  // The added words mark an id that still has a record in memory; the unknown id below gives the
  // message without them.
  EXPECT_EQ(m->state().errorTxt, QStringLiteral("文件打开异常，请重试或联系客服处理 entityVos has this entity"));
  EXPECT_EQ(m->getEntityDetailById("nope"), nullptr);
  EXPECT_EQ(m->state().errorTxt, QStringLiteral("文件打开异常，请重试或联系客服处理"));
  // Put into a note's path, this id would lead from the entity folder back to db.json, which does
  // exist. Getting nothing shows that the id itself is refused.
  EXPECT_EQ(m->getEntityDetailById("../db"), nullptr);
  EXPECT_EQ(m->getEntityDetailById(""), nullptr);
}

// A note file that cannot be decoded or holds a value of the wrong kind gives
// the error text the note area shows, and stays as it is.
TEST_F(StoreTest, UndecodableNoteFileGivesErrorText) {
  Entity a = note("a-1", "A");
  writeJson("db.json", index({a}));
  auto m = load();
  OJson wrongKind = a.toJson();
  // The field holds a number where another kind is expected, so the text is valid JSON but not a
  // valid note.
  wrongKind["createTime"] = 5;
  const QByteArray cases[] = {"{not json", "[1,2]", QByteArray::fromStdString(wrongKind.dump())};
  for (const QByteArray &bytes : cases) {
    SCOPED_TRACE(bytes.toStdString());
    write("entity/a-1.json", bytes);
    NoteMachineTesting::record(*m, "a-1")->clearContent();
    // Resets the message, or the one from the previous case would satisfy the check.
    m->setErrorTxt();
    EXPECT_EQ(m->getEntityDetailById("a-1"), nullptr);
    EXPECT_EQ(m->state().errorTxt, QStringLiteral("文件打开异常，请重试或联系客服处理"));
    EXPECT_EQ(read("entity/a-1.json"), bytes);
  }
}

// Runs killed between a temporary file and its rename leave it behind: a
// save's "<name>.XXXXXX", an import's "<id>.json.part-<12 hex>", a plain
// copy's "qt_temp.XXXXXX", the export's ".export-<32 hex>.zip" and its
// archive writer's "<archive>.XXXXXX". The next start removes exactly those.
TEST_F(StoreTest, LeftoversOfInterruptedSavesAreRemovedAtStart) {
  Entity a = note("a-1", "A");
  writeJson("db.json", index({a}));
  const QString outside = testenv::freshDir(QStringLiteral("outside"));
  // The second string is the first without its hyphens: file names use the one form, export names
  // the other.
  const QString uuid = "0f8fad5b-d9cb-469f-a165-70867728950e", hex = "0f8fad5bd9cb469fa16570867728950e";
  QDir().mkpath(data + "/file");
  // The endings are six letters or digits after a known file name, or "part-" with twelve
  // lowercase hex digits.
  const QStringList gone{"db.json.a1B2c3", "entity/a-1.json.Zz9yY8", "entity/x.json.000000",
                         "entity/" + uuid + ".json.part-0f8fad5bd9cb", "entity/qt_temp.AbC123",
                         "qt_temp.xYz789", ".export-" + hex + ".zip", ".export-" + hex + ".zip.Q1w2E3",
                         "file/" + uuid + ".png.Ab12Cd", "file/" + uuid + ".pdf.part-0123456789ab",
                         "file/qt_temp.000aaa"};
  for (const QString &name : gone) write(name, "left");
  // Near misses, each off by one detail: four or seven characters instead of six, a hyphen among
  // them, a further ending, uppercase or too few hex digits, an empty id, or no leading dot. In
  // the file folder the base name must be a uuid, and ".sqlite" is a real extension that happens
  // to have six letters.
  const QStringList kept{"db.json.a1B2", "entity/a-1.json.abcdefg", "entity/a-1.json.abc-12", "entity/a-1.json",
                         "entity/a-1.json.abcdef.bak", "entity/a-1.txt.abcdef", "file/p.json.abcdef",
                         "entity/.json.abcdef", "file/" + uuid + ".sqlite", "file/" + uuid + ".png",
                         "file/" + uuid + ".png.part-0123", ".export-" + hex + ".zip.bak", "export-" + hex + ".zip",
                         "entity/a-1.json.part-0123456789AB", "qt_temp.1234567"};
  // The real note file is already there, and overwriting it would damage the note the index names.
  for (const QString &name : kept)
    if (name != "entity/a-1.json") write(name, "keep");
  // A folder and a symbolic link whose names match the pattern must both stay, as must the file
  // the link points to.
  QDir().mkpath(data + "/entity/d.json.abcdef");
  file::writeAbsolute(outside + "/o.json.abcdef", "outside");
  ASSERT_TRUE(QFile::link(outside + "/o.json.abcdef", data + "/entity/l.json.abcdef"));

  auto m = load();
  for (const QString &name : gone) EXPECT_FALSE(QFileInfo::exists(data + "/" + name)) << name.toStdString();
  for (const QString &name : kept) EXPECT_TRUE(QFileInfo::exists(data + "/" + name)) << name.toStdString();
  EXPECT_TRUE(QFileInfo(data + "/entity/d.json.abcdef").isDir());
  EXPECT_TRUE(QFileInfo(data + "/entity/l.json.abcdef").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside + "/o.json.abcdef"));
  // None of the leftovers or near misses may be adopted as a note.
  EXPECT_EQ(m->state().allNoteList, QStringList{"a-1"});
  // A later load of the same store (a sign-in) leaves the files of running transfers alone.
  write(".export-" + hex + ".zip", "running");
  m->init();
  EXPECT_TRUE(QFileInfo::exists(data + "/.export-" + hex + ".zip"));
}

TEST_F(StoreTest, NoteFileWithOtherStatusGivesNone) {
  Entity a = note("a-1", "A");
  writeJson("db.json", index({a}));
  auto m = load();
  Entity gone = note("gone-1", "G");
  gone.status = 2;
  // Written after the load, so the store has no record of it and first meets it through the
  // request. The refusal must not leave a record behind either.
  writeJson("entity/gone-1.json", gone.toJson());
  EXPECT_EQ(m->getEntityDetailById("gone-1"), nullptr);
  EXPECT_FALSE(m->state().entityMap.contains("gone-1"));
}

TEST_F(StoreTest, SaveStampsUnlessAskedNotTo) {
  OJson idx = index({note("a-1", "A")});
  idx["lastUpdateTime"] = 5;
  writeJson("db.json", idx);
  auto m = load();
  // An empty name stands for the store's own index, and false keeps lastUpdateTime as it was.
  ASSERT_TRUE(m->save(QString(), false));
  EXPECT_EQ(readJson("db.json")["lastUpdateTime"], 5);
  ASSERT_TRUE(m->save());
  const qint64 t1 = readJson("db.json")["lastUpdateTime"].get<qint64>();
  EXPECT_GT(t1, 5);
  ASSERT_TRUE(m->save("other-db.json"));
  // Only the lists are compared, since each stamping save may carry its own time.
  EXPECT_EQ(readJson("other-db.json")["allNoteList"], readJson("db.json")["allNoteList"]);
}

TEST_F(StoreTest, DamagedIndexIsNeverOverwritten) {
  Entity a = note("a-1", "A");
  Entity b = note("b-1", "B");
  const QByteArray noteBytes = read("entity/a-1.json");
  OJson intFont = index({a, b});
  intFont["fontSize"] = 16;
  OJson noStatus = index({a, b});
  noStatus["entityVos"]["b-1"].erase("status");
  OJson badList = index({a, b});
  badList["favList"] = "a-1";
  struct Case {
    const char *name;
    QByteArray bytes;
    // Tells whether the index could be decoded far enough to keep its lists. If not, the notes
    // come back from their files and the top-level order is not checked.
    bool listsRead;
  } cases[] = {
      {"undecodable", "{\"allNoteList\":[", false},
      {"not an object", "[1,2]", false},
      {"integer fontSize", QByteArray::fromStdString(intFont.dump()), true},
      {"record without status", QByteArray::fromStdString(noStatus.dump()), true},
      {"list of wrong kind", QByteArray::fromStdString(badList.dump()), true},
  };
  for (const auto &c : cases) {
    write("db.json", c.bytes);
    auto m = load();
    EXPECT_TRUE(m->state().indexSaveBlocked) << c.name;
    EXPECT_FALSE(m->state().errorTxt.isEmpty()) << c.name;
    EXPECT_FALSE(m->save()) << c.name;
    // Switching the open note is an ordinary action of a session; it must not get past the block
    // on saving either.
    m->switchEntity("b-1");
    EXPECT_EQ(read("db.json"), c.bytes) << c.name;
    EXPECT_EQ(read("entity/a-1.json"), noteBytes) << c.name;
    // Both notes stay reachable: from the index where it could be read, else from their files.
    EXPECT_TRUE(m->state().allNoteList.contains("a-1")) << c.name;
    EXPECT_TRUE(m->state().allNoteList.contains("b-1")) << c.name;
    if (c.listsRead) {
      EXPECT_EQ(m->state().foldList, (QStringList{"a-1", "b-1"})) << c.name;
    }
    // Still two files: a damaged index must not be taken for a first start that creates guide
    // notes.
    EXPECT_EQ(QDir(data + "/entity").entryList(QDir::Files).size(), 2) << c.name;
  }
}

// The user chose to keep the damaged index aside: what the session changed
// in memory (here a favourite and a theme) is written as the new index.
TEST_F(StoreTest, ADamagedIndexSetAsideIsKeptAndTheIndexSavedAgain) {
  note("a-1", "A");
  const QByteArray damaged = "{\"allNoteList\":[";
  write("db.json", damaged);
  auto m = load();
  // The spy is attached after init() has returned and still catches the signal, so it is delivered
  // later, while the event loop runs.
  QSignalSpy told(m.get(), &NoteMachine::indexUnreadable);
  ASSERT_TRUE(m->state().indexSaveBlocked);
  ASSERT_TRUE(waitFor([&] { return told.count() == 1; }));
  m->toggleFav("a-1");
  NoteServices::of(*m).settings().setThemeMode(ThemeMode::dark);
  m->waitForWrites();
  // Both changes live in memory only for now; the blocked store leaves the damaged bytes
  // untouched.
  ASSERT_EQ(read("db.json"), damaged);

  ASSERT_TRUE(m->setDamagedIndexAside());
  EXPECT_FALSE(m->state().indexSaveBlocked);
  EXPECT_TRUE(m->state().errorTxt.isEmpty());
  ASSERT_TRUE(m->waitForWrites());
  const OJson stored = readJson("db.json");
  EXPECT_EQ(stored["favList"], OJson::array({"a-1"}));
  EXPECT_EQ(stored["themeMode"], "dark");
  // The old file stays beside the new index under a longer name, with the same bytes.
  const QStringList aside = QDir(data).entryList({"db.json.damaged-*"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(read(aside.first()), damaged);
  // The next load reads it, and is told nothing.
  auto again = load();
  EXPECT_FALSE(again->state().indexSaveBlocked);
  EXPECT_EQ(again->state().favList, QStringList{"a-1"});
  EXPECT_EQ(told.count(), 1);
}

TEST_F(StoreTest, UnsafeIdsInTheIndexNameNoFile) {
  Entity a = note("a-1", "A");
  OJson idx = index({a});
  idx["allNoteList"].push_back("../../escape");
  idx["curEntity"] = "../db";
  // A copy of a valid record, so that the id is the only thing that can be wrong with it.
  OJson evil = a.toSubJson();
  evil["id"] = "../evil";
  idx["entityVos"]["../evil"] = evil;
  writeJson("db.json", idx);
  auto m = load();
  EXPECT_FALSE(m->state().entityMap.contains("../evil"));
  EXPECT_EQ(m->state().currentEntity, nullptr);
  // Shortens the wait for the cleanup that follows a shown list and drops the id that has no note.
  // The delays are shared by all stores, and SetUp() restores them for the next test.
  NoteMachine::delays().searchCleanup = 1;
  m->search().showList(m->state().allNoteList);
  EXPECT_TRUE(waitFor([&] { return m->state().allNoteList == QStringList{"a-1"}; }));
}

TEST_F(StoreTest, ConstructionQueuesInitAndNotifies) {
  NoteServices::Owned mOwned = NoteServices::make();
  NoteMachine &m = *mOwned;
  // make() only queues the load, so the spy is in place before the event loop runs it and misses
  // no signal.
  QSignalSpy spy(&m, &NoteMachine::listsChanged);
  EXPECT_FALSE(m.state().isLoaded);
  EXPECT_TRUE(waitFor([&] { return m.state().isLoaded && spy.count() >= 1; }));
  EXPECT_EQ(m.state().allNoteList.size(), 6);
}

TEST_F(StoreTest, IndexTextMatchesTheJsonWriter) {
  auto m = load();
  // Covers what a JSON string must escape, characters beyond ASCII that may stand as they are, and
  // a lone surrogate, which has no valid UTF-8 form.
  const QString tricky[] = {"quote \" back \\ slash", "tab\tnew\nline\r\b\f", QString(QChar(0x01)) + QChar(0x1f),
                            QString::fromUtf8("中文 😀 émoji"), QString(QChar(0xD800)) + "lone", "del \x7f"};
  for (const QString &t : tricky) {
    const ConstEntityPtr e = m->addEntity(-1);
    ASSERT_TRUE(e);
    // Each text goes into a note's title and tags and, below, into the store's own tag list, so
    // the different parts of the index all carry it.
    ASSERT_TRUE(m->updateEntity(e->id, {.title = t, .tags = QStringList{t}}));
    m->addTag(t);
  }
  // The arguments ask for compact output with non-ASCII characters left unescaped. The replace
  // handler puts a replacement character for invalid UTF-8, where the default one would throw.
  EXPECT_EQ(m->indexText(), m->toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
