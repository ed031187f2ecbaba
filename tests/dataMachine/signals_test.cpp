// What each notify says changed: one record, the lists, settings, the open note.
#include "store_fixture.h"

#include <QSignalSpy>
#include <functional>

namespace {
struct Heard {
  QStringList entities;
  int lists = 0, settings = 0, current = 0, state = 0, changed = 0;
  bool operator==(const Heard &o) const {
    return entities == o.entities && lists == o.lists && settings == o.settings && current == o.current &&
           state == o.state && changed == o.changed;
  }
};
std::ostream &operator<<(std::ostream &os, const Heard &h) {
  return os << "entities " << h.entities.join(',').toStdString() << " lists " << h.lists << " settings "
            << h.settings << " current " << h.current << " state " << h.state << " changed " << h.changed;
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
    QObject::connect(m.get(), &NoteMachine::entityChanged, [this](const QString &id) { heard.entities << id; });
    QObject::connect(m.get(), &NoteMachine::listsChanged, [this] { ++heard.lists; });
    QObject::connect(m.get(), &NoteMachine::settingsChanged, [this] { ++heard.settings; });
    QObject::connect(m.get(), &NoteMachine::currentEntityChanged, [this] { ++heard.current; });
    QObject::connect(m.get(), &NoteMachine::stateChanged, [this] { ++heard.state; });
    QObject::connect(m.get(), &NoteMachine::changed, [this] { ++heard.changed; });
  }
  std::unique_ptr<NoteMachine> m;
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
       {{"a-1"}, 0, 0, 0, 0, 1}},
      {"nothing changed", [](NoteMachine &m) { m.refresh(); }, {{}, 0, 0, 0, 1, 1}},
      {"fold a row", [](NoteMachine &m) { m.onToggleFold("b-1"); }, {{"b-1"}, 1, 0, 0, 1, 1}},
      {"favourite", [](NoteMachine &m) { m.toggleFav("b-1"); }, {{}, 1, 0, 0, 1, 1}},
      {"view switch", [](NoteMachine &m) { m.switchBar(); }, {{}, 0, 1, 0, 1, 1}},
      {"theme colour", [](NoteMachine &m) { m.setThemeColor(QColor(Qt::red)); }, {{}, 0, 1, 0, 1, 1}},
      {"same colour again", [](NoteMachine &m) { m.setThemeColor(QColor(Qt::red)); }, {{}, 0, 0, 0, 0, 0}},
      {"another font size", [](NoteMachine &m) { m.setFontSize(19.5); }, {{}, 0, 1, 0, 1, 1}},
      {"open another note",
       [](NoteMachine &m) {
         m.switchEntityOnly(QStringLiteral("b-1"));
         m.refresh();
       },
       {{}, 0, 0, 1, 1, 1}},
      {"filter", [](NoteMachine &m) { m.setCurFoldType("FAVOURITE"); }, {{}, 1, 0, 0, 1, 1}},
  };
  for (const auto &c : cases) {
    heard = {};
    c.run(*m);
    EXPECT_EQ(heard, c.expected) << c.name;
  }
}

TEST_F(SignalsTest, AnAutosaveOfTheTopNoteSaysOnlyItsRecord) {
  m->saveEditedEntity(m->getEntityById("b-1"), {.title = QStringLiteral("first")});
  heard = {};
  m->saveEditedEntity(m->getEntityById("b-1"), {.title = QStringLiteral("again")});
  EXPECT_EQ(heard, (Heard{{"b-1"}, 0, 0, 0, 0, 1}));
  EXPECT_EQ(m->searchList().first().title, "again");
}

TEST_F(SignalsTest, MovingANoteNamesTheRecordsItWrote) {
  EntityPtr a = m->getEntityById("a-1"), b = m->getEntityById("b-1");
  m->moveEntity(b, a, true);
  EXPECT_EQ(heard.lists, 1);
  EXPECT_TRUE(heard.entities.contains("a-1"));
  EXPECT_TRUE(heard.entities.contains("b-1"));
  EXPECT_EQ(heard.settings, 0);
}
