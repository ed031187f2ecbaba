// The store on a data folder that cannot be written: every operation keeps
// its data in memory, reports, throws nothing and writes nothing half.
#include "store_fixture.h"
#include "dataMachine/note_services.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <functional>

namespace {
// Every file below folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString &folder) {
  QMap<QString, QByteArray> out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    out.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
  }
  return out;
}

// The tree and list rules the store keeps; "" when they hold.
std::string brokenRule(const NoteMachine &m) {
  auto dup = [](const QStringList &l) { return QSet<QString>(l.begin(), l.end()).size() != l.size(); };
  if (dup(m.state().allNoteList) || dup(m.state().foldList) || dup(m.state().recycleList) || dup(m.state().favList)) return "a list holds an id twice";
  for (const QString &id : m.state().allNoteList) {
    ConstEntityPtr e = m.getEntityById(id);
    if (!e) return "live note without record: " + id.toStdString();
    if (e->status != 0) return "live note with status: " + id.toStdString();
    if (m.state().recycleList.contains(id)) return "live note in the bin: " + id.toStdString();
    if (e->parent.isEmpty() ? !m.state().foldList.contains(id)
                            : !(m.getEntityById(e->parent) && m.getEntityById(e->parent)->children.contains(id)))
      return "live note not in the tree: " + id.toStdString();
  }
  for (const QString &id : m.state().recycleList) {
    ConstEntityPtr e = m.getEntityById(id);
    if (e && (e->status != 1 || !e->parent.isEmpty() || !e->children.isEmpty()))
      return "binned note keeps tree or status: " + id.toStdString();
  }
  for (const QString &id : m.state().foldList)
    if (!m.state().allNoteList.contains(id)) return "top-level id not live: " + id.toStdString();
  return {};
}

class ReadOnlyTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NoteMachine::delays().renumber = 1;
    NoteMachine::delays().newNoteUpload = 1;
    m = load();
    // A small tree: top a with children a1, a2; top b carrying a tag, a favourite; c in the bin.
    a = add("a");
    a1 = add("a1", a->id);
    a2 = add("a2", a->id);
    b = add("b");
    c = add("c");
    m->updateEntity(b->id, {.tags = QStringList{"t"}});
    m->addTag("t");
    m->toggleFav(b->id);
    m->deleteEntity(c, true);
    // The upload timers of the new notes run: they break nothing and report nothing.
    ASSERT_TRUE(testenv::runTimersUpTo(NoteMachine::delays().newNoteUpload));
    ASSERT_EQ(brokenRule(*m), "");
    ASSERT_TRUE(m->state().errorTxt.isEmpty()) << m->state().errorTxt.toStdString();
  }
  void TearDown() override { makeWritable(); }
  ConstEntityPtr add(const QString &title, const QString &parent = QString()) {
    return m->addEntity(parent.isEmpty() ? -1 : 0, {.parentId = parent, .title = title});
  }
  NoteServices::Owned m;
  ConstEntityPtr a, a1, a2, b, c;
};
}  // namespace

TEST_F(ReadOnlyTest, EveryOperationKeepsTheStoreConsistentAndWritesNothing) {
  makeReadOnly();
  const auto before = snapshot(data);
  QSignalSpy failed(m.get(), &NoteMachine::writeFailed);
  // Operations that write report it; fold, tag-list edits and renumbering
  // summary records write nothing.
  const std::pair<const char *, std::function<void()>> operations[] = {
      {"add top-level", [&] { add("new"); }},
      {"add child", [&] { add("child", a->id); }},
      {"move to front of own parent", [&] { m->moveEntity(a2, a); }},
      {"move as child", [&] { m->moveEntity(b, a, true); }},
      {"move after a sibling", [&] { m->moveEntity(a1, b); }},
      {"move to top level", [&] { m->moveEntity(a2); }},
      {"renumber", [&] { EXPECT_TRUE(waitFor([&] { return numbered(*m, m->state().foldList) && numbered(*m, a->children); })); }},
      {"lock", [&] { m->setToSecret(a, true); }},
      {"fold", [&] { m->onToggleFold(a->id); }},
      {"delete with children", [&] { m->deleteEntity(a, true); }},
      {"restore", [&] { m->recycleEntity(a1->id); }},
      {"delete for ever", [&] { m->deleteEntityForever(c->id); }},
      {"empty the bin", [&] { m->clearRecycle(); }},
      {"add tag", [&] { m->addTag("u"); }},
      {"remove tag from notes", [&] { m->removeCurTag("t"); }},
      {"remove tag", [&] { m->removeTag("u"); }},
      {"favourite", [&] { m->toggleFav(a1->id); }},
      {"unfavourite", [&] { m->toggleFav(a1->id); }},
      {"switches", [&] { NoteServices::of(*m).settings().switchMenu(), NoteServices::of(*m).settings().switchBar(), NoteServices::of(*m).settings().switchToolMenu(), m->setIsFirstLaunch(); }},
      {"open a note", [&] { m->switchEntity(a1->id); }},
      {"update a note", [&] { m->updateEntity(a1->id, {.title = QStringLiteral("renamed")}); }},
      {"open a note deleted for ever", [&] { m->switchEntity(b->id); }},
      {"save", [&] { EXPECT_FALSE(m->save() && m->waitForWrites()); }},
  };
  for (const auto &[name, run] : operations) {
    const qsizetype failures = failed.count();
    EXPECT_NO_THROW(run()) << name;
    // The writer answers later.
    m->waitForWrites();
    EXPECT_EQ(brokenRule(*m), "") << name;
    EXPECT_FALSE(m->state().errorTxt.isEmpty()) << name;
    static const QStringList silent{"fold", "renumber", "add tag", "remove tag", "remove tag from notes",
                                    "open a note deleted for ever"};
    if (!silent.contains(QLatin1String(name))) {
      EXPECT_GT(failed.count(), failures) << name;
    }
  }
  // Nothing written late either.
  ASSERT_TRUE(testenv::runTimersUpTo(std::max(NoteMachine::delays().renumber, NoteMachine::delays().newNoteUpload)));
  EXPECT_EQ(snapshot(data), before);

  // The changes kept in memory reach the disk once it can be written again:
  // the index, and the note files written or deleted in the meantime.
  file::testing::setWritesFail(false);
  TearDown();
  ASSERT_TRUE(m->save() && m->waitForWrites());
  const QStringList live = m->state().allNoteList, bin = m->state().recycleList;
  auto again = load();
  EXPECT_EQ(again->state().allNoteList.join(' ').toStdString(), live.join(' ').toStdString());
  EXPECT_EQ(again->state().recycleList.join(' ').toStdString(), bin.join(' ').toStdString());
  EXPECT_EQ(again->getEntityById(a1->id)->title, "renamed");
  EXPECT_EQ(again->getEntityById(b->id), nullptr);
}
