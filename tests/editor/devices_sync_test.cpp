// Three data folders of one account, used one after the other as three
// devices would, syncing through the loopback service: the guide notes of a
// new device, a wrong sync password, a layer switch on an older copy, and
// text left unsent when the program ends during a sync run.
#include "dataMachine/sync_fixture.h"
#include "editor/change_loop.h"
#include "editor/editor_machine.h"
#include "editor/sync_client.h"

namespace {

class DevicesTest : public SyncTest {
protected:
  void use(const QString &device) { useDevice(device, QStringLiteral("device-")); }
  // That device's store, signed in with sync on; the sync password "secret1"
  // unless told otherwise ("" none).
  std::unique_ptr<NoteMachine> device(const QString &name, const QString &password = QStringLiteral("secret1")) {
    use(name);
    return machine(password);
  }
  void close(std::unique_ptr<NoteMachine> &m) {
    m->waitForWrites();
    m.reset();
  }
  QString contentOf(NoteMachine &m, const QString &id) {
    EntityPtr e = m.getEntityDetailById(id);
    return e && e->content ? *e->content : QString();
  }
  // Every note the service holds, as it holds it.
  std::map<QString, Json> onService() {
    std::map<QString, Json> out;
    for (const QString &id : fake.notes().ids(account())) out[id] = *fake.notes().note(account(), id);
    return out;
  }

  // Opens the note on that device, saves `content` while a sync run is under
  // way, and ends the program before the run does: the change stays unsent.
  void typeDuringARunAndQuit(NoteMachine &m, const QString &id, const QString &content) {
    EditorMachine em;
    em.setStore(&m);
    StoreSyncClient client(&m);
    ChangeLoop loop(&m, &em, &client);
    m.switchEntity(id);
    em.reInit(m.currentEntity());
    loop.tick();  // the ledger taken
    m.sync().setIsUpdating(true);
    ASSERT_TRUE(m.saveEditedEntity(em.note().entity, {.content = content}));
    loop.tick();
    loop.finalCheck();
    EXPECT_FALSE(m.unsent(id).is_null());
    m.sync().setIsUpdating(false);
    em.cleanData();
  }

