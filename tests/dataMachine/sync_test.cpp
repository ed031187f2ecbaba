/*
 * Checks the sync from single records up to full runs, with a real store in a data folder and a
 * fake service that answers either from the notes it holds or with a scripted reply. A full run
 * asks whether the account needs a sync, sends a summary of the local notes, then exchanges the
 * named notes in batches and merges what comes back. The tests call these steps one by one through
 * the sync service or together through a run, then look at the store's state, its files and the
 * bodies the service received. Files are written in the background, so tests that compare them
 * usually wait for the writes first.
 */
#include "sync_fixture.h"
#include "dataMachine/note_services.h"

#include <QSignalSpy>

namespace {
// Compared as a whole map: an error answer carries these two keys and nothing else.
QVariantMap error(const QString &msg) { return {{"status", "ERROR"}, {"msg", msg}}; }

}  // namespace

// The batch and the single exchange send the same fields but differ in two ways: the order of two
// keys, and whether sizes go as text or as numbers.
TEST_F(SyncTest, RecordsKeepTheirFieldOrderAndNumberForms) {
  Entity e = note("n1", "标题", 0, "", "第一段\n\n");
  e.update({.tags = QStringList{"t"}, .height = 1300, .width = 800});
  const NoteCipher c(EncryptData::generateMD5("secret1"), Deployment::defaultCounterBlock());
  const OJson list = sync_records::uploadRecord(e, true, c, sync_records::Form::list);
  const OJson save = sync_records::uploadRecord(e, false, c, sync_records::Form::save);
  const std::vector<std::string> listKeys{"docId", "status", "parentId", "isFav", "title", "isSecret",
                                          "askParentId", "bgFilePath", "flowChartContent", "mindMapContent",
                                          "summary", "contents", "paints", "height", "width", "createTime",
                                          "updateTime", "tags"};
  EXPECT_EQ(keysOf(list), listKeys);
  std::vector<std::string> saveKeys = listKeys;
  // Places 8 and 9 are flowChartContent and mindMapContent; the single-note form has the mind map
  // first.
  std::swap(saveKeys[8], saveKeys[9]);
  EXPECT_EQ(keysOf(save), saveKeys);
  EXPECT_EQ(list["height"], "1300");
  EXPECT_EQ(list["width"], "800");
  EXPECT_EQ(save["height"], 1300);
  EXPECT_EQ(list["isFav"], true);
  // The text "第一段" followed by a blank line splits into two paragraphs, the second one empty. An
  // empty paragraph goes up as the marker {{SPACE}}, not as cipher text.
  EXPECT_EQ(list["contents"].size(), 2u);
  EXPECT_EQ(list["contents"][1]["content"], "{{SPACE}}");
  EXPECT_NE(list["summary"], "第一段");  // encrypted
  // A deletion record is built from the id alone. The second argument becomes isExit, as 1 for
  // true.
  EXPECT_EQ(sync_records::deletionRecord("x", true).dump(), R"({"docId":"x","isExit":1,"updateTime":0,"status":2})");
}

TEST_F(SyncTest, CheckAllSummarisesLiveRecycledAndDeletedNotes) {
  const Entity a = note("a", "A"), b = note("b", "B", 1);
  OJson idx = index({a}, {b});
  idx["deletedList"] = {"gone"};
  // An id in the recycle list without a note behind it. It is still reported, with a null update
  // time, since there is no note to take one from.
  idx["recycleList"].push_back("norecord");
  writeJson("db.json", idx);
  auto m = machine();
  const OJson body = NoteServices::of(*m).sync().checkAllBody();
  // The order is live notes, then the recycle list, then the deleted ids: a, b, norecord, gone.
  ASSERT_EQ(body["docs"].size(), 4u);
  EXPECT_EQ(body["docs"][0].dump(), OJson({{"docId", "a"}, {"updateTime", a.updateTime}, {"status", 0}}).dump());
  EXPECT_EQ(body["docs"][1]["status"], 1);
  EXPECT_TRUE(body["docs"][2]["updateTime"].is_null());
  EXPECT_EQ(body["docs"][3].dump(), R"({"docId":"gone","updateTime":0,"status":2})");
}

TEST_F(SyncTest, OperationsAnswerThePreconditionWithoutSending) {
  auto m = machine();
  setUserFields(*m, {{"cloud", false}});
  // Requests made while the store started or the user's fields were set do not count; after this
  // the list must stay empty.
  fake.clearRequests();
  // Each operation must check the precondition itself and answer through its callback, so a caller
  // waiting for the answer is not left hanging.
  for (const auto &op : std::vector<std::function<void(NoteMachine::ResultDone)>>{
           [&](auto d) { NoteServices::of(*m).sync().checkUpdateApi(d); }, [&](auto d) { NoteServices::of(*m).sync().checkNotesUpdateApi(d); },
           [&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"a"}, d); }, [&](auto d) { NoteServices::of(*m).sync().checkNoteVersion("a", 1, d); },
           [&](auto d) { NoteServices::of(*m).sync().getDockNewApi("a", d); }})
    EXPECT_EQ(call(op), error("云同步未开启"));
  EXPECT_TRUE(fake.requests().isEmpty());
}

// The first store uploads a small tree with a favourite and a binned note; the second starts from
// an emptied folder and must rebuild the same state from the service alone. The inner block closes
// the first store before its files are removed.
TEST_F(SyncTest, TwoDataFoldersSyncThroughTheService) {
  {
    auto m = machine();
    ConstEntityPtr top = m->addEntity(-1, {.title = "顶层"});
    ConstEntityPtr child = m->addEntity(0, {.parentId = top->id, .title = "子笔记"});
    ASSERT_TRUE(m->saveEditedEntity(child, {.content = QStringLiteral("机密段落\n\n第二段")}));
    m->toggleFav(top->id);
    // Deleted with false, the note goes to the recycle list and is still synced, which is why the
    // service's count below adds both lists.
    m->deleteEntity(m->getEntityById(m->addEntity(-1, {.title = "废纸"})->id), false);
    const SyncRunResult r = run(*m);
    EXPECT_TRUE(r.ok) << r.msg.toStdString();
    EXPECT_EQ(r.toast, QString("同步完成"));
    EXPECT_EQ(r.batches, 1);
    // The store keeps the service's time of the sync, not its own clock, and the next check is
    // made against it.
    EXPECT_EQ(m->state().lastUpdateTime, fake.notes().lastSync(account()));
    // The service holds every note; text leaves the machine encrypted only.
    EXPECT_EQ(fake.notes().ids(account()).size(), m->state().allNoteList.size() + m->state().recycleList.size());
    const auto up = fake.notes().note(account(), child->id);
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(up->dump().find("机密段落"), std::string::npos);
    // Nothing changed since: the next run has nothing to do.
    fake.clearRequests();
    const SyncRunResult again = run(*m);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.toast, std::nullopt);
    // The one request is the check of the user, which answers that nothing changed; neither the
    // note check nor a batch follows.
    EXPECT_EQ(fake.requests().size(), 1);
  }
  // A second machine: a fresh data folder of the same account.
  const QStringList onService = fake.notes().ids(account());
  QDir(data + "/entity").removeRecursively();
  QDir().mkpath(data + "/entity");
  // Signed in, the account has an index file of its own, named after it. Left in place, it would
  // give the second store the first one's note lists and sync time.
  QFile::remove(data + "/" + QStringLiteral("%1-db.json").arg(kAccount));
  auto fresh = machine();
  const SyncRunResult r = run(*fresh);
  EXPECT_TRUE(r.ok) << r.msg.toStdString();
  for (const QString &id : onService) {
    const Json n = *fake.notes().note(account(), id);
    ConstEntityPtr e = fresh->getEntityDetailById(id);
    ASSERT_TRUE(e) << id.toStdString();
    EXPECT_EQ(e->title.toStdString(), n["title"].get<std::string>());
    EXPECT_EQ(e->updateTime, n["updateTime"].get<qint64>()) << e->title.toStdString() << " " << n.dump().substr(0, 300);
  }
  ConstEntityPtr child;
  // The child is looked for by its title among the live notes, so this also shows that it came
  // back as a live note and not in the bin.
  for (const QString &id : fresh->state().allNoteList)
    if (ConstEntityPtr e = fresh->getEntityDetailById(id); e && e->title == "子笔记") child = e;
  ASSERT_TRUE(child);
  EXPECT_EQ(child->content, QString("机密段落\n\n第二段"));
  ConstEntityPtr top = fresh->getEntityById(child->parent);
  ASSERT_TRUE(top);
  // The tree is rebuilt from both sides: the child names its parent, and the parent lists the
  // child.
  EXPECT_EQ(top->children, QStringList{child->id});
  EXPECT_TRUE(fresh->state().foldList.contains(top->id));
  EXPECT_TRUE(fresh->state().favList.contains(top->id));
  EXPECT_EQ(fresh->state().recycleList.size(), 1);
}

