/*
 * Drives a WebClient against a FakeService that plays scripted replies, and checks what reaches
 * the callback and what went over the wire. A test scripts a reply for a path, posts, runs the
 * event loop until the result is there, then reads the requests the service recorded. The scripted
 * path carries the "/api" of the base URL, while the posted path does not. Covered are the reading
 * of replies, transport failures, the size limit, request headers and addresses, the lifetime of
 * callbacks and the queue of waiting requests.
 */
#include "support/fake_service.h"
#include "web/web_client.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Fault = FakeService::Fault;

// Bundles a client with the token it reads and the context its callbacks hang on. The token source
// captures this, so a Client must stay where it was built and not be copied or moved. web is
// declared last and is therefore destroyed first, while the token and the context still exist.
struct Client {
  explicit Client(const QString &site, QString token = QStringLiteral("tok")) : token(std::move(token)) {
    web.setSettings({.baseUrl = site + "/api", .connectTimeoutMs = 30000, .receiveTimeoutMs = 30000});
    // The member is read at each call, so a test can change or clear c.token between posts. this->
    // is needed because the constructor's parameter has the same name, is already moved from and
    // ends with the constructor.
    web.setTokenSource([this] { return this->token; });
  }
  // Posts and waits for the answer.
  std::optional<WebResult> post(const QString &path, const OJson &body = OJson()) {
    // The 90 s wait is longer than the connect and receive limits together (30 s + 30 s), so a
    // timeout in the client arrives as a result; an empty optional means that the callback did not
    // run.
    std::optional<WebResult> got;
    web.post(path, body, &context, [&](const WebResult &r) { got = r; });
    (void)QTest::qWaitFor([&] { return got.has_value(); }, 90000);
    return got;
  }
  QString token;
  QObject context;
  WebClient web;
};
}  // namespace

TEST(WebClient, ReplyRules) {
  FakeService fake;
  ASSERT_TRUE(fake.listen());
  struct Case {
    const char *what;
    FakeService::Reply reply;
    const char *message;  // nullptr: resolved
    // An integer code is kept as a number, 7 as qint64 7, and a missing code counts as 1. A code
    // of another type is kept as its JSON text: the string "0" keeps its quotes and 0.0 its
    // decimal point, and neither passes for the integer 0.
    QVariant detail;
  } cases[] = {
      {"data not a list or map", {Fault::none, 200, R"({"code":0,"data":5})"}, nullptr, {}},
      {"no code, no message", {Fault::none, 200, R"({"data":{}})"}, "code:1", qint64(1)},
      {"code without message", {Fault::none, 200, R"({"code":401,"message":""})"}, "code:401", qint64(401)},
      {"service message", {Fault::none, 200, R"({"code":7,"message":"余额不足"})"}, "余额不足", qint64(7)},
      {"code as text", {Fault::none, 200, R"({"code":"0","data":{}})"}, R"(code:"0")", QString(R"("0")")},
      {"code as real", {Fault::none, 200, R"({"code":0.0,"data":{}})"}, "code:0.0", QString("0.0")},
      {"status 201", {Fault::none, 201, R"({"code":0,"data":{}})"}, "请求出错", QString("statusCode:201")},
      {"status 401", {Fault::none, 401, R"({"code":0})"}, "请求出错", QString("statusCode:401")},
      {"html page", {Fault::html, 200, {}}, "请求出错", QString("body:not an object")},
      {"array body", {Fault::none, 200, "[1,2]"}, "请求出错", QString("body:not an object")},
      {"empty body", {Fault::none, 200, ""}, "请求出错", QString("body:not an object")},
      {"nested too deep", {Fault::none, 200, QByteArray(300, '[') + QByteArray(300, ']')}, "请求出错",
       QString("body:too deep")},
  };
  Client c(fake.url());
  for (const Case &k : cases) {
    fake.script("/api/x", k.reply);
    const auto r = c.post("/x");
    ASSERT_TRUE(r) << k.what;
    if (!k.message) {
      EXPECT_TRUE(r->ok()) << k.what;
      // Data that is neither a list nor a map, such as 5, does not fail the reply; it is dropped
      // and reads as null.
      EXPECT_TRUE(r->data.is_null()) << k.what;
      continue;
    }
    // Must stop the test here, since failure is read through a pointer in the next checks.
    ASSERT_FALSE(r->ok()) << k.what;
    EXPECT_EQ(r->failure->message, QString::fromUtf8(k.message)) << k.what;
    EXPECT_EQ(r->failure->detail, k.detail) << k.what << " " << r->failure->detail.toString().toStdString();
  }
  // Lists stay lists, large integers stay integers.
  fake.script("/api/x", {Fault::none, 200, R"({"code":0,"data":[]})"});
  auto r = c.post("/x");
  ASSERT_TRUE(r && r->ok());
  EXPECT_TRUE(r->data.is_array() && r->data.empty());
  fake.script("/api/x", {Fault::none, 200, R"({"code":0,"data":{"n":10737418240,"f":1.5}})"});
  r = c.post("/x");
  ASSERT_TRUE(r && r->ok());
  // 10737418240 is ten times 2^30, beyond 32 bits, so a narrower integer type would lose it and a
  // real would fail this check.
  EXPECT_TRUE(r->data["n"].is_number_integer());
  EXPECT_EQ(r->data["n"].get<qint64>(), 10737418240LL);
}

