// The store's files go through one writer thread: bursts coalesce, the index
// waits for its window, failures are told once per note and keep the change,
// and the end of a store leaves complete files.
#include "store_fixture.h"
#include "dataMachine/note_services.h"
#include "dataMachine/note_import.h"

#include "base/note_writer.h"
#include "dataMachine/machine_testing.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {
class WriterTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeJson("db.json", index({note("a-1", "A", 0, "", "one\n\n"), note("b-1", "B")}));
    m = load();
    m->waitForWrites();
  }
  void TearDown() override {
    NoteWriter::shared().hold(false);
    makeWritable();
  }
  // The writer's answers for one file of the data folder.
  int answersFor(const QSignalSpy &spy, const QString &rel) const {
    int n = 0;
    for (const QList<QVariant> &args : spy) n += args[0].toString() == data + "/" + rel;
    return n;
  }
  NoteServices::Owned m;
};
}  // namespace

TEST_F(WriterTest, ABurstOfAutosavesWritesTheNoteFileOnce) {
  QSignalSpy written(&NoteWriter::shared(), &NoteWriter::written);
  ConstEntityPtr a = m->getEntityDetailById("a-1");
  // The writer is behind (held): every save replaces the bytes still queued.
  NoteWriter::shared().hold(true);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(m->saveEditedEntity(a, {.content = QStringLiteral("typed %1\n\n").arg(i)}));
  EXPECT_EQ(readJson("entity/a-1.json")["content"], "typed 9\n\n");
  EXPECT_EQ(answersFor(written, "entity/a-1.json"), 1);
  // The index followed once, with the note's new summary.
  EXPECT_EQ(answersFor(written, "db.json"), 1);
  EXPECT_EQ(readJson("db.json")["entityVos"]["a-1"]["summary"], "typed 9");
}

TEST_F(WriterTest, TheIndexIsWrittenOnceForTenSavesWithinItsWindow) {
  NoteMachine::delays().indexSave = 200;
  QSignalSpy written(&NoteWriter::shared(), &NoteWriter::written);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(m->updateEntity("b-1", {.title = QStringLiteral("B%1").arg(i)}));
  // Nothing of the index is queued before its window ends.
  EXPECT_EQ(NoteWriter::shared().pending(data + "/db.json").kind, NoteWriter::Pending::Kind::none);
  ASSERT_TRUE(waitFor([&] { return answersFor(written, "db.json") > 0; }));
  EXPECT_TRUE(m->waitForWrites());
  EXPECT_EQ(answersFor(written, "db.json"), 1);
  EXPECT_EQ(readJson("db.json")["entityVos"]["b-1"]["title"], "B9");
}

TEST_F(WriterTest, AReadOnlyFolderIsReportedOncePerNoteAndKeepsTheChange) {
  ConstEntityPtr a = m->getEntityDetailById("a-1");
  ConstEntityPtr b = m->getEntityDetailById("b-1");
  const QByteArray stored = read("entity/a-1.json");
  makeReadOnly();
  QSignalSpy failed(m.get(), &NoteMachine::writeFailed);
  for (int i = 0; i < 3; ++i) {
    m->saveEditedEntity(a, {.content = QStringLiteral("kept %1\n\n").arg(i)});
    m->saveEditedEntity(b, {.content = QStringLiteral("b %1\n\n").arg(i)});
    EXPECT_FALSE(m->waitForWrites());
  }
  QStringList notes;
  for (const QList<QVariant> &args : failed)
    if (!args[0].toString().contains("db.json")) notes << args[0].toString();
  EXPECT_EQ(notes.size(), 2) << notes.join('\n').toStdString();
  EXPECT_EQ(*m->getEntityById("a-1")->content, "kept 2\n\n");
  EXPECT_EQ(read("entity/a-1.json"), stored);

  // Writable again: the next index save brings the kept change to the disk.
  makeWritable();
  m->save();
  EXPECT_TRUE(m->waitForWrites());
  EXPECT_EQ(readJson("entity/a-1.json")["content"], "kept 2\n\n");
  EXPECT_EQ(readJson("entity/b-1.json")["content"], "b 2\n\n");
}

TEST_F(WriterTest, ANoteFileReplacedByAFolderIsReportedAtOnceAndLeftAlone) {
  ConstEntityPtr a = m->getEntityDetailById("a-1");
  QFile::remove(data + "/entity/a-1.json");
  ASSERT_TRUE(QDir().mkpath(data + "/entity/a-1.json/inner"));
  QSignalSpy failed(m.get(), &NoteMachine::writeFailed);
  EXPECT_FALSE(m->saveEditedEntity(a, {.content = QStringLiteral("x\n\n")}));
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(*a->content, "x\n\n");
  m->waitForWrites();
  EXPECT_TRUE(QFileInfo(data + "/entity/a-1.json/inner").isDir());
}

