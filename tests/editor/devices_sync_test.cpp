// Three data folders of one account, used one after the other as three
// devices would, syncing through the loopback service: the guide notes of a
// new device, a wrong sync password, and a layer switch on an older copy.
#include "dataMachine/sync_fixture.h"
#include "editor/editor_machine.h"

namespace {

class DevicesTest : public SyncTest {
protected:
  // The program pointed at the data folder of that device (made on first use).
  void use(const QString &device) {
    NoteWriter::shared().drain();
    const QString base = folders_.contains(device) ? folders_[device] : testenv::freshDir("device-" + device);
    folders_[device] = base;
    QDir().mkpath(base + "/korvane");
    file::writeAbsolute(file::locationDir() + "/base_data.json",
                        QStringLiteral(R"({"basePath":"%1","dbFile":"db.json"})").arg(base).toUtf8());
    file::resetCache();
    data = file::localPath();
    QDir().mkpath(data + "/entity");
  }
  // That device's store, signed in with sync on; the sync password "secret1"
  // unless told otherwise ("" none).
  std::unique_ptr<NoteMachine> device(const QString &name, const QString &password = QStringLiteral("secret1")) {
    use(name);
    auto m = freshStore();
    if (m->account().tokenStore().token().isEmpty()) {
      const QVariantMap r = call([&](auto done) { m->account().loginApi(kAccount, FakeService::code(), done); });
      EXPECT_EQ(r.value("status"), "OK");
    }
    setUserFields(*m, {{"cloud", true}});
    if (!password.isEmpty()) m->sync().setMd5key(password);
    return m;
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

private:
  QHash<QString, QString> folders_;
};

TEST_F(DevicesTest, AnEditedGuideNoteHoldsOnBothAfterANewDevicesFirstSync) {
  auto a = device("A");
  const QString stylus = a->guideIds()[1];
  ASSERT_EQ(a->getEntityById(stylus)->title, QStringLiteral("⚠️window触控笔设置"));
  const QString mine = QStringLiteral("A 设备写的触控笔设置");
  ASSERT_TRUE(a->saveEditedEntity(a->getEntityDetailById(stylus), {.content = mine}));
  ASSERT_TRUE(run(*a).ok);
  close(a);

  // A new device: its own guide notes are newer, and still give way.
  auto d = device("D");
  ASSERT_TRUE(d->isStockGuide(*d->getEntityById(stylus)));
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

}  // namespace