// Batches are merged one at a time, so a failure in the second must neither undo the first nor let
// a third go out.
TEST_F(SyncTest, BatchesOfTenAndAFailureKeepTheBatchesBeforeIt) {
  auto m = machine();
  QStringList ids;
  for (int i = 0; i < 25; ++i) ids << m->addEntity(-1, {.title = QString("n%1").arg(i)})->id;
  // The service names exactly the 25 notes.
  Json named = Json::array();
  for (const QString &id : ids) named.push_back(Json{{"id", id.toStdString()}});
  fake.script("/api/doc/check-user", ok(Json{{"needSync", true}}));
  fake.script("/api/doc/check-all", ok(named));
  Json first = Json::array();
  for (int i = 0; i < 10; ++i) {
    Json n = returned(ids[i]);
    n["title"] = "merged";
    first.push_back(n);
  }
  // This batch's sync time, 4242, is the one the store must keep. The 5000 of the malformed reply
  // after it must not be taken, or the next run would pass over notes that were not merged.
  fake.script("/api/doc/list", ok(Json{{"docs", first}, {"syncTime", 4242}}));
  // The second batch's reply is malformed: a note without "parentId".
  fake.script("/api/doc/list",
              ok(Json{{"docs", Json::array({Json{{"docId", ids[10].toStdString()}, {"status", 0}}})}, {"syncTime", 5000}}));
  const SyncRunResult r = run(*m);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, SyncService::syncServiceError());
  EXPECT_EQ(r.toast, SyncService::syncServiceError());
  // Counts completed batches: two were sent, one was merged.
  EXPECT_EQ(r.batches, 1);
  const QList<OJson> lists = bodies("/doc/list");
  ASSERT_EQ(lists.size(), 2);
  EXPECT_EQ(lists[0]["docs"].size(), 10u);
  EXPECT_EQ(lists[1]["docs"].size(), 10u);
  EXPECT_EQ(m->state().lastUpdateTime, 4242);
  // The time is in the index file as well, so a restart goes on from the batch that was merged.
  EXPECT_EQ(readJson(m->indexName())["lastUpdateTime"], 4242);
  EXPECT_EQ(m->getEntityById(ids[0])->title, "merged");
  // The eleventh note was in the failed batch and keeps its local title and its place in the list.
  EXPECT_EQ(m->getEntityById(ids[10])->title, "n10");
  EXPECT_TRUE(m->state().allNoteList.contains(ids[10]));
  EXPECT_FALSE(NoteServices::of(*m).sync().isUpdating());

  // Undisturbed, 25 notes make batches of 10, 10 and 5.
  fake.clearRequests();
  fake.script("/api/doc/check-user", ok(Json{{"needSync", true}}));
  fake.script("/api/doc/check-all", ok(named));
  EXPECT_TRUE(run(*m).ok);
  std::vector<size_t> sizes;
  for (const OJson &b : bodies("/doc/list")) sizes.push_back(b["docs"].size());
  EXPECT_EQ(sizes, (std::vector<size_t>{10, 10, 5}));
}

// Failures of the transport, refusals by the service and answers of the wrong shape all end the
// run before a batch is sent. The first kind gives the general request error, the second the
// service's own message, the third the sync service error.
TEST_F(SyncTest, AFailingCheckChangesNothing) {
  auto m = machine();
  const qint64 before = m->state().lastUpdateTime;
  const QByteArray index = read(m->indexName());
  // A refusal comes with HTTP status 200 and a code other than 0, so the status alone does not
  // tell whether a check succeeded.
  const struct {
    const char *path;
    FakeService::Reply reply;
    QString msg;
  } cases[] = {
      {"/api/doc/check-user", {Fault::none, 500, "{}"}, "请求出错"},
      {"/api/doc/check-user", {Fault::html, 200, {}}, "请求出错"},
      {"/api/doc/check-user", {Fault::cutBody, 200, R"({"code":0,"data":{"needSync":true}})"}, "请求出错"},
      {"/api/doc/check-user", {Fault::none, 200, R"({"code":3,"message":"维护中"})"}, "维护中"},
      {"/api/doc/check-user", ok(Json{{"needSync", "yes"}}), SyncService::syncServiceError()},
      {"/api/doc/check-all", ok(Json{{"id", "a"}}), SyncService::syncServiceError()},
      {"/api/doc/check-all", ok(Json::array({Json{{"id", 5}}})), SyncService::syncServiceError()},
      // Last: the transport may send the request again after a reset, so each try is reset.
      {"/api/doc/check-user", {Fault::reset, 200, {}}, "请求出错"},
  };
  for (const auto &k : cases) {
    fake.clearRequests();
    // The note check is reached only when the user check says a sync is needed, so that answer has
    // to be scripted first.
    if (QString(k.path) == "/api/doc/check-all") fake.script("/api/doc/check-user", ok(Json{{"needSync", true}}));
    for (int i = 0; i < (k.reply.fault == Fault::reset ? 3 : 1); ++i) fake.script(k.path, k.reply);
    const SyncRunResult r = run(*m);
    EXPECT_FALSE(r.ok) << k.path;
    EXPECT_EQ(r.msg, k.msg) << k.path;
    EXPECT_TRUE(fake.requestsTo("/api/doc/list").isEmpty());
    EXPECT_EQ(m->state().lastUpdateTime, before);
    EXPECT_FALSE(NoteServices::of(*m).sync().isUpdating());
  }
  // Byte for byte the same index after all the cases: a failed check leaves nothing behind, not
  // even a new time.
  EXPECT_EQ(read(m->indexName()), index);
}

