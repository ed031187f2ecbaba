/*
 * Checks the note tree of one machine against a small store on disk: sibling places, moves, locks,
 * the bin and final deletion. Each TreeTest starts from an index holding seed-1, adds its own
 * notes, calls the machine, and compares the lists in state() with the JSON files. The records
 * that add() returns show later changes, so the tests go on reading them after a move or a
 * deletion. Renumbering and file removals finish later, so a test waits for them before it looks
 * at their results.
 */
#include "dataMachine/machine_testing.h"
#include "store_fixture.h"
#include "dataMachine/note_services.h"

#include <QSignalSpy>

namespace {
class TreeTest : public StoreTest {
protected:
  // The delays and db.json have to be in place before load(), which starts the machine on them.
  // The seed already takes the first top-level place, so a test's own first note is the second one
  // there.
  void SetUp() override {
    StoreTest::SetUp();
    NoteMachine::delays().renumber = 1;
    NoteMachine::delays().newNoteUpload = 1;
    writeJson("db.json", index({note("seed-1", "seed")}));
    m = load();
  }
  // Without a parent the note goes to the top level (first argument -1), with one it becomes a
  // child (0). The result is null when the parent id is unknown, so a test that passes a made-up
  // parent must not dereference it.
  ConstEntityPtr add(const QString &title, const QString &parent = QString()) {
    return m->addEntity(parent.isEmpty() ? -1 : 0, {.parentId = parent, .title = title});
  }
  NoteServices::Owned m;
};
}  // namespace

TEST_F(TreeTest, AddGivesPositionsParentsAndLocks) {
  ConstEntityPtr a = add("a");
  ConstEntityPtr b = add("b");
  EXPECT_EQ(b->askParentId, "3");  // the third top-level note
  EXPECT_EQ(m->state().curEntityId, b->id);
  EXPECT_EQ(readJson("db.json")["curEntity"], b->id.toStdString());
  EXPECT_TRUE(QFile::exists(data + "/entity/" + b->id + ".json"));

  // The lock is set before the child exists, so c can get its own lock only from its parent at the
  // moment it is added.
  m->setToSecret(a, true);
  ConstEntityPtr c = add("c", a->id);
  EXPECT_TRUE(c->isSecret);
  EXPECT_EQ(c->parent, a->id);
  // A new note's place counts from 1 among its siblings: the first child gets "1", as the third
  // top-level note got "3". Renumbering counts from 0 instead, so the two must not be compared
  // directly.
  EXPECT_EQ(c->askParentId, "1");
  EXPECT_EQ(a->children, QStringList{c->id});
  EXPECT_EQ(readJson("entity/" + a->id + ".json")["children"], OJson::array({c->id.toStdString()}));
  // foldList holds the top level, while allNoteList holds live notes at any depth; a child belongs
  // in the second list alone.
  EXPECT_FALSE(m->state().foldList.contains(c->id));
  EXPECT_TRUE(m->state().allNoteList.contains(c->id));

  const int before = m->state().allNoteList.size();
  // An unknown parent refuses the note outright: it must not end up in allNoteList without a place
  // in the tree.
  EXPECT_EQ(add("orphan", "no-such-note"), nullptr);
  EXPECT_EQ(m->state().allNoteList.size(), before);
}

TEST_F(TreeTest, MovesAndRenumbering) {
  ConstEntityPtr a = add("a"), b = add("b");
  ConstEntityPtr c1 = add("c1", a->id), c2 = add("c2", a->id);
  // Dropping a note on its own parent puts it first.
  EXPECT_TRUE(m->moveEntity(c2, a));
  EXPECT_EQ(a->children, (QStringList{c2->id, c1->id}));
  // A child moved after a top-level note becomes top-level right after it.
  EXPECT_TRUE(m->moveEntity(c1, a));
  // With false as the last argument the note lands beside the target as its next sibling, not
  // inside it; c2 therefore leaves a's children and loses its parent.
  EXPECT_TRUE(m->moveEntity(c2, b, false));
  EXPECT_EQ(c2->parent, "");
  EXPECT_EQ(m->state().foldList.indexOf(c2->id), m->state().foldList.indexOf(b->id) + 1);
  EXPECT_FALSE(a->children.contains(c2->id));
  // As last child.
  EXPECT_TRUE(m->moveEntity(b, a, true));
  EXPECT_EQ(a->children.last(), b->id);
  EXPECT_EQ(b->parent, a->id);
  // To the top level.
  EXPECT_TRUE(m->moveEntity(b));
  // A move without a target goes to the front of the top level. The list is now b, seed-1, a, c2,
  // so the renumbering has to give them the places 0, 1, 2 and 3.
  EXPECT_EQ(m->state().foldList.first(), b->id);
  // Renumbering runs after its delay, not inside moveEntity, so the places are read once they have
  // settled.
  EXPECT_TRUE(waitFor([&] { return numbered(*m, m->state().foldList); }));
  for (int i = 0; i < m->state().foldList.size(); ++i)
    EXPECT_EQ(m->getEntityById(m->state().foldList[i])->askParentId, QString::number(i));
  // The new places are in the index; a note read in full from its file gets its new place too.
  EXPECT_EQ(readJson("db.json")["entityVos"][b->id.toStdString()]["askParentId"], "0");
  m->switchEntity(b->id);
  EXPECT_EQ(m->state().currentEntity->askParentId, "0");
}

