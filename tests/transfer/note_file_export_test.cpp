// The single-note export: the file beside its folder of linked files, in the
// form a CommonMark reader takes (read back here with the program's own
// CommonMark parser), and the dialog's outcomes.
#include "dataMachine/store_fixture.h"

#include "base/job.h"
#include "base/storage.h"
#include "markdown/document.h"
#include "markdown/tree_dump.h"
#include "transfer/export_links.h"
#include "transfer/note_file_export.h"

#include <QRegularExpression>
#include <condition_variable>
#include <mutex>
#include <QtTest/QTest>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {
class AnswerDialog : public file::SaveDialog {
public:
  std::optional<QString> answer;
  QString proposed;
  void askSaveFileName(const QString &, const QString &name, const QStringList &, const QObject *,
                       Done done) override {
    proposed = name;
    done(answer);
  }
};

// The element tree of a CommonMark reading of text.
QString commonMarkTree(const QString &text) {
  QStringList lines = text.split(u'\n');
  markdown::Document document;
  markdown::NodeList nodes = document.parseLines(lines);
  markdown::parseInlineContent(nodes);
  return markdown::dumpTree(nodes);
}

class NoteFileExportTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    file::setSaveDialog(&dialog);
    QDir().mkpath(data + "/file");
    write("file/0aa6.png", "PNG");
    write("file/ef65.txt", "TXT");
    out = testenv::freshDir(QStringLiteral("note-export"));
  }
  void TearDown() override { file::setSaveDialog(nullptr); }

  AnswerDialog dialog;
  QString out;
};
}  // namespace

TEST_F(NoteFileExportTest, LinkedFilesGoBesideTheFileAndCodeAndLinksReadAsSuch) {
  const QString content =
      "![placeholder::::l]({FILE}/0aa6.png)\n\n![attach]({FILE}/ef65.txt||17)\n\n![gone]({FILE}/gone.png)\n\n"
      "```int a;\n\n```int b;\n\n| 名称 | 数量 |\n\n| :---- | :---- |\n\n| x | 1 |\n\nafter\n\n";
  const QString path = out + "/测试笔记 Walk-dc70.md";
  EXPECT_EQ(transfer::writeNoteFile(path, "测试笔记 Walk", content, data + "/file"), 2);
  const QString folder = out + "/测试笔记 Walk-dc70";
  QFile pic(folder + "/0aa6.png"), attached(folder + "/ef65.txt"), written(path);
  ASSERT_TRUE(pic.open(QIODevice::ReadOnly) && attached.open(QIODevice::ReadOnly) && written.open(QIODevice::ReadOnly));
  EXPECT_EQ(pic.readAll(), "PNG");
  EXPECT_EQ(attached.readAll(), "TXT");
  const QString text = QString::fromUtf8(written.readAll());
  EXPECT_EQ(text, "# 测试笔记 Walk\n\n![0aa6.png](<测试笔记 Walk-dc70/0aa6.png>)\n\n"
                  "[attach](<测试笔记 Walk-dc70/ef65.txt>)\n\n![gone]({FILE}/gone.png)\n\n"
                  "```\nint a;\nint b;\n```\n\n| 名称 | 数量 |\n| --- | --- |\n| x | 1 |\n\nafter\n\n");
  // A CommonMark reader finds the picture, the file and one code block; the text after it is no code.
  const QString tree = commonMarkTree(text);
  EXPECT_TRUE(tree.contains(QRegularExpression("img src=\\S*%20Walk-dc70/0aa6\\.png"))) << tree.toStdString();
  EXPECT_TRUE(tree.contains(QRegularExpression("a href=\\S*%20Walk-dc70/ef65\\.txt"))) << tree.toStdString();
  EXPECT_TRUE(tree.contains("\"int a;\\nint b;\\n\"")) << tree.toStdString();
  EXPECT_TRUE(tree.endsWith("p\n  \"after\"\n")) << tree.toStdString();
}

TEST_F(NoteFileExportTest, TheDialogProposesASafeNameAndFailuresSayNo) {
  auto store = load();
  const DataFolderFiles &files = store->files();
  QObject page;
  QList<bool> results;
  auto record = [&](bool ok) { results << ok; };
  transfer::exportNoteFile(files, "a/b\\c-1", "md", "a/b", "![p]({FILE}/0aa6.png)\n\n", &page, record);  // cancelled
  EXPECT_EQ(dialog.proposed, "a-b-c-1.md");
  dialog.answer = out + "/out";  // no extension: the format's is added
  transfer::exportNoteFile(files, "n", "txt", "a/b", "![p]({FILE}/0aa6.png)\n\n", &page, record);
  dialog.answer = "/nonexistent-dir/x/out.md";
  transfer::exportNoteFile(files, "n", "md", "t", "body\n\n", &page, record);
  ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 3; }, 30000));
  EXPECT_EQ(results.count(true), 1);
  EXPECT_EQ(results.first(), false);
  QFile f(out + "/out.txt");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "# a/b\n\n![p](out/0aa6.png)\n\n");
  EXPECT_TRUE(QFileInfo(out + "/out/0aa6.png").isFile());
}

