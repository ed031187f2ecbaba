/*
 * Checks a JSON parser that takes its text in pieces and hands what it reads to a TreeBuilder,
 * which can detach array items, cut long texts and stop at a size limit. The first test compares
 * it with nlohmann's own parse, the second exercises the builder's options. The last runs the same
 * decoding behind WebClient against a local fake service, with replies that are large, broken off,
 * endless or refused.
 */
#include "support/fake_service.h"
#include "web/json_stream.h"
#include "web/reply_stream.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
using json_stream::Parser;
using json_stream::TreeBuilder;

// Feeds text in pieces of `size` bytes; the document, or nothing when refused.
std::optional<OJson> parseInPieces(std::string_view text, size_t size, TreeBuilder &tree) {
  Parser parser(tree);
  // substr shortens the last piece to what is left. An empty text feeds nothing, so finish() alone
  // has to refuse it.
  for (size_t at = 0; at < text.size(); at += size)
    if (!parser.feed(text.substr(at, size))) return std::nullopt;
  if (!parser.finish()) return std::nullopt;
  // Only the root is moved out; the builder stays with the caller, who can still ask it wasCut().
  return std::move(tree.root());
}
}  // namespace

// Read in pieces of any size, a text gives the document nlohmann gives, and
// is refused where nlohmann refuses it.
TEST(JsonStream, ReadsWhatTheWholeTextReads) {
  const std::string texts[] = {
      R"({"code":0,"message":"","data":{"docs":[{"docId":"a","n":[1,-2,3.5,1e3,-0,0.25e-2,18446744073709551615,-9223372036854775808]}]}})",
      R"(  [ true , false , null , "" , {} , [] , [[]] ]  )",
      R"({"esc":"\" \\ \/ \b \f \n \r \t \u00e9 \u4e2d \ud83d\ude00","utf8":"中文 😀 é","k":{"k":"last"},"k":2})",
      R"("only a text")",
      "12345678901234567890123",
      "1e400",
      "1e-400",
      "-",
      "01",
      "1.",
      "[1,]",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({'a':1})",
      "[1] 2",
      "[1",
      "\"control \x01 char\"",
      "\"bad utf8 \xC3\x28\"",
      "\"overlong \xC0\xAF\"",
      "\"surrogate in utf8 \xED\xA0\x80\"",
      R"("lone \ud800 high")",
      R"("lone \udc00 low")",
      R"("\ud800\u0041")",
      R"("\x")",
      "tru",
      "nulls",
      "",
      "   ",
      // Long plain runs, read eight bytes at a time, ended at every kind of byte.
      "[\"" + std::string(37, 'a') + "\xC3\xA9" + std::string(20, 'b') + "\\n" + std::string(9, 'c') + "\"]",
      "\"" + std::string(16, 'a') + "\x1f" + std::string(16, 'b') + "\"",
      "\"" + std::string(23, 'a') + "\xFF" + std::string(16, 'b') + "\"",
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    // With exceptions switched off, nlohmann marks a refused text as discarded, so valid and
    // invalid texts can share one table without expected values written by hand.
    const OJson expected = OJson::parse(text, nullptr, false);
    // Pieces of one byte split every escape, number and multi-byte character; the last size feeds
    // the whole text at once.
    for (const size_t size : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(16), text.size() + 1}) {
      TreeBuilder tree(1 << 20);
      const std::optional<OJson> got = parseInPieces(text, size, tree);
      if (expected.is_discarded()) {
        EXPECT_FALSE(got) << size;
      } else {
        ASSERT_TRUE(got) << size;
        EXPECT_EQ(*got, expected) << size;
        // nlohmann's == holds 1 and 1.0 equal, while the dump also shows whether a number was read
        // as an integer or a fraction.
        EXPECT_EQ(got->dump(), expected.dump()) << size;
      }
    }
  }
}

