// What each notify says changed: notes' records, the lists, settings, the
// account, the sync status, the error text, the open note.
#include "store_fixture.h"
#include "dataMachine/note_services.h"

#include <QSignalSpy>
#include <functional>

namespace {
struct Heard {
  QList<QStringList> notes;  // one entry per notesChanged, its ids sorted
  int lists = 0, settings = 0, account = 0, sync = 0, error = 0, current = 0;
  bool operator==(const Heard &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Heard &h) {
  os << "notes";
  for (const QStringList &ids : h.notes) os << " [" << ids.join(',').toStdString() << "]";
  return os << " lists " << h.lists << " settings " << h.settings << " account " << h.account << " sync " << h.sync
            << " error " << h.error << " current " << h.current;
}

class SignalsTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    Entity a = note("a-1", "A"), b = note("b-1", "B");
    OJson idx = index({a, b});
    idx["curEntity"] = "a-1";
    writeJson("db.json", idx);
    m = load();
    QObject::connect(m.get(), &NoteMachine::notesChanged, [this](QStringList ids) {
      ids.sort();
      heard.notes << ids;
    });
    QObject::connect(m.get(), &NoteMachine::listsChanged, [this] { ++heard.lists; });
    QObject::connect(m.get(), &NoteMachine::settingsChanged, [this] { ++heard.settings; });
    QObject::connect(m.get(), &NoteMachine::accountChanged, [this] { ++heard.account; });
    QObject::connect(&NoteServices::of(*m).sync(), &SyncService::statusChanged, [this] { ++heard.sync; });
    QObject::connect(m.get(), &NoteMachine::errorTextChanged, [this] { ++heard.error; });
    QObject::connect(m.get(), &NoteMachine::currentEntityChanged, [this] { ++heard.current; });
  }
  NoteServices::Owned m;
  Heard heard;
};
}  // namespace

TEST_F(SignalsTest, EachOperationSaysWhatChanged) {
  const struct {
    const char *name;
    std::function<void(NoteMachine &)> run;
    Heard expected;
  } cases[] = {
      {"autosave-sized record change",
       [](NoteMachine &m) { m.updateEntity("a-1", {.title = QStringLiteral("T"), .content = QStringLiteral("x")}); },
       {.notes = {{"a-1"}}}},
      {"refresh", [](NoteMachine &m) { m.refresh(); }, {.lists = 1, .current = 1}},
      {"fold a row", [](NoteMachine &m) { m.onToggleFold("b-1"); }, {.notes = {{"b-1"}}, .lists = 1}},
      {"favourite", [](NoteMachine &m) { m.toggleFav("b-1"); }, {.lists = 1}},
      {"view switch", [](NoteMachine &m) { NoteServices::of(m).settings().switchBar(); }, {.settings = 1}},
      {"theme colour", [](NoteMachine &m) { NoteServices::of(m).settings().setThemeColor(QColor(Qt::red)); }, {.settings = 1}},
      {"same colour again", [](NoteMachine &m) { NoteServices::of(m).settings().setThemeColor(QColor(Qt::red)); }, {}},
      {"another font size", [](NoteMachine &m) { NoteServices::of(m).settings().setFontSize(19.5); }, {.settings = 1}},
      {"open another note, then a favourite",
       [](NoteMachine &m) {
         m.switchEntityOnly(QStringLiteral("b-1"));
         m.toggleFav("a-1");
       },
       {.lists = 1, .current = 1}},
      {"filter", [](NoteMachine &m) { m.setCurFoldType("FAVOURITE"); }, {.lists = 1}},
      {"sync password", [](NoteMachine &m) { NoteServices::of(m).sync().setMd5key(QStringLiteral("secret")); }, {.account = 1}},
      {"nickname",
       [](NoteMachine &m) {
         NoteServices::of(m).account().setUserInfo({{"name", QStringLiteral("小明")}});
         NoteServices::of(m).account().getUserFromLocal();
       },
       {.account = 1}},
      {"the same user map again", [](NoteMachine &m) { NoteServices::of(m).account().getUserFromLocal(); }, {}},
      {"sync starts", [](NoteMachine &m) { NoteServices::of(m).sync().setIsUpdating(true); }, {.sync = 1}},
      {"sync still running", [](NoteMachine &m) { NoteServices::of(m).sync().setIsUpdating(true); }, {}},
      {"sync ends", [](NoteMachine &m) { NoteServices::of(m).sync().setIsUpdating(false); }, {.sync = 1}},
      // Last: the store reads its notes from the new folder, which holds none.
      {"the data folder moved", [](NoteMachine &m) { m.setLocalPath(QStringLiteral("/elsewhere")); }, {.settings = 1}},
  };
  for (const auto &c : cases) {
    heard = {};
    c.run(*m);
    EXPECT_EQ(heard, c.expected) << c.name;
  }
}

TEST_F(SignalsTest, ANoteThatCannotBeReadSaysTheErrorText) {
  ASSERT_TRUE(QFile::remove(data + "/entity/b-1.json"));
  m->switchEntityOnly(QStringLiteral("b-1"));
  m->refresh();
  EXPECT_FALSE(m->state().errorTxt.isEmpty());
  EXPECT_EQ(heard, (Heard{.lists = 1, .error = 1, .current = 1}));
}

TEST_F(SignalsTest, AnAutosaveOfTheTopNoteSaysOnlyItsRecord) {
  m->saveEditedEntity(m->state().entityMap.value("b-1"), {.title = QStringLiteral("first")});
  heard = {};
  m->saveEditedEntity(m->state().entityMap.value("b-1"), {.title = QStringLiteral("again")});
  EXPECT_EQ(heard, (Heard{.notes = {{"b-1"}}}));
  EXPECT_EQ(m->search().rows().first().title, "again");
}

// A saved note that goes to the top of the list is still a change of its
// record alone: views move its row, no list is made again.
TEST_F(SignalsTest, AnAutosaveThatMovesItsNoteUpSaysOnlyItsRecord) {
  const QString second = m->search().rows()[1].id;
  // The fixture's notes are made within a millisecond or two: a save in the
  // top note's millisecond would tie it, so the save is dated just after it.
  const qint64 top = m->search().rows().first().updateTime;
  m->saveEditedEntity(m->state().entityMap.value(second), {.title = QStringLiteral("up"), .updateTime = top + 1});
  EXPECT_EQ(heard, (Heard{.notes = {{second}}}));
  EXPECT_EQ(m->search().rows().first().id, second);
  EXPECT_EQ(m->search().rowOf(second), 0);
}

TEST_F(SignalsTest, OneOperationNamesEveryRecordItWroteOnce) {
  ConstEntityPtr a = m->getEntityById("a-1"), b = m->getEntityById("b-1");
  m->moveEntity(b, a, true);
  EXPECT_EQ(heard, (Heard{.notes = {{"a-1", "b-1"}}, .lists = 1}));

  // A tag both notes carry: one signal for the two records it rewrote.
  for (const char *id : {"a-1", "b-1"}) m->updateEntity(id, {.tags = QStringList{"t"}});
  heard = {};
  m->removeCurTag(QStringLiteral("t"));
  EXPECT_EQ(heard, (Heard{.notes = {{"a-1", "b-1"}}, .lists = 1}));
}
