/*
 * Checks how a note record keeps its fields, its JSON forms and its file on disk in step. Values
 * enter through update(), which derives the summary and fills in defaults, through direct field
 * assignment, which skips that work, or through fromJson. A full note carries content and is saved
 * as a whole file. A summary record has none, so saving it only changes its own keys in a file
 * that must already exist.
 */
#include "store_fixture.h"

#include "base/storage.h"
#include "dataMachine/machine_testing.h"

#include <QUuid>

using EntityTest = StoreTest;

TEST_F(EntityTest, NewNoteHasDefaultsAndFreshId) {
  // Taken before the note is built, so createTime can be bounded from below without fixing the
  // clock.
  const qint64 before = Entity::nowMs();
  Entity e(QStringLiteral("2.7.0"));
  // fromString gives a null id for text that is no UUID, so this checks the form as well as the
  // presence of the id.
  EXPECT_FALSE(QUuid::fromString(e.id).isNull());
  EXPECT_EQ(QUuid::fromString(e.id).version(), QUuid::Random);
  EXPECT_EQ(e.content, QStringLiteral("\n\n"));
  EXPECT_EQ(e.summary, "");
  EXPECT_EQ(e.mode, "TEXT");
  EXPECT_EQ(e.width, 900);
  EXPECT_EQ(e.height, 1286);
  EXPECT_GE(e.createTime, before);
  EXPECT_EQ(e.createTime, e.updateTime);
  EXPECT_NE(Entity(QStringLiteral("2.7.0")).id, e.id);
}

// The summary is the content with its line breaks removed, cut to 60 UTF-16 units: "ab\ncd" gives
// "abcd", and 70 letters give 60.
TEST_F(EntityTest, SummaryRules) {
  const QString seventy(70, QLatin1Char('x'));
  // 59 letters then a character outside the BMP: the pair must not be split.
  const QString pairAtEdge = QString(59, QLatin1Char('a')) + QString::fromUtf8("😀") + "tail";
  // In the last case the emoji takes units 59 and 60. A plain cut at 60 would keep only its first
  // half, so the summary stops at 59 letters.
  struct Case {
    QString content, summary;
  } cases[] = {
      {"ab\ncd", "abcd"},
      {seventy, QString(60, QLatin1Char('x'))},
      {"\n\n", ""},
      {"", ""},
      {pairAtEdge, QString(59, QLatin1Char('a'))},
  };
  for (const auto &c : cases) {
    Entity e(QStringLiteral("2.7.0"));
    // Both fields are given on purpose: the summary worked out from the content wins, even when
    // that content is empty and the result is "".
    e.update({.summary = QStringLiteral("given"), .content = c.content});
    EXPECT_EQ(e.summary, c.summary) << c.content.toStdString();
  }
}

TEST_F(EntityTest, UpdateSizesAndTimes) {
  Entity e(QStringLiteral("2.7.0"));
  // A size of 0 passed to update() means the default, so neither field becomes 0.
  e.update({.height = 0, .width = 0});
  EXPECT_EQ(e.height, 1286);
  EXPECT_EQ(e.width, 900);
  // Set far in the past, because two updates within the same millisecond would otherwise leave
  // equal times and the check could fail.
  e.updateTime = 1;
  e.update({.title = QStringLiteral("t")});
  EXPECT_GT(e.updateTime, 1);
  // An explicit updateTime takes precedence over the clock, although the title is given in the
  // same call.
  e.update({.title = QStringLiteral("t"), .updateTime = 5});
  EXPECT_EQ(e.updateTime, 5);
  QStringList tags{"a"};
  e.update({.tags = tags});
  // The entity holds its own value of the list: appending to the caller's list afterwards must not
  // reach it.
  tags << "b";
  EXPECT_EQ(e.tags, QStringList{"a"});
}