// Note a is sound in four of the five replies, yet it must not be merged: the reply is judged as a
// whole before the first note is written.
TEST_F(SyncTest, AMalformedBatchReplyIsMergedNotAtAll) {
  const Entity a = note("a", "A"), b = note("b", "B");
  writeJson("db.json", index({a, b}));
  auto m = machine();
  const QByteArray fileA = read("entity/a.json");
  // A paragraph without its "content" makes the reply malformed; it is not read as an empty
  // paragraph.
  Json withoutText = returned("b");
  withoutText["contents"] = Json::array({Json{{"index", 0}}});
  Json badType = returned("b");
  badType["title"] = 5;
  // The last two replies are wrong outside the notes: "docs" is an object instead of a list, and
  // the sync time is a word instead of a number.
  const Json replies[] = {
      Json{{"docs", Json::array({returned("a"), withoutText})}},
      Json{{"docs", Json::array({returned("a"), badType})}},
      Json{{"docs", Json::array({returned("a"), Json{{"docId", "b"}, {"status", 0}}})}},
      Json{{"docs", returned("a")}},
      Json{{"docs", Json::array({returned("a")})}, {"syncTime", "soon"}},
  };
  for (const Json &reply : replies) {
    fake.script("/api/doc/list", ok(reply));
    EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"a", "b"}, d); }), error(SyncService::syncServiceError()))
        << reply.dump();
    EXPECT_EQ(read("entity/a.json"), fileA);
    EXPECT_EQ(m->state().allNoteList, QStringList({"a", "b"}));
  }
}

// A note of a status the program does not know, or named more than once, is
// left as it is (no file, list or favourite changes); the rest of the batch
// is merged.
TEST_F(SyncTest, OddNotesOfABatchAreSkippedAndTheRestMerged) {
  Json full = returned("b");
  full["title"] = "B2";
  full["contents"] = contents({"云端正文"});
  // Were the later of two duplicates to win, this note without text would wipe out the local
  // paragraph.
  const Json empty = returned("b");
  Json fav = returned("b");
  fav["isFav"] = true;
  Json deleted = returned("b", 2);
  const struct {
    const char *what;
    Json odd;
    // Sent after note a, so the duplicate arrives once another note has been read; b has to be
    // dropped for its second mention although the first looked sound.
    Json second;  // null: named once
  } cases[] = {
      {"status 3", returned("b", 3), nullptr},
      {"status -1", returned("b", -1), nullptr},
      {"an empty duplicate after the full one", full, empty},
      {"a duplicate of another status", deleted, full},
      {"an unknown status beside a known one", returned("b", 3), fav},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    const Entity a = note("a", "A"), b = note("b", "B", 0, "", "本地正文");
    // The account's index too: the sign-in is kept from one case to the next.
    for (const QString &name : {QStringLiteral("db.json"), QStringLiteral("%1-db.json").arg(kAccount)})
      writeJson(name, index({a, b}));
    auto m = machine();
    m->waitForWrites();
    const QByteArray fileB = read("entity/b.json");
    Json a2 = returned("a");
    a2["title"] = "A2";
    Json docs = Json::array({k.odd, a2});
    if (!k.second.is_null()) docs.push_back(k.second);
    fake.script("/api/doc/list", ok(Json{{"docs", docs}, {"syncTime", 99}}));
    const QVariantMap r = call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"a", "b"}, d); });
    EXPECT_EQ(r.value("status"), "OK");
    // Only note a counts as merged. The skipped note does not turn the answer into an error.
    EXPECT_EQ(r.value("merged"), 1);
    EXPECT_EQ(m->getEntityById("a")->title, "A2");
    // The sync time moves on although b was skipped, so one odd note does not hold the account
    // back at an old time.
    EXPECT_EQ(m->state().lastUpdateTime, 99);
    m->waitForWrites();
    // The file is compared as bytes, so even a rewrite with the same text but a new time would
    // show.
    EXPECT_EQ(read("entity/b.json"), fileB);
    EXPECT_EQ(m->getEntityDetailById("b")->content, QString("本地正文"));
    EXPECT_EQ(m->state().allNoteList, QStringList({"a", "b"}));
    // The case with a deletion and a live copy of b must not leave it in the deleted list, nor may
    // the copy marked as a favourite put it among the favourites.
    EXPECT_FALSE(m->state().deletedList.contains("b"));
    EXPECT_FALSE(m->state().favList.contains("b"));
  }
}

// While the service keeps sending a note of an unknown status, every run
// still completes and brings the other notes.
TEST_F(SyncTest, ARunCompletesPastANoteOfAnUnknownStatus) {
  auto m = machine();
  const QString a = m->addEntity(-1, {.title = "a"})->id, b = m->addEntity(-1, {.title = "b"})->id;
  // Two rounds, since a note that is skipped can be named again by the next check; the second run
  // must complete and merge just like the first.
  for (const char *title : {"第一次", "第二次"}) {
    fake.script("/api/doc/check-user", ok(Json{{"needSync", true}}));
    fake.script("/api/doc/check-all", ok(Json::array({Json{{"id", a.toStdString()}}, Json{{"id", b.toStdString()}}})));
    Json merged = returned(b);
    merged["title"] = title;
    fake.script("/api/doc/list", ok(Json{{"docs", Json::array({returned(a, 3), merged})}}));
    const SyncRunResult r = run(*m);
    EXPECT_TRUE(r.ok) << r.msg.toStdString();
    EXPECT_EQ(r.toast, QString("同步完成"));
    EXPECT_EQ(m->getEntityById(b)->title, title);
    EXPECT_EQ(m->getEntityById(a)->title, "a");
  }
}

// Ids become file names in the entity folder, so one that would leave the folder must not reach
// the store. An id that is well formed but was not asked for is passed over as well.
TEST_F(SyncTest, IdsThatCannotNameANoteOrWereNotSentAreSkipped) {
  const Entity a = note("a", "A");
  writeJson("db.json", index({a}));
  auto m = machine();
  m->waitForWrites();
  const QStringList before = QDir(data + "/entity").entryList(QDir::Files);
  Json badParent = returned("a", 0, "../x");
  Json badChild = returned("a");
  // One good child id beside a bad one: the note is skipped as a whole rather than merged with the
  // bad child left out.
  badChild["childs"] = Json::array({"ok", "a/../../b"});
  for (const Json &n : {returned("../../etc/evil"), returned("other"), badParent, badChild}) {
    fake.script("/api/doc/list", ok(Json{{"docs", Json::array({n})}}));
    const QVariantMap r = call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"a"}, d); });
    // Skipping is not an error: the batch answers OK with nothing merged.
    EXPECT_EQ(r.value("status"), "OK") << n.dump();
    EXPECT_EQ(r.value("merged"), 0) << n.dump();
  }
  m->waitForWrites();
  EXPECT_EQ(QDir(data + "/entity").entryList(QDir::Files), before);
  EXPECT_FALSE(m->state().entityMap.contains("other"));
  // The note with the bad parent was not merged in part either: a is still on the top level.
  EXPECT_EQ(m->getEntityById("a")->parent, "");

  // check-all ids likewise.
  fake.script("/api/doc/check-all", ok(Json::array({Json{{"id", "../x"}}, Json{{"id", "a"}}})));
  // Here the bad id is dropped from the list and the good one kept, so it is not asked for in a
  // batch.
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().checkNotesUpdateApi(d); }).value("docs").toStringList(), QStringList{"a"});

  // A "/doc/save" answer for another note changes nothing.
  fake.script("/api/doc/save", ok(returned("other")));
  // The single exchange asks for one note, so an answer for another is an error, unlike in a
  // batch, where it is skipped.
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getDockNewApi("a", d); }), error(SyncService::syncServiceError()));
  EXPECT_FALSE(m->state().entityMap.contains("other"));
}