TEST_F(WriterTest, TheEndOfAStoreLeavesCompleteFiles) {
  // Large enough that the writer is still busy when the store goes.
  const QString body = QStringLiteral("段落内容 ").repeated(100000);
  QStringList ids;
  for (int i = 0; i < 12; ++i) {
    ConstEntityPtr e = m->addEntity(-1, {.title = QStringLiteral("n%1").arg(i)});
    m->saveEditedEntity(e, {.content = body + QString::number(i)});
    ids << e->id;
  }
  m.reset();
  EXPECT_TRUE(NoteWriter::shared().isIdle());
  auto again = load();
  for (int i = 0; i < ids.size(); ++i) {
    ConstEntityPtr e = again->getEntityDetailById(ids[i]);
    ASSERT_TRUE(e) << i;
    EXPECT_EQ(*e->content, body + QString::number(i));
  }
  EXPECT_EQ(again->state().allNoteList.size(), 14);
  // No temporary file is left behind.
  EXPECT_EQ(QDir(data + "/entity").entryList(QDir::Files).filter(QRegularExpression("\\.json\\.")).size(), 0);
}

// Files other than notes (a pasted picture, a font, an imported note) go
// through the same writer: nothing is on disk while it is held, the file is
// whole after, and a failure is answered and reported once.
TEST_F(WriterTest, DataFilesAndImportedNotesGoThroughTheWriter) {
  const QString dir = testenv::freshDir("import");
  QFile source(dir + "/导入.md");
  ASSERT_TRUE(source.open(QIODevice::WriteOnly));
  source.write("正文");
  source.close();
  std::optional<bool> written;
  QString imported;
  {
    WriterHold hold;
    ASSERT_TRUE(m->files().writeDataFile("fonts/a.ttf", "font bytes", m.get(), [&](bool ok) { written = ok; }));
    imported = note_import::importFile(*m, source.fileName(), "a-1");
    ASSERT_FALSE(imported.isEmpty());
    EXPECT_FALSE(QFile::exists(data + "/fonts/a.ttf"));
    EXPECT_FALSE(QFile::exists(data + "/" + Entity::filePathFor(imported)));
    EXPECT_TRUE(m->files().isWriting(Entity::filePathFor(imported)));
    EXPECT_TRUE(m->files().isWriting("entity/a-1.json"));
  }
  ASSERT_TRUE(waitFor([&] { return written.has_value(); }));
  EXPECT_TRUE(*written);
  EXPECT_EQ(read("fonts/a.ttf"), "font bytes");
  EXPECT_EQ(readJson(Entity::filePathFor(imported))["content"], "正文\n\n");
  EXPECT_EQ(readJson("entity/a-1.json")["children"], OJson::array({imported.toStdString()}));

  makeReadOnly();
  QSignalSpy failed(m.get(), &NoteMachine::writeFailed);
  written.reset();
  ASSERT_TRUE(m->files().writeDataFile("file/p.png", "png", m.get(), [&](bool ok) { written = ok; }));
  ASSERT_TRUE(waitFor([&] { return written.has_value(); }));
  EXPECT_FALSE(*written);
  EXPECT_EQ(failed.count(), 1);
  makeWritable();
  // A path that names no file of the data folder is refused at once.
  EXPECT_FALSE(m->files().writeDataFile("../outside.txt", "x"));
}

// The index's text is made on the writer's thread from a copy taken when it
// was queued: the file holds the store's text of that moment byte for byte,
// whichever records changed since their last write, and nothing of a
// record changed after the copy.
TEST_F(WriterTest, TheIndexFileIsTheStoresTextOfTheMomentItWasQueued) {
  m->save();
  ASSERT_TRUE(m->waitForWrites());
  EXPECT_EQ(read("db.json").toStdString(), m->indexText());

  std::string queued;
  {
    WriterHold hold;
    // Records changed since the last write, one of them new.
    ASSERT_TRUE(m->updateEntity("b-1", {.title = QStringLiteral("quote \" 中文 \t"), .tags = QStringList{"t"}}));
    ASSERT_TRUE(m->addEntity(-1, {.title = QStringLiteral("新的")}));
    m->flushIndex();
    queued = m->indexText();
    // What the writer still holds is that text, made on asking.
    EXPECT_EQ(NoteWriter::shared().pending(data + "/db.json").bytes.toStdString(), queued);
    // A change after the copy stays out of this write.
    NoteMachineTesting::record(*m, "a-1")->title = QStringLiteral("after the copy");
  }
  EXPECT_EQ(read("db.json").toStdString(), queued);
  EXPECT_EQ(readJson("db.json")["entityVos"]["a-1"]["title"], "A");
}

