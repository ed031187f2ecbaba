/*
 * Sends conversations through a TextGenClient to a local FakeService and checks both ends: the
 * request as the service recorded it and the answer as the callback received it. ask() turns the
 * callback into a return value by running the event loop. The first test follows one good exchange
 * and one refused key, the second runs a table of broken replies through a single client.
 */
#include "support/fake_service.h"
#include "web/text_gen_client.h"

#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {
using Fault = FakeService::Fault;
const QString kPath = TextGenClient::path();

// Waits up to 30 s for the callback. An empty optional means that no answer came at all, which is
// different from an answer whose ok is false, so callers assert on it before they dereference it.
std::optional<TextGenClient::Answer> ask(TextGenClient &c, const OJson &messages) {
  QObject context;
  std::optional<TextGenClient::Answer> got;
  c.ask(messages, &context, [&](const TextGenClient::Answer &a) { got = a; });
  (void)QTest::qWaitFor([&] { return got.has_value(); }, 30000);
  return got;
}

OJson conversation() {
  // Inner lists of pairs that begin with a string become JSON objects; array() makes sure that the
  // outer list stays an array.
  return OJson::array({{{"role", "system"}, {"content", "你是一个AI助理"}}, {{"role", "user"}, {"content", "你好"}}});
}
}  // namespace

TEST(TextGenClient, SendsKeyBodyAndReadsAnswer) {
  FakeService fake;
  ASSERT_TRUE(fake.listen());
  fake.setAiAnswer(QStringLiteral("你好！"));
  TextGenClient c;
  c.setSettings({.serviceUrl = fake.url(), .apiKey = FakeService::aiKey()});
  const auto a = ask(c, conversation());
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->ok) << a->error.toStdString();
  EXPECT_EQ(a->content, QStringLiteral("你好！"));
  EXPECT_EQ(a->role, QStringLiteral("assistant"));
  EXPECT_GT(a->used, 0);
  ASSERT_EQ(fake.requestsTo(kPath).size(), 1);
  const FakeService::Request sent = fake.requestsTo(kPath).first();
  EXPECT_EQ(sent.header("authorization"), "Bearer " + FakeService::aiKey().toUtf8());
  EXPECT_EQ(sent.header("content-type"), "application/json");
  // The token and os headers that WebClient sends must not show up in this request.
  EXPECT_EQ(sent.header("token"), "");
  EXPECT_EQ(sent.header("os"), "");
  const OJson body = OJson::parse(sent.body.toStdString());
  EXPECT_EQ(body["model"], "qwen-turbo");
  EXPECT_EQ(body["input"]["messages"], conversation());
  EXPECT_EQ(body["parameters"]["result_format"], "message");
  EXPECT_EQ(body["parameters"]["enable_search"], false);
  EXPECT_DOUBLE_EQ(body["parameters"]["temperature"].get<double>(), 1.2);
  // The seed is not a fixed value, so just its range is checked, both ends included.
  const int seed = body["parameters"]["seed"].get<int>();
  EXPECT_TRUE(seed >= 0 && seed <= 9999);

  // A wrong key is the service's 401.
  c.setSettings({.serviceUrl = fake.url(), .apiKey = QStringLiteral("wrong")});
  // The same client asks again, so this also shows that a changed key applies to the next request.
  const auto refused = ask(c, conversation());
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->error, QStringLiteral("HTTP 401"));
}

TEST(TextGenClient, BadRepliesAreErrors) {
  FakeService fake;
  ASSERT_TRUE(fake.listen());
  TextGenClient c;
  // The 1500 ms receive limit is far below the 30 s that ask() waits, so in the silence row the
  // client itself reports the failure before the helper gives up.
  c.setSettings({.serviceUrl = fake.url(), .apiKey = FakeService::aiKey(), .connectTimeoutMs = 5000, .receiveTimeoutMs = 1500});
  const QString noAnswer = TextGenClient::noAnswer();
  struct Case {
    const char *what;
    FakeService::Reply reply;
    QString error;  // "" : any non-empty text
  } cases[] = {
      {"500", {Fault::none, 500, "{}"}, QStringLiteral("HTTP 500")},
      {"html", {Fault::html, 200, {}}, {}},
      {"cut body", {Fault::cutBody, 200, R"({"output":{"choices":[]}})"}, {}},
      {"silence", {Fault::silence, 200, {}}, {}},
      {"no choices", {Fault::none, 200, R"({"output":{"choices":[]}})"}, {}},
      {"empty content", {Fault::none, 200, R"({"output":{"choices":[{"message":{"role":"assistant","content":""}}]}})"},
       noAnswer},
      {"absent content", {Fault::none, 200, R"({"output":{"choices":[{"message":{"role":"assistant"}}]}})"}, noAnswer},
      {"too large", {Fault::none, 200, QByteArray(TextGenClient::kMaxReply + 10, ' ')}, {}},
  };
  for (const Case &k : cases) {
    fake.script(kPath, k.reply);
    const auto a = ask(c, conversation());
    ASSERT_TRUE(a) << k.what;
    EXPECT_FALSE(a->ok) << k.what;
    if (k.error.isEmpty()) EXPECT_FALSE(a->error.isEmpty()) << k.what;
    else EXPECT_EQ(a->error, k.error) << k.what;
  }
  // Plain http to another host is never asked.
  c.setSettings({.serviceUrl = QStringLiteral("http://example.invalid"), .apiKey = FakeService::aiKey()});
  fake.clearRequests();
  const auto a = ask(c, conversation());
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->ok);
}