TEST_F(EntityTest, NoteFileAndSummaryRecordHaveFixedKeysAndForms) {
  Entity e(QStringLiteral("2.7.0"), {.id = "n1", .title = "T"});
  e.update({.content = "hello", .paint = QStringList{R"({"a":1})"}, .createTime = 7, .updateTime = 9});
  e.messages = OJson::array({OJson{{"role", "user"}}});
  e.isOpen = true;
  const OJson j = e.toJson();
  // The names are compared as an ordered sequence, so moving a key fails here just as adding or
  // dropping one does.
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "version", "status", "title", "mode", "summary", "content",
                                                  "paint", "height", "isSecret", "isShowBg", "width", "createTime",
                                                  "updateTime", "tags", "messages", "children", "parent",
                                                  "askParentId", "bgFilePath", "mindMapContent",
                                                  "flowChartContent"}));
  // Strokes and messages are stored as JSON text inside a JSON string, not as nested arrays. One
  // stroke {"a":1} is first quoted as a list item, then the whole list becomes one string. Times
  // are decimal text too, while status stays a number.
  EXPECT_EQ(j["paint"], R"(["{\"a\":1}"])");
  EXPECT_EQ(j["messages"], R"([{"role":"user"}])");
  EXPECT_EQ(j["createTime"], "7");
  EXPECT_TRUE(j["status"].is_number_integer());
  EXPECT_EQ(keysOf(e.toSubJson()),
            (std::vector<std::string>{"id", "version", "status", "title", "summary", "isSecret", "isShowBg", "tags",
                                      "parent", "askParentId", "children", "createTime", "updateTime"}));
  // This first call can fill the cache. The title is then assigned without update(), so a cache
  // refreshed only by update() would return the old text below.
  EXPECT_EQ(e.subJsonText(), e.toSubJson().dump());
  e.title = "changed";
  EXPECT_EQ(e.subJsonText(), e.toSubJson().dump());  // the cache follows direct field changes
}

// The content and the diagram texts are written as the JSON library writes
// their UTF-8, short ones and long ones alike, whatever characters they hold.
TEST_F(EntityTest, LayerTextsAreWrittenAsTheJsonLibraryWritesThem) {
  struct Case {
    const char *name;
    QString piece;
  };
  const std::vector<Case> cases = {
      {"plain", QStringLiteral("{\"components\":[]}")},
      {"quotes and backslashes", QStringLiteral("\"a\\b\"")},
      {"named controls", QStringLiteral("\b\f\n\r\t")},
      {"other controls and DEL", QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f)},
      {"two- and three-byte characters", QStringLiteral("é中文")},
      {"a surrogate pair", QStringLiteral("😀")},
      {"lone surrogates", QString(QChar(0xD800)) + "x" + QChar(0xDC00)},
  };
  for (const Case &c : cases) {
    // Each piece is tried alone and behind 6000 letters, so short and long texts are both covered.
    for (const int pad : {0, 6000}) {
      SCOPED_TRACE(std::string(c.name) + (pad ? ", long" : ", short"));
      // Across the three texts the piece stands at the start, at the end and next to itself, so an
      // escape is met at both edges and directly after another.
      const QString text = QString(pad, u'a') + c.piece + c.piece;
      Entity e(QStringLiteral("2.7.0"), {.id = "n1"});
      e.update({.content = text + c.piece, .mindMapContent = (c.piece + text).toUtf8(),
                .flowChartContent = text.toUtf8()});
      const std::string file = e.fileText();
      // The neighbouring keys are part of the search text, so the whole value must match and not
      // just a part of it.
      const std::string content = "\"content\":" + OJson((text + c.piece).toStdString()).dump() + ",\"paint\":";
      EXPECT_NE(file.find(content), std::string::npos);
      const std::string expected = "\"mindMapContent\":" + OJson((c.piece + text).toStdString()).dump() +
                                   ",\"flowChartContent\":" + OJson(text.toStdString()).dump() + "}";
      // flowChartContent is the last key, so both diagram texts can be compared as the tail of the
      // file. The size is checked first because the unsigned subtraction below would wrap on a
      // shorter file.
      ASSERT_GE(file.size(), expected.size());
      EXPECT_EQ(file.substr(file.size() - expected.size()), expected);
      EXPECT_EQ(e.fileSize(), qint64(file.size()));
      EXPECT_EQ(e.toJson()["flowChartContent"], OJson(text.toStdString()));
    }
  }
}