// A returned note whose file would be larger than the store reads back is
// refused before anything is written, with a message naming it; the rest of
// the batch is merged.
TEST_F(SyncTest, ANoteTooLargeToReadBackIsNotMerged) {
  const Entity a = note("a", "A"), b = note("b", "B");
  writeJson("db.json", index({a, b}));
  auto m = machine();
  // Lowered to 2 MiB so that a modest note can pass it.
  m->files().setNoteFileLimit(qint64(2) << 20);
  QStringList failures;
  QObject::connect(m.get(), &NoteMachine::writeFailed, [&](const QString &text) { failures << text; });
  const QByteArray fileBefore = read("entity/a.json");
  Json huge = returned("a");
  huge["title"] = "T" + std::string(50, 'x');
  // This text alone has the length of the limit; with the other fields around it the file would be
  // larger.
  huge["mindMapContent"] = std::string(size_t(m->files().noteFileLimit()), 'x');
  huge["isFav"] = true;
  Json fine = returned("b");
  fine["title"] = "B2";
  fake.script("/api/doc/list", ok(Json{{"docs", Json::array({huge, fine})}}));
  const QVariantMap r = call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"a", "b"}, d); });
  huge = Json();
  EXPECT_EQ(r.value("status"), "OK");
  EXPECT_EQ(r.value("merged"), 1);
  EXPECT_EQ(read("entity/a.json"), fileBefore);
  EXPECT_EQ(m->getEntityById("a")->title, "A");
  // The favourite mark came with the refused note and must not be applied on its own.
  EXPECT_FALSE(m->state().favList.contains("a"));
  EXPECT_EQ(m->getEntityById("b")->title, "B2");
  ASSERT_EQ(failures.size(), 1);
  // The title of 51 characters is shortened and ends in an ellipsis, so a long title does not fill
  // the message.
  EXPECT_TRUE(failures[0].contains("“Txxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…”")) << failures[0].toStdString();
  // The index stays under 1 MiB, which shows that the text of 2 MiB did not end up there instead.
  EXPECT_LT(QFileInfo(data + "/db.json").size(), qint64(1) << 20);
}

// A title from the service is cut to the bound (never inside a surrogate
// pair), the note merged, and the user told.
TEST_F(SyncTest, ALongTitleFromTheServiceIsCutAndTold) {
  // One character for the reader, but two UTF-16 units in a QString, and the bound counts units.
  const QString pair = QStringLiteral("😀");
  // For a bound of N units, N - 1 letters and the pair make N + 1. A cut at N would keep half of
  // the pair, so the cut goes back to N - 1.
  const struct {
    const char *what;
    QString title;
    QString kept;
  } cases[] = {
      {"at the bound", QString(Entity::kMaxTitleLength, 'a'), QString(Entity::kMaxTitleLength, 'a')},
      {"one over", QString(Entity::kMaxTitleLength + 1, 'b'), QString(Entity::kMaxTitleLength, 'b')},
      {"a pair across the bound", QString(Entity::kMaxTitleLength - 1, 'c') + pair + "tail",
       QString(Entity::kMaxTitleLength - 1, 'c')},
      {"megabytes", QString(3 << 20, 'd'), QString(Entity::kMaxTitleLength, 'd')},
  };
  const Entity a = note("a", "A");
  writeJson("db.json", index({a}));
  auto m = machine();
  QStringList told;
  QObject::connect(m.get(), &NoteMachine::writeFailed, [&](const QString &text) { told << text; });
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    told.clear();
    Json a2 = returned("a");
    a2["title"] = k.title.toStdString();
    fake.script("/api/doc/list", ok(Json{{"docs", Json::array({a2})}}));
    EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"a"}, d); }).value("merged"), 1);
    EXPECT_EQ(m->getEntityById("a")->title, k.kept);
    m->waitForWrites();
    EXPECT_EQ(readJson("entity/a.json")["title"], k.kept.toStdString());
    // The message comes once for a title that was cut, and a title of exactly the bound gives
    // none.
    if (k.kept == k.title) EXPECT_TRUE(told.isEmpty());
    else EXPECT_EQ(told.size(), 1) << told.join("|").toStdString();
  }
}