TEST(WebClient, TransportFailures) {
  FakeService fake;
  ASSERT_TRUE(fake.listen());
  Client c(fake.url());
  // Settings are replaced as a whole, so the address is given again. The 300 ms receive limit lets
  // the silence round end quickly.
  c.web.setSettings({.baseUrl = fake.url() + "/api", .connectTimeoutMs = 30000, .receiveTimeoutMs = 300});
  for (Fault f : {Fault::cutBody, Fault::reset, Fault::silence}) {
    // Qt sends a request again when its connection closes before any answer
    // byte: every attempt meets the reset.
    for (int i = 0; i < (f == Fault::reset ? 3 : 1); ++i) fake.script("/api/x", {f, 200, R"({"code":0,"data":{"a":1}})"});
    const auto r = c.post("/x");
    ASSERT_TRUE(r) << int(f);
    ASSERT_FALSE(r->ok()) << int(f);
    EXPECT_EQ(r->failure->message, "请求出错") << int(f);
    EXPECT_TRUE(r->failure->detail.toString().startsWith("requestError:")) << r->failure->detail.toString().toStdString();
    // The reset round is left out because Qt itself may repeat that request, so its count is not
    // fixed.
    if (f != Fault::reset) {
      EXPECT_EQ(fake.requestsTo("/api/x").size(), 1) << "not retried " << int(f);
    }
    fake.clearRequests();
  }
  // Nothing listens behind the port.
  QString closedUrl;
  {
    // Listening first yields a real port number; once the block ends the port is closed, and the
    // address points at nothing.
    FakeService gone;
    ASSERT_TRUE(gone.listen());
    closedUrl = gone.url();
  }
  Client refused(closedUrl);
  const auto r = refused.post("/x");
  ASSERT_TRUE(r && !r->ok());
  EXPECT_EQ(r->failure->message, "请求出错");
  EXPECT_TRUE(r->failure->detail.toString().startsWith("requestError:"));
}

