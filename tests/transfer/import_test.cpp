// The batch import: the folder walk's notes, tree and resources, skipped
// entries, and the store's state after a run.
#include "dataMachine/store_fixture.h"
#include "dataMachine/note_services.h"
#include "transfer/batch_import.h"

#include <QtTest/QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class ImportTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    in = testenv::freshDir(QStringLiteral("import-in"));
    m = loadWritten();  // tests take the file folder away
    before = QSet<QString>(m->state().allNoteList.cbegin(), m->state().allNoteList.cend());
  }
  // Writes the bytes as given, so a test can supply CRLF line ends or broken UTF-8, and makes the
  // folders that `rel` names first.
  void put(const QString &rel, const QByteArray &bytes) const {
    QDir().mkpath(QFileInfo(in + "/" + rel).absolutePath());
    file::writeAbsolute(in + "/" + rel, bytes);
  }
  // Takes the start as a function so that folder and file imports share one wait. The importer
  // lives only for this call; what it made is looked up in `m` afterwards. A timeout fails the
  // check and gives a default Result.
  BatchImport::Result run(const std::function<bool(BatchImport &)> &start) {
    BatchImport i(m.get());
    std::optional<BatchImport::Result> result;
    QObject::connect(&i, &BatchImport::finished, [&](const BatchImport::Result &r) { result = r; });
    EXPECT_TRUE(start(i));
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    return result.value_or(BatchImport::Result{});
  }
  BatchImport::Result runFolder(const QString &folder) {
    return run([&](BatchImport &i) { return i.startDirectory(folder); });
  }
  // The made note of a title.
  ConstEntityPtr made(const BatchImport::Result &r, const QString &title) {
    // The first match wins, so titles must be unique within a run. Null means that no note of that
    // title was made.
    for (const BatchImport::Made &n : r.notes)
      if (n.title == title) return m->getEntityDetailById(n.id);
    return nullptr;
  }
  QString in;
  NoteServices::Owned m;
  QSet<QString> before;
};
}  // namespace

TEST_F(ImportTest, FolderNestingBecomesTheTreeAndPicturesAreStored) {
  put("a.md", "see ![x](a/pic.png)\r\nand ![y](my%20dir/d.png)");
  put("a/b.md", "child");
  put("a/pic.png", "PIC");
  put("top/c.md", "no note named top");
  put("n.md", "![i](assets/img.png)");
  put("assets/img.png", "IMG");
  put("assets/inside.md", "top level");
  // A folder's notes go under the note of the same name beside it: a/b.md becomes a child of a.md.
  // "top" and "assets" have no such note, so c and inside become top-level.
  const BatchImport::Result r = runFolder(in);
  ASSERT_EQ(r.kind, BatchImport::Result::Kind::done);
  EXPECT_TRUE(r.skipped.isEmpty());
  EXPECT_EQ(r.resources, 2);
  ASSERT_EQ(r.notes.size(), 5);

  ConstEntityPtr a = made(r, "a"), b = made(r, "b"), c = made(r, "c"), n = made(r, "n"), inside = made(r, "inside");
  ASSERT_TRUE(a && b && c && n && inside);
  EXPECT_EQ(b->parent, a->id);
  EXPECT_EQ(a->children, QStringList{b->id});
  for (const ConstEntityPtr &top : {a, c, n, inside}) {
    EXPECT_EQ(top->parent, "");
    EXPECT_TRUE(m->state().foldList.contains(top->id));
  }
  // a's picture link now names the stored copy; the other link is not a's file.
  static const QRegularExpression stored(QStringLiteral("^see !\\[x\\]\\(\\{FILE\\}/([0-9a-f-]{36}\\.png)\\)\\n\\n\\n\\n"
                                                        "and !\\[y\\]\\(my%20dir/d.png\\)\\n\\n$"));
  // The single CRLF is expected back as four newlines, and the text gains two at its end. The
  // capture is the stored name, 36 characters plus the old extension, which leads to the copy
  // checked below.
  const QRegularExpressionMatch hit = stored.match(*a->content);
  ASSERT_TRUE(hit.hasMatch()) << a->content->toStdString();
  EXPECT_EQ(read("file/" + hit.captured(1)), "PIC");
  // This picture lies in "assets" and not in a folder named after n, so the link is resolved from
  // where n.md stands.
  EXPECT_TRUE(n->content->startsWith("![i]({FILE}/")) << n->content->toStdString();
  EXPECT_EQ(*b->content, "child\n\n");
  // The note files hold what the store holds, and the index lists the notes.
  EXPECT_EQ(QString::fromStdString(readJson(a->filePath())["content"].get<std::string>()), *a->content);
  // The ids are searched in the index's text, so the check does not depend on how the index is
  // laid out.
  const OJson index = readJson("db.json");
  for (const BatchImport::Made &note : r.notes)
    EXPECT_NE(index.dump().find(note.id.toStdString()), std::string::npos);
}

