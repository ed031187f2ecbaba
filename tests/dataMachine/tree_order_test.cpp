// Sibling order across two devices of one account syncing through the
// loopback service: each shows the tree in its stored order, a first sync
// keeps a device's own order, and places an older version left out of step
// are set in the tree's order at start.
#include "sync_fixture.h"
#include "dataMachine/note_services.h"

#include <functional>

namespace {
class TreeOrderTest : public SyncTest {
protected:
  void SetUp() override {
    SyncTest::SetUp();
    NoteMachine::delays().renumber = 1;
  }
  NoteServices::Owned device(const QString &name) {
    useDevice(name, QStringLiteral("order-device-"));
    return machine();
  }
  static void close(NoteServices::Owned &m) {
    m->flushIndex();
    m->waitForWrites();
    m.reset();
  }
  void sync(NoteMachine &m) {
    const SyncRunResult r = run(m);
    EXPECT_TRUE(r.ok) << r.msg.toStdString();
  }
  // The tree as the store holds it: titles, a child indented under its parent.
  static QStringList tree(const NoteMachine &m) {
    QStringList out;
    std::function<void(const QStringList &, int)> walk = [&](const QStringList &ids, int depth) {
      for (const QString &id : ids) {
        const ConstEntityPtr e = m.getEntityById(id);
        if (!e || e->status != 0) continue;
        out << QString(depth * 2, u' ') + e->title;
        walk(e->children, depth + 1);
      }
    };
    walk(m.state().foldList, 0);
    return out;
  }
  // The tree on one line, for a readable failure.
  static std::string shown(const QStringList &rows) { return rows.join(QStringLiteral(" | ")).toStdString(); }
  // Whether the places rise along a sibling list.
  static bool rising(const NoteMachine &m, const QStringList &ids) {
    qint64 last = -1;
    for (const QString &id : ids) {
      bool ok = false;
      const ConstEntityPtr e = m.getEntityById(id);
      const qint64 v = e ? e->askParentId.toLongLong(&ok) : 0;
      if (!ok || v <= last) return false;
      last = v;
    }
    return true;
  }
  // ... along every sibling list.
  static bool placesRise(const NoteMachine &m) {
    if (!rising(m, m.state().foldList)) return false;
    for (const QString &id : m.state().allNoteList)
      if (const ConstEntityPtr e = m.getEntityById(id); e && !rising(m, e->children)) return false;
    return true;
  }
};
}  // namespace

TEST_F(TreeOrderTest, BothDevicesShowTheOrderTheTreeWasMadeIn) {
  auto a = device("A");
  ConstEntityPtr one = a->addEntity(-1, {.title = QStringLiteral("一")});
  ConstEntityPtr two = a->addEntity(-1, {.title = QStringLiteral("二")});
  a->addEntity(-1, {.title = QStringLiteral("三")});
  ConstEntityPtr k1 = a->addEntity(0, {.parentId = one->id, .title = QStringLiteral("一.1")});
  a->addEntity(0, {.parentId = one->id, .title = QStringLiteral("一.2")});
  ConstEntityPtr k3 = a->addEntity(0, {.parentId = one->id, .title = QStringLiteral("一.3")});
  // Restored from the bin: last on the top level.
  a->deleteEntity(two, false);
  a->recycleEntity(two->id);
  ASSERT_FALSE(a->addImportedNote(QStringLiteral("导入"), QStringLiteral("文字\n\n")).isEmpty());
  ASSERT_TRUE(a->moveEntity(k3, k1));
  ASSERT_TRUE(waitFor([&] { return numbered(*a, one->children); }));
  EXPECT_TRUE(rising(*a, a->state().foldList));
  EXPECT_TRUE(rising(*a, one->children));
  const QStringList made = tree(*a);
  ASSERT_EQ(shown(made.mid(made.size() - 7)), shown({"一", "  一.1", "  一.3", "  一.2", "三", "二", "导入"}));

  // The first sync keeps it; a new device shows it the same.
  sync(*a);
  EXPECT_EQ(shown(tree(*a)), shown(made));
  close(a);
  auto b = device("B");
  sync(*b);
  EXPECT_EQ(shown(tree(*b)), shown(made));

  // Each device adds a note last at the same time: both end in one order.
  b->addEntity(-1, {.title = QStringLiteral("B 加的")});
  close(b);
  a = device("A");
  a->addEntity(-1, {.title = QStringLiteral("A 加的")});
  sync(*a);
  close(a);
  b = device("B");
  sync(*b);
  const QStringList onB = tree(*b);
  EXPECT_TRUE(onB.contains(QStringLiteral("A 加的")) && onB.contains(QStringLiteral("B 加的")));
  close(b);
  a = device("A");
  sync(*a);
  EXPECT_EQ(shown(tree(*a)), shown(onB));
}

TEST_F(TreeOrderTest, PlacesAnOlderVersionLeftOutOfStepFollowTheTree) {
  // Top level: no place, a high place, a low one, none; children without places.
  useDevice("A", QStringLiteral("order-device-"));
  struct Row {
    const char *id, *title, *place, *parent;
  };
  const Row rows[] = {{"old-x", "x", "", ""},       {"old-y", "y", "7", ""},       {"old-z", "z", "3", ""},
                      {"old-w", "w", "", ""},       {"old-y1", "y.1", "", "old-y"}, {"old-y2", "y.2", "", "old-y"},
                      {"old-y3", "y.3", "0", "old-y"}};
  QList<Entity> notes;
  for (const Row &r : rows) {
    Entity e = note(r.id, r.title, 0, r.parent);
    e.askParentId = r.place;
    if (QString(r.id) == "old-y") e.children = {"old-y1", "old-y2", "old-y3"};
    writeJson(Entity::filePathFor(e.id), e.toJson());
    notes << e;
  }
  writeJson("db.json", index(notes));
  const QStringList stored{"x", "y", "  y.1", "  y.2", "  y.3", "z", "w"};

  auto a = machine();
  EXPECT_EQ(shown(tree(*a)), shown(stored));
  ASSERT_TRUE(waitFor([&] { return placesRise(*a); }));
  EXPECT_EQ(shown(tree(*a)), shown(stored));
  EXPECT_EQ(a->getEntityById("old-y")->askParentId, "7");  // in step already: kept
  sync(*a);
  EXPECT_EQ(shown(tree(*a)), shown(stored));
  close(a);
  auto b = device("B");
  sync(*b);
  // Its own guide notes aside, the other device shows the same tree.
  QStringList onB = tree(*b);
  onB.removeIf([&](const QString &row) { return !stored.contains(row); });
  EXPECT_EQ(shown(onB), shown(stored));
}
