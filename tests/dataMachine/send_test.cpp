/*
 * Drives the sync service's write calls against a fake server and checks the JSON they post, the
 * result they report and what the reply does to the local note. Each call runs in a lambda that
 * takes the done callback, and the fixture returns the result map. The posted body is then read
 * back by path, without the /api prefix that scripted paths such as /api/doc/like/save carry.
 * Where a test needs a certain reply, it scripts it before the call.
 */
#include "cloud_fixture.h"
#include "dataMachine/note_services.h"

#include "dataMachine/note_cipher.h"
#include "web/encrypt_data.h"

namespace {
using Fault = FakeService::Fault;
class SendTest : public CloudTest {};
}  // namespace

TEST_F(SendTest, ParagraphsGoUpEncryptedWithTheirPlaceholders) {
  // Encrypted under another key, this stands for a paragraph the client could not decrypt. In
  // marked the marker comes first, so only the ciphertext goes back; in quoted other text precedes
  // it, so the whole is ordinary text to encrypt.
  const QString cipher = EncryptData::encryptAES("elsewhere", EncryptData::generateMD5("other"));
  const QString marked = NoteServices::of(*m).sync().decryptFailMarker() + cipher;
  const QString quoted = "> " + marked;
  // An empty text and a missing one are different changes: index 1 becomes the {{SPACE}}
  // placeholder, index 2 an empty content.
  const LineChanges changes{{0, QString("第一段")}, {1, QString("")}, {2, std::nullopt}, {3, marked}, {4, quoted}};
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().updateDockLineApi("n1", LineKind::contents, changes, d); }).value("status"), "OK");
  const OJson body = lastBody("/doc/line/save");
  ASSERT_TRUE(body.is_object());
  EXPECT_EQ(keysOf(body), (std::vector<std::string>{"docId", "contents"}));
  const OJson &items = body["contents"];
  // Fatal, because the checks below index items 0 to 4 directly.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0]["index"], 0);
  // The ciphertext itself is not pinned: it must differ from the plain text and decrypt back to
  // it.
  EXPECT_NE(items[0]["content"], "第一段");
  EXPECT_EQ(NoteServices::of(*m).sync().cipher().convertToString(QString::fromStdString(items[0]["content"])), "第一段");
  EXPECT_EQ(items[1]["content"], "{{SPACE}}");  // an empty paragraph
  EXPECT_EQ(items[2]["content"], "");           // a paragraph past the new end
  EXPECT_EQ(items[3]["content"], cipher.toStdString());  // sent back as it came
  // Text around the marker goes up encrypted, marker and all.
  EXPECT_EQ(NoteServices::of(*m).sync().cipher().convertToString(QString::fromStdString(items[4]["content"])), quoted);

  // Strokes travel as given; a removed one keeps its null.
  const LineChanges strokes{{0, QString(R"({"type":1})")}, {4, std::nullopt}};
  // The line kind picks the body's key, and a stroke's JSON stays a string inside content. Indexes
  // 0 and 4 go out as they are, with no entries for the gap between.
  call([&](auto d) { NoteServices::of(*m).sync().updateDockLineApi("n1", LineKind::paints, strokes, d); });
  EXPECT_EQ(lastBody("/doc/line/save"),
            (OJson{{"docId", "n1"}, {"paints", {{{"index", 0}, {"content", R"({"type":1})"}}, {{"index", 4}, {"content", nullptr}}}}}));

  // No changes still means a request with an empty array. Had nothing been sent, lastBody would
  // return the strokes' body and the comparison would fail.
  call([&](auto d) { NoteServices::of(*m).sync().updateDockLineApi("n1", LineKind::contents, {}, d); });
  EXPECT_EQ(lastBody("/doc/line/save"), (OJson{{"docId", "n1"}, {"contents", OJson::array()}}));
}

