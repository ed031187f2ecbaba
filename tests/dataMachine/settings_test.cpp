// The stored settings: setters, switches, what they store and tell; the font fetch.
#include "web_fixture.h"
#include "dataMachine/note_services.h"

#include <QFile>
#include <QSignalSpy>
#include <functional>

namespace {
// Gives each test a machine loaded from an index with a single note. The index has to be on disk
// before load runs, since the machine takes its settings from there.
class SettingsTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeJson("db.json", index({note("a-1", "A")}));
    m = load();
  }
  Settings &settings() const { return NoteServices::of(*m).settings(); }
  NoteServices::Owned m;
};
using Fault = FakeService::Fault;
class FontTest : public WebTest {};
}  // namespace

TEST_F(SettingsTest, SwitchesAreStoredOnEveryTap) {
  // Without a value the bar flips between 1 and 2; with one it takes that value. Start 2 with
  // nothing given ends at 1, while start 2 given 2 stays at 2 and signals nothing.
  struct Case {
    int start;
    std::optional<int> given;
    int expect;
  } cases[] = {{2, std::nullopt, 1}, {1, std::nullopt, 2}, {2, 2, 2}};
  for (const auto &c : cases) {
    // Sets the starting value before the spy exists, so this change is not counted.
    settings().switchBar(c.start);
    QSignalSpy spy(m.get(), &NoteMachine::settingsChanged);
    settings().switchBar(c.given);
    EXPECT_EQ(settings().bar(), c.expect);
    EXPECT_EQ(spy.count(), c.start != c.expect ? 1 : 0);
    EXPECT_EQ(readJson("db.json")["bar"], c.expect);
  }
  settings().switchMenu();
  EXPECT_FALSE(settings().showMenu());
  // An explicit value is set, not toggled: a toggle here would show the menu again.
  settings().switchMenu(false);
  EXPECT_FALSE(settings().showMenu());
  settings().switchToolMenu();
  EXPECT_FALSE(readJson("db.json")["toolMenu"].get<bool>());
}

TEST_F(SettingsTest, SettersStoreAndTellOnlyARealChange) {
  QSignalSpy told(&settings(), &Settings::changed);
  // Rows run in order on the same settings, so each "same" row repeats the value set just before
  // it and expects no signal. Colours are stored as the decimal text of their ARGB value:
  // 0xFF336699 becomes "4281558681".
  const struct {
    const char *name;
    std::function<void(Settings &)> run;
    const char *key;
    OJson stored;
    int told;
  } cases[] = {
      {"mode", [](Settings &s) { s.setThemeMode(ThemeMode::dark); }, "themeMode", "dark", 1},
      {"same mode", [](Settings &s) { s.setThemeMode(ThemeMode::dark); }, "themeMode", "dark", 0},
      {"theme", [](Settings &s) { s.setTheme("eyes"); }, "theme", "eyes", 1},
      {"colour", [](Settings &s) { s.setThemeColor(QColor(0xFF336699)); }, "themeColor", "4281558681", 1},
      {"dark colour", [](Settings &s) { s.setThemeColorDark(QColor(0xFF112233)); }, "themeColorDark", "4279312947", 1},
      {"family", [](Settings &s) { s.setFontFamily("simkai"); }, "fontFamily", "simkai", 1},
      {"size", [](Settings &s) { s.setFontSize(18.5); }, "fontSize", 18.5, 1},
      {"same size", [](Settings &s) { s.setFontSize(18.5); }, "fontSize", 18.5, 0},
      {"menu", [](Settings &s) { s.switchMenu(false); }, "showMenu", false, 1},
  };
  for (const auto &c : cases) {
    told.clear();
    c.run(settings());
    EXPECT_EQ(told.count(), c.told) << c.name;
    EXPECT_EQ(readJson("db.json")[c.key], c.stored) << c.name;
  }
  // A load of the index tells the values it brings.
  OJson idx = readJson("db.json");
  idx["theme"] = "def";
  writeJson("db.json", idx);
  told.clear();
  // Reads the index again: theme goes from "eyes" to "def", and the whole load gives one signal.
  m->init();
  EXPECT_EQ(settings().theme(), "def");
  EXPECT_EQ(told.count(), 1);
}

TEST_F(FontTest, OnlyACompleteFontIsKept) {
  const QByteArray font = testenv::someFontFile();
  struct Case {
    const char *what;
    FakeService::Reply reply;
    bool ok;
  } cases[] = {
      {"not found", {Fault::html, 404, {}}, false},
      {"html page", {Fault::html, 200, {}}, false},
      {"empty", {Fault::none, 200, ""}, false},
      {"cut body", {Fault::cutBody, 200, font}, false},
      {"font", {Fault::none, 200, font}, true},
  };
  for (const Case &c : cases) {
    // Only the successful case needs a real font; the refusals still run without one.
    if (c.ok && font.isEmpty()) continue;  // no font file on this machine to serve
    auto m = machine();
    fake.script("/static/fonts/simfang.ttf", c.reply);
    // A file left by an earlier run would make the existence check below meaningless.
    QFile::remove(data + "/fonts/simfang.ttf");
    // Stays empty until the callback runs, which keeps "no answer yet" apart from "failed".
    std::optional<bool> ok;
    NoteServices::of(*m).settings().downloadFontFromUrl("simfang", [&](bool good, const QString &) { ok = good; });
    EXPECT_TRUE(waitFor([&] { return ok.has_value(); })) << c.what;
    ASSERT_TRUE(ok) << c.what;
    EXPECT_EQ(*ok, c.ok) << c.what;
    EXPECT_EQ(QFile::exists(data + "/fonts/simfang.ttf"), c.ok) << c.what;
  }
  // No file host: nothing is asked.
  auto m = machine();
  NoteServices::of(*m).setDeployment(Deployment());
  QFile::remove(data + "/fonts/simfang.ttf");
  fake.clearRequests();
  std::optional<bool> ok;
  NoteServices::of(*m).settings().downloadFontFromUrl("simfang", [&](bool good, const QString &) { ok = good; });
  EXPECT_TRUE(waitFor([&] { return ok.has_value(); }));
  // A callback that never came counts as true here, so silence fails the check too.
  EXPECT_FALSE(ok.value_or(true));
  EXPECT_TRUE(fake.requests().isEmpty());
}