// Bytes made on the writer's thread: made once, only for the newest of a
// burst; a maker that throws fails its job (told once, nothing to read in
// its place) and the file stays as it was.
TEST_F(WriterTest, BytesMadeByTheWriterAreMadeOnceAndAFailureIsToldOnce) {
  NoteWriter writer;
  QSignalSpy written(&writer, &NoteWriter::written);
  const QString key = data + "/made.txt";
  std::atomic_int calls{0};
  writer.hold(true);
  writer.write(data, "made.txt", [&] { return QByteArray("old"); });
  writer.write(data, "made.txt", [&] {
    ++calls;
    return QByteArray("new");
  });
  // Asking whether something is held makes nothing.
  EXPECT_TRUE(writer.holds(key));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(writer.pending(key).bytes, "new");
  writer.drain();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(writer.holds(key));
  EXPECT_EQ(read("made.txt"), "new");
  ASSERT_EQ(written.count(), 1);
  EXPECT_TRUE(written[0][1].toBool());

  written.clear();
  writer.write(data, "made.txt", []() -> QByteArray { throw std::runtime_error("too large"); });
  writer.drain();
  ASSERT_EQ(written.count(), 1);
  EXPECT_FALSE(written[0][1].toBool());
  EXPECT_EQ(written[0][2].toString(), "too large");
  EXPECT_EQ(writer.pending(key).kind, NoteWriter::Pending::Kind::none);
  EXPECT_FALSE(writer.holds(key));
  EXPECT_EQ(read("made.txt"), "new");
}

// Removals queued at once replace what is still queued for their files, and
// a burst of answers larger than one turn tells is told whole, in order.
TEST_F(WriterTest, RemovalsQueuedAtOnceReplaceQueuedJobsAndAreAllToldInOrder) {
  NoteWriter writer;
  QSignalSpy written(&writer, &NoteWriter::written);
  QStringList paths;
  QDir().mkpath(data + "/gone");
  for (int i = 0; i < 1200; ++i) {
    paths << QStringLiteral("gone/%1.txt").arg(i);
    write(paths.last(), "x");
  }
  writer.hold(true);
  writer.write(data, paths[7], QByteArray("queued"));
  EXPECT_EQ(writer.remove(data, paths), QSet<QString>{paths[7]});
  EXPECT_EQ(writer.pending(data + "/" + paths[7]).kind, NoteWriter::Pending::Kind::remove);
  writer.hold(false);
  QTRY_COMPARE_WITH_TIMEOUT(written.count(), paths.size(), 60000);
  // The replaced job keeps its place in the queue: it was queued first.
  QStringList order = paths;
  order.move(7, 0);
  for (int i = 0; i < order.size(); ++i) {
    EXPECT_EQ(written[i][0].toString(), data + "/" + order[i]);
    EXPECT_TRUE(written[i][1].toBool()) << written[i][2].toString().toStdString();
  }
  EXPECT_TRUE(QDir(data + "/gone").isEmpty());
}

// A note whose write failed is written again through the writer too: while
// the answer is out the caller hears false and nothing is on disk; once the
// writer has stored it, the next save is a plain one. The failure was told once.
TEST_F(WriterTest, TheWriteAfterAFailedOneGoesThroughTheWriter) {
  ConstEntityPtr a = m->getEntityDetailById("a-1");
  QSignalSpy failed(m.get(), &NoteMachine::writeFailed);
  makeReadOnly();
  ASSERT_TRUE(m->saveEditedEntity(a, {.content = QStringLiteral("first\n\n")}));
  EXPECT_FALSE(m->waitForWrites());
  EXPECT_FALSE(m->saveEditedEntity(a, {.content = QStringLiteral("second\n\n")}));
  EXPECT_FALSE(m->waitForWrites());
  makeWritable();
  {
    WriterHold hold;
    EXPECT_FALSE(m->saveEditedEntity(a, {.content = QStringLiteral("third\n\n")}));
    EXPECT_TRUE(m->files().isWriting("entity/a-1.json"));
    QFile onDisk(data + "/entity/a-1.json");  // read() would wait for the writer
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    EXPECT_EQ(OJson::parse(onDisk.readAll().toStdString())["content"], "one\n\n");
  }
  EXPECT_TRUE(m->waitForWrites());
  EXPECT_EQ(readJson("entity/a-1.json")["content"], "third\n\n");
  EXPECT_TRUE(m->saveEditedEntity(a, {.content = QStringLiteral("fourth\n\n")}));
  EXPECT_TRUE(m->waitForWrites());
  EXPECT_EQ(readJson("entity/a-1.json")["content"], "fourth\n\n");
  QStringList notes;
  for (const QList<QVariant> &args : failed)
    if (!args[0].toString().contains("db.json")) notes << args[0].toString();
  EXPECT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
}