TEST_F(SendTest, ExtraAttributesOneAtATime) {
  // The attribute's name and the key it is sent under can differ: parent goes out as parentId, and
  // an empty name with no value as a null width.
  struct Case {
    QString name;
    QVariant value;
    std::string key;
    OJson sent;
  };
  // A layer this long has its body built off the window's thread.
  const QString large = QStringLiteral("{\"图\":\"") + QString(SyncService::kLargeSendChars, u'字') + "\"}";
  const QList<Case> cases{
      {"mindMapContent", large, "mindMapContent", large.toStdString()},
      {"title", "新标题", "title", "新标题"},
      {"parent", "p1", "parentId", "p1"},
      {"askParentId", "3", "askParentId", "3"},
      {"bgFilePath", "{FILE}/a.pdf", "bgFilePath", "{FILE}/a.pdf"},
      {"flowChartContent", "{}", "flowChartContent", "{}"},
      // A diagram's text as the note holds it, in UTF-8: sent as the same text.
      {"mindMapContent", large.toUtf8(), "mindMapContent", large.toStdString()},
      {"flowChartContent", QByteArray("{\"t\":\"引号\\\" \n\t\x01/\"}"), "flowChartContent",
       "{\"t\":\"引号\\\" \n\t\x01/\"}"},
      {"flowChartContent", QByteArray(), "flowChartContent", ""},
      {"height", 1500, "height", 1500},
      {"width", 900, "width", 900},
      {"", QVariant(), "width", nullptr},  // nothing given
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().updateExtraApi("n1", c.name, c.value, d); }).value("status"), "OK");
    const OJson body = lastBody("/doc/extra-save");
    // The keys are compared in the order they were written, with the attribute last, so a second
    // attribute slipping into the body fails here.
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"docId", "status", "updateTime", c.key}));
    EXPECT_EQ(body["status"], 0);
    // The JSON type counts too: height must arrive as the number 1500, askParentId as the string
    // "3".
    EXPECT_EQ(body[c.key], c.sent);
  }
}

TEST_F(SendTest, ReplySyncTimeBecomesTheNotesUpdateTime) {
  ConstEntityPtr note = m->addEntity(-1, {.title = "x"});
  ASSERT_TRUE(note);
  struct Case {
    const char *what;
    std::function<void(NoteMachine::ResultDone)> send;
    QByteArray reply;
    bool stamped;
  };
  const QString id = note->id;
  // An extra save finds its time in the first entry of docs, the other two calls directly in data.
  // Only a JSON number counts: a missing, null or text time leaves the note alone, though the call
  // still reports OK.
  const QList<Case> cases{
      {"extra", [&](auto d) { NoteServices::of(*m).sync().updateExtraApi(id, "title", "x", d); }, R"({"code":0,"data":{"docs":[{"syncTime":111}]}})", true},
      {"recycle", [&](auto d) { NoteServices::of(*m).sync().deleteDocApi(id, true, d); }, R"({"code":0,"data":{"syncTime":222}})", true},
      {"fav", [&](auto d) { NoteServices::of(*m).sync().favDocApi(id, false, d); }, R"({"code":0,"data":{"syncTime":333}})", true},
      {"extra without docs", [&](auto d) { NoteServices::of(*m).sync().updateExtraApi(id, "title", "x", d); }, R"({"code":0,"data":{}})", false},
      {"extra with empty docs", [&](auto d) { NoteServices::of(*m).sync().updateExtraApi(id, "title", "x", d); }, R"({"code":0,"data":{"docs":[]}})", false},
      {"fav without time", [&](auto d) { NoteServices::of(*m).sync().favDocApi(id, true, d); }, R"({"code":0,"data":{"syncTime":null}})", false},
      {"recycle with text time", [&](auto d) { NoteServices::of(*m).sync().deleteDocApi(id, false, d); }, R"({"code":0,"data":{"syncTime":"5"}})", false},
  };
  // The cases share one note and run in order, so its time goes to 111, 222, then 333 and stays
  // there through the last four.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const qint64 before = note->updateTime;
    fake.script("*", {Fault::none, 200, c.reply});
    EXPECT_EQ(call(c.send).value("status"), "OK");
    if (c.stamped) {
      EXPECT_NE(note->updateTime, before);
      // The new time must reach the note's file as well as memory; the file holds it as decimal
      // text, such as "111".
      EXPECT_EQ(readJson(Entity::filePathFor(id))["updateTime"], std::to_string(note->updateTime));
    } else {
      EXPECT_EQ(note->updateTime, before);
    }
  }
  EXPECT_EQ(note->updateTime, 333);
}