namespace {
// Jobs that hold the transfer pool's two threads while it lives: an export
// job started meanwhile stays queued, where it is counted.
class TransferPoolHold {
public:
  static constexpr int busy = 2;
  TransferPoolHold() {
    for (int i = 0; i < busy; ++i)
      jobs::start({.pool = jobs::Pool::transfer}, [this](jobs::Job &) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
      });
  }
  ~TransferPoolHold() { release(); }
  void release() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};
}  // namespace

// A note exported right after a first start, while a guide picture it shows
// is still queued with the store's writer, is written once the picture is:
// the picture is copied beside it and linked.
TEST_F(NoteFileExportTest, AGuidePictureStillQueuedIsExportedOnceWritten) {
  WriterHold held;
  auto store = load();
  ASSERT_TRUE(store->files().isWriting("file/windows.png"));
  TransferPoolHold pool;
  const int busy = TransferPoolHold::busy;
  QObject page;
  QList<bool> results;
  dialog.answer = out + "/guide.md";
  transfer::exportNoteFile(store->files(), "guide", "md", "guide", "![w]({FILE}/windows.png)\n\n", &page,
                           [&](bool ok) { results << ok; });
  EXPECT_EQ(jobs::wantedCount(jobs::Pool::transfer), busy);  // not before the picture is written
  NoteWriter::shared().hold(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return jobs::wantedCount(jobs::Pool::transfer) == busy + 1; }, 30000));
  pool.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 30000));
  EXPECT_EQ(results, QList<bool>{true});
  QFile f(out + "/guide.md");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "# guide\n\n![w](guide/windows.png)\n\n");
  EXPECT_TRUE(QFileInfo(out + "/guide/windows.png").isFile());
}

// The stored files are read from the folder the store's files hold when
// the export's job starts, never the program-wide data folder: a move that
// switched the store before leaves the export on the new folder, one that
// finishes while the job waits leaves it on the old one.
TEST_F(NoteFileExportTest, StoredFilesComeFromTheStoresFolderAsTheJobStarts) {
  const struct {
    const char *name;
    bool movedBeforeStart;
    QByteArray copied;
  } cases[] = {
      {"moved-before", true, "NEW"},
      {"moved-while-queued", false, "OLD"},
  };
  auto store = load();
  write("file/a1.png", "OLD");
  const QString moved = testenv::freshDir(QStringLiteral("moved-data"));
  QDir().mkpath(moved + "/file");
  QFile fresh(moved + "/file/a1.png");
  ASSERT_TRUE(fresh.open(QIODevice::WriteOnly) && fresh.write("NEW") == 3);
  fresh.close();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    store->setLocalPath(c.movedBeforeStart ? moved : data);
    TransferPoolHold pool;
    QObject page;
    QList<bool> results;
    dialog.answer = out + "/" + c.name + ".md";
    transfer::exportNoteFile(store->files(), c.name, "md", "t", "![p]({FILE}/a1.png)\n\n", &page,
                             [&](bool ok) { results << ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs::wantedCount(jobs::Pool::transfer) == pool.busy + 1; }, 30000));
    if (!c.movedBeforeStart) {
      file::useDataFolder(moved);
      store->setLocalPath(moved);
    }
    pool.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 30000));
    EXPECT_EQ(results, QList<bool>{true});
    QFile copy(out + "/" + c.name + "/a1.png");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), c.copied);
    file::useDataFolder(data);
  }
}

TEST(ExportLinkTargets, ReadersFollowTargetsWithSpacesAndBrackets) {
  const struct {
    QString path, target;
  } cases[] = {
      {"Plan-p1/x.png", "Plan-p1/x.png"},
      {"测试笔记 Walk-dc70/0aa6.png", "<测试笔记 Walk-dc70/0aa6.png>"},
      {"a(b-1/x.png", "<a(b-1/x.png>"},
      {"a<b>-1.md", "<a\\<b\\>-1.md>"},
  };
  for (const auto &c : cases) EXPECT_EQ(transfer::linkTarget(c.path), c.target) << c.path.toStdString();
}