// The stored paint text is the list's JSON text, byte for byte as the JSON
// library writes it, and follows every change of the list, copies included.
TEST_F(EntityTest, StoredPaintFollowsTheList) {
  // Two dumps make the two layers: the list ["{}"] becomes text, then that text becomes a JSON
  // string. The replace handler keeps invalid UTF-8 from throwing in the inner dump.
  auto expected = [](const QStringList &records) {
    OJson list = OJson::array();
    for (const QString &r : records) list.push_back(r.toStdString());
    return OJson(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).dump();
  };
  auto stored = [](const Entity &e) {
    const std::string text = e.fileText();
    // 8 is the length of "paint": with its quotes and colon. Quotes inside a stored value are
    // escaped, so neither search can match within a text.
    const size_t from = text.find("\"paint\":") + 8, to = text.find(",\"height\":");
    return text.substr(from, to - from);
  };
  Entity e(QStringLiteral("2.7.0"), {.id = "strokes"});
  const QStringList records{R"({"p":"a\"b","c":"\\"})", QString::fromUtf8("{\"t\":\"笔迹 😀\"}"),
                            QStringLiteral("{\"ctl\":\"\t\x01\n\"}"), QChar(0xD800) + QStringLiteral("lone")};
  e.update({.paint = records});
  EXPECT_EQ(stored(e), expected(records));
  struct Change {
    const char *what;
    std::function<void(QStringList &)> apply;
  } changes[] = {
      {"a record replaced in place", [](QStringList &p) { p[0] = QStringLiteral("{\"x\":1}"); }},
      {"a record appended", [](QStringList &p) { p << QStringLiteral("{}"); }},
      {"a record removed", [](QStringList &p) { p.removeFirst(); }},
      {"cleared", [](QStringList &p) { p.clear(); }},
  };
  for (const Change &c : changes) {
    // The changes act on the field directly and build on each other: four records, then five, then
    // four, then none. The stored text has to notice each one without update() being called.
    c.apply(e.paint);
    EXPECT_EQ(stored(e), expected(e.paint)) << c.what;
  }
  e.paint = records;
  Entity copy = e;
  // Changing the copy must alter only the copy's stored text; the original still gives all four
  // records.
  copy.paint.removeLast();
  EXPECT_EQ(stored(copy), expected(copy.paint));
  EXPECT_EQ(stored(e), expected(records));
}

TEST_F(EntityTest, ZeroSizesAreWrittenAsDefaults) {
  Entity e(QStringLiteral("2.7.0"), {.id = "sizes"});
  // Direct assignment bypasses the defaults in update(), so the zeros are still there when the
  // save begins.
  e.width = 0;
  e.height = 0;
  ASSERT_TRUE(NoteMachineTesting::saveFile(e));
  const OJson j = readJson("entity/sizes.json");
  EXPECT_EQ(j["width"], 900);
  EXPECT_EQ(j["height"], 1286);
  // The file gets both defaults, but in the entity only width is replaced; height still reads 0
  // after the save.
  EXPECT_EQ(e.width, 900);
  EXPECT_EQ(e.height, 0);
}

TEST_F(EntityTest, ReadsStoredRecord) {
  OJson obj = Entity(QStringLiteral("2.7.0"), {.id = "r"}).toJson();
  // Null or absent texts read as "", an absent width as 900, and numeric child ids as their
  // decimal text.
  obj["parent"] = nullptr;
  obj["children"] = OJson::array({1, 2});
  obj.erase("title");
  obj["summary"] = nullptr;
  obj.erase("width");
  Entity e = Entity::fromJson(obj, "2.7.0", "r", 0);
  EXPECT_EQ(e.parent, "");
  EXPECT_EQ(e.children, (QStringList{"1", "2"}));
  EXPECT_EQ(e.title, "");
  EXPECT_EQ(e.summary, "");
  EXPECT_EQ(e.width, 900);
  EXPECT_EQ(e.content, QStringLiteral("\n\n"));

  // A summary record has no content key, and the read leaves content unset instead of filling in
  // the blank default. That is how an unloaded note differs from an empty one.
  OJson sub = Entity(QStringLiteral("2.7.0"), {.id = "s"}).toSubJson();
  EXPECT_FALSE(Entity::fromJson(sub, "2.7.0", "s", 0).content.has_value());
}