// One batch holds a case for each rule of the merge: default sizes, tags, the bin, versions,
// children, and deletions of known and unknown notes. The checks follow note by note.
TEST_F(SyncTest, MergeRules) {
  const Entity a = note("a", "A"), b = note("b", "B"), c = note("c", "C");
  writeJson("db.json", index({a, b, c}));
  auto m = machine();
  ASSERT_TRUE(m->updateEntity("b", {.tags = QStringList{"本地"}}));
  m->toggleFav("b");
  Json a2 = returned("a");  // top level, sizes
  // An empty text, "0" and, further down, "null" are sizes the service may return; each gives the
  // default size.
  a2["height"] = "";
  a2["width"] = "0";
  a2["contents"] = contents({"一", ""});
  a2["syncTime"] = 123;
  a2["tags"] = Json::array({"远端"});
  Json b2 = returned("b", 1);  // to the bin: keeps its tags, leaves the favourites
  b2["tags"] = Json::array({"远端"});
  Json n1 = returned("new-old", 0, "a");  // new, before the versioned era
  // One millisecond before the bound the note gets no version, while at the bound itself it gets
  // "2.7.0".
  n1["createTime"] = sync_records::kVersionedSince - 1;
  Json n2 = returned("new-now", 0, "a");
  n2["createTime"] = sync_records::kVersionedSince;
  n2["height"] = "null";
  // The note names itself between its two children. It is dropped from the list and the order of
  // the others is kept.
  a2["childs"] = Json::array({"new-now", "a", "new-old"});
  // A deletion of a note this store never had. It is still counted and remembered in the deleted
  // list.
  Json gone = returned("never-here", 2);
  Json odd = returned("c", 2);
  // The new notes come before their parent a in the reply, so the merge may not rely on parents
  // arriving first. The account's tag list repeats a tag, which is expected once in the store.
  fake.script("/api/doc/list",
              ok(Json{{"docs", Json::array({n1, n2, a2, b2, gone, odd})}, {"tags", Json::array({"远端", "远端", "x"})}}));
  const qint64 t0 = Entity::nowMs();
  const QVariantMap r = call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"new-old", "new-now", "a", "b", "never-here", "c"}, d); });
  ASSERT_EQ(r.value("status"), "OK");
  // Deletions count as merged too: four notes and two deletions.
  EXPECT_EQ(r.value("merged"), 6);
  ConstEntityPtr ea = m->getEntityDetailById("a");
  // The empty second paragraph is kept as a trailing blank line, so the paragraph count survives
  // the round trip.
  EXPECT_EQ(ea->content, QString("一\n\n"));
  EXPECT_EQ(ea->height, Entity::kDefaultHeight);
  EXPECT_EQ(ea->width, Entity::kDefaultWidth);
  // The note's time comes from the reply's syncTime, so both sides hold the same time for it.
  EXPECT_EQ(ea->updateTime, 123);
  EXPECT_EQ(ea->children, QStringList({"new-now", "new-old"}));  // itself dropped
  EXPECT_TRUE(m->state().foldList.contains("a"));
  ConstEntityPtr eb = m->getEntityById("b");
  EXPECT_EQ(eb->tags, QStringList{"本地"});
  EXPECT_EQ(eb->status, 1);
  EXPECT_FALSE(m->state().favList.contains("b"));
  EXPECT_TRUE(m->state().recycleList.contains("b"));
  // Merged notes other than the open one give up their layers.
  EXPECT_FALSE(m->getEntityById("new-old")->isContentLoaded());
  EXPECT_EQ(m->getEntityById("new-old")->version, "");
  ConstEntityPtr now = m->getEntityDetailById("new-now");
  EXPECT_EQ(now->version, "2.7.0");
  EXPECT_EQ(now->height, Entity::kDefaultHeight);
  EXPECT_GE(now->updateTime, t0);  // no syncTime: now
  EXPECT_EQ(now->parent, "a");
  EXPECT_TRUE(m->state().deletedList.contains("never-here"));
  m->waitForWrites();
  // The deletion of a known note removes its file and puts the id in the deleted list.
  EXPECT_FALSE(QFile::exists(data + "/entity/c.json"));
  EXPECT_TRUE(m->state().deletedList.contains("c"));
  EXPECT_EQ(m->state().tagList, QStringList({"远端", "x"}));
}

// The service can send parents that form a loop. Code that walks up or down the tree would then
// not end, so the merge has to break the loop.
TEST_F(SyncTest, AParentCycleFromTheServiceNeverHangsTheTree) {
  const Entity p = note("p", "P"), q = note("q", "Q");
  writeJson("db.json", index({p, q}));
  auto m = machine();
  Json p2 = returned("p", 0, "q");
  p2["childs"] = Json::array({"q"});
  Json q2 = returned("q", 0, "p");
  q2["childs"] = Json::array({"p"});
  // The shortest loop: a note that is its own parent and child. It goes to the top level with no
  // children.
  Json self = returned("s", 0, "s");
  self["childs"] = Json::array({"s"});
  fake.script("/api/doc/list", ok(Json{{"docs", Json::array({p2, q2, self})}}));
  ASSERT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"p", "q", "s"}, d); }).value("status"), "OK");
  EXPECT_EQ(m->getEntityById("s")->parent, "");
  EXPECT_TRUE(m->getEntityById("s")->children.isEmpty());
  // Only one of the two may hold the other as a child.
  EXPECT_FALSE(m->getEntityById("p")->children.contains("q") && m->getEntityById("q")->children.contains("p"));
  m->switchEntityOnly("p");
  // The path from the open note up to the root may hold each of the two notes once at the most.
  EXPECT_LE(m->getEntityPath().size(), 2);
  EXPECT_FALSE(m->isInSubtree("s", "p"));
}

// Three exchanges with the note open: a plain merge, one with typing during the request, and a
// deletion by the service.
TEST_F(SyncTest, TheOpenNoteIsReloadedAndKeepsEditsMadeDuringTheExchange) {
  const Entity a = note("a", "A", 0, "", "旧\n\n"), b = note("b", "B");
  writeJson("db.json", index({a, b}));
  auto m = machine();
  m->switchEntityOnly("a");
  QSignalSpy merged(&NoteServices::of(*m).sync(), &SyncService::openNoteMerged);
  QStringList flushed;
  QObject::connect(&NoteServices::of(*m).sync(), &SyncService::aboutToExchange, [&](const QString &id) { flushed << id; });
  Json a2 = returned("a");
  a2["contents"] = contents({"新"});
  a2["syncTime"] = 77;
  fake.script("/api/doc/list", ok(Json{{"docs", Json::array({a2})}}));
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"a"}, d); }).value("isCurrentUpdate"), true);
  EXPECT_EQ(m->state().currentEntity->content, QString("新"));
  // The signal lets the editor hand over pending text. It comes twice, so text typed while the
  // request was out is saved before the merge looks at the note.
  EXPECT_EQ(flushed, QStringList({"a", "a"}));  // before the record and before the merge
  ASSERT_EQ(merged.size(), 1);
  EXPECT_EQ(merged[0][0], "a");

  // Edited while the request is out: the edit stays, nothing is merged over it.
  NoteServices::of(*m).sync().getDockNewApi("a", [](const QVariantMap &) {});
  // The call above has returned without waiting for its answer, so this save and the one below
  // happen before the replies are handled.
  ASSERT_TRUE(m->saveEditedEntity(m->state().currentEntity, {.content = QStringLiteral("打字中")}));
  fake.script("/api/doc/save", ok(a2));
  QVariantMap r;
  NoteServices::of(*m).sync().getDockNewApi("a", [&](const QVariantMap &x) { r = x; });
  ASSERT_TRUE(m->saveEditedEntity(m->state().currentEntity, {.content = QStringLiteral("还在打字")}));
  // The map stays empty until the callback fills it, so this waits for the second exchange to end.
  ASSERT_TRUE(waitFor([&] { return !r.isEmpty(); }));
  // Keeping the local edit is not a failure: the exchange answers OK although the returned text
  // was not taken.
  EXPECT_EQ(r.value("status"), "OK");
  EXPECT_EQ(m->state().currentEntity->content, QString("还在打字"));
  EXPECT_EQ(readJson("entity/a.json")["content"], "还在打字");

  // Status 2 for the open note: the first live note opens, nothing writes it back.
  merged.clear();
  fake.script("/api/doc/save", ok(returned("a", 2)));
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getDockNewApi("a", d); }).value("status"), "OK");
  EXPECT_EQ(m->state().curEntityId, "b");
  m->waitForWrites();
  EXPECT_FALSE(QFile::exists(data + "/entity/a.json"));
  EXPECT_TRUE(m->state().deletedList.contains("a"));
  ASSERT_EQ(merged.size(), 1);
  // The signal names the note that is open after the merge, b, and not the one that was deleted.
  EXPECT_EQ(merged[0][0], "b");
}