TEST_F(ImportTest, NamesDecideNotesAndResources) {
  put("NOTE.MD", "r");
  put("x.markdown", "r");
  put(".hidden", "r");
  put("README", "r");
  put("v1.2/inner.txt", "folder with a dot");
  put("x.2024.md", "x");
  const BatchImport::Result r = runFolder(in);
  QStringList titles;
  for (const BatchImport::Made &n : r.notes) titles << n.title;
  titles.sort();
  // Only lower-case .md and .txt make notes here; NOTE.MD, x.markdown, .hidden and README are the
  // four resources. A title ends at the first dot of the file name, so x.2024.md gives "x", while
  // the dot in the folder v1.2 does not matter.
  EXPECT_EQ(titles, QStringList({"inner", "x"}));
  EXPECT_EQ(r.resources, 4);
}

TEST_F(ImportTest, ChosenFilesAreTopLevelNotes) {
  put("x.2024.md", "x");
  put("y.txt", "bad \xff utf-8");
  // gone.md does not exist: it must be reported as skipped without failing the run or holding back
  // the other two.
  const BatchImport::Result r = run([&](BatchImport &i) { return i.startFiles({in + "/x.2024.md", in + "/y.txt", in + "/gone.md"}); });
  ASSERT_EQ(r.notes.size(), 2);
  EXPECT_EQ(r.notes[0].title, "x");
  EXPECT_EQ(r.notes[1].title, "y");
  // The byte 0xff is not valid UTF-8 and becomes the replacement character; the rest of the text
  // is kept.
  EXPECT_EQ(*made(r, "y")->content, QStringLiteral("bad \uFFFD utf-8\n\n"));
  ASSERT_EQ(r.skipped.size(), 1);
  EXPECT_EQ(r.skipped[0].path, in + "/gone.md");
}

