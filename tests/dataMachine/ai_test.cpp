/*
 * Tests the assistant calls of a store against a loopback fake service that serves both the site
 * and the text generation address. The fixture makes the store, runs its init and then gives it
 * the fake's addresses and key, so the fake must be listening first. Tests wait for an answer
 * through call(), then compare three things: the reply map, the request bodies the fake recorded
 * and the state left in the note or the assistant.
 */
#include "dataMachine/machine_testing.h"
#include "store_fixture.h"
#include "dataMachine/note_services.h"
#include "support/fake_service.h"
#include "web/text_gen_client.h"

#include <QSignalSpy>

namespace {
using Fault = FakeService::Fault;

class AiTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(fake.listen());
    m = NoteServices::make(NoteMachine::Options{.startInit = false});
    m->init();
    Deployment d;
    d.setSiteUrl(fake.url());
    d.setAiUrl(fake.url());
    d.setAiApiKey(FakeService::aiKey());
    NoteServices::of(*m).setDeployment(d);
  }
  // Counts only requests to the text generation path, from 0 in order of arrival. Returns by value
  // because the parsed document is a temporary.
  OJson sentMessages(int i) {
    return OJson::parse(fake.requestsTo(TextGenClient::path()).at(i).body.toStdString())["input"]["messages"];
  }
  FakeService fake;
  // Declared after the fake, so it is destroyed first and the service outlives the store that
  // calls it.
  NoteServices::Owned m;
};
}  // namespace

TEST_F(AiTest, ConversationGrowsWithEachAnswer) {
  ConstEntityPtr note = m->addEntity(1);
  ASSERT_TRUE(note);
  fake.setAiAnswer(QStringLiteral("一"));
  QVariantMap r = call([&](auto done) { NoteServices::of(*m).assistant().askTextGeneration(note, QStringLiteral("问一"), done); });
  ASSERT_EQ(r.value("status"), "OK") << r.value("msg").toString().toStdString();
  EXPECT_EQ(r.value("ans"), "一");
  EXPECT_GT(r.value("newUse").toLongLong(), 0);
  // The system message and the question; the answer then makes the note's three.
  EXPECT_EQ(sentMessages(0).size(), 2u);
  EXPECT_EQ(sentMessages(0)[0]["role"], "system");
  ASSERT_EQ(note->messages.size(), 3u);
  EXPECT_EQ(note->messages[2], (OJson{{"role", "assistant"}, {"content", "一"}}));

  r = call([&](auto done) { NoteServices::of(*m).assistant().askTextGeneration(note, QStringLiteral("问二"), done); });
  ASSERT_EQ(r.value("status"), "OK");
  const OJson second = sentMessages(1);
  // The three messages kept from the first round plus the new question; its answer brings the note
  // to five.
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[3], (OJson{{"role", "user"}, {"content", "问二"}}));
  EXPECT_EQ(note->messages.size(), 5u);

  // A failed answer leaves the conversation as it was.
  fake.script(TextGenClient::path(), {Fault::none, 500, "{}"});
  r = call([&](auto done) { NoteServices::of(*m).assistant().askTextGeneration(note, QStringLiteral("问三"), done); });
  EXPECT_EQ(r.value("status"), "ERROR");
  // Still five: the unanswered question is not kept either.
  EXPECT_EQ(note->messages.size(), 5u);
}

TEST_F(AiTest, DamagedConversationIsNeitherSentNorOverwritten) {
  ConstEntityPtr note = m->addEntity(1);
  // A number where the content should be text makes the conversation damaged.
  const OJson damaged = OJson::array({{{"role", "system"}, {"content", 5}}});
  NoteMachineTesting::inMemory(note).update({.messages = damaged});
  const QVariantMap r = call([&](auto done) { NoteServices::of(*m).assistant().askTextGeneration(note, QStringLiteral("问"), done); });
  ASSERT_EQ(r.value("status"), "OK");
  // The question goes out as if the note had no conversation yet, and the stored one stays
  // untouched.
  EXPECT_EQ(sentMessages(0), Assistant::askMessages(OJson::array(), "问"));
  EXPECT_EQ(note->messages, damaged);
}

TEST_F(AiTest, WordCounts) {
  QSignalSpy changed(&NoteServices::of(*m).assistant(), &Assistant::wordBytesChanged);
  NoteServices::of(*m).assistant().setWordBytes(12345, 1000000);
  // Shown as the count divided by 20000 with two decimals: 12345 gives 0.62 and 1000000 gives
  // 50.00.
  EXPECT_EQ(NoteServices::of(*m).assistant().wordBytes(), "0.62");
  EXPECT_EQ(NoteServices::of(*m).assistant().totalWordBytes(), "50.00");
  NoteServices::of(*m).assistant().setWordBytes(12345, 1000000);
  // Setting the same values again does not signal.
  EXPECT_EQ(changed.size(), 1);

  // Without a login nothing is sent.
  QVariantMap r = call([&](auto done) { NoteServices::of(*m).assistant().askAi(0, done); });
  EXPECT_EQ(r, (QVariantMap{{"status", "ERROR"}, {"msg", "请先登录"}}));

  r = call([&](auto done) { NoteServices::of(*m).account().loginApi("13800000000", FakeService::code(), done); });
  ASSERT_EQ(r.value("status"), "OK");
  fake.setWordBytes(100, 1000000);
  r = call([&](auto done) { NoteServices::of(*m).assistant().askAi(0, done); });
  EXPECT_EQ(r.value("wordBytes").toLongLong(), 100);
  r = call([&](auto done) { NoteServices::of(*m).assistant().askAi(50, done); });
  // The 50 newly used are added to the 100 the service held; asking with 0 only queried.
  EXPECT_EQ(r.value("wordBytes").toLongLong(), 150);
  EXPECT_EQ(r.value("totalWordBytes").toLongLong(), 1000000);
  const auto asks = fake.requestsTo("/api/gpt/ask");
  // Two, not three: the call before the login never reached the service.
  ASSERT_EQ(asks.size(), 2);
  EXPECT_EQ(OJson::parse(asks[0].body.toStdString()), (OJson{{"onlyQueryUse", true}, {"newUse", 0}}));
  EXPECT_EQ(OJson::parse(asks[1].body.toStdString()), (OJson{{"onlyQueryUse", false}, {"newUse", 50}}));

  fake.script("/api/gpt/ask", {Fault::none, 500, "{}"});
  r = call([&](auto done) { NoteServices::of(*m).assistant().askAi(10, done); });
  EXPECT_EQ(r.value("status"), "ERROR");
  // The failed report of 10 is not counted.
  EXPECT_EQ(fake.wordBytes(), 150);
}
