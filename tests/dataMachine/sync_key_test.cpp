// A stored sync key that opens none of the account's notes (stored before
// passwords were checked): checked before anything goes up under it, refused
// across restarts, and once the right password is set every note reaches the
// other device; notes a refused key sent are sent again under the right one.
#include "sync_fixture.h"
#include "dataMachine/note_services.h"

#include <QSignalSpy>

namespace {
class SyncKeyTest : public SyncTest {
protected:
  void use(const QString &device) { useDevice(device, QStringLiteral("key-device-")); }
  // That device's store as it starts, signed in with sync on; its stored key
  // as the index holds it.
  NoteServices::Owned start(const QString &name) {
    use(name);
    return machine(QString());
  }
  void close(NoteServices::Owned &m) {
    m->flushIndex();
    m->waitForWrites();
    m.reset();
  }
  static QString contentOf(NoteMachine &m, const QString &id) {
    ConstEntityPtr e = m.getEntityDetailById(id);
    return e && e->content ? *e->content : QString();
  }
  // Whether every encrypted paragraph and summary the service holds opens
  // with the password.
  bool serviceOpensWith(const QString &password) {
    const QString key = EncryptData::generateMD5(password);
    auto opens = [&](const Json &text) {
      if (!text.is_string() || text == "{{SPACE}}" || !EncryptData::isCipherText(QString::fromStdString(text.get<std::string>())))
        return true;
      try {
        EncryptData::decryptAES(QString::fromStdString(text.get<std::string>()), key, Deployment::defaultCounterBlock());
        return true;
      } catch (const std::exception &) {
        return false;
      }
    };
    for (const QString &id : fake.notes().ids(account())) {
      const Json n = *fake.notes().note(account(), id);
      if (n.contains("summary") && !opens(n["summary"])) return false;
      if (n.contains("contents") && n["contents"].is_array())
        for (const Json &item : n["contents"])
          if (!opens(item.value("content", Json()))) return false;
    }
    return true;
  }
  // Whether any request so far carried a note's text up (a change send, a
  // single exchange, or a record that is not a deletion in a batch).
  bool anythingWentUp() const {
    if (!fake.requestsTo("/api/doc/line/save").isEmpty() || !fake.requestsTo("/api/doc/save").isEmpty()) return true;
    for (const OJson &body : bodies("/doc/list"))
      for (const OJson &record : body["docs"])
        if (record.value("status", 2) != 2) return true;
    return false;
  }

private:
};
}  // namespace

TEST_F(SyncKeyTest, AWrongStoredKeySendsNothingAndTheRightOneSendsEverything) {
  // Device A holds the account's notes under the right password.
  auto a = start("A");
  NoteServices::of(*a).sync().setMd5key("secret1");
  ConstEntityPtr fromA = a->addEntity(-1, {.title = QStringLiteral("A 的笔记")});
  ASSERT_TRUE(a->saveEditedEntity(fromA, {.content = QStringLiteral("A 写的文字")}));
  ASSERT_TRUE(run(*a).ok);
  close(a);

  // Device B has a key stored before passwords were checked, and a note of its own.
  auto b = start("B");
  ASSERT_TRUE(b->setSyncDigest(EncryptData::generateMD5("wrong99")));
  EXPECT_FALSE(NoteServices::of(*b).sync().isKeyChecked());
  ConstEntityPtr fromB = b->addEntity(-1, {.title = QStringLiteral("B 的笔记")});
  const QString mine = fromB->id;
  ASSERT_TRUE(b->saveEditedEntity(fromB, {.content = QStringLiteral("B 写的文字")}));
  close(b);

  // It restarts, types and syncs: nothing goes up under the wrong key.
  fake.clearRequests();
  b = start("B");
  EXPECT_NE(NoteServices::of(*b).sync().verifyCloud().value("status"), "OK");
  ASSERT_TRUE(b->saveEditedEntity(b->getEntityDetailById(mine), {.content = QStringLiteral("B 写的文字，又改了")}));
  const QVariantMap sent = call([&](auto d) {
    NoteServices::of(*b).sync().updateDockLineApi(mine, LineKind::contents, {{0, QStringLiteral("B 写的文字，又改了")}}, d);
  });
  EXPECT_NE(sent.value("status"), "OK");
  auto outlet = std::make_shared<RecordingOutlet>();
  const SyncRunResult refused = run(*b, SyncCopy::home, outlet);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.msg, SyncService::keyRefusedText());
  EXPECT_EQ(outlet->opened, QStringList{"/account@1000"});
  EXPECT_TRUE(NoteServices::of(*b).sync().isKeyRefused());
  EXPECT_FALSE(anythingWentUp());
  close(b);

  // Still refused after another restart, before any request.
  fake.clearRequests();
  b = start("B");
  EXPECT_TRUE(NoteServices::of(*b).sync().isKeyRefused());
  EXPECT_EQ(run(*b).msg, SyncService::keyRefusedText());
  EXPECT_FALSE(anythingWentUp());

  // The right password: B's notes go up, A's come down.
  const QVariantMap right = call([&](auto d) { NoteServices::of(*b).sync().checkSyncPassword(QStringLiteral("secret1"), d); });
  ASSERT_EQ(right.value("status"), "OK");
  NoteServices::of(*b).sync().setMd5key("secret1");
  EXPECT_FALSE(NoteServices::of(*b).sync().isKeyRefused());
  const SyncRunResult synced = run(*b);
  ASSERT_TRUE(synced.ok) << synced.msg.toStdString();
  EXPECT_EQ(contentOf(*b, fromA->id), QStringLiteral("A 写的文字"));
  close(b);
  EXPECT_TRUE(serviceOpensWith("secret1"));

  // The other device reads every note.
  a = start("A");
  ASSERT_TRUE(run(*a).ok);
  EXPECT_EQ(contentOf(*a, mine), QStringLiteral("B 写的文字，又改了"));
  EXPECT_FALSE(contentOf(*a, mine).contains(SyncService::decryptFailMarker()));
}

