// A store signed in to the loopback fake with sync possible: sync switched
// on, a sync password set, user id "u1", every address pointed at the fake.
#pragma once
#include "store_fixture.h"
#include "dataMachine/note_services.h"
#include "support/fake_object_store.h"
#include "support/fake_service.h"
#include "user_fields.h"

class CloudTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Renumbering, the new-note upload and the usage report would send on their own.
    NoteMachine::delays().renumber = 600000;
    NoteMachine::delays().newNoteUpload = 600000;
    NoteMachine::delays().analysis = 600000;
    ASSERT_TRUE(fake.listen());
    m = load();
    Deployment d;
    ASSERT_TRUE(Deployment::forServer(fake.url(), &d));
    NoteServices::of(*m).setDeployment(d);
    NoteServices::of(*m).setTimeouts(30000, 30000);
    NoteServices::of(*m).account().setToken(fake.signIn(QStringLiteral("13900000000")));
    setUserFields(*m, {{"id", "u1"}, {"phone", "13900000000"}, {"cloud", true}});
    NoteServices::of(*m).sync().setMd5key(QStringLiteral("sync-password"));
    ASSERT_EQ(NoteServices::of(*m).sync().verifyCloud().value("status"), "OK");
  }
  // The body of the last request to an "/api" path.
  OJson lastBody(const QString &path) const {
    const auto sent = fake.requestsTo("/api" + path);
    if (sent.isEmpty()) return nullptr;
    return OJson::parse(sent.last().body.toStdString(), nullptr, false);
  }
  void syncOff() { setUserFields(*m, {{"cloud", false}}); }

  FakeService fake;
  NoteServices::Owned m;
};
