// The full sync's replies read as they arrive: bad replies (cut, endless,
// too large) refused with nothing merged, and a reply read in pieces of any
// size read as when it comes whole.
#include "dataMachine/sync_batch.h"
#include "dataMachine/note_services.h"
#include "sync_fixture.h"

namespace {
// Compared as a whole map, so a refusal that also carried another key, such as "merged", would
// fail the test.
QVariantMap refusal(const QString &msg) { return {{"status", "ERROR"}, {"msg", msg}}; }

// The parts of a read reply the merge takes.
std::string readSummary(const sync_batch::Reply &r) {
  // The read is flattened to one JSON text so that two reads compare as strings. Tags and sync
  // time become keys only when the reply gave them, so an absent tag list differs from an empty
  // one.
  FakeNotes::Json out{{"failure", r.failure ? r.failure->message.toStdString() : ""}, {"malformed", r.malformed}};
  if (r.tags) out["tags"] = r.tags->join('|').toStdString();
  if (r.syncTime) out["syncTime"] = *r.syncTime;
  out["cut"] = r.cutTitles.join('|').toStdString();
  for (const ServiceNote &n : r.notes) {
    const Entity::Update &u = n.update;
    // "-" stands for a title or text the note did not give, which keeps it apart from one given as
    // empty. An absent and an empty paint list both come out as "".
    out["notes"].push_back(FakeNotes::Json{{"id", n.id.toStdString()},
                                {"status", n.status},
                                {"title", u.title.value_or("-").toStdString()},
                                {"content", u.content.value_or("-").toStdString()},
                                {"paint", u.paint.value_or(QStringList()).join('|').toStdString()},
                                {"undecrypted", n.undecrypted}});
  }
  return out.dump();
}
}  // namespace

TEST_F(SyncTest, BadBatchRepliesAreRefusedAndNothingIsMerged) {
  const Entity a = note("a", "A"), b = note("b", "B");
  writeJson("db.json", index({a, b}));
  auto m = machine();
  // 256 KiB for the reply and 32 KiB for a single text. The cases below overstep one or the other:
  // a paragraph of 40 KiB and a key of 100 KiB break the second, 300 KiB of trailing spaces the
  // first.
  NoteServices::of(*m).sync().setReplyLimits(256 << 10, 32 << 10);
  const QByteArray fileA = read("entity/a.json");
  Json changed = returned("a");
  changed["title"] = "changed";
  const QByteArray good = ok(Json{{"docs", Json::array({changed})}}).body;
  Json wideParagraph = returned("a");
  wideParagraph["contents"] = Json::array({Json{{"index", 0}, {"content", std::string(40 << 10, 'A')}}});
  // Stops inside the first note's object, after a comma, so a case can go on with a title, a
  // further key or more notes. The endless cases repeat a piece that never closes the JSON.
  const QByteArray opening = R"({"code":0,"message":"","data":{"docs":[{"docId":"a","status":0,"parentId":"0",)";
  // A cut reply counts as a failed request, while the others expect the "too large" message. In
  // the endless case built from the good reply the last two bytes are dropped, so its JSON stays
  // open while the body goes on.
  const struct {
    const char *what;
    FakeService::Reply reply;
    QString message;
  } cases[] = {
      {"cut short", {Fault::cutBody, 200, good}, WebClient::requestError()},
      {"no end after a whole reply", {.fault = Fault::endless, .body = good.chopped(2)}, WebClient::replyTooLarge()},
      {"an endless title", {.fault = Fault::endless, .body = opening + R"("title":")", .repeat = "标题"},
       WebClient::replyTooLarge()},
      {"endless notes", {.fault = Fault::endless, .body = opening + R"("title":"t"},)",
                         .repeat = R"({"docId":"zz","status":0,"parentId":"0"},)"},
       WebClient::replyTooLarge()},
      {"a paragraph over the limit", ok(Json{{"docs", Json::array({wideParagraph})}}), WebClient::replyTooLarge()},
      {"a key over the limit",
       {Fault::none, 200, opening + '"' + QByteArray(100 << 10, 'k') + R"(":1}]}})"},
       WebClient::replyTooLarge()},
      {"over the limit as a whole", {Fault::none, 200, good + QByteArray(300 << 10, ' ')}, WebClient::replyTooLarge()},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    fake.script("/api/doc/list", k.reply);
    EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"a", "b"}, d); }), refusal(k.message));
    EXPECT_EQ(m->getEntityById("a")->title, "A");
    // Files are written in the background; without the wait, a write queued by mistake could land
    // after the comparison and go unseen.
    m->waitForWrites();
    EXPECT_EQ(read("entity/a.json"), fileA);
    EXPECT_EQ(m->state().allNoteList, QStringList({"a", "b"}));
  }
  // Within the limits the same reply merges.
  fake.script("/api/doc/list", {Fault::none, 200, good});
  // These are the same bytes that were refused when cut short, so the refusals above came from the
  // faults and limits and not from the note itself.
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"a", "b"}, d); }).value("merged"), 1);
  EXPECT_EQ(m->getEntityById("a")->title, "changed");
}