// A note moved under itself or one of its descendants would form a loop that no longer hangs from
// the top level. All three forms are refused: into a grandchild, into itself, and beside its own
// child. A refused move returns false and leaves the lists and parents as they were.
TEST_F(TreeTest, MoveIntoOwnSubtreeIsRefused) {
  ConstEntityPtr a = add("a");
  ConstEntityPtr child = add("child", a->id);
  ConstEntityPtr grandchild = add("grandchild", child->id);
  const QStringList fold = m->state().foldList;
  EXPECT_FALSE(m->moveEntity(a, grandchild, true));
  EXPECT_FALSE(m->moveEntity(a, a, true));
  EXPECT_FALSE(m->moveEntity(a, child, false));
  EXPECT_EQ(m->state().foldList, fold);
  EXPECT_EQ(a->parent, "");
  EXPECT_EQ(grandchild->children, QStringList{});
}

TEST_F(TreeTest, DeleteSubtreeAndRestore) {
  ConstEntityPtr p = add("p");
  ConstEntityPtr k1 = add("k1", p->id), k2 = add("k2", p->id);
  // The tag is put on the record directly, so addTag must enter it in the tag list separately.
  NoteMachineTesting::inMemory(p).update({.tags = QStringList{"x"}});
  m->addTag("x");
  m->toggleFav(k1->id);
  m->deleteEntity(p, true);
  // The whole subtree goes to the front of the bin, in the reverse of its tree order: k2, k1, p.
  EXPECT_EQ(m->state().recycleList.mid(0, 3), (QStringList{k2->id, k1->id, p->id}));
  for (const ConstEntityPtr &e : {p, k1, k2}) {
    EXPECT_EQ(e->status, 1);
    // Parent and child links are cut on the way into the bin, so each note can be restored by
    // itself.
    EXPECT_EQ(e->parent, "");
    EXPECT_TRUE(e->children.isEmpty());
    EXPECT_FALSE(m->state().allNoteList.contains(e->id));
    EXPECT_EQ(readJson("entity/" + e->id + ".json")["status"], 1);
  }
  // p was the one note carrying "x", so the tag leaves the list along with it.
  EXPECT_FALSE(m->state().tagList.contains("x"));
  EXPECT_FALSE(m->state().favList.contains(k1->id));
  EXPECT_FALSE(m->state().foldList.contains(p->id));

  m->setCurFoldType("RECYCLE");
  m->recycleEntity(k1->id);
  // The old parent is still in the bin, so k1 comes back at the end of the top level. Restoring
  // also leaves the RECYCLE view for ALL.
  EXPECT_EQ(m->state().foldList.last(), k1->id);
  EXPECT_EQ(k1->status, 0);
  EXPECT_FALSE(m->state().recycleList.contains(k1->id));
  EXPECT_EQ(m->state().curFoldType, "ALL");
}

TEST_F(TreeTest, DeletingTheOpenNoteOpensTheNewest) {
  ConstEntityPtr a = add("a");
  ConstEntityPtr b = add("b");
  // Fixed times decide which note is newest: seed-1 has 2 and b has 1, so seed-1 must open
  // although b was added later.
  NoteMachineTesting::inMemory(b).update({.updateTime = 1});
  NoteMachineTesting::record(*m, "seed-1")->update({.updateTime = 2});
  m->switchEntity(a->id);
  m->deleteEntity(a, false);
  EXPECT_EQ(m->state().curEntityId, "seed-1");
  m->deleteEntity(m->getEntityById("seed-1"), false);
  m->deleteEntity(b, false);
  EXPECT_EQ(m->state().curEntityId, "");
  EXPECT_EQ(m->state().currentEntity, nullptr);
}

