// Three data folders of one account, used one after the other as three
// devices would, syncing through the loopback service: the guide notes of a
// new device, a wrong sync password, a layer switch on an older copy, and
// text left unsent when the program ends during a sync run.
#include "dataMachine/sync_fixture.h"
#include "dataMachine/note_services.h"
#include "editor/change_loop.h"
#include "editor/editor_machine.h"
#include "editor/sync_client.h"

namespace {

class DevicesTest : public SyncTest {
protected:
  void use(const QString &device) { useDevice(device, QStringLiteral("device-")); }
  // That device's store, signed in with sync on; the sync password "secret1"
  // unless told otherwise ("" none).
  NoteServices::Owned device(const QString &name, const QString &password = QStringLiteral("secret1")) {
    use(name);
    return machine(password);
  }
  void close(NoteServices::Owned &m) {
    m->waitForWrites();
    m.reset();
  }
  QString contentOf(NoteMachine &m, const QString &id) {
    ConstEntityPtr e = m.getEntityDetailById(id);
    return e && e->content ? *e->content : QString();
  }
  // The note's paragraphs, or its strokes ("\n\n" apart).
  QString linesOf(NoteMachine &m, const QString &id, bool strokes) {
    if (!strokes) return contentOf(m, id);
    ConstEntityPtr e = m.getEntityDetailById(id);
    return e ? e->paint.join(QStringLiteral("\n\n")) : QString();
  }
  // A note "甲\n\n乙" made and synced on A, then its first paragraph
  // changed to "甲 B" on B and synced; "" when a step failed.
  QString sharedNoteEditedOnB() {
    auto a = device("A");
    ConstEntityPtr n = a->addEntity(-1, {.title = QStringLiteral("共享")});
    const QString id = n->id;
    if (!a->saveEditedEntity(n, {.content = QStringLiteral("甲\n\n乙")}) || !run(*a).ok) return {};
    close(a);
    auto b = device("B");
    if (!run(*b).ok) return {};
    if (!b->saveEditedEntity(b->getEntityDetailById(id), {.content = QStringLiteral("甲 B\n\n乙")}) || !run(*b).ok) return {};
    close(b);
    return id;
  }
  // A holds `both` with nothing left unsent (A closed then), and B reads
  // the same after its run.
  void expectBothHold(NoteServices::Owned &a, const QString &id, const QString &both) {
    EXPECT_EQ(contentOf(*a, id), both);
    QTRY_VERIFY_WITH_TIMEOUT(a->unsentIds().isEmpty(), 30000);
    close(a);
    auto b = device("B");
    ASSERT_TRUE(run(*b).ok);
    EXPECT_EQ(contentOf(*b, id), both);
  }
  static Entity::Update linesEdit(const QString &lines, bool strokes) {
    Entity::Update u;
    if (strokes) u.paint = lines.split(QStringLiteral("\n\n"));
    else u.content = lines;
    return u;
  }
  // Every note the service holds, as it holds it.
  std::map<QString, Json> onService() {
    std::map<QString, Json> out;
    for (const QString &id : fake.notes().ids(account())) out[id] = *fake.notes().note(account(), id);
    return out;
  }

  // Opens the note on that device, saves `content` while a sync run is under
  // way, and ends the program before the run does: the change stays unsent.
  void typeDuringARunAndQuit(NoteMachine &m, const QString &id, const QString &content, bool strokes = false) {
    EditorMachine em;
    em.setStore(&m);
    StoreSyncClient client(&m);
    ChangeLoop loop(&m, &em, &client);
    m.switchEntity(id);
    em.reInit(m.state().currentEntity);
    loop.tick();  // the ledger taken
    NoteServices::of(m).sync().setIsUpdating(true);
    ASSERT_TRUE(m.saveEditedEntity(em.note().entity, linesEdit(content, strokes)));
    loop.tick();
    loop.finalCheck();
    EXPECT_FALSE(m.unsent(id).is_null());
    NoteServices::of(m).sync().setIsUpdating(false);
    em.cleanData();
  }