// The text limit holds for the single-note exchange too: a mind map of 20 KiB against a limit of
// 16 KiB refuses the whole note, and its title stays as it was.
TEST_F(SyncTest, ARepliedNoteOverTheTextLimitIsNotSaved) {
  const Entity a = note("a", "A");
  writeJson("db.json", index({a}));
  auto m = machine();
  NoteServices::of(*m).sync().setReplyLimits(0, 16 << 10);
  Json wide = returned("a");
  wide["mindMapContent"] = std::string(20 << 10, 'm');
  fake.script("/api/doc/save", ok(wide));
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getDockNewApi("a", d); }), refusal(WebClient::replyTooLarge()));
  EXPECT_EQ(m->getEntityById("a")->title, "A");
}

// A reply read in pieces of any size gives what it gives read whole.
TEST_F(SyncTest, AReplyReadInPiecesIsReadAsAWhole) {
  const NoteCipher cipher(EncryptData::generateMD5("secret1"), Deployment::defaultCounterBlock());
  // Characters of several bytes, escaped quotes, a backslash and a line break are here because the
  // small piece sizes below split them in the middle.
  Json one = returned("a");
  one["title"] = "标题 😀";
  one["contents"] = contents({"第一段", "", "second \"quoted\" \\ line\nwith a break"});
  // A paint whose content is an object rather than a string is expected back as its compact JSON
  // text, {"k":1}.
  one["paints"] = Json::array({Json{{"index", 0}, {"content", "s1"}}, Json{{"index", 1}, {"content", Json{{"k", 1}}}}});
  one["tags"] = Json::array({"t1", "标签"});
  one["syncTime"] = 1800000000000LL;
  Json longTitle = returned("b", 1, "a");
  longTitle["title"] = std::string(3 * Entity::kMaxTitleLength, 'x') + "尾";
  // Three notes to be skipped without making the reply malformed: "zz" is not among the sent ids,
  // "c" is named twice, and "d" has the unknown status 7.
  Json unsent = returned("zz");
  Json twice = returned("c");
  Json odd = returned("d", 7);
  const Json list{{"docs", Json::array({one, longTitle, unsent, twice, twice, odd})},
                  {"tags", Json::array({"t1", "t2"})},
                  {"syncTime", 1800000000001LL}};
  const QHash<QString, qint64> sent{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}};
  const struct {
    const char *what;
    QByteArray body;
    std::optional<QString> saved;
  } replies[] = {
      {"a batch", ok(list).body, std::nullopt},
      {"a batch with a malformed note", ok(Json{{"docs", Json::array({one, Json{{"docId", 5}}})}}).body, std::nullopt},
      {"a saved note", ok(one).body, QString("a")},
      {"a refusal after the data", R"({"data":{"docs":[]},"code":3,"message":"不行"})", std::nullopt},
  };
  const WebClient::RawReply exchange{.status = 200};
  for (const auto &r : replies) {
    SCOPED_TRACE(r.what);
    // A reader holds the state of one reply, so each pass needs a new one. The order is take for
    // the bytes, end, then result.
    auto reader = [&] {
      return r.saved ? sync_batch::ReplyReader(*r.saved, cipher, 1 << 20) : sync_batch::ReplyReader(sent, cipher, 1 << 20);
    };
    sync_batch::ReplyReader whole = reader();
    ASSERT_TRUE(whole.take(std::string_view(r.body.constData(), size_t(r.body.size()))));
    whole.end();
    const std::string expected = readSummary(whole.result(exchange));
    for (const int size : {1, 2, 3, 7, 64, 4096}) {
      sync_batch::ReplyReader pieces = reader();
      // The last piece may be shorter: a body of 10 bytes in pieces of 3 is taken at 0, 3, 6 and
      // 9, the last with 1 byte.
      for (qsizetype at = 0; at < r.body.size(); at += size)
        ASSERT_TRUE(pieces.take(std::string_view(r.body.constData() + at, size_t(std::min<qsizetype>(size, r.body.size() - at)))));
      pieces.end();
      EXPECT_EQ(readSummary(pieces.result(exchange)), expected) << size;
    }
  }
  // What the batch read: a and b merged (b's title cut), the rest skipped.
  sync_batch::ReplyReader reader(sent, cipher, 1 << 20);
  const QByteArray body = ok(list).body;
  ASSERT_TRUE(reader.take(std::string_view(body.constData(), size_t(body.size()))));
  reader.end();
  const sync_batch::Reply read = reader.result(exchange);
  ASSERT_FALSE(read.failure);
  ASSERT_FALSE(read.malformed);
  ASSERT_EQ(read.notes.size(), 2);
  // Paragraphs are joined by a blank line, so the empty one in the middle leaves four line breaks
  // in a row: two before it and two after.
  EXPECT_EQ(read.notes[0].update.content.value_or("-").toStdString(), "第一段\n\n\n\nsecond \"quoted\" \\ line\nwith a break");
  EXPECT_EQ(read.notes[0].update.paint, QStringList({"s1", R"({"k":1})"}));
  EXPECT_EQ(read.notes[1].update.title, QString(Entity::kMaxTitleLength, 'x'));
  EXPECT_EQ(read.cutTitles, QStringList({"b"}));
  EXPECT_EQ(read.tags, QStringList({"t1", "t2"}));
}