// The merge is made ahead of the window's thread over the note as it was
// sent; a write of the note in between (a pending save flushed before the
// merge) makes it merge over the note as it is now.
TEST_F(SyncTest, ANoteWrittenBeforeItsMergeIsTakenIsMergedOverItsNewState) {
  const Entity a = note("a", "A", 0, "", "正文\n\n");
  writeJson("db.json", index({a}));
  auto m = machine();
  m->switchEntityOnly("a");
  int exchanges = 0;
  QObject::connect(&NoteServices::of(*m).sync(), &SyncService::aboutToExchange, [&](const QString &) {
    // The first signal comes before the record is made and the second before the merge, so the
    // write below falls between the reply and the merge.
    if (++exchanges != 2) return;
    const ConstEntityPtr e = m->state().currentEntity;
    // The update time is kept as it was, so the write cannot be noticed by comparing times; the
    // merge has to see that the note itself has changed.
    ASSERT_TRUE(m->saveEditedEntity(e, {.mode = QStringLiteral("PAINT"), .updateTime = e->updateTime}, NoteWrite::layer));
  });
  Json a2 = returned("a");
  a2["title"] = "云端标题";
  a2["syncTime"] = a.updateTime;
  fake.script("/api/doc/list", ok(Json{{"docs", Json::array({a2})}}));
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"a"}, d); }).value("merged"), 1);
  EXPECT_EQ(exchanges, 2);
  EXPECT_EQ(m->state().currentEntity->title, "云端标题");
  // The title comes from the service and the mode from the write in between. A merge over the note
  // as it was sent would have lost the mode.
  EXPECT_EQ(m->state().currentEntity->mode, "PAINT");
  m->waitForWrites();
  EXPECT_EQ(readJson("entity/a.json")["mode"], "PAINT");
  EXPECT_EQ(readJson("entity/a.json")["title"], "云端标题");
}

TEST_F(SyncTest, SingleNoteExchange) {
  const Entity a = note("a", "A");
  writeJson("db.json", index({a}));
  auto m = machine();
  fake.notes().put(account(), Json{{"docId", "a"}, {"status", 0}, {"parentId", "0"}, {"title", "云端"},
                                   {"contents", contents({"云端正文"})}});
  // The check sends the id and the local update time, and the service answers whether its copy is
  // another one.
  const QVariantMap check = call([&](auto d) { NoteServices::of(*m).sync().checkNoteVersion("a", a.updateTime, d); });
  EXPECT_EQ(check.value("isNeedUpdate"), true);
  EXPECT_EQ(bodies("/doc/check").last().dump(),
            Json({{"docId", "a"}, {"updateTime", a.updateTime}}).dump());
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getDockNewApi("a", d); }).value("status"), "OK");
  // The single exchange sends the height as a number, where a batch sends it as text.
  EXPECT_EQ(bodies("/doc/save").last()["height"], Entity::kDefaultHeight);
  // The service's version is the newer one: it replaces title and text.
  ConstEntityPtr e = m->getEntityDetailById("a");
  EXPECT_EQ(e->title, "云端");
  EXPECT_EQ(e->content, QString("云端正文"));

  // A note whose file is gone goes as a deletion record; a reply without status changes nothing.
  fake.script("/api/doc/save", ok(Json{{"docId", "zz"}, {"parentId", "0"}}));
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getDockNewApi("zz", d); }), error(SyncService::syncServiceError()));
  // An id the store knows nothing of goes with isExit 0, while an id from the deleted list goes in
  // a batch with isExit 1.
  EXPECT_EQ(bodies("/doc/save").last().dump(), R"({"docId":"zz","isExit":0,"updateTime":0,"status":2})");
}

// The deleted list alone decides that the id goes as a deletion record. The file left under that
// id is not valid JSON, so reading it could not give a note.
TEST_F(SyncTest, DeletedIdsGoWithoutReadingAFile) {
  OJson idx = index({});
  idx["deletedList"] = {"d1"};
  writeJson("db.json", idx);
  auto m = machine();
  write("entity/d1.json", "not json at all");
  fake.script("/api/doc/list", ok(Json{{"docs", Json::array({returned("d1", 2)})}}));
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"d1"}, d); }).value("status"), "OK");
  EXPECT_EQ(bodies("/doc/list").last()["docs"][0].dump(), R"({"docId":"d1","isExit":1,"updateTime":0,"status":2})");
}

// The reply belongs to the account that was signed in when it was asked for. Merged after the
// sign-out, it would write that account's note into a store no longer signed in to it.
TEST_F(SyncTest, ASignOutDuringTheRunEndsItBeforeTheNextMerge) {
  const Entity a = note("a", "A");
  writeJson("db.json", index({a}));
  auto m = machine();
  fake.script("/api/doc/check-user", ok(Json{{"needSync", true}}));
  fake.script("/api/doc/check-all", ok(Json::array({Json{{"id", "a"}}})));
  Json a2 = returned("a");
  a2["title"] = "他人";
  fake.script("/api/doc/list", ok(Json{{"docs", Json::array({a2})}}));
  SyncRuns &runs = SyncRuns::of(*m);
  std::optional<SyncRunResult> result;
  QObject::connect(&runs, &SyncRuns::runFinished, [&](const SyncRunResult &r) { result = r; });
  runs.start(SyncCopy::home);
  // The sign-out has to fall after the batch was sent, so the test waits until the service has
  // seen the request.
  ASSERT_TRUE(waitFor([&] { return !fake.requestsTo("/api/doc/list").isEmpty(); }));
  NoteServices::of(*m).account().logout(true);
  // The run must still report its end, as a failure; otherwise the flag would stay set and later
  // runs would wait.
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(readJson("entity/a.json")["title"], "A");
  EXPECT_FALSE(NoteServices::of(*m).sync().isUpdating());
}