TEST_F(TreeTest, DeleteForeverAndEmptyTheBin) {
  ConstEntityPtr a = add("a"), b = add("b");
  m->deleteEntity(a, false);
  m->deleteEntity(b, false);
  // The spy starts after the two deletions, so it counts three calls: deleting a forever, emptying
  // the bin, and emptying it again.
  QSignalSpy spy(m.get(), &NoteMachine::listsChanged);
  m->deleteEntityForever(a->id);
  EXPECT_EQ(spy.count(), 1);
  m->waitForWrites();
  EXPECT_FALSE(QFile::exists(data + "/entity/" + a->id + ".json"));
  EXPECT_FALSE(m->state().entityMap.contains(a->id));
  // The id stays in deletedList after the record and the file are gone.
  EXPECT_TRUE(m->state().deletedList.contains(a->id));
  EXPECT_EQ(m->state().recycleList, QStringList{b->id});
  m->clearRecycle();
  EXPECT_TRUE(m->state().recycleList.isEmpty());
  EXPECT_TRUE(m->state().deletedList.contains(b->id));
  m->waitForWrites();
  EXPECT_FALSE(QFile::exists(data + "/entity/" + b->id + ".json"));
  m->clearRecycle();  // empty bin: still saves and notifies
  EXPECT_EQ(spy.count(), 3);
}

TEST_F(TreeTest, SortFolderAndFiling) {
  ConstEntityPtr a = add("a"), b = add("b"), c = add("c");
  NoteMachineTesting::inMemory(a).askParentId = "2";
  NoteMachineTesting::inMemory(b).askParentId = "x";
  NoteMachineTesting::inMemory(c).askParentId = "0";
  QStringList ids{a->id, b->id, c->id};
  // Places compare as numbers and one that is not a number goes last: c has 0, a has 2, and b has
  // "x".
  EXPECT_EQ(m->sortFolder(ids), (QStringList{c->id, a->id, b->id}));
  // Equal places go by id, whatever order the list came in.
  NoteMachineTesting::inMemory(a).askParentId = NoteMachineTesting::inMemory(b).askParentId = "5";
  QStringList ab{a->id, b->id}, ba{b->id, a->id};
  EXPECT_EQ(m->sortFolder(ab), m->sortFolder(ba));

  m->toggleFav(a->id);
  // dealWithStatus files an id by status: 1 for the bin, 2 for deleted, 0 for live. Each step must
  // also take it out of the lists it was in before, or one note would show in two.
  m->dealWithStatus(1, a->id, "");
  EXPECT_FALSE(m->state().foldList.contains(a->id));
  EXPECT_FALSE(m->state().allNoteList.contains(a->id));
  EXPECT_FALSE(m->state().favList.contains(a->id));
  EXPECT_TRUE(m->state().recycleList.contains(a->id));
  m->dealWithStatus(2, a->id, "");
  EXPECT_FALSE(m->state().recycleList.contains(a->id));
  EXPECT_EQ(m->state().deletedList.count(a->id), 1);
  m->dealWithStatus(0, a->id, "");
  EXPECT_TRUE(m->state().allNoteList.contains(a->id));
  EXPECT_TRUE(m->state().foldList.contains(a->id));
  EXPECT_FALSE(m->state().deletedList.contains(a->id));
}

TEST_F(TreeTest, PathLocksAndFolding) {
  ConstEntityPtr top = add("top");
  ConstEntityPtr mid = add("mid", top->id);
  ConstEntityPtr leaf = add("leaf", mid->id);
  m->switchEntity(leaf->id);
  // The path holds the ancestors from the top down without the open note itself: for leaf it is
  // top, mid, and for a top-level note it is empty.
  const auto path = m->getEntityPath();
  ASSERT_EQ(path.size(), 2);
  EXPECT_EQ(path[0].value("title").toString(), "top");
  EXPECT_EQ(path[1].value("id").toString(), mid->id);
  m->switchEntity(top->id);
  EXPECT_TRUE(m->getEntityPath().isEmpty());

  // A lock set on the top note reaches each level below it and is saved in each note's own file.
  m->setToSecret(top, true);
  for (const ConstEntityPtr &e : {top, mid, leaf}) {
    EXPECT_TRUE(e->isSecret);
    EXPECT_EQ(readJson("entity/" + e->id + ".json")["isSecret"], true);
  }
  const bool open = mid->isOpen;
  m->onToggleFold(mid->id);
  EXPECT_NE(mid->isOpen, open);
}

