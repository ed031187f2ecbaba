// Merges through the store's one apply operation: the search rows placed for
// the changed notes only, the tag list merged in order, and a sync run's
// batches writing the index once; changes of records named by id.
#include "sync_fixture.h"
#include "dataMachine/note_services.h"

namespace {
// The search rows as a full rebuild of the live notes' list gives them.
QList<SearchRow> rebuilt(NoteMachine &m) {
  const QList<SearchRow> placed = m.search().rows();
  m.search().showList(m.state().allNoteList);
  QList<SearchRow> rows = m.search().rows();
  EXPECT_EQ(placed, rows);
  return rows;
}
}  // namespace

// The rows read after each batch, or once after the last (a run's batches
// placed together at the list's next read).
TEST_F(SyncTest, SearchRowsStayRightAfterMergesThatAddChangeMoveAndDelete) {
  for (const bool eachBatch : {true, false}) {
    SCOPED_TRACE(eachBatch ? "read after each batch" : "read after the last batch");
    QDir(data + "/entity").removeRecursively();
    QDir().mkpath(data + "/entity");
    QList<Entity> live;
    for (int i = 0; i < 8; ++i) {
      Entity e = note(QString("n%1").arg(i), QString("N%1").arg(i));
      e.update({.updateTime = 1000 * (i + 1)});
      writeJson(Entity::filePathFor(e.id), e.toJson());
      live << e;
    }
    writeJson("db.json", index(live));
    auto m = machine();
    m->search().showList(m->state().allNoteList);
    auto at = [](Json n, qint64 time) {
      n["syncTime"] = time;
      return n;
    };
    Json changed = at(returned("n0"), 9500);
    changed["title"] = "changed";
    const Json batches[] = {
        // Changed to the top, moved under another note, to the bin, deleted, two new ones (a tie).
        Json::array({changed, at(returned("n3", 0, "n4"), 500), at(returned("n5", 1), 5000), returned("n6", 2),
                     at(returned("new1"), 4500), at(returned("new2", 0, "new1"), 4500)}),
        // Back from the bin, one to the top, one in place.
        Json::array({at(returned("n5"), 100), at(returned("n1"), 9900), at(returned("n2"), 3000)}),
        // Two made newer, as many rows as before: the older rows stay where they are.
        Json::array({at(returned("n2"), 9990), at(returned("n7"), 9000)}),
    };
    for (const Json &docs : batches) {
      QStringList ids;
      for (const Json &n : docs) ids << QString::fromStdString(n["docId"].get<std::string>());
      fake.script("/api/doc/list", ok(Json{{"docs", docs}}));
      ASSERT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi(ids, d); }).value("status"), "OK");
      if (!eachBatch && &docs != &batches[std::size(batches) - 1]) continue;
      const QList<SearchRow> rows = rebuilt(*m);
      ASSERT_EQ(rows.size(), m->state().allNoteList.size());
      for (qsizetype i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i - 1].updateTime, rows[i].updateTime);
    }
    QStringList order;
    for (const SearchRow &row : m->search().rows()) order << row.id;
    EXPECT_EQ(order, QStringList({"n2", "n1", "n0", "n7", "n4", "new1", "new2", "n3", "n5"}));
    EXPECT_EQ(m->search().rows()[2].title, "changed");
    m->waitForWrites();
  }
}

TEST_F(SyncTest, TheTagMergeKeepsOrderAndDropsDuplicates) {
  const Entity a = note("a", "A");
  writeJson("db.json", index({a}));
  auto m = machine();
  const struct {
    Json replyTags, noteTags;
    QStringList expected;
  } cases[] = {
      {Json::array({"b", "a", "b"}), Json::array({"a", "d", "d"}), {"b", "a", "d"}},
      {Json::array({"t1", "t2", "t3", "t1", "t4", "t5", "t6", "t7", "t8", "t2", "t9"}),
       Json::array({"n1", "t3", "n2", "n1", "n3", "n4", "n5", "n6", "n7", "n8"}),
       {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8"}},
  };
  for (const auto &k : cases) {
    Json n = returned("a");
    n["tags"] = k.noteTags;
    fake.script("/api/doc/list", ok(Json{{"docs", Json::array({n})}, {"tags", k.replyTags}}));
    ASSERT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getNotesNewApi({"a"}, d); }).value("status"), "OK");
    EXPECT_EQ(m->state().tagList, k.expected);
  }
  // A note's own exchange adds its tags the same way.
  Json n = returned("a");
  n["tags"] = Json::array({"b", "new", "new"});
  fake.script("/api/doc/save", ok(n));
  ASSERT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getDockNewApi("a", d); }).value("status"), "OK");
  EXPECT_EQ(m->state().tagList, cases[1].expected + QStringList({"b", "new"}));
}