// A reply larger than the limit is refused unread, by what it announces or
// by what it brings; the default limit holds a whole "/doc/list" batch of
// ten notes at the store's 128 MB note limit.
TEST(WebClient, RepliesOverTheLimitAreRefused) {
  // 128 MB is 134217728 bytes, so ten such notes come to 1342177280 bytes.
  EXPECT_GE(WebClient::kMaxReplyBytes, qint64(10) * (qint64(128) << 20));
  EXPECT_EQ(WebClient::Settings{}.maxReplyBytes, WebClient::kMaxReplyBytes);
  FakeService fake;
  ASSERT_TRUE(fake.listen());
  Client c(fake.url());
  c.web.setSettings({.baseUrl = fake.url() + "/api", .connectTimeoutMs = 30000, .receiveTimeoutMs = 30000, .maxReplyBytes = 1000});
  // Builds a valid reply of exactly size bytes by padding the text field. Head and tail take 23 +
  // 3 bytes, so size 1000 gets 974 letters; size must be at least 26.
  const auto reply = [](qsizetype size) {
    const QByteArray head = R"({"code":0,"data":{"t":")", tail = R"("}})";
    return head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
  };
  struct Case {
    FakeService::Reply reply;
    bool ok;
  } cases[] = {
      {{Fault::none, 200, reply(1000)}, true},
      {{Fault::none, 200, reply(1001)}, false},
      {{Fault::none, 200, reply(50000)}, false},
      {{Fault::cutBody, 200, reply(900)}, false},  // announces 1810 bytes
  };
  // The limit itself is still accepted: 1000 bytes pass and 1001 do not. The cut reply brings
  // fewer than 1000 bytes, so it can be refused as too large just for the length it announces.
  for (const Case &k : cases) {
    fake.script("/api/x", k.reply);
    const auto r = c.post("/x");
    ASSERT_TRUE(r) << k.reply.body.size();
    EXPECT_EQ(r->ok(), k.ok) << k.reply.body.size();
    if (k.ok) continue;
    EXPECT_EQ(r->failure->message, "请求出错");
    EXPECT_EQ(r->failure->detail.toString(), "requestError:reply too large");
  }
}

// A reply of many megabytes comes through the network thread a piece at a
// time, is taken a few megabytes per turn of the event loop, and arrives
// whole and in order.
TEST(WebClient, AReplyOfManyMegabytesArrivesWhole) {
  FakeService fake;
  ASSERT_TRUE(fake.listen());
  Client c(fake.url());
  // Three pieces' worth.
  QByteArray text(9 << 20, 'a');
  // Marks one byte in 4099 with a letter that changes from mark to mark ('b', 'u', 't' and so on),
  // so a lost, repeated or swapped piece shows up in the comparison. A text of equal letters would
  // hide a swap.
  for (qsizetype i = 0; i < text.size(); i += 4099) text[i] = char('b' + i % 20);
  const QByteArray body = R"({"code":0,"data":{"t":")" + text + R"("}})";
  fake.script("/api/x", {Fault::none, 200, body});
  const auto r = c.post("/x");
  ASSERT_TRUE(r && r->ok());
  EXPECT_EQ(r->data["t"].get<std::string>(), text.toStdString());
}

TEST(WebClient, RequestRules) {
  FakeService fake;
  ASSERT_TRUE(fake.listen());
  Client c(fake.url());
  // The body keeps its field order and integer forms.
  OJson body;
  // The names are added against alphabetical order on purpose: a JSON type that sorts its keys
  // would send alpha first and fail the body check below.
  body["zeta"] = 1;
  body["alpha"] = 10737418240LL;
  c.post("/user/info", body);
  ASSERT_EQ(fake.requests().size(), 1);
  const FakeService::Request sent = fake.requests().first();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/api/user/info");
  EXPECT_EQ(sent.body, R"({"zeta":1,"alpha":10737418240})");
  EXPECT_EQ(sent.header("os"), "6");
  EXPECT_EQ(sent.header("token"), "tok");
  EXPECT_EQ(sent.header("content-type"), "application/json");

  // "/no-auth" anywhere in the path: no token needed, none sent.
  c.token.clear();
  fake.clearRequests();
  c.post("/user/no-auth/x");
  ASSERT_EQ(fake.requests().size(), 1);
  EXPECT_EQ(fake.requests().first().header("token"), "");
  EXPECT_EQ(fake.requests().first().header("os"), "6");

  // No token: refused before sending.
  fake.clearRequests();
  auto r = c.post("/user/quit");
  ASSERT_TRUE(r && !r->ok());
  EXPECT_EQ(r->failure->message, "请先登录");
  EXPECT_EQ(r->failure->detail, QString("login"));
  EXPECT_TRUE(fake.requests().isEmpty());

  // Only https, or plain http to this machine; nothing leaves otherwise.
  c.token = "tok";
  for (const char *base : {"http://example.org/api", "ftp://127.0.0.1/api", ""}) {
    c.web.setSettings({.baseUrl = base});
    r = c.post("/user/info");
    ASSERT_TRUE(r && !r->ok()) << base;
    // The token was set again before this loop, so the refusal comes from the address; a missing
    // login would give the other message, 请先登录.
    EXPECT_EQ(r->failure->message, "请求出错");
  }
  EXPECT_TRUE(fake.requests().isEmpty());
}