// A large note's bytes are made on the writer's thread from the record as it
// was saved. A read-only folder keeps the change until it is writable again;
// a note whose file would be too large to read back is told as such, once,
// and its file is left alone.
TEST_F(WriterTest, ALargeNotesBytesAreMadeByTheWriter) {
  // A limit a record made on the writer's thread can pass.
  const qint64 limit = qint64(8) << 20;
  m->files().setNoteFileLimit(limit);
  ConstEntityPtr a = m->getEntityDetailById("a-1");
  const QString flow = QStringLiteral("{\"t\":\"引号\\\" 换行\n") + QString(DataFolderFiles::kLargeNoteChars, u'字') + "\"}";
  QSignalSpy failed(m.get(), &NoteMachine::writeFailed);
  {
    WriterHold hold;
    ASSERT_TRUE(m->saveEditedEntity(a, {.flowChartContent = flow.toUtf8()}));
    NoteMachineTesting::inMemory(a).update({.flowChartContent = QByteArrayLiteral("changed in memory only")});
  }
  EXPECT_TRUE(m->waitForWrites());
  EXPECT_EQ(QString::fromStdString(readJson("entity/a-1.json")["flowChartContent"].get<std::string>()), flow);

  makeReadOnly();
  m->saveEditedEntity(a, {.flowChartContent = (flow + "2").toUtf8()});
  EXPECT_FALSE(m->waitForWrites());
  makeWritable();
  m->save();
  EXPECT_TRUE(m->waitForWrites());
  EXPECT_EQ(QString::fromStdString(readJson("entity/a-1.json")["flowChartContent"].get<std::string>()), flow + "2");

  const QByteArray stored = read("entity/a-1.json");
  // Each control character is written as a six-byte escape.
  const QString huge(limit / 6 + 1, QChar(1));
  ASSERT_GE(huge.size(), DataFolderFiles::kLargeNoteChars);
  m->saveEditedEntity(a, {.flowChartContent = huge.toUtf8()});
  EXPECT_FALSE(m->waitForWrites());
  EXPECT_EQ(read("entity/a-1.json"), stored);
  EXPECT_EQ(a->flowChartContent, huge.toUtf8());
  QStringList notes;
  for (const QList<QVariant> &args : failed)
    if (!args[0].toString().contains("db.json")) notes << args[0].toString();
  ASSERT_EQ(notes.size(), 2) << notes.join('\n').toStdString();
  EXPECT_TRUE(notes[1].contains(QStringLiteral("笔记“A”将超过 8 MB"))) << notes[1].toStdString();
}

// Records large in any layer, their strokes too, have their bytes made on
// the writer's thread, from the record as it was saved; small ones on the
// caller's. Either way the file holds the record's text as it was saved.
TEST_F(WriterTest, RecordsLargeInAnyLayerAreMadeByTheWriterAsSaved) {
  const qsizetype big = DataFolderFiles::kLargeNoteChars;
  const QString stroke = QStringLiteral(R"({"points":[[1,2],[3,4]],"color":"#FF000000","text":"引号\" 换行
"})");
  const QStringList strokes(big / stroke.size() + 1, stroke);
  const QStringList fewStrokes(big / stroke.size() / 2, stroke);
  const qsizetype fewChars = fewStrokes.size() * stroke.size();
  struct Case {
    const char *name;
    Entity::Update update;
    bool madeLater;
  };
  const Case cases[] = {
      {"a small note", {.content = QStringLiteral("small\n\n"), .paint = fewStrokes}, false},
      {"a long text", {.content = QString(big, u'字')}, true},
      {"a large flowchart", {.flowChartContent = QString(big, u'流').toUtf8()}, true},
      {"a large mind map", {.mindMapContent = QString(big, u'脑').toUtf8()}, true},
      {"many strokes", {.content = QStringLiteral("a few words\n\n"), .paint = strokes}, true},
      {"strokes and text just large together", {.content = QString(big - fewChars, u'字'), .paint = fewStrokes}, true},
      {"strokes and text just small together", {.content = QString(big - fewChars - 1, u'字'), .paint = fewStrokes}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ConstEntityPtr a = m->getEntityDetailById("a-1");
    NoteMachineTesting::inMemory(a).update({.content = QStringLiteral("one\n\n"), .mindMapContent = QByteArray(), .flowChartContent = QByteArray(),
               .paint = QStringList()});
    NoteMachineTesting::inMemory(a).update(c.update);
    EXPECT_EQ(NoteMachineTesting::isLargeNote(*a), c.madeLater);
    const std::string saved = a->fileText();
    {
      WriterHold hold;
      ASSERT_TRUE(m->writeNote(a, NoteWrite::layer));
      NoteMachineTesting::inMemory(a).update({.content = QStringLiteral("changed in memory only\n\n"), .paint = QStringList{stroke}});
    }
    EXPECT_TRUE(m->waitForWrites());
    EXPECT_EQ(read("entity/a-1.json").toStdString(), saved);
  }
}