TEST_F(SyncTest, TenBatchesOfARunWriteTheIndexOnce) {
  QList<Entity> live;
  for (int i = 0; i < 100; ++i) live << note(QString("n%1").arg(i, 3, 10, QChar('0')), QString("N%1").arg(i));
  writeJson("db.json", index(live));
  auto m = machine();
  const QString name = m->indexName();
  m->save();
  QList<QByteArray> seen{read(name)};
  // Each batch notifies once, after its merge.
  int notified = 0;
  QObject::connect(m.get(), &NoteMachine::listsChanged, m.get(), [&] {
    ++notified;
    if (const QByteArray now = read(name); now != seen.last()) seen << now;
  });
  const SyncRunResult r = run(*m);
  ASSERT_TRUE(r.ok) << r.msg.toStdString();
  EXPECT_EQ(r.batches, 10);
  EXPECT_GE(notified, 10);
  if (const QByteArray now = read(name); now != seen.last()) seen << now;
  // The index before the run, then once written at its end.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(readJson(name)["lastUpdateTime"], m->state().lastUpdateTime);
  EXPECT_EQ(readJson(name)["allNoteList"].size(), 100u);
}

TEST_F(StoreTest, AChangeByIdUpdatesTheRecordsItNamesAndWritesThem) {
  struct Expect {
    QString id, title, summary;
    bool changed = true;
  };
  const struct {
    const char *name;
    std::function<StoreChange(const ConstEntityPtr &a, const EntityPtr &fresh)> change;
    bool ok;
    QList<Expect> expected;
  } cases[] = {
      {"a title", [](auto &a, auto &) { return StoreChange{.updates = {{a->id, {.title = QStringLiteral("A1")}}}}; },
       true, {{"a", "A1", ""}}},
      {"a content gives the summary",
       [](auto &a, auto &) { return StoreChange{.updates = {{a->id, {.content = QStringLiteral("hello\n\n")}}}}; },
       true, {{"a", "A", "hello"}}},
      {"two updates of one note, in order",
       [](auto &a, auto &) {
         return StoreChange{.updates = {{a->id, {.title = QStringLiteral("A1")}}, {a->id, {.title = QStringLiteral("A2")}}}};
       },
       true, {{"a", "A2", ""}}},
      {"an id without a record is skipped, the others applied",
       [](auto &a, auto &) {
         return StoreChange{.updates = {{QStringLiteral("missing"), {.title = QStringLiteral("M")}},
                                        {a->id, {.title = QStringLiteral("A1")}}}};
       },
       false, {{"a", "A1", ""}}},
      {"a new record and its update",
       [](auto &, auto &fresh) {
         return StoreChange{.notes = {fresh}, .updates = {{fresh->id, {.title = QStringLiteral("F1")}}}};
       },
       true, {{"fresh", "F1", ""}, {"a", "A", "", false}}},
  };
  auto m = load();
  QSet<QString> told;
  QObject::connect(m.get(), &NoteMachine::notesChanged,
                   [&](const QStringList &ids) { told.unite(QSet(ids.cbegin(), ids.cend())); });
  for (const auto &k : cases) {
    const ConstEntityPtr a = m->addEntity(-1, {.title = QStringLiteral("A")});
    auto fresh = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.title = QStringLiteral("F")});
    m->waitForWrites();
    told.clear();
    EXPECT_EQ(m->apply(k.change(a, fresh)), k.ok) << k.name;
    EXPECT_FALSE(m->state().entityMap.contains(QStringLiteral("missing"))) << k.name;
    for (const Expect &e : k.expected) {
      const QString id = e.id == "a" ? a->id : fresh->id;
      const ConstEntityPtr held = m->getEntityById(id);
      ASSERT_TRUE(held) << k.name;
      EXPECT_EQ(held->title, e.title) << k.name;
      if (!e.summary.isEmpty()) {
        EXPECT_EQ(held->summary, e.summary) << k.name;
      }
      // What changed is told and written; what did not is neither.
      EXPECT_EQ(told.contains(id), e.changed) << k.name;
      if (e.changed) {
        const OJson stored = readJson(Entity::filePathFor(id));
        EXPECT_EQ(stored["title"], e.title.toStdString()) << k.name;
        EXPECT_EQ(stored["summary"], held->summary.toStdString()) << k.name;
      }
      // A listed note's row shows it.
      if (const int row = m->search().rowOf(id); row >= 0) {
        EXPECT_EQ(m->search().rows()[row].title, e.title) << k.name;
      }
    }
  }
}