TEST_F(TreeTest, EmptyingTheBinWithABinNoteOpenOpensTheFirstListedNote) {
  ConstEntityPtr a = add("a"), b = add("b");
  m->deleteEntity(b, false);
  m->switchEntityOnly(b->id);  // the bin's note shown beside the bin
  ASSERT_EQ(m->state().curEntityId, b->id);
  m->clearRecycle();
  EXPECT_NE(m->state().curEntityId, b->id);
  ASSERT_TRUE(m->state().currentEntity);
  // The replacement is the first row of the search list, and the saved index must stop naming the
  // removed note as well.
  EXPECT_EQ(m->state().curEntityId, m->search().rows().first().id);
  m->waitForWrites();
  EXPECT_FALSE(QFile::exists(data + "/entity/" + b->id + ".json"));
  EXPECT_NE(readJson("db.json")["curEntity"], b->id.toStdString());

  // With no live note left the store has no open note.
  for (const QString &id : QStringList(m->state().allNoteList)) m->deleteEntity(m->getEntityById(id), true);
  m->switchEntityOnly(m->state().recycleList.first());
  m->clearRecycle();
  EXPECT_TRUE(m->state().curEntityId.isEmpty());
  EXPECT_FALSE(m->state().currentEntity);
  Q_UNUSED(a)
}

TEST_F(TreeTest, LockingShowsInTheSearchListAtOnce) {
  ConstEntityPtr a = add("a");
  ConstEntityPtr c = add("c", a->id);
  m->switchEntity(a->id);
  QSignalSpy spy(m.get(), &NoteMachine::listsChanged);
  m->setToSecret(a, true);
  // One notice covers the whole subtree, although two notes changed.
  EXPECT_EQ(spy.count(), 1);
  for (const SearchRow &row : m->search().rows()) {
    if (row.id == a->id || row.id == c->id) {
      EXPECT_TRUE(row.isSecret);
    }
  }
  m->setToSecret(a, false);
  for (const SearchRow &row : m->search().rows()) EXPECT_FALSE(row.isSecret);
}

// Notes known only by their summary records get their new places in their
// files too: the files and the index agree.
TEST_F(StoreTest, RenumberingWritesTheFilesOfNotesNotInMemory) {
  NoteMachine::delays().renumber = 1;
  // A long delay keeps the upload of new notes from coming due while the test waits for the
  // renumbering.
  NoteMachine::delays().newNoteUpload = 600000;
  QList<Entity> notes;
  for (const char *id : {"n-a", "n-b", "n-c", "n-d"}) {
    Entity e = note(id, id);
    e.askParentId = QString::number(notes.size());
    writeJson(e.filePath(), e.toJson());
    notes << e;
  }
  OJson idx = index(notes);
  // With n-a as the open note, n-c stays a summary record, which the assertion after loading
  // confirms.
  idx["curEntity"] = "n-a";
  writeJson("db.json", idx);
  auto m = load();
  ASSERT_FALSE(m->getEntityById("n-c")->isContentLoaded());
  // Moving n-d to the front shifts all the others: n-d goes from 3 to 0, n-a to 1, n-b to 2 and
  // n-c to 3, so each of the four files needs a new place.
  ASSERT_TRUE(m->moveEntity(m->getEntityById("n-d")));
  const QStringList order{"n-d", "n-a", "n-b", "n-c"};
  ASSERT_EQ(m->state().foldList, order);
  ASSERT_TRUE(waitFor([&] { return numbered(*m, order); }));
  ASSERT_TRUE(m->waitForWrites());
  const OJson stored = readJson("db.json");
  for (int i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i].toStdString());
    const OJson file = readJson(Entity::filePathFor(order[i]));
    EXPECT_EQ(file["askParentId"], std::to_string(i));
    // The file and the index must carry the same time, or they would disagree on which state of
    // the note they hold.
    EXPECT_EQ(Entity::textForm(file["updateTime"]), Entity::textForm(stored["entityVos"][order[i].toStdString()]["updateTime"]));
    EXPECT_EQ(file["content"], "\n\n");  // the rest of the file as it was
  }
  // Writing n-c's new place to its file must not leave its text loaded in memory.
  EXPECT_FALSE(m->getEntityById("n-c")->isContentLoaded());
}