// A key checked once is not checked again at the next start; a new account
// with nothing encrypted takes any key.
TEST_F(SyncKeyTest, AKeyIsCheckedOnceAndKeptChecked) {
  auto b = start("B");
  ASSERT_TRUE(b->setSyncDigest(EncryptData::generateMD5("first1")));
  EXPECT_FALSE(NoteServices::of(*b).sync().isKeyChecked());
  ASSERT_TRUE(run(*b).ok);  // checked first: nothing to open yet
  EXPECT_TRUE(NoteServices::of(*b).sync().isKeyChecked());
  close(b);
  fake.clearRequests();
  b = start("B");
  EXPECT_TRUE(NoteServices::of(*b).sync().isKeyChecked());
  EXPECT_EQ(NoteServices::of(*b).sync().verifyCloud().value("status"), "OK");
  ASSERT_TRUE(run(*b).ok);
  // No probe of the account's notes: nothing changed, nothing asked but that.
  EXPECT_EQ(fake.requestsTo("/api/doc/check-user").size(), 1);
  EXPECT_TRUE(fake.requestsTo("/api/doc/check-all").isEmpty());
}

// Notes a refused key sent in the batch that found it out go again under the
// right one: the service then holds nothing the right key cannot open.
TEST_F(SyncKeyTest, NotesSentUnderARefusedKeyAreSentAgain) {
  Json held = returned("theirs");
  held["contents"] = contents({"别的设备的文字"});
  fake.notes().put(account(), held);
  ASSERT_TRUE(waitFor([&] { return Entity::nowMs() > fake.notes().lastSync(account()); }, 5000));
  auto m = start("B");
  // Checked against what the account held then (a stale check), then a batch tells.
  NoteServices::of(*m).sync().setMd5key("wrong99");
  ConstEntityPtr mine = m->addEntity(-1, {.title = QStringLiteral("本机")});
  ASSERT_TRUE(m->saveEditedEntity(mine, {.content = QStringLiteral("本机的文字")}));
  EXPECT_EQ(run(*m).msg, SyncService::keyRefusedText());
  EXPECT_FALSE(serviceOpensWith("secret1"));
  EXPECT_TRUE(m->state().resendList.contains(mine->id));
  close(m);
  m = start("B");
  EXPECT_TRUE(NoteServices::of(*m).sync().isKeyRefused());
  EXPECT_TRUE(m->state().resendList.contains(mine->id));
  NoteServices::of(*m).sync().setMd5key("secret1");
  EXPECT_TRUE(m->state().resendList.isEmpty());
  ASSERT_TRUE(run(*m).ok);
  EXPECT_TRUE(serviceOpensWith("secret1"));
}