// Rows of changed notes placed again: wherever they come from and go (the
// oldest to the top as a sync's batch does, spread rows newer in place, rows
// older, ties with kept rows, more than a few at once), the list is the one
// a rebuild gives and the table finds every row.
TEST_F(StoreTest, PlacedRowsAreWhereARebuildPutsThem) {
  const struct {
    const char *name;
    QList<QPair<int, qint64>> times;  // note number, its new time (notes are n0..n11, time 100 * (i + 1))
    QList<QPair<int, qint64>> refreshedFirst = {};  // rows refreshed where they are, before
  } cases[] = {
      {"the ten oldest to the top", {{0, 2000}, {1, 2001}, {2, 2002}, {3, 2003}, {4, 2004}, {5, 2005}, {6, 2006},
                                     {7, 2007}, {8, 2008}, {9, 2009}}},
      {"ten spread rows newer, each where it was", {{0, 101}, {1, 201}, {2, 301}, {3, 401}, {4, 501}, {5, 601},
                                                    {6, 701}, {7, 801}, {8, 901}, {10, 1101}}},
      {"newest rows to the bottom", {{11, 1}, {10, 2}, {9, 3}}},
      {"ties with kept rows", {{0, 600}, {11, 300}, {5, 600}}},
      {"rows crossing each other", {{2, 950}, {9, 250}, {4, 1150}, {7, 50}}},
      {"one row in the middle to the top", {{5, 5000}}},
      {"after a row refreshed out of order", {{7, 7000}}, {{3, 6000}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QDir(data + "/entity").removeRecursively();
    QDir().mkpath(data + "/entity");
    QList<Entity> live;
    for (int i = 0; i < 12; ++i) {
      Entity e = note(QString("n%1").arg(i), QString("N%1").arg(i));
      e.update({.updateTime = 100 * (i + 1)});
      writeJson(Entity::filePathFor(e.id), e.toJson());
      live.prepend(e);
    }
    // Newest first, as the list shows them: a rebuild breaks ties as the list kept them.
    writeJson("db.json", index(live));
    auto m = load();
    m->search().showList(m->state().allNoteList);
    StoreChange refresh{.index = StoreChange::Index::keep};
    for (const auto &[n, time] : c.refreshedFirst) refresh.updates.append({QString("n%1").arg(n), {.updateTime = time}});
    ASSERT_TRUE(m->apply(refresh));
    StoreChange change{.place = StoreChange::Rows::place, .index = StoreChange::Index::keep};
    for (const auto &[n, time] : c.times) change.updates.append({QString("n%1").arg(n), {.updateTime = time}});
    ASSERT_TRUE(m->apply(change));
    for (const SearchRow &row : m->search().rows()) EXPECT_EQ(m->search().rows()[m->search().rowOf(row.id)].id, row.id);
    rebuilt(*m);
    m->waitForWrites();
  }
}