  // A note made on A with `first` and taken by B; then typed into on A
  // during a run that A quits (`onA` left unsent), and edited on B, which
  // syncs (`onB`); paragraphs, or strokes. Returns the note's id.
  QString editedOnBoth(const QString &first, const QString &onA, const QString &onB, bool strokes = false,
                       bool elsewhere = false) {
    auto a = device("A");
    ConstEntityPtr n = a->addEntity(-1, {.title = QStringLiteral("共享")});
    const QString id = n->id;
    EXPECT_TRUE(a->saveEditedEntity(n, linesEdit(first, strokes)));
    EXPECT_TRUE(run(*a).ok);
    close(a);
    auto b = device("B");
    EXPECT_TRUE(run(*b).ok);
    close(b);

    a = device("A");
    typeDuringARunAndQuit(*a, id, onA, strokes);
    if (elsewhere) a->switchEntity(a->addEntity(-1, {.title = QStringLiteral("别的")})->id);
    close(a);
    b = device("B");
    EXPECT_TRUE(b->saveEditedEntity(b->getEntityDetailById(id), linesEdit(onB, strokes)));
    EXPECT_TRUE(run(*b).ok);
    close(b);
    return id;
  }
};

TEST_F(DevicesTest, AnEditedGuideNoteHoldsOnBothAfterANewDevicesFirstSync) {
  auto a = device("A");
  const QString stylus = a->guides().ids()[1];
  ASSERT_EQ(a->getEntityById(stylus)->title, QStringLiteral("⚠️window触控笔设置"));
  const QString mine = QStringLiteral("A 设备写的触控笔设置");
  ASSERT_TRUE(a->saveEditedEntity(a->getEntityDetailById(stylus), {.content = mine}));
  ASSERT_TRUE(run(*a).ok);
  close(a);

  // A new device: its own guide notes are newer, and still give way.
  auto d = device("D");
  ASSERT_TRUE(d->guides().isStock(*d->getEntityById(stylus)));
  const SyncRunResult first = run(*d);
  ASSERT_TRUE(first.ok) << first.msg.toStdString();
  EXPECT_EQ(contentOf(*d, stylus), mine);
  close(d);

  a = device("A");
  ASSERT_TRUE(run(*a).ok);
  EXPECT_EQ(contentOf(*a, stylus), mine);
  close(a);
  d = device("D");
  ASSERT_TRUE(run(*d).ok);
  EXPECT_EQ(contentOf(*d, stylus), mine);
}

TEST_F(DevicesTest, AWrongPasswordIsRefusedAndNoNoteOfAnotherDeviceChanges) {
  auto a = device("A");
  ConstEntityPtr n = a->addEntity(-1, {.title = QStringLiteral("A 的笔记")});
  ASSERT_TRUE(a->saveEditedEntity(n, {.content = QStringLiteral("只有 A 写过")}));
  ASSERT_TRUE(run(*a).ok);
  std::map<QString, QString> texts;
  for (const QString &id : a->state().allNoteList) texts[id] = contentOf(*a, id);
  close(a);
  const auto before = onService();

  auto c = device("C", QString());
  fake.clearRequests();
  const QVariantMap wrong = call([&](auto done) { NoteServices::of(*c).sync().checkSyncPassword(QStringLiteral("wrong99"), done); });
  EXPECT_EQ(wrong.value("msg"), SyncService::wrongSyncPassword());
  EXPECT_TRUE(c->state().md5key.isEmpty());
  // Without a password the run stops before anything goes up.
  EXPECT_EQ(run(*c).msg, SyncService::noSyncPassword());
  for (const OJson &body : bodies("/doc/list"))
    for (const OJson &record : body["docs"]) EXPECT_EQ(record["status"], 2) << record.dump();
  EXPECT_EQ(onService(), before);
  const QVariantMap right = call([&](auto done) { NoteServices::of(*c).sync().checkSyncPassword(QStringLiteral("secret1"), done); });
  EXPECT_EQ(right.value("status"), "OK");
  close(c);

  a = device("A");
  ASSERT_TRUE(run(*a).ok);
  for (const auto &[id, text] : texts) EXPECT_EQ(contentOf(*a, id), text) << id.toStdString();
}

TEST_F(DevicesTest, ALayerSwitchOnAnOlderCopyLosesToTheOtherDevicesEdit) {
  auto a = device("A");
  ConstEntityPtr n = a->addEntity(-1, {.title = QStringLiteral("共享")});
  const QString id = n->id;
  ASSERT_TRUE(a->saveEditedEntity(n, {.content = QStringLiteral("第一版")}));
  ASSERT_TRUE(run(*a).ok);
  close(a);
  auto b = device("B");
  ASSERT_TRUE(run(*b).ok);
  ASSERT_EQ(contentOf(*b, id), QStringLiteral("第一版"));
  close(b);

  a = device("A");
  ASSERT_TRUE(a->saveEditedEntity(a->getEntityDetailById(id), {.content = QStringLiteral("A 改过的第二版")}));
  ASSERT_TRUE(run(*a).ok);
  close(a);

  // B, still holding the first version, only puts the drawing layer on top.
  b = device("B");
  {
    EditorMachine em;
    em.setStore(b.get());
    ConstEntityPtr note = b->getEntityDetailById(id);
    const qint64 synced = note->updateTime;
    em.reInit(note);
    em.switchMode(EditorLayer::paint, {.entity = note});
    EXPECT_EQ(b->getEntityById(id)->mode, QStringLiteral("PAINT"));
    EXPECT_EQ(b->getEntityById(id)->updateTime, synced);
    em.cleanData();
  }
  ASSERT_TRUE(run(*b).ok);
  EXPECT_EQ(contentOf(*b, id), QStringLiteral("A 改过的第二版"));
  close(b);
  a = device("A");
  ASSERT_TRUE(run(*a).ok);
  EXPECT_EQ(contentOf(*a, id), QStringLiteral("A 改过的第二版"));
}

// Typed during a sync run, the program closed before the run ended, and the
// note edited on another device later: at the next start the paragraphs are
// merged with the service's copy before they go up, so both edits hold on
// both devices; where both changed a paragraph, the other device's stands and
// this device's is kept right after it.
struct UnsentCase {
  const char *name;
  QString first, onA, onB, merged;
  // The send of the merged paragraphs fails: they stay unsent, merged, and go
  // up with the next run.
  bool sendFails = false;
  // A's next start exchanges only that note, as opening it does, not a full run.
  bool opened = false;
  // The lines are strokes ("\n\n" apart), not paragraphs.
  bool strokes = false;
  // A had another note open when it ended, so the note is not read at start.
  bool elsewhere = false;
};

void PrintTo(const UnsentCase &c, std::ostream *os) { *os << c.name; }

class UnsentDevicesTest : public DevicesTest, public ::testing::WithParamInterface<UnsentCase> {};

TEST_P(UnsentDevicesTest, BothDevicesKeepEveryEdit) {
  const UnsentCase &c = GetParam();
  const QString id = editedOnBoth(c.first, c.onA, c.onB, c.strokes, c.elsewhere);

  auto a = device("A");
  ASSERT_EQ(a->unsentIds(), QStringList{id});
  if (c.sendFails) fake.script("/api/doc/line/save", {FakeService::Fault::none, 500, "{}"});
  if (c.opened) {
    const QVariantMap r = call([&](auto done) { NoteServices::of(*a).sync().getDockNewApi(id, done); });
    ASSERT_EQ(r.value("status"), "OK") << r.value("msg").toString().toStdString();
  } else {
    const SyncRunResult r = run(*a);
    ASSERT_TRUE(r.ok) << r.msg.toStdString();
  }
  EXPECT_EQ(linesOf(*a, id, c.strokes), c.merged);
  if (c.sendFails) {
    EXPECT_EQ(a->unsentIds(), QStringList{id});
    ASSERT_TRUE(run(*a).ok);
    EXPECT_EQ(linesOf(*a, id, c.strokes), c.merged);
  }
  // What the service lacked of the merged note went up.
  QTRY_VERIFY_WITH_TIMEOUT(a->unsentIds().isEmpty(), 30000);
  close(a);
  auto b = device("B");
  ASSERT_TRUE(run(*b).ok);
  EXPECT_EQ(linesOf(*b, id, c.strokes), c.merged);
  close(b);
  a = device("A");
  ASSERT_TRUE(run(*a).ok);
  EXPECT_EQ(linesOf(*a, id, c.strokes), c.merged);
}

const UnsentCase kUnsentCases[] = {
    {"OtherParagraphs", "第一段\n\n第二段", "第一段\n\n第二段 A 在同步中写的", "第一段 B 改的\n\n第二段",
     "第一段 B 改的\n\n第二段 A 在同步中写的"},
    {"OneParagraph", "第一段\n\n第二段\n\n第三段", "第一段\n\n第二段 A 写的\n\n第三段",
     "第一段\n\n第二段 B 写的\n\n第三段", "第一段\n\n第二段 B 写的\n\n第二段 A 写的\n\n第三段"},
    {"OneParagraphAndTheSendFails", "第一段\n\n第二段\n\n第三段", "第一段\n\n第二段 A 写的\n\n第三段",
     "第一段\n\n第二段 B 写的\n\n第三段", "第一段\n\n第二段 B 写的\n\n第二段 A 写的\n\n第三段", true},
    {"AParagraphAddedAboveOnTheOther", "甲\n\n乙", "甲\n\n乙 A", "新的\n\n甲\n\n乙", "新的\n\n甲\n\n乙 A"},
    {"AParagraphRemovedAboveOnTheOther", "甲\n\n乙\n\n丙", "甲\n\n乙\n\n丙 A", "乙\n\n丙", "乙\n\n丙 A"},
    {"AParagraphAddedOnEach", "甲", "甲\n\nA 加的", "B 加的\n\n甲", "B 加的\n\n甲\n\nA 加的"},
    {"OneParagraphOnOpening", "第一段\n\n第二段", "第一段\n\n第二段 A 写的", "第一段\n\n第二段 B 写的",
     "第一段\n\n第二段 B 写的\n\n第二段 A 写的", false, true},
    {"AParagraphAddedAboveOnOpening", "甲\n\n乙", "甲\n\n乙 A", "新的\n\n甲\n\n乙", "新的\n\n甲\n\n乙 A",
     false, true},
    {"OneStroke", "s1\n\ns2\n\ns3", "s1\n\ns2 A\n\ns3", "s1\n\ns2 B\n\ns3", "s1\n\ns2 B\n\ns2 A\n\ns3", false,
     false, true},
    {"AStrokeAddedOnEach", "s1", "s1\n\nA", "s1\n\nB", "s1\n\nB\n\nA", false, false, true},
    {"AParagraphAddedAboveWithAnotherNoteOpen", "甲\n\n乙", "甲\n\n乙 A", "新的\n\n甲\n\n乙", "新的\n\n甲\n\n乙 A",
     false, false, false, true},
    {"OneParagraphWithAnotherNoteOpen", "第一段\n\n第二段\n\n第三段", "第一段\n\n第二段 A 写的\n\n第三段",
     "第一段\n\n第二段 B 写的\n\n第三段", "第一段\n\n第二段 B 写的\n\n第二段 A 写的\n\n第三段", false, false, false, true},
    {"OneParagraphOnOpeningWithAnotherNoteOpen", "第一段\n\n第二段", "第一段\n\n第二段 A 写的",
     "第一段\n\n第二段 B 写的", "第一段\n\n第二段 B 写的\n\n第二段 A 写的", false, true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnsentDevicesTest, ::testing::ValuesIn(kUnsentCases),
                         [](const ::testing::TestParamInfo<UnsentCase> &info) { return std::string(info.param.name); });

// The service's copy merged into the open note while the page did not take
// it in place, then text typed during a held run and the program closed:
// only the typed paragraph is unsent, found against the merged note, so the
// other device's later edit of the merged paragraph stands alone.
TEST_F(DevicesTest, TextTypedAfterAMergeIsFoundAgainstTheMergedNote) {
  const QString id = sharedNoteEditedOnB();
  ASSERT_FALSE(id.isEmpty());

  auto a = device("A");
  {
    EditorMachine em;
    em.setStore(a.get());
    StoreSyncClient client(a.get());
    ChangeLoop loop(a.get(), &em, &client);
    a->switchEntity(id);
    em.reInit(a->state().currentEntity);
    loop.tick();  // the ledger taken
    ASSERT_TRUE(run(*a).ok);
    ASSERT_EQ(contentOf(*a, id), QStringLiteral("甲 B\n\n乙"));
    NoteServices::of(*a).sync().setIsUpdating(true);
    ASSERT_TRUE(a->saveEditedEntity(em.note().entity, {.content = QStringLiteral("甲 B\n\n乙 A")}));
    loop.tick();
    loop.finalCheck();
    const OJson unsent = a->unsent(id);
    ASSERT_TRUE(unsent.contains("contents")) << unsent.dump();
    EXPECT_EQ(unsent["contents"].size(), 1u) << unsent.dump();
    NoteServices::of(*a).sync().setIsUpdating(false);
    em.cleanData();
  }
  close(a);
  auto b = device("B");
  ASSERT_TRUE(b->saveEditedEntity(b->getEntityDetailById(id), {.content = QStringLiteral("甲 B 又改\n\n乙")}));
  ASSERT_TRUE(run(*b).ok);
  close(b);

  a = device("A");
  ASSERT_TRUE(run(*a).ok);
  expectBothHold(a, id, QStringLiteral("甲 B 又改\n\n乙 A"));
}

// Text typed during a run, just before the run exchanges that note: the
// note goes as older than the service's copy and the typed paragraph is
// merged into it, so the other device's edit of another paragraph stays.
TEST_F(DevicesTest, TextTypedDuringARunIsMergedIntoTheCopyTheRunFetches) {
  const QString id = sharedNoteEditedOnB();
  ASSERT_FALSE(id.isEmpty());

  auto a = device("A");
  a->switchEntity(id);
  bool typed = false;
  QObject::connect(&NoteServices::of(*a).sync(), &SyncService::aboutToExchange, a.get(), [&](const QString &at) {
    if (typed || at != id) return;
    typed = true;
    // As the change loop records it while the run holds the sends.
    ASSERT_TRUE(a->saveEditedEntity(a->getEntityDetailById(id), {.content = QStringLiteral("甲\n\n乙 A")}));
    a->setUnsent(id, OJson{{"contents", OJson::array({OJson::array({1, "乙 A", "乙"})})}});
  });
  ASSERT_TRUE(run(*a).ok);
  ASSERT_TRUE(typed);
  expectBothHold(a, id, QStringLiteral("甲 B\n\n乙 A"));
}

// A record of unsent changes that no longer stands (a paragraph changed
// since, an index past the end), is damaged or names a note that is gone:
// ignored and cleared, the note syncs as it stands, the other records go up.
TEST_F(DevicesTest, AnUnsentRecordThatNoLongerStandsIsIgnored) {
  auto a = device("A");
  ConstEntityPtr n = a->addEntity(-1, {.title = QStringLiteral("记录")});
  const QString id = n->id;
  ASSERT_TRUE(a->saveEditedEntity(n, {.content = QStringLiteral("甲\n\n乙")}));
  ConstEntityPtr m = a->addEntity(-1, {.title = QStringLiteral("另一篇")});
  ASSERT_TRUE(a->saveEditedEntity(m, {.content = QStringLiteral("丙")}));
  ASSERT_TRUE(run(*a).ok);
  a->setUnsent(id, OJson{{"contents", OJson::array({OJson::array({0, "不再是这段"}), OJson::array({7, "越界"}),
                                                    OJson::array({0, nullptr})})},
                         {"title", "旧标题"},
                         {"layers", OJson::array({"SKETCH"})}});
  a->setUnsent(QStringLiteral("0badc0de-0000-4000-8000-000000000000"), OJson{{"contents", OJson::array()}});
  a->setUnsent(m->id, OJson{{"contents", "damaged"}});
  close(a);

  a = device("A");
  EXPECT_EQ(a->unsentIds().size(), 3);
  fake.clearRequests();
  const SyncRunResult r = run(*a);
  ASSERT_TRUE(r.ok) << r.msg.toStdString();
  EXPECT_TRUE(bodies("/doc/line/save").empty());
  EXPECT_TRUE(bodies("/doc/extra-save").empty());
  EXPECT_TRUE(a->unsentIds().isEmpty());
  EXPECT_EQ(contentOf(*a, id), QStringLiteral("甲\n\n乙"));
  EXPECT_EQ(contentOf(*a, m->id), QStringLiteral("丙"));
  close(a);

  // A damaged key in the index: the store opens as it stands.
  a = device("A");
  const QString index = file::localPath() + "/" + a->indexName();
  close(a);
  QFile f(index);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  OJson root = OJson::parse(f.readAll().toStdString());
  f.close();
  root["unsent"] = 5;
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QByteArray::fromStdString(root.dump()));
  f.close();
  a = device("A");
  EXPECT_TRUE(a->unsentIds().isEmpty());
  EXPECT_EQ(contentOf(*a, id), QStringLiteral("甲\n\n乙"));
  ASSERT_TRUE(run(*a).ok);
}

}  // namespace
