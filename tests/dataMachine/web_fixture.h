// A store pointed at the loopback fake service, for the tests of its web operations.
#pragma once
#include "store_fixture.h"
#include "dataMachine/note_services.h"
#include "support/fake_service.h"

class WebTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The usage report would send on its own, among a test's requests.
    NoteMachine::delays().analysis = 600000;
    ASSERT_TRUE(fake.listen());
  }
  // A store pointed at the fake service.
  NoteServices::Owned machine() {
    auto m = NoteServices::make(NoteMachine::Options{.startInit = false});
    m->init();
    Deployment d;
    d.setSiteUrl(fake.url());
    d.setFileHostUrl(fake.url());
    NoteServices::of(*m).setDeployment(d);
    return m;
  }
  QVariantMap signIn(NoteMachine &m, const QString &account = "13800000000") {
    return call([&](auto done) { NoteServices::of(m).account().loginApi(account, FakeService::code(), done); });
  }
  static QVariantMap error(const QString &msg) { return {{"status", "ERROR"}, {"msg", msg}}; }
  FakeService fake;
};