TEST_F(EntityTest, WrongKindsFailTheRead) {
  const OJson good = Entity(QStringLiteral("2.7.0"), {.id = "w"}).toJson();
  std::pair<const char *, OJson> cases[] = {
      {"createTime", 5},          {"updateTime", "x5"},          {"width", 9.5},
      {"isSecret", "false"},      {"tags", OJson::array({1})},   {"messages", "{}"},
      {"mode", 3},                {"children", "a"},
  };
  // One field is spoiled at a time on a fresh copy, so a throw can only come from that field.
  // Times must be text holding a number: 5 fails for its kind, "x5" for its letters.
  for (const auto &[key, value] : cases) {
    OJson bad = good;
    bad[key] = value;
    EXPECT_THROW(Entity::fromJson(bad, "2.7.0", "w", 0), EntityFormatError) << key;
  }
  // Unlike title or width, this flag has no default on reading: a record without it is refused.
  OJson noFlag = good;
  noFlag.erase("isShowBg");
  EXPECT_THROW(Entity::fromJson(noFlag, "2.7.0", "w", 0), EntityFormatError);
}

// A "paint" field the list cannot give back as stored (damaged, or holding
// items that are not texts) is read as far as it can be, and written back as
// stored until the strokes change.
TEST_F(EntityTest, UnreadableOrUnusualPaintIsKeptUntilTheStrokesChange) {
  const OJson good = Entity(QStringLiteral("2.7.0"), {.id = "p"}).toJson();
  // read is the list the strokes come out as; damaged is set when no list could be read. In the
  // last case 5 reads as "5", which would be written back as a text, so the stored form has to be
  // kept although nothing is damaged.
  struct Case {
    const char *name;
    OJson stored;
    QStringList read;
    bool damaged;
  } cases[] = {
      {"a number", 5, {}, true},
      {"an object", OJson{{"a", 1}}, {}, true},
      {"garbage text", "not json", {}, true},
      {"a text holding no list", "{\"a\":1}", {}, true},
      {"a lone surrogate escape", "[\"\\ud800\"]", {}, true},
      {"empty and non-text items", R"(["",5,{"paintType":"text"},"{}"])", {"", "5", R"({"paintType":"text"})", "{}"},
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OJson obj = good;
    obj["content"] = "text";
    obj["paint"] = c.stored;
    Entity e = Entity::fromJson(obj, "2.7.0", "p", 0);
    EXPECT_EQ(e.content, QStringLiteral("text"));
    EXPECT_EQ(e.paint, c.read);
    EXPECT_EQ(e.paintDamaged, c.damaged);
    // An update that leaves paint alone must not cause the stored value to be replaced by the
    // list, which is empty for the damaged cases.
    e.update({.title = QStringLiteral("saved for another reason")});
    ASSERT_TRUE(NoteMachineTesting::saveFile(e));
    EXPECT_EQ(readJson("entity/p.json")["paint"], c.stored);
    // The kept value travels with a copy, so saving from a copy loses nothing either.
    Entity copy = e;
    EXPECT_EQ(copy.toJson()["paint"], c.stored);

    // New strokes end the keeping: the damage flag clears and the file takes the list's own text.
    e.update({.paint = QStringList{QStringLiteral("{}")}});
    EXPECT_FALSE(e.paintDamaged);
    ASSERT_TRUE(NoteMachineTesting::saveFile(e));
    EXPECT_EQ(readJson("entity/p.json")["paint"], R"(["{}"])");
  }
}

TEST_F(EntityTest, SummaryRecordSaveRewritesOnlySummaryKeys) {
  Entity full = note("sum1", "old");
  full.update({.content = "body text", .mindMapContent = "{\"m\":16.0}", .paint = QStringList{"{\"p\":1}"}});
  ASSERT_TRUE(NoteMachineTesting::saveFile(full));
  const OJson before = readJson("entity/sum1.json");

  // Going through the summary form gives an entity without content, strokes or diagrams, as when
  // only the index has been read.
  Entity sub = Entity::fromJson(full.toSubJson(), "2.7.0", "sum1", 0);
  sub.update({.title = "new", .tags = QStringList{"t"}, .children = QStringList{"c"}});
  ASSERT_TRUE(NoteMachineTesting::saveFile(sub));
  const OJson after = readJson("entity/sum1.json");
  for (auto it = before.begin(); it != before.end(); ++it) {
    static const std::set<std::string> changed{"status", "title", "summary", "isSecret", "isShowBg", "tags",
                                               "parent", "children", "askParentId", "createTime", "updateTime"};
    // Keys outside this set must come back with equal values; the entity being saved does not hold
    // the content, strokes or diagrams, so they can only come from the file.
    if (!changed.count(it.key())) {
      EXPECT_EQ(after[it.key()], it.value()) << it.key();
    }
  }
  EXPECT_EQ(after["title"], "new");
  // The diagram is kept as text, so 16.0 is not turned into 16.
  EXPECT_EQ(after["mindMapContent"], "{\"m\":16.0}");
  EXPECT_NE(read("entity/sum1.json").indexOf("body text"), -1);
}

TEST_F(EntityTest, SummaryRecordSaveWithMissingOrBadFile) {
  Entity missing = Entity::fromJson(Entity(QStringLiteral("2.7.0"), {.id = "gone"}).toSubJson(), "2.7.0", "gone", 0);
  // Without a file there is no content to merge with, so the save reports false and creates
  // nothing.
  EXPECT_FALSE(NoteMachineTesting::saveFile(missing));
  EXPECT_FALSE(QFile::exists(data + "/entity/gone.json"));

  write("entity/bad.json", "{not json");
  Entity bad = Entity::fromJson(Entity(QStringLiteral("2.7.0"), {.id = "bad"}).toSubJson(), "2.7.0", "bad", 0);
  // A file that cannot be parsed makes the save throw before writing, and its bytes stay as they
  // were.
  EXPECT_THROW(NoteMachineTesting::saveFile(bad), EntityFormatError);
  EXPECT_EQ(read("entity/bad.json"), "{not json");
}

TEST_F(EntityTest, UnsafeIdNamesNoFile) {
  // An id becomes part of a file name, so separators, dots and the empty id give an empty path,
  // and the save returns false. From the entity folder, "../escape" would land in the data folder,
  // which is where the last check looks.
  for (const QString id : {"../escape", "a/b", "", "x.y"}) {
    Entity e(QStringLiteral("2.7.0"));
    e.id = id;
    EXPECT_EQ(e.filePath(), "") << id.toStdString();
    EXPECT_FALSE(NoteMachineTesting::saveFile(e));
  }
  EXPECT_FALSE(QFile::exists(data + "/escape.json"));
}

TEST_F(EntityTest, ClearContentAndRemove) {
  Entity e = note("rm", "t", 0, "", "text");
  e.update({.flowChartContent = "f", .paint = QStringList{"{}"}});
  // Clearing drops the strokes and diagrams along with the content, and the note then counts as
  // not loaded.
  e.clearContent();
  EXPECT_FALSE(e.isContentLoaded());
  EXPECT_TRUE(e.paint.isEmpty());
  EXPECT_EQ(e.flowChartContent, "");
  EXPECT_TRUE(e.remove());
  // Removing a second time returns false, since the first call already took the note's file away.
  EXPECT_FALSE(e.remove());
}