TEST_F(SyncTest, ANoteOverOneMegabyteSyncs) {
  auto m = machine();
  ConstEntityPtr big = m->addEntity(-1, {.title = "长笔记"});
  // Filled to 300,000 characters of three bytes each in UTF-8, about 900 KB. Two such paragraphs
  // make some 1.8 MB before they are encrypted, well over 1 MiB.
  QString text;
  while (text.size() < 300'000) text += QStringLiteral("一段很长的文字，");
  ASSERT_TRUE(m->saveEditedEntity(big, {.content = text + "\n\n" + text}));
  const SyncRunResult r = run(*m);
  EXPECT_TRUE(r.ok) << r.msg.toStdString();
  const auto held = fake.notes().note(account(), big->id);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ((*held)["contents"].size(), 2u);
  EXPECT_GT(bodies("/doc/list").last().dump().size(), size_t(1) << 20);
}

// First checks that the fake service applies each kind of change send and then names the note to
// other devices, then uses this for a sync through the program.
TEST_F(SyncTest, TheChangeSendsReachTheNextFullSyncOfAnotherDevice) {
  auto m = machine();
  ConstEntityPtr n = m->addEntity(-1, {.title = "共享"});
  ASSERT_TRUE(m->saveEditedEntity(n, {.content = QStringLiteral("第一段\n\n第二段")}));
  ASSERT_TRUE(run(*m).ok);
  // The time the other device knows the note by. A change must move the service's time away from
  // it, or the check would not name the note.
  const qint64 synced = m->getEntityById(n->id)->updateTime;
  const Json fresh = *fake.notes().note(account(), n->id);

  // What another device of the account sends, each on the service's copy as it was.
  const QString cipherOfNew = EncryptData::encryptAES("新段", m->state().md5key, Deployment::defaultCounterBlock());
  // A paragraph send replaces by index and appends past the end: indexes 1 and 2 on a note of two
  // paragraphs give three. An empty content removes its paragraph, and a height sent as 5000 is
  // held as the text "5000".
  const struct {
    const char *path;
    Json body;
    const char *key;
    Json expected;
  } sends[] = {
      {"/doc/line/save", {{"contents", {{{"index", 1}, {"content", cipherOfNew.toStdString()}},
                                        {{"index", 2}, {"content", "{{SPACE}}"}}}}},
       "contents", Json::array({fresh["contents"][0], {{"index", 1}, {"content", cipherOfNew.toStdString()}},
                                {{"index", 2}, {"content", "{{SPACE}}"}}})},
      {"/doc/line/save", {{"contents", {{{"index", 1}, {"content", ""}}}}}, "contents",
       Json::array({fresh["contents"][0]})},
      {"/doc/line/save", {{"paints", {{{"index", 0}, {"content", R"({"t":1})"}}}}}, "paints",
       Json::array({{{"index", 0}, {"content", R"({"t":1})"}}})},
      {"/doc/extra-save", {{"status", 0}, {"updateTime", 1}, {"title", "新标题"}}, "title", "新标题"},
      {"/doc/extra-save", {{"status", 0}, {"updateTime", 1}, {"height", 5000}}, "height", "5000"},
      {"/tag/save", {{"tagName", "工作"}, {"status", 1}}, "tags", Json::array({"工作"})},
      {"/doc/like/save", {{"status", 1}}, "isFav", true},
      {"/doc/recycle/save", {{"status", 1}}, "status", 1},
  };
  for (const auto &s : sends) {
    SCOPED_TRACE(std::string(s.path) + " " + s.key);
    // Each case starts from the same copy, so an expected value does not depend on the case before
    // it.
    fake.notes().put(account(), fresh);
    const qint64 before = (*fake.notes().note(account(), n->id))["updateTime"].get<qint64>();
    Json body = s.body;
    body["docId"] = n->id.toStdString();
    const std::optional<qint64> t = fake.notes().change(account(), QString::fromLatin1(s.path), body);
    ASSERT_TRUE(t.has_value());
    const Json held = *fake.notes().note(account(), n->id);
    EXPECT_EQ(held[s.key], s.expected);
    EXPECT_GT(held["updateTime"].get<qint64>(), before);
    // The device that has not sent it is told to fetch the note.
    const FakeNotes::Answer check = fake.notes().serve(
        account(), "/doc/check-all", Json{{"docs", Json::array({{{"docId", n->id.toStdString()}, {"updateTime", synced}}})}});
    EXPECT_NE(std::find(check.data.begin(), check.data.end(), Json{{"id", n->id.toStdString()}}), check.data.end());
  }
  // A note the service does not hold, or holds deleted, takes nothing.
  EXPECT_FALSE(fake.notes().change(account(), "/doc/line/save", Json{{"docId", "nothere"}, {"contents", Json::array()}}));
  EXPECT_TRUE(fake.notes().change(account(), "/doc/delete", Json{{"docIds", {n->id.toStdString()}}}));
  EXPECT_EQ((*fake.notes().note(account(), n->id))["status"], 2);
  // A deleted note is still held, with status 2, but a later change must not bring it back.
  EXPECT_FALSE(fake.notes().change(account(), "/doc/like/save", Json{{"docId", n->id.toStdString()}, {"status", 1}}));

  // Through the program: a paragraph sent by another device comes down with this one's next full sync.
  fake.notes().put(account(), fresh);
  ASSERT_TRUE(run(*m).ok);
  fake.setStampChangeSends(true);
  const QVariantMap sent = call([&](auto d) {
    // Index 2 is one past the local note's two paragraphs. The local note is not edited here, so
    // the third paragraph can reach it only with the sync below.
    NoteServices::of(*m).sync().updateDockLineApi(n->id, LineKind::contents, {{2, QStringLiteral("另一台设备的段落")}}, d);
  });
  ASSERT_EQ(sent.value("status"), "OK");
  ASSERT_TRUE(run(*m).ok);
  EXPECT_EQ(m->getEntityDetailById(n->id)->content, QStringLiteral("第一段\n\n第二段\n\n另一台设备的段落"));
}

// Each device starts with its own guide notes under the same ids. Unedited ones must not overwrite
// what another device wrote, while an edited one counts as the user's text.
TEST_F(SyncTest, AFirstStartsGuideNotesGiveWayToTheAccountsCopiesUntilEdited) {
  auto m = machine();
  const QStringList guides = m->guides().ids();
  for (const QString &id : guides) EXPECT_TRUE(m->guides().isStock(*m->getEntityById(id))) << id.toStdString();
  // Another device's edit of a guide is on the service already.
  const QString theirs = guides[2], mine = guides[1];
  Json held = returned(theirs, 0, guides[0]);
  held["title"] = "别的设备的标题";
  held["contents"] = contents({"别的设备的文字"});
  fake.notes().put(account(), held);
  // The edit's index time must differ from the service's: the next run then has work.
  ASSERT_TRUE(waitFor([&] { return Entity::nowMs() > fake.notes().lastSync(account()); }, 30000));
  // One edit is enough: from here on the guide is no longer stock and is sent with its real time.
  ASSERT_TRUE(m->saveEditedEntity(m->getEntityDetailById(mine), {.content = QStringLiteral("本机的文字")}));
  EXPECT_FALSE(m->guides().isStock(*m->getEntityById(mine)));

  // Unedited guides are told to the service as older than any copy it holds.
  const OJson body = NoteServices::of(*m).sync().checkAllBody();
  for (const OJson &d : body["docs"]) {
    const QString id = QString::fromStdString(d["docId"].get<std::string>());
    if (!guides.contains(id)) continue;
    // A time of 0 is older than the time of any copy on the service, so the service's copy wins.
    // The edited guide has its own time instead.
    EXPECT_EQ(d["updateTime"], id == mine ? m->getEntityById(mine)->updateTime : 0) << id.toStdString();
  }
  // So is the single-note check of an open guide.
  call([&](auto d) { NoteServices::of(*m).sync().checkNoteVersion(theirs, m->getEntityById(theirs)->updateTime, d); });
  EXPECT_EQ(bodies("/doc/check").value(0)["updateTime"], 0);
  const SyncRunResult r = run(*m);
  ASSERT_TRUE(r.ok) << r.msg.toStdString();
  ASSERT_FALSE(bodies("/doc/list").isEmpty());
  // The records of the exchange must say 0 as well; a real time here would let the stock text win
  // after the check had put it last.
  for (const OJson &record : bodies("/doc/list").first()["docs"]) {
    const QString id = QString::fromStdString(record["docId"].get<std::string>());
    if (guides.contains(id) && id != mine) {
      EXPECT_EQ(record["updateTime"], 0) << id.toStdString();
    }
  }
  EXPECT_EQ(m->getEntityDetailById(theirs)->title, QStringLiteral("别的设备的标题"));
  EXPECT_EQ(m->getEntityDetailById(theirs)->content, QStringLiteral("别的设备的文字"));
  EXPECT_EQ(m->getEntityDetailById(mine)->content, QStringLiteral("本机的文字"));
  // The copies the service did not hold are its own now, with its times.
  for (const QString &id : guides) {
    const auto onService = fake.notes().note(account(), id);
    ASSERT_TRUE(onService.has_value()) << id.toStdString();
    // With equal times on both sides, the next check has no reason to name these guides again.
    EXPECT_EQ(m->getEntityById(id)->updateTime, (*onService)["updateTime"].get<qint64>());
  }
}

// Renumbering changes a guide's place and not its text, so it must not count as an edit. Otherwise
// the moved guide would be sent as the user's own and replace another device's copy.
TEST_F(SyncTest, AGuideNoteMovedUpByAnotherNoteStaysUnedited) {
  // The renumbering runs after a delay; it is shortened before the store is made so that the test
  // need not wait long.
  NoteMachine::delays().renumber = 1;
  auto m = machine();
  const QString guide = m->state().foldList.first();
  ASSERT_TRUE(m->guides().ids().contains(guide));
  const QString before = m->getEntityById(guide)->askParentId;
  // Notes put first on the top level renumber the notes after them.
  const ConstEntityPtr made = m->addEntity(-1, {.title = "新的"});
  const ConstEntityPtr other = m->addEntity(-1, {.title = "又一个"});
  ASSERT_TRUE(m->moveEntity(made, nullptr));
  ASSERT_TRUE(m->moveEntity(other, nullptr));
  // Two notes now stand before the guide, so its place has gone from 0 to 2 and its number has to
  // change.
  ASSERT_EQ(m->state().foldList.indexOf(guide), 2);
  ASSERT_TRUE(waitFor([&] { return m->getEntityById(guide)->askParentId != before; }, 30000));
  EXPECT_TRUE(m->guides().isStock(*m->getEntityById(guide)));
}

// Uploads under a key that does not open the account's notes would leave the account with text
// under two passwords, so the first download that fails to decrypt stops them.
TEST_F(SyncTest, ADeviceWhoseDownloadsDoNotDecryptStopsUploadingUntilThePasswordIsSetAgain) {
  Json held = returned("theirs");
  held["contents"] = contents({"别的设备的文字"});
  fake.notes().put(account(), held);
  // The local notes' times must differ from the service's last sync, so the clock has to pass it
  // first.
  ASSERT_TRUE(waitFor([&] { return Entity::nowMs() > fake.notes().lastSync(account()); }, 30000));
  auto m = machine();
  // A key set before passwords were checked: it opens nothing of the account's.
  NoteServices::of(*m).sync().setMd5key("wrong99");
  QSignalSpy status(&NoteServices::of(*m).sync(), &SyncService::statusChanged);
  auto outlet = std::make_shared<RecordingOutlet>();
  const SyncRunResult r = run(*m, SyncCopy::home, outlet);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, SyncService::keyRefusedText());
  EXPECT_EQ(outlet->opened, QStringList{"/account@1000"});
  EXPECT_TRUE(NoteServices::of(*m).sync().isKeyRefused());
  EXPECT_GE(status.count(), 1);
  // Kept as it came, marked, for the retry.
  EXPECT_TRUE(m->getEntityDetailById("theirs")->content->startsWith(SyncService::decryptFailMarker()));

  // Nothing more goes up: runs, sends and single exchanges stop at the precondition.
  fake.clearRequests();
  // The refusal comes from the stored state, with no request made; the service is not asked again
  // under the same key.
  EXPECT_EQ(run(*m).msg, SyncService::keyRefusedText());
  const QVariantMap sent = call([&](auto d) {
    NoteServices::of(*m).sync().updateDockLineApi("theirs", LineKind::contents, {{0, QStringLiteral("改动")}}, d);
  });
  EXPECT_EQ(sent.value("msg"), SyncService::keyRefusedText());
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getDockNewApi("theirs", d); }).value("msg"), SyncService::keyRefusedText());
  EXPECT_TRUE(fake.requests().isEmpty());

  // The right password lifts it; the marked paragraphs open again.
  const qsizetype told = status.count();
  // Setting a password clears the refusal at once and signals it, so a window showing the state
  // can follow without waiting for a run.
  NoteServices::of(*m).sync().setMd5key("secret1");
  EXPECT_FALSE(NoteServices::of(*m).sync().isKeyRefused());
  EXPECT_GT(status.count(), told);
  std::optional<QStringList> rewritten;
  // The retry works in the background and gives the ids it rewrote. The optional tells "not
  // finished yet" from "finished with an empty list".
  NoteServices::of(*m).sync().checkAllNoteDecrypt([&](const QStringList &ids) { rewritten = ids; });
  ASSERT_TRUE(waitFor([&] { return rewritten.has_value(); }, 30000));
  EXPECT_EQ(m->getEntityDetailById("theirs")->content, QStringLiteral("别的设备的文字"));
  EXPECT_TRUE(run(*m).ok);
}

