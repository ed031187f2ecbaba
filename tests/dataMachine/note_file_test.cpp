// Reading a note file with large layer texts: the quick reader must give the
// very record the general JSON reader gives, or refuse the file just as it
// does; and a note file read ahead is taken only while it is still current.
#include "dataMachine/machine_testing.h"
#include "dataMachine/note_file_text.h"
#include "store_fixture.h"

namespace {

const std::string kPad(6000, 'a');  // makes a text large enough for the quick reader

// A note file "n-1" with the given raw JSON values.
std::string noteFile(const std::string &content, const std::string &paint = R"("[]")",
                     const std::string &flow = R"("")", const std::string &tail = "") {
  return R"({"id":"n-1","version":"2.7.0","status":0,"title":"t","mode":"TEXT","summary":"","content":)" + content +
         R"(,"paint":)" + paint +
         R"(,"height":1286,"isSecret":false,"isShowBg":false,"width":900,"createTime":"1","updateTime":"2",)"
         R"("tags":[],"messages":"[]","children":[],"parent":"","askParentId":"","bgFilePath":"",)"
         R"("mindMapContent":)" +
         flow + R"(,"flowChartContent":)" + flow + "}" + tail;
}

// A JSON string literal of s.
std::string literal(const std::string &s) { return OJson(s).dump(); }

// The record as the general reader makes it; none when it refuses the text.
std::optional<Entity> general(const std::string &text) {
  try {
    return Entity::fromJson(OJson::parse(text), QStringLiteral("2.7.0"), QStringLiteral("n-1"), 0);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

class LargeNoteFile : public StoreTest {};

TEST_F(LargeNoteFile, TheQuickReaderAgreesWithTheGeneralReader) {
  const std::string record = R"({"paintType":"simpleLine","path":"[{\"x\":1.0}]","k":")" + kPad + "\"}";
  const std::string records = literal(OJson::array({kPad, "", record, "中文😀"}).dump());
  const std::string mixed = literal("[1," + literal(kPad) + "]");
  const std::string notAList = literal("{\"a\":" + literal(kPad) + "}");
  const std::string deepList = literal(std::string(300, '[') + literal(kPad) + std::string(300, ']'));
  struct Case {
    const char *name;
    std::string text;
    bool quick;  // the quick reader takes it on its own
  };
  const std::vector<Case> cases = {
      {"escapes and non-ASCII", noteFile("\"" + kPad + R"(\n\t\"\\\/\u00e9\ud83d\ude00 中文😀\u0000")"), true},
      {"records with quotes, an empty item", noteFile(R"("\n\n")", records), true},
      {"large diagram texts", noteFile(R"("\n\n")", R"("[]")", literal("{\"components\":[],\"x\":" + literal(kPad) + "}")), true},
      {"a raw control character", noteFile("\"" + kPad + "\x01\""), false},
      {"an overlong UTF-8 form", noteFile("\"" + kPad + "\xC0\xAF\""), false},
      {"a UTF-8 surrogate", noteFile("\"" + kPad + "\xED\xA0\x80\""), false},
      {"a byte beyond UTF-8", noteFile("\"" + kPad + "\xF5\x80\x80\x80\""), false},
      {"a cut UTF-8 sequence", noteFile("\"" + kPad + "\xE4\xB8\""), false},
      {"a lone high surrogate escape", noteFile("\"" + kPad + R"(\ud800x")"), false},
      {"a lone low surrogate escape", noteFile("\"" + kPad + R"(\udc00")"), false},
      {"a bad escape", noteFile("\"" + kPad + R"(\x")"), false},
      {"a list item that is no text", noteFile(R"("")", mixed), false},
      {"a paint text that is no list", noteFile(R"("")", notAList), false},
      {"a paint list nested too deep", noteFile(R"("")", deepList), false},
      {"a repeated key", noteFile("\"" + kPad + "\"", R"("[]")", R"("")", "").insert(1, "\"content\":\"first\","), false},
      {"an escaped key", noteFile("\"" + kPad + "\"").replace(1, 0, "\"\\u0063ontent\":\"x" + kPad + "\","), false},
      {"a byte order mark", "\xEF\xBB\xBF" + noteFile("\"" + kPad + "\""), false},
      {"text after the object", noteFile("\"" + kPad + "\"", R"("[]")", R"("")", " x"), false},
      {"an unclosed text", noteFile("\"" + kPad), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    write(Entity::filePathFor("n-1"), QByteArray::fromStdString(c.text));
    EXPECT_EQ(note_file::split(c.text).has_value(), c.quick);
    const std::optional<Entity> expected = general(c.text);
    const NoteFileRead read = FolderSnapshot{.folder = file::localPath()}.read(QStringLiteral("n-1"));
    ASSERT_EQ(read.entity != nullptr, expected.has_value());
    if (!expected) continue;
    EXPECT_EQ(read.entity->content, expected->content);
    EXPECT_EQ(read.entity->paint, expected->paint);
    EXPECT_EQ(read.entity->mindMapContent, expected->mindMapContent);
    EXPECT_EQ(read.entity->flowChartContent, expected->flowChartContent);
    EXPECT_EQ(read.entity->title, expected->title);
    EXPECT_EQ(read.entity->fileText(), expected->fileText());
  }
}

TEST_F(LargeNoteFile, AFileReadAheadIsTakenOnlyWhileItIsCurrent) {
  const Entity a = note("a-1", "A", 0, {}, QString::fromStdString(kPad));
  const Entity b = note("b-1", "B");
  writeJson("db.json", index({b, a}));
  auto m = load();
  ASSERT_FALSE(m->getEntityById("a-1")->isContentLoaded());

  // Written again after it was read: stale, and the record stays unloaded.
  NoteFileRead stale = m->files().readNote(QStringLiteral("a-1"));
  ASSERT_EQ(stale.outcome, NoteFileRead::Outcome::read);
  Entity renamed = a;
  renamed.title = QStringLiteral("A2");
  store_testing::writeNoteFile(renamed);
  EXPECT_FALSE(m->offerNoteFile(std::move(stale)));
  EXPECT_FALSE(m->getEntityById("a-1")->isContentLoaded());

  NoteFileRead fresh = m->files().readNote(QStringLiteral("a-1"));
  const ConstEntityPtr held = m->getEntityById("a-1");
  EXPECT_TRUE(m->offerNoteFile(std::move(fresh)));
  // The record is filled in place, as reading it on demand does.
  EXPECT_EQ(m->getEntityById("a-1"), held);
  EXPECT_EQ(held->content, QString::fromStdString(kPad));
  EXPECT_EQ(held->title, "A2");
  // Loaded already: a second read is not taken.
  EXPECT_FALSE(m->offerNoteFile(m->files().readNote(QStringLiteral("a-1"))));

  // Failed reads change nothing.
  EXPECT_FALSE(m->offerNoteFile(m->files().readNote(QStringLiteral("missing-1"))));
  EXPECT_TRUE(m->state().errorTxt.isEmpty());
}

// A note read off the window's thread from what the store held (its bytes
// still queued with the writer, or its file) is taken only while the store
// has queued nothing for it since; a note loaded meanwhile is given as it is.
TEST_F(LargeNoteFile, ANoteReadFromTheStoresSourceIsTakenOnlyWhileNothingWasQueuedSince) {
  writeJson("db.json", index({note("b-1", "B"), note("a-1", "A", 0, {}, "file text\n\n")}));
  auto m = load();
  const ConstEntityPtr a = m->getEntityById("a-1");
  ASSERT_FALSE(a->isContentLoaded());
  auto readNow = [&](const QString &id) {
    return m->files().snapshot().read(id);
  };

  // Queued after the read: stale, and the record stays unloaded.
  NoteFileRead stale = readNow("a-1");
  {
    WriterHold hold;
    ASSERT_TRUE(m->updateEntity("a-1", {.title = QStringLiteral("A2")}));
    EXPECT_FALSE(m->adoptStoredRead(std::move(stale)));
    EXPECT_FALSE(a->isContentLoaded());
    // Read while still queued: the queued bytes, taken in place.
    EXPECT_EQ(m->adoptStoredRead(readNow("a-1")), a);
  }
  EXPECT_EQ(a->title, "A2");
  EXPECT_EQ(a->content, "file text\n\n");
  // Loaded already: the record as it is.
  EXPECT_EQ(m->adoptStoredRead(readNow("a-1")), a);
  // A note gone since its read is not brought back.
  NoteFileRead gone = readNow("b-1");
  m->deleteEntityForever("b-1", false);
  EXPECT_FALSE(m->adoptStoredRead(std::move(gone)));
  EXPECT_FALSE(m->getEntityById("b-1"));
}

// A read ahead of bytes still queued with the writer is as current as the
// file will be: taken while the store queued nothing for the note since.
TEST_F(LargeNoteFile, AReadAheadOfQueuedBytesIsTakenUntilTheNextWrite) {
  writeJson("db.json", index({note("b-1", "B"), note("a-1", "A", 0, {}, "file text\n\n"), note("c-1", "C")}));
  auto m = load();
  WriterHold hold;
  ASSERT_TRUE(m->updateEntity("a-1", {.title = QStringLiteral("A2")}));
  NoteFileRead queued = m->files().readNote("a-1");
  ASSERT_EQ(queued.outcome, NoteFileRead::Outcome::read);
  EXPECT_EQ(queued.entity->title, "A2");
  // Queued after the read: stale.
  NoteFileRead stale = m->files().readNote("c-1");
  ASSERT_TRUE(m->updateEntity("c-1", {.title = QStringLiteral("C2")}));
  EXPECT_FALSE(m->offerNoteFile(std::move(stale)));
  EXPECT_FALSE(m->getEntityById("c-1")->isContentLoaded());
  EXPECT_TRUE(m->offerNoteFile(std::move(queued)));
  EXPECT_EQ(m->getEntityById("a-1")->content, "file text\n\n");
}

// The folder is a value: a snapshot taken before a move reads the old
// folder, one taken after reads the new one.
TEST_F(LargeNoteFile, ASnapshotReadsTheFolderOfItsMoment) {
  Entity a = note("a-1", "A", 0, {}, "old\n\n");
  writeJson("db.json", index({a}));
  auto m = load();
  const FolderSnapshot before = m->files().snapshot();
  const QString moved = testenv::freshDir(QStringLiteral("moved"));
  ASSERT_TRUE(QDir().mkpath(moved + "/entity"));
  a.content = QStringLiteral("new\n\n");
  QFile copy(moved + "/" + a.filePath());
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
  copy.write(QByteArray::fromStdString(a.fileText()));
  copy.close();
  m->setLocalPath(moved);
  EXPECT_EQ(before.read("a-1").entity->content, "old\n\n");
  EXPECT_EQ(m->files().snapshot().read("a-1").entity->content, "new\n\n");
  EXPECT_EQ(m->files().folder(), moved);
}

}  // namespace

// A literal of many megabytes is decoded in pieces on several threads: the
// pieces must join to what one pass gives, and a fault in any piece must
// fail the whole literal.
TEST(LongLiteral, DecodedInPiecesAsInOnePass) {
  std::string body;
  while (body.size() < (size_t(9) << 20))
    body += R"({\"x\":12.5,\"y\":\"中文😀\"},\\,\n\t\u00e9\ud83d\ude00,,)";
  struct Case {
    const char *name;
    std::string literal;
  };
  auto at = [&](size_t where, const std::string &what) { return "\"" + std::string(body).insert(where, what) + "\""; };
  const size_t late = body.size() - 1000, cut = body.size() / 2;
  const std::vector<Case> cases = {
      {"well formed", "\"" + body + "\""},
      {"a bad escape late", at(late, R"(\x)")},
      {"an escaped comma", at(body.find(',', cut), "\\")},
      {"a raw control character late", at(late, "\x01")},
      {"a cut UTF-8 sequence before a comma", at(body.find(',', cut), "\xE4\xB8")},
      {"a lone surrogate escape", at(late, R"(\udc00)")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> expected;
    try {
      expected = OJson::parse(c.literal).get<std::string>();
    } catch (const std::exception &) {
    }
    const char *p = c.literal.data();
    QString utf16;
    ASSERT_EQ(note_file::decodeString(p, p + c.literal.size(), utf16), expected.has_value());
    p = c.literal.data();
    std::string utf8;
    ASSERT_EQ(note_file::decodeString(p, p + c.literal.size(), utf8), expected.has_value());
    if (!expected) continue;
    EXPECT_EQ(p, c.literal.data() + c.literal.size());
    EXPECT_TRUE(utf8 == *expected);
    EXPECT_TRUE(utf16 == QString::fromStdString(*expected));
  }
}