TEST_F(SendTest, BodiesOfTheFlagsTagsAndDeletions) {
  struct Case {
    const char *path;
    std::function<void(NoteMachine::ResultDone)> send;
    OJson body;
  };
  // For recycle and like, true is sent as status 1 and false as status 2, not as 0. Bodies are
  // compared whole, so an extra field fails.
  const QList<Case> cases{
      {"/doc/recycle/save", [&](auto d) { NoteServices::of(*m).sync().deleteDocApi("a", true, d); }, {{"docId", "a"}, {"status", 1}}},
      {"/doc/recycle/save", [&](auto d) { NoteServices::of(*m).sync().deleteDocApi("a", false, d); }, {{"docId", "a"}, {"status", 2}}},
      {"/doc/like/save", [&](auto d) { NoteServices::of(*m).sync().favDocApi("a", true, d); }, {{"docId", "a"}, {"status", 1}}},
      {"/doc/like/save", [&](auto d) { NoteServices::of(*m).sync().favDocApi("a", false, d); }, {{"docId", "a"}, {"status", 2}}},
      {"/tag/save", [&](auto d) { NoteServices::of(*m).sync().docTagApi("a", "工作", 1, d); }, {{"docId", "a"}, {"tagName", "工作"}, {"status", 1}}},
      {"/doc/delete", [&](auto d) { NoteServices::of(*m).sync().deleteForeverDocApi({"a", "b"}, d); }, {{"docIds", {"a", "b"}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(call(c.send).value("status"), "OK");
    EXPECT_EQ(lastBody(c.path), c.body);
  }
}

TEST_F(SendTest, RefusalsAndFailuresSendNothingAgainAndChangeNothing) {
  ConstEntityPtr note = m->addEntity(-1, {.title = "x"});
  const qint64 before = note->updateTime;
  // The service fails: the client's message, the note untouched, nothing repeated.
  for (const FakeService::Reply &r : {FakeService::Reply{Fault::none, 500, "{}"}, FakeService::Reply{Fault::html},
                                      FakeService::Reply{Fault::none, 200, R"({"code":7,"message":"不行"})"}}) {
    // Forgets the previous round's requests, so the count of one below proves that this call was
    // sent and not retried.
    fake.clearRequests();
    fake.script("/api/doc/like/save", r);
    const QVariantMap result = call([&](auto d) { NoteServices::of(*m).sync().favDocApi(note->id, true, d); });
    EXPECT_EQ(result.value("status"), "ERROR");
    EXPECT_FALSE(result.value("msg").toString().isEmpty());
    EXPECT_EQ(note->updateTime, before);
    EXPECT_EQ(fake.requestsTo("/api/doc/like/save").size(), 1);
  }
  // No sync password: the precondition's refusal, no request at all.
  fake.clearRequests();
  m->setSyncDigest("");
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().updateDockLineApi(note->id, LineKind::contents, {{0, QString("a")}}, d); }).value("msg"),
            SyncService::noSyncPassword());
  // A deletion carries only ids and has no text to encrypt, yet it is refused in the same way.
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().deleteForeverDocApi({note->id}, d); }).value("msg"), SyncService::noSyncPassword());
  EXPECT_TRUE(fake.requests().isEmpty());
}