// A password can be checked only against text already encrypted with it, so the answer depends on
// what the account holds: nothing yet, an empty note, then a real one.
TEST_F(SyncTest, ASyncPasswordIsCheckedAgainstWhatTheAccountHolds) {
  auto m = machine();
  auto check = [&](const QString &password) {
    return call([&](auto d) { NoteServices::of(*m).sync().checkSyncPassword(password, d); });
  };
  // Nothing encrypted on the service yet: any password will do.
  EXPECT_EQ(check("anything").value("status"), "OK");
  // A note with a single empty paragraph has no cipher text to try the password on, so it must not
  // lead to a refusal.
  fake.notes().put(account(), Json{{"docId", "empty"}, {"status", 0}, {"parentId", "0"}, {"contents", contents({""})}});
  EXPECT_EQ(check("anything").value("status"), "OK");
  // A service that cannot be asked: refused, saying why.
  fake.script("/api/doc/check-all", {Fault::none, 500, "{}"});
  const QVariantMap failed = check("secret1");
  EXPECT_EQ(failed.value("status"), "ERROR");
  // The message starts by saying the password could not be checked, which keeps this apart from a
  // wrong password.
  EXPECT_TRUE(failed.value("msg").toString().startsWith("无法核对同步密码")) << failed.value("msg").toString().toStdString();
  // A later note holds the account's text: only its password opens it.
  Json held = returned("theirs");
  // The encrypted summary is enough to test the password; the note needs no encrypted paragraph.
  held["summary"] = EncryptData::encryptAES("摘要", EncryptData::generateMD5("secret1"), Deployment::defaultCounterBlock())
                        .toStdString();
  fake.notes().put(account(), held);
  EXPECT_EQ(check("secret1").value("status"), "OK");
  EXPECT_EQ(check("wrong99"), error(SyncService::wrongSyncPassword()));
  // Asked for as notes this device lacks: the service's notes stay as they were.
  EXPECT_EQ(fake.notes().note(account(), "theirs")->value("summary", std::string()), held["summary"]);
}