  // A note made on A with `first` and taken by B; then typed into on A
  // during a run that A quits (`onA` left unsent), and edited on B, which
  // syncs (`onB`). Returns the note's id.
  QString editedOnBoth(const QString &first, const QString &onA, const QString &onB) {
    auto a = device("A");
    EntityPtr n = a->addEntity(-1, {.title = QStringLiteral("共享")});
    const QString id = n->id;
    EXPECT_TRUE(a->saveEditedEntity(n, {.content = first}));
    EXPECT_TRUE(run(*a).ok);
    close(a);
    auto b = device("B");
    EXPECT_TRUE(run(*b).ok);
    close(b);

    a = device("A");
    typeDuringARunAndQuit(*a, id, onA);
    close(a);
    b = device("B");
    EXPECT_TRUE(b->saveEditedEntity(b->getEntityDetailById(id), {.content = onB}));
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
  EntityPtr n = a->addEntity(-1, {.title = QStringLiteral("A 的笔记")});
  ASSERT_TRUE(a->saveEditedEntity(n, {.content = QStringLiteral("只有 A 写过")}));
  ASSERT_TRUE(run(*a).ok);
  std::map<QString, QString> texts;
  for (const QString &id : a->allNoteList()) texts[id] = contentOf(*a, id);
  close(a);
  const auto before = onService();

  auto c = device("C", QString());
  fake.clearRequests();
  const QVariantMap wrong = call([&](auto done) { c->sync().checkSyncPassword(QStringLiteral("wrong99"), done); });
  EXPECT_EQ(wrong.value("msg"), SyncService::wrongSyncPassword());
  EXPECT_TRUE(c->md5key().isEmpty());
  // Without a password the run stops before anything goes up.
  EXPECT_EQ(run(*c).msg, SyncService::noSyncPassword());
  for (const OJson &body : bodies("/doc/list"))
    for (const OJson &record : body["docs"]) EXPECT_EQ(record["status"], 2) << record.dump();
  EXPECT_EQ(onService(), before);
  const QVariantMap right = call([&](auto done) { c->sync().checkSyncPassword(QStringLiteral("secret1"), done); });
  EXPECT_EQ(right.value("status"), "OK");
  close(c);

  a = device("A");
  ASSERT_TRUE(run(*a).ok);
  for (const auto &[id, text] : texts) EXPECT_EQ(contentOf(*a, id), text) << id.toStdString();
}

TEST_F(DevicesTest, ALayerSwitchOnAnOlderCopyLosesToTheOtherDevicesEdit) {
  auto a = device("A");
  EntityPtr n = a->addEntity(-1, {.title = QStringLiteral("共享")});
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
    EntityPtr note = b->getEntityDetailById(id);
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
// note edited on another device later: the next start sends the paragraph
// before the note is exchanged, so both edits hold on both devices.
TEST_F(DevicesTest, TextTypedDuringASyncRunAndLeftUnsentGoesUpAtTheNextStart) {
  const QString id = editedOnBoth(QStringLiteral("第一段\n\n第二段"), QStringLiteral("第一段\n\n第二段 A 在同步中写的"),
                                  QStringLiteral("第一段 B 改的\n\n第二段"));

  auto a = device("A");
  ASSERT_EQ(a->unsentIds(), QStringList{id});
  ASSERT_TRUE(run(*a).ok);
  const QString both = QStringLiteral("第一段 B 改的\n\n第二段 A 在同步中写的");
  EXPECT_EQ(contentOf(*a, id), both);
  EXPECT_TRUE(a->unsentIds().isEmpty());
  close(a);
  auto b = device("B");
  ASSERT_TRUE(run(*b).ok);
  EXPECT_EQ(contentOf(*b, id), both);
}

// The same paragraph edited on both devices, and this device's change not
// taken by the service at the next start: the run goes on, the service's
// paragraph stands and this device's is kept right after it, on both devices.
TEST_F(DevicesTest, AParagraphChangedOnBothDevicesKeepsBothVersions) {
  const QString id = editedOnBoth(QStringLiteral("第一段\n\n第二段\n\n第三段"), QStringLiteral("第一段\n\n第二段 A 写的\n\n第三段"),
                                  QStringLiteral("第一段\n\n第二段 B 写的\n\n第三段"));

  auto a = device("A");
  fake.script("/api/doc/line/save", {FakeService::Fault::none, 500, "{}"});
  const SyncRunResult r = run(*a);
  ASSERT_TRUE(r.ok) << r.msg.toStdString();
  const QString both = QStringLiteral("第一段\n\n第二段 B 写的\n\n第二段 A 写的\n\n第三段");
  EXPECT_EQ(contentOf(*a, id), both);
  // What the service lacked of the merged note went up after the merge.
  QTRY_VERIFY_WITH_TIMEOUT(a->unsentIds().isEmpty(), 30000);
  close(a);
  auto b = device("B");
  ASSERT_TRUE(run(*b).ok);
  EXPECT_EQ(contentOf(*b, id), both);
}

// A record of unsent changes that no longer stands (a paragraph changed
// since, an index past the end), is damaged or names a note that is gone:
// ignored and cleared, the note syncs as it stands, the other records go up.
TEST_F(DevicesTest, AnUnsentRecordThatNoLongerStandsIsIgnored) {
  auto a = device("A");
  EntityPtr n = a->addEntity(-1, {.title = QStringLiteral("记录")});
  const QString id = n->id;
  ASSERT_TRUE(a->saveEditedEntity(n, {.content = QStringLiteral("甲\n\n乙")}));
  EntityPtr m = a->addEntity(-1, {.title = QStringLiteral("另一篇")});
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