TEST(WebClient, AnswersOnlyALivingContextAndSurvivesAThrowingCallback) {
  FakeService fake;
  ASSERT_TRUE(fake.listen());
  Client c(fake.url());
  bool called = false;
  {
    // This context dies at the end of the block, before the event loop has run, so none of the
    // three callbacks may be called. The third post is refused for lack of a token; if that
    // refusal were delivered inside post(), called would already be true.
    auto gone = std::make_unique<QObject>();
    c.web.post("/user/info", OJson(), gone.get(), [&](const WebResult &) { called = true; });
    c.web.post("/user/quit", OJson(), gone.get(), [&](const WebResult &) { called = true; });
    c.token.clear();
    c.web.post("/user/quit", OJson(), gone.get(), [&](const WebResult &) { called = true; });  // answered later
  }
  // Requests whose context is gone must still leave the pending count, or this wait would run out.
  EXPECT_TRUE(QTest::qWaitFor([&] { return c.web.pending() == 0; }, 30000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);

  c.token = "tok";
  bool after = false;
  // The exception must stop inside the client: the next callback still has to arrive, and Qt does
  // not support exceptions thrown through its event loop.
  c.web.post("/user/info", OJson(), &c.context, [](const WebResult &) { throw std::runtime_error("boom"); });
  c.web.post("/user/info", OJson(), &c.context, [&](const WebResult &) { after = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return after; }, 30000));
}

// Many requests at once: only a few are on the wire, the others wait and go
// out in order; one whose context ends while it waits is never sent.
TEST(WebClient, ManyRequestsWaitTheirTurn) {
  FakeService fake;
  ASSERT_TRUE(fake.listen());
  Client c(fake.url());
  // Starts from the current settings so that the address and the timeouts stay as they were.
  WebClient::Settings s = c.web.settings();
  s.maxInFlight = 2;
  c.web.setSettings(s);
  const int count = 20;
  for (int i = 0; i < count; ++i) fake.script("/api/x", {Fault::none, 200, R"({"code":0,"data":{}})"});
  QList<int> answered;
  qsizetype mostAhead = 0;  // requests the fake saw beyond those answered
  for (int i = 0; i < count; ++i) {
    OJson body;
    body["i"] = i;
    c.web.post("/x", body, &c.context, [&, i](const WebResult &r) {
      EXPECT_TRUE(r.ok()) << i;
      // The answer is counted before the difference is taken. With two requests seen and the first
      // one answered, 2 - 1 = 1 is ahead; it is 2 if the next request has already gone out.
      answered.append(i);
      mostAhead = std::max(mostAhead, fake.requests().size() - answered.size());
    });
    if (i == 5) {
      // Posted behind six earlier requests with room for two on the wire, so it is still waiting
      // when its context dies at the end of this block.
      auto gone = std::make_unique<QObject>();
      c.web.post("/gone", OJson(), gone.get(), [&](const WebResult &) { answered.append(-1); });
    }
  }
  // The event loop has not run since the first post, so nothing is finished yet: 20 requests plus
  // the one to "/gone".
  EXPECT_EQ(c.web.pending(), count + 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.web.pending() == 0; }, 60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(answered.size(), count);
  EXPECT_FALSE(answered.contains(-1));
  EXPECT_LE(mostAhead, 2);
  EXPECT_TRUE(fake.requestsTo("/api/gone").isEmpty());
  const QList<FakeService::Request> sent = fake.requestsTo("/api/x");
  ASSERT_EQ(sent.size(), count);
  // The order in which the service received the bodies must be the order of posting; the size
  // check above guards the indexing.
  for (int i = 0; i < count; ++i) EXPECT_EQ(sent[i].body, QByteArray(R"({"i":)") + QByteArray::number(i) + "}") << i;
}