TEST_F(ImportTest, OddEntriesAreSkippedNeverFollowed) {
  put("a.md", "a");
  put("a/b.md", "b");
  const QString outside = testenv::freshDir(QStringLiteral("import-outside"));
  file::writeAbsolute(outside + "/secret.md", "s");
  // Opening a FIFO for reading blocks until a writer comes, so the import has to judge the entry's
  // type before opening it, whatever its .md name says.
  ASSERT_EQ(::mkfifo(QFile::encodeName(in + "/pipe.md").constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(outside + "/secret.md", in + "/out.md"));
  ASSERT_TRUE(QFile::link(in, in + "/a/loop"));              // a cycle
  ASSERT_TRUE(QFile::link(in + "/nowhere", in + "/dangling.png"));
  const BatchImport::Result r = runFolder(in);
  ASSERT_EQ(r.kind, BatchImport::Result::Kind::done);
  QStringList titles;
  for (const BatchImport::Made &n : r.notes) titles << n.title;
  titles.sort();
  // Following the loop would bring a and b in again, and following out.md would add "secret".
  EXPECT_EQ(titles, QStringList({"a", "b"}));
  QStringList skipped;
  for (const BatchImport::Skipped &s : r.skipped) skipped << s.path.section('/', -1);
  skipped.sort();
  EXPECT_EQ(skipped, QStringList({"dangling.png", "loop", "out.md", "pipe.md"}));
}

TEST_F(ImportTest, ADamagedIndexRefusesToStart) {
  // The store is closed before its index is replaced and then loaded anew, so that it meets the
  // damaged file. "[]" is valid JSON, but an array where an object is required.
  m.reset();
  write("db.json", "[]");
  m = load();
  ASSERT_TRUE(m->state().indexSaveBlocked);
  // run() expects a start that succeeds and then waits for a result, so the refusal is tested on
  // the importer directly.
  BatchImport i(m.get());
  EXPECT_FALSE(i.startDirectory(in));
  EXPECT_EQ(i.refusal(), "not a JSON object");
}

TEST_F(ImportTest, AFailedCopyStopsTheRunAndKeepsWhatWasMade) {
  put("a.md", "a");
  put("a/pic.png", "P");
  // The stored-file folder cannot take the copy (a file stands in its place).
  QDir(data + "/file").removeRecursively();
  write("file", "not a folder");
  const BatchImport::Result r = runFolder(in);
  EXPECT_EQ(r.kind, BatchImport::Result::Kind::failed);
  EXPECT_FALSE(r.error.isEmpty());
  // a.md became a note before the copy failed, and it stays. The index must still be saved after
  // the failure, or the note would be missing from it at the next load; both the state in memory
  // and db.json are checked.
  ASSERT_EQ(r.notes.size(), 1);
  EXPECT_TRUE(r.indexSaved);
  EXPECT_TRUE(m->state().foldList.contains(r.notes[0].id));
  EXPECT_NE(read("db.json").indexOf(r.notes[0].id.toUtf8()), -1);
}

// A file whose note would be larger than the store reads back (22 MB of
// control characters, each stored as six) is skipped before anything is
// written; its folder's notes and the rest of the run go on. What the run
// writes is its owner's alone.
TEST_F(ImportTest, ANoteTooLargeToReadBackIsSkippedAndTheRestImported) {
  // The limit becomes 1,048,576 bytes. big.md has 204,800 bytes and would pass by its own size,
  // but six bytes for each character make 1,228,800, so the size as stored must decide.
  m->files().setNoteFileLimit(qint64(1) << 20);
  // Each control character is written as a six-byte escape.
  put("big.md", QByteArray(200 << 10, '\x01'));
  put("big/child.md", "child");
  put("small.md", "small");
  put("small/pic.png", "PIC");
  const BatchImport::Result r = runFolder(in);
  ASSERT_EQ(r.kind, BatchImport::Result::Kind::done);
  ASSERT_EQ(r.skipped.size(), 1);
  EXPECT_EQ(r.skipped[0].path, in + "/big.md");
  EXPECT_EQ(r.skipped[0].reason, "larger than 1 MB as a note");
  ASSERT_EQ(r.notes.size(), 2);
  ConstEntityPtr child = made(r, "child"), small = made(r, "small");
  ASSERT_TRUE(child && small);
  // Its folder is named after the skipped big.md, so there is no parent note and the child becomes
  // top-level.
  EXPECT_EQ(child->parent, "");
  for (const QString &path : QDir(data + "/entity").entryList(QDir::Files))
    EXPECT_LE(QFileInfo(data + "/entity/" + path).size(), m->files().noteFileLimit()) << path.toStdString();
  // Qt reports the owner's rights again as the current user's, so both sets are listed. Equality
  // also rules out rights for the group and others.
  const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
  EXPECT_EQ(QFileInfo(data + "/" + small->filePath()).permissions(), owner);
  for (const QString &name : QDir(data + "/file").entryList(QDir::Files))
    EXPECT_EQ(QFileInfo(data + "/file/" + name).permissions(), owner) << name.toStdString();
}

TEST_F(ImportTest, RunsInTheStoresFolderWhateverTheGlobalFolderSays) {
  put("a.md", "x");
  put("a/pic.png", "PIC");
  const QString other = testenv::freshDir(QStringLiteral("import-other"));
  // The global folder points elsewhere during the run only. It is set back before the checks,
  // since it is shared by the whole process.
  file::useDataFolder(other);
  const BatchImport::Result r = runFolder(in);
  file::useDataFolder(m->files().folder());
  EXPECT_EQ(r.kind, BatchImport::Result::Kind::done);
  EXPECT_EQ(r.notes.size(), 1);
  // Hidden entries are listed too, so even a temporary file written to the wrong folder would
  // show.
  EXPECT_EQ(QDir(other).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}