TEST(JsonStream, DetachesCutsAndRefuses) {
  const std::string text =
      R"({"data":{"docs":[{"title":"中文标题很长","body":"short"},{"title":"ab"},7],"other":[1]},"tail":"x"})";
  for (const size_t size : {size_t(1), size_t(4), text.size()}) {
    SCOPED_TRACE(size);
    // The limit of 100 is far above the texts in this document, so only the cut can shorten them.
    TreeBuilder tree(100);
    std::vector<OJson> items;
    // Items go to the callback instead of the document, which is why docs is an empty array in the
    // dump below while its neighbours stay complete.
    tree.detach({"data", "docs"}, [&](OJson &&item) {
      items.push_back(std::move(item));
      return true;
    });
    // The star stands for the array item. Seven bytes hold two characters of three bytes and a
    // third of the next, and that partial one is dropped, leaving six bytes of valid UTF-8.
    tree.cut({"data", "docs", "*", "title"}, 7);  // two characters of three bytes, and one cut in half
    const std::optional<OJson> got = parseInPieces(text, size, tree);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->dump(), R"({"data":{"docs":[],"other":[1]},"tail":"x"})");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].dump(), R"({"title":"中文","body":"short"})");
    EXPECT_EQ(items[1].dump(), R"({"title":"ab"})");
    // Items that are not objects are detached too, in their order in the array.
    EXPECT_EQ(items[2], 7);
    EXPECT_TRUE(tree.wasCut());
  }
  // A text over the limit stops the parse; the same text where it is cut does not.
  const struct {
    // 100 bytes pass and 101 do not, so the limit itself is allowed. A title of 5000 bytes passes
    // because it is cut to 10 before the limit matters, and a key of 70 KiB is refused as a long
    // value is.
    std::string text;
    bool refused;
  } cases[] = {
      {R"({"a":")" + std::string(101, 'a') + R"("})", true},
      {R"({"a":")" + std::string(100, 'a') + R"("})", false},
      {R"({"title":")" + std::string(5000, 't') + R"("})", false},
      {R"({")" + std::string(70 << 10, 'k') + R"(":1})", true},
  };
  for (const auto &k : cases) {
    TreeBuilder tree(100);
    tree.cut({"title"}, 10);
    Parser parser(tree);
    // finish() is called only if feed() accepted the text, so an earlier refusal is not followed
    // by another call.
    const bool ok = parser.feed(k.text) && parser.finish();
    EXPECT_EQ(!ok, k.refused) << k.text.substr(0, 20);
    // Either the builder or the parser may be the one to report the size, so the check accepts
    // both, and neither may report it for an accepted text.
    EXPECT_EQ(tree.tooLarge() || parser.error() == Parser::Error::tooLarge, k.refused);
  }
}

// A streamed reply gives what the whole reply gives; a cut, endless or too
// large one is refused with its message.
TEST(JsonStream, RepliesAreDecodedAsTheyArrive) {
  FakeService fake;
  ASSERT_TRUE(fake.listen());
  WebClient web;
  // The reply limit of 8 MiB leaves room for the valid reply of about 3 MiB, yet ends the endless
  // one.
  web.setSettings({.baseUrl = fake.url() + "/api", .connectTimeoutMs = 30000, .receiveTimeoutMs = 30000,
                   .maxReplyBytes = qint64(8) << 20});
  web.setTokenSource([] { return QStringLiteral("tok"); });
  QByteArray text(3 << 20, 'a');
  // A different letter every 4099 bytes keeps the text from being uniform, so pieces that are
  // lost, repeated or swapped can show up in the comparison.
  for (qsizetype i = 0; i < text.size(); i += 4099) text[i] = char('b' + i % 20);
  const QByteArray big = R"({"code":0,"message":"","data":{"t":")" + text + R"(","n":[1,2]}})";
  using Fault = FakeService::Fault;
  const struct {
    const char *what;
    FakeService::Reply reply;
    const char *message;  // nullptr: resolved with the whole reply's data
    qint64 maxText = 8 << 20;
  } cases[] = {
      {"a reply of megabytes", {Fault::none, 200, big}, nullptr},
      {"cut short", {Fault::cutBody, 200, big}, "请求出错"},
      {"no end", {.fault = Fault::endless, .body = R"({"code":0,"data":{"t":")", .repeat = "aaaa"}, "服务返回的数据过大，已停止读取"},
      {"a text over the limit", {Fault::none, 200, R"({"code":0,"data":{"t":")" + QByteArray(5000, 'x') + R"("}})"},
       "服务返回的数据过大，已停止读取", 1000},
      {"not JSON", {Fault::none, 200, R"({"code":0,"data":{"t":x}})"}, "请求出错"},
      {"a refusal", {Fault::none, 200, R"({"code":5,"message":"不行"})"}, "不行"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    fake.script("/api/x", k.reply);
    // A new decoder for each case, since it gathers the state of one reply while that arrives.
    auto decoder = std::make_shared<reply_stream::JsonReply>(k.maxText);
    std::optional<WebResult> got;
    QObject context;
    web.postStreamed(QStringLiteral("/x"), "{}", &context, decoder, jobs::Pool::sync,
                     [&](WebClient::RawReply raw) { got = decoder->result(raw); });
    // The callback writes to locals through references, so the loop waits for the answer before
    // they go out of scope.
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 90000));
    if (!k.message) {
      ASSERT_TRUE(got->ok());
      // Only the first case has no message, so its expected data is the same bytes decoded in one
      // go.
      EXPECT_EQ(got->data, WebClient::decode(200, big, {}).data);
    } else {
      ASSERT_FALSE(got->ok());
      EXPECT_EQ(got->failure->message, QString::fromUtf8(k.message));
    }
  }
  // Failed and broken-off requests must be released like the successful one, leaving none counted
  // as pending.
  EXPECT_EQ(web.pending(), 0);
}
