#include "base/storage.h"
#include "base/folder_lock.h"
#include "base/job.h"
#include "base/note_writer.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {
// A save dialog that answers with a fixed path (or cancels) and records the
// request; a deferred one keeps the answer back until the test gives it.
class FakeDialog : public file::SaveDialog {
public:
  void askSaveFileName(const QString &title, const QString &proposed, const QStringList &extensions,
                       const QObject *, Done done) override {
    lastTitle = title;
    lastProposed = proposed;
    lastExtensions = extensions;
    if (defer) pending = std::move(done);
    else done(answer);
  }
  std::optional<QString> answer;
  QString lastTitle, lastProposed;
  QStringList lastExtensions;
  bool defer = false;
  Done pending;
};

void put(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(path.section('/', 0, -2));
  file::writeAbsolute(path, bytes);
}
QByteArray get(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class StorageTest : public ::testing::Test {
protected:
  void SetUp() override {
    oldBase = testenv::freshDir("old");
    QDir().mkpath(oldBase + "/korvane");
    QDir().mkpath(file::locationDir());
    baseFile = file::locationDir() + "/base_data.json";
    put(baseFile, QStringLiteral(R"({"basePath":"%1","dbFile":"db.json"})").arg(oldBase).toUtf8());
    file::resetCache();
    old = file::localPath();
    put(old + "/db.json", "{}");
    put(old + "/138-db.json", "{\"a\":1}");
    put(old + "/entity/n1.json", "note");
    put(old + "/file/pic.png", "img");
    put(old + "/fonts/f.ttf", "font");
    file::setSaveDialog(&dialog);
  }
  void TearDown() override { file::setSaveDialog(nullptr); }
  QString oldBase, old, baseFile;
  FakeDialog dialog;
};
}  // namespace

TEST_F(StorageTest, MovesTheDataFolder) {
  const QString newBase = testenv::freshDir("new");
  const QString moved = file::modifyStoragePath(newBase);
  EXPECT_EQ(moved, newBase + "/korvane");
  EXPECT_EQ(get(moved + "/db.json"), "{}");
  EXPECT_EQ(get(moved + "/138-db.json"), "{\"a\":1}");
  EXPECT_EQ(get(moved + "/entity/n1.json"), "note");
  EXPECT_EQ(get(moved + "/file/pic.png"), "img");
  EXPECT_FALSE(QDir(old + "/entity").exists());
  EXPECT_FALSE(QDir(old + "/file").exists());
  EXPECT_FALSE(QFile::exists(old + "/db.json"));
  EXPECT_TRUE(QFile::exists(old + "/fonts/f.ttf"));
  EXPECT_TRUE(get(baseFile).contains(newBase.toUtf8()));
  file::updateBasePath();
  EXPECT_EQ(file::localPath(), moved);
}

TEST_F(StorageTest, RefusedMovesChangeNothing) {
  const QByteArray baseBefore = get(baseFile);
  // Into the current data folder, onto it, and onto a folder whose note file differs.
  const QString clash = testenv::freshDir("clash");
  put(clash + "/korvane/entity/n1.json", "another note");
  for (const QString &target : {old, old + "/sub", oldBase, clash}) {
    EXPECT_THROW(file::modifyStoragePath(target), file::FileError) << target.toStdString();
    EXPECT_EQ(get(baseFile), baseBefore);
    EXPECT_EQ(get(old + "/entity/n1.json"), "note");
    EXPECT_EQ(get(old + "/db.json"), "{}");
  }
  EXPECT_EQ(get(clash + "/korvane/entity/n1.json"), "another note");
  EXPECT_FALSE(QFile::exists(clash + "/korvane/db.json"));  // partial copies are removed

  put(baseFile, "{broken");
  EXPECT_THROW(file::modifyStoragePath(testenv::freshDir("new")), file::FileError);
  EXPECT_EQ(get(old + "/entity/n1.json"), "note");
}

TEST_F(StorageTest, BaseEndingInKorvaneIsTheDataFolder) {
  const QString base = testenv::freshDir("x") + "/korvane";
  EXPECT_EQ(file::dataFolderForBase(base), base);
  EXPECT_EQ(file::modifyStoragePath(base), base);
  EXPECT_EQ(get(base + "/entity/n1.json"), "note");
}

TEST_F(StorageTest, ExportsAddExtensionsToTheFileName) {
  QObject page;
  QString text;
  file::Exported exported;
  auto toText = [&](const QString &r) { text = r; };
  auto toExported = [&](const file::Exported &r) { exported = r; };
  const QString dir = testenv::freshDir("out");
  QDir().mkpath(dir + "/my.notes");
  struct Case {
    QString chosen, written;
  } cases[] = {{dir + "/report", dir + "/report.md"},
               {dir + "/report.txt", dir + "/report.txt"},
               {dir + "/my.notes/report", dir + "/my.notes/report.md"}};
  for (const auto &c : cases) {
    dialog.answer = c.chosen;
    file::exportFile(old + "/file/pic.png", "report", "md", &page, toText);
    EXPECT_EQ(text, c.written);
    EXPECT_EQ(get(c.written), "img");
  }
  EXPECT_EQ(dialog.lastTitle, QStringLiteral("请选择导出的文件夹"));
  dialog.answer = std::nullopt;
  file::exportFile(old + "/file/pic.png", "r", "md", &page, toText);
  EXPECT_EQ(text, QStringLiteral("Error: 您没有选择文件夹"));
  dialog.answer = dir + "/x.md";
  file::exportFile(old + "/missing", "r", "md", &page, toText);
  EXPECT_TRUE(text.startsWith("Error: "));

  dialog.answer = dir + "/photo";
  file::exportImage("png", "photo", &page, toExported);
  EXPECT_EQ(exported.path, dir + "/photo.png");
  EXPECT_EQ(dialog.lastProposed, "photo.png");
  EXPECT_EQ(dialog.lastExtensions, (QStringList{"jpg", "png"}));
  dialog.answer = dir + "/photo.JPG";
  file::exportImage("jpg", "photo", &page, toExported);
  EXPECT_EQ(exported.path, dir + "/photo.JPG");
  dialog.answer = std::nullopt;
  file::exportImage("x", "p", &page, toExported);
  EXPECT_EQ(exported.path, "");
  EXPECT_EQ(exported.error, "");

  dialog.answer = dir + "/plain";
  file::exportEntity("text", "n.md", &page, toExported);
  EXPECT_EQ(exported.path, dir + "/plain");
  EXPECT_EQ(get(dir + "/plain"), "text");
  // A write that fails is an answer with an error, not an exception.
  dialog.answer = dir + "/no-such-folder/x/plain";
  file::exportEntity("text", "n.md", &page, toExported);
  EXPECT_EQ(exported.path, "");
  EXPECT_FALSE(exported.error.isEmpty());
  file::setSaveDialog(nullptr);
  file::exportEntity("text", "n.md", &page, toExported);
  EXPECT_EQ(exported.path, "");
  EXPECT_EQ(exported.error, "");
}

TEST_F(StorageTest, AnAnswerAfterTheAskerIsGoneIsDropped) {
  dialog.defer = true;
  dialog.answer = testenv::freshDir("out") + "/late.md";
  int answers = 0;
  {
    QObject page;
    file::exportEntity("text", "n.md", &page, [&](const file::Exported &) { ++answers; });
  }
  ASSERT_TRUE(dialog.pending);
  dialog.pending(dialog.answer);
  EXPECT_EQ(answers, 0);
  EXPECT_FALSE(QFile::exists(*dialog.answer));  // nothing is written for an asker that is gone
}

namespace {
// Runs an asynchronous move to its end; the answer and every progress report.
struct AsyncMove {
  std::optional<file::MoveResult> result;
  QList<QPair<int, int>> progress;
  std::function<void()> onFirstProgress;
  std::function<void(int copied, int total)> onProgress;
  file::CancelToken token;

  void run(const QString &newBase, const QObject *context) {
    token = file::modifyStoragePathAsync(
        newBase, context,
        [this](int copied, int total) {
          progress.append({copied, total});
          if (progress.size() == 1 && onFirstProgress) onFirstProgress();
          if (onProgress) onProgress(copied, total);
        },
        [this](const file::MoveResult &r) { result = r; });
  }
  bool wait() {
    return QTest::qWaitFor([this] { return !file::isMovingStorage() && result.has_value(); }, 30000);
  }
};
}  // namespace

TEST_F(StorageTest, AnAsynchronousMoveReportsProgressAndSwitchesTheFolder) {
  for (int i = 0; i < 40; ++i) put(old + QStringLiteral("/file/f%1.bin").arg(i), QByteArray(4096, char('a' + i % 26)));
  // The program holds its data folder's lock; it moves with the folder.
  ASSERT_EQ(folder_lock::hold(old).outcome, folder_lock::Result::Outcome::held);
  const auto unlock = qScopeGuard([] { folder_lock::release(); });
  QObject page;
  AsyncMove move;
  const QString newBase = testenv::freshDir("new");
  move.run(newBase, &page);
  EXPECT_FALSE(move.result.has_value());  // nothing answers before the call returns
  AsyncMove second;  // a second move while one runs is refused
  second.run(testenv::freshDir("other"), &page);
  ASSERT_TRUE(move.wait());
  ASSERT_TRUE(second.result.has_value());
  EXPECT_FALSE(second.result->error.isEmpty());
  EXPECT_EQ(move.result->error, "");
  EXPECT_EQ(move.result->dataFolder, newBase + "/korvane");
  EXPECT_EQ(file::localPath(), newBase + "/korvane");  // the one source of the data folder moved too
  EXPECT_EQ(folder_lock::heldFolder(), QFileInfo(newBase + "/korvane").canonicalFilePath());
  ASSERT_FALSE(move.progress.isEmpty());
  EXPECT_EQ(move.progress.last().first, move.progress.last().second);
  EXPECT_EQ(move.progress.last().second, 44);  // 2 index files, 1 note, 41 attachments
  EXPECT_EQ(get(newBase + "/korvane/file/f39.bin"), QByteArray(4096, char('a' + 39 % 26)));
  EXPECT_FALSE(QDir(old + "/file").exists());
}

TEST_F(StorageTest, WritesDuringAnAsynchronousMoveReachTheNewFolder) {
  // The program keeps saving into the old folder while the copy runs.
  for (int i = 0; i < 40; ++i) put(old + QStringLiteral("/entity/n%1.json").arg(i + 2), "note");
  QObject page;
  AsyncMove move;
  move.onFirstProgress = [&] {
    put(old + "/entity/n1.json", "edited while moving");
    put(old + "/db.json", "{\"b\":2}");
    put(old + "/entity/new.json", "created while moving");
    QFile::remove(old + "/entity/n2.json");
  };
  const QString newBase = testenv::freshDir("new");
  move.run(newBase, &page);
  ASSERT_TRUE(move.wait());
  ASSERT_EQ(move.result->error, "");
  const QString moved = newBase + "/korvane";
  EXPECT_EQ(get(moved + "/entity/n1.json"), "edited while moving");
  EXPECT_EQ(get(moved + "/db.json"), "{\"b\":2}");
  EXPECT_EQ(get(moved + "/entity/new.json"), "created while moving");
  EXPECT_FALSE(QFile::exists(moved + "/entity/n2.json"));
  EXPECT_EQ(get(moved + "/entity/n3.json"), "note");
}

TEST_F(StorageTest, TheFinalComparisonRunsOffTheWindowThreadWhileSavesQueue) {
  // A job that holds the move's pool makes the final comparison wait behind
  // it; meanwhile the window's thread runs on and the program saves a note
  // and removes another through the note writer.
  put(old + "/entity/n2.json", "to remove");
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  auto gate = [&] {
    jobs::start({.pool = jobs::Pool::storage}, [&](jobs::Job &) {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return open; });
    });
  };
  QObject page;
  AsyncMove move;
  move.onProgress = [&](int copied, int total) {
    if (copied == total) gate();
  };
  const QString newBase = testenv::freshDir("new");
  move.run(newBase, &page);
  // The gate and the comparison are queued: the copy is over, the folder not switched.
  ASSERT_TRUE(QTest::qWaitFor([] { return jobs::activeCount(jobs::Pool::storage) == 2; }, 30000));
  EXPECT_TRUE(file::isMovingStorage());
  EXPECT_EQ(file::localPath(), old);
  NoteWriter::shared().write(old, "entity/n1.json", "saved during the switch");
  NoteWriter::shared().remove(old, "entity/n2.json");
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  cv.notify_all();
  ASSERT_TRUE(move.wait());
  ASSERT_EQ(move.result->error, "");
  const QString moved = newBase + "/korvane";
  EXPECT_EQ(file::localPath(), moved);
  EXPECT_EQ(get(moved + "/entity/n1.json"), "saved during the switch");
  EXPECT_FALSE(QFile::exists(moved + "/entity/n2.json"));
  EXPECT_TRUE(NoteWriter::shared().isIdle());
}

TEST_F(StorageTest, AFailedAsynchronousMoveChangesNothing) {
  const QByteArray baseBefore = get(baseFile);
  const QString clash = testenv::freshDir("clash");
  put(clash + "/korvane/entity/n1.json", "another note");
  QObject page;
  for (const QString &target : {old + "/sub", clash}) {
    AsyncMove move;
    move.run(target, &page);
    ASSERT_TRUE(move.wait()) << target.toStdString();
    EXPECT_FALSE(move.result->error.isEmpty());
    EXPECT_EQ(move.result->dataFolder, "");
    EXPECT_EQ(get(baseFile), baseBefore);
    EXPECT_EQ(file::localPath(), old);
    EXPECT_EQ(get(old + "/entity/n1.json"), "note");
  }
  EXPECT_EQ(get(clash + "/korvane/entity/n1.json"), "another note");
  EXPECT_FALSE(QFile::exists(clash + "/korvane/db.json"));
}

TEST_F(StorageTest, AnAsynchronousMoveOutlivesItsAsker) {
  AsyncMove move;
  const QString newBase = testenv::freshDir("new");
  {
    QObject page;
    move.run(newBase, &page);
  }
  EXPECT_TRUE(QTest::qWaitFor([] { return !file::isMovingStorage(); }, 30000));
  EXPECT_FALSE(move.result.has_value());  // the asker is gone: no answer, no progress
  EXPECT_TRUE(move.progress.isEmpty());
  EXPECT_EQ(get(newBase + "/korvane/entity/n1.json"), "note");  // the move itself completed
  EXPECT_EQ(file::localPath(), newBase + "/korvane");
}

namespace {
// Every folder and file below dir (files with a digest of their bytes), sorted.
QStringList snapshot(const QString &dir) {
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString rel = QDir(dir).relativeFilePath(path);
    if (QFileInfo(path).isDir()) out << rel + "/";
    else out << rel + " " + QCryptographicHash::hash(get(path), QCryptographicHash::Sha1).toHex();
  }
  out.sort();
  return out;
}
}  // namespace

TEST_F(StorageTest, ACancelledMoveLeavesBothFoldersAndTheBaseFileAsTheyWere) {
  for (int i = 0; i < 200; ++i)
    put(old + QStringLiteral("/file/sub/f%1.bin").arg(i), QByteArray(4096, char('a' + i % 26)));
  const QByteArray baseBefore = get(baseFile);
  const QStringList oldBefore = snapshot(old);
  // Cancelled while the worker copies (it stops at its next file, or the copy
  // ends first), once the copy is done but before the folder switches, and
  // stopped as the program quits, which removes the copy before it returns.
  enum class How { whileCopying, beforeTheSwitch, onQuit };
  for (How how : {How::whileCopying, How::beforeTheSwitch, How::onQuit}) {
    SCOPED_TRACE(int(how));
    const QString newBase = testenv::freshDir("new");
    put(newBase + "/korvane/keep.txt", "already there");
    const QStringList newBefore = snapshot(newBase);
    QObject page;
    AsyncMove move;
    move.onProgress = [&](int copied, int total) {
      if (how == How::beforeTheSwitch && copied == total) move.token.cancel();
    };
    move.run(newBase, &page);
    if (how == How::whileCopying) move.token.cancel();
    if (how == How::onQuit) {
      file::stopStorageMove();
      EXPECT_FALSE(file::isMovingStorage());
      EXPECT_EQ(snapshot(newBase), newBefore);
    }
    ASSERT_TRUE(move.wait());
    EXPECT_TRUE(move.result->cancelled);
    EXPECT_FALSE(move.result->error.isEmpty());
    EXPECT_EQ(move.result->dataFolder, "");
    EXPECT_EQ(get(baseFile), baseBefore);
    EXPECT_EQ(file::localPath(), old);
    EXPECT_EQ(snapshot(old), oldBefore);
    EXPECT_EQ(snapshot(newBase), newBefore);
  }
  // A move after a cancelled one runs as usual; cancelling it once it switched changes nothing.
  const QString newBase = testenv::freshDir("new");
  QObject page;
  AsyncMove move;
  move.run(newBase, &page);
  ASSERT_TRUE(move.wait());
  EXPECT_EQ(move.result->error, "");
  move.token.cancel();
  file::stopStorageMove();
  EXPECT_EQ(file::localPath(), newBase + "/korvane");
  EXPECT_EQ(get(newBase + "/korvane/file/sub/f199.bin"), QByteArray(4096, char('a' + 199 % 26)));
}

namespace {
// What a move killed while copying leaves: its marks in both folders, some
// copies (one older than its source now is) and a half-copied file.
void leaveKilledMove(const QString &old, const QString &moved) {
  put(moved + "/.move-from", old.toUtf8());
  put(old + "/.move-to", moved.toUtf8());
  put(moved + "/db.json", "{}");
  put(moved + "/entity/n1.json", "the note before its last edit");
  put(moved + "/file/qt_temp.Ab12Cd", "im");
}
}  // namespace

TEST_F(StorageTest, AKilledMovesPartialCopyIsReplacedByTheNextMoveOrRemovedAtStart) {
  // The next move into the same place replaces it.
  {
    const QString newBase = testenv::freshDir("new");
    leaveKilledMove(old, newBase + "/korvane");
    const QString moved = file::modifyStoragePath(newBase);
    EXPECT_EQ(get(moved + "/entity/n1.json"), "note");
    EXPECT_FALSE(QFile::exists(moved + "/file/qt_temp.Ab12Cd"));
    EXPECT_FALSE(QFile::exists(moved + "/.move-from"));
    EXPECT_FALSE(QFile::exists(old + "/.move-to"));
    // The copies are their owner's alone.
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    EXPECT_EQ(QFileInfo(moved + "/entity/n1.json").permissions(), owner);
    EXPECT_EQ(QFileInfo(moved + "/file/pic.png").permissions(), owner);
  }
  // The next start removes it; a place that holds anything else is left alone.
  SetUp();
  for (const bool foreign : {false, true}) {
    SCOPED_TRACE(foreign);
    const QString newBase = testenv::freshDir("new");
    const QString moved = newBase + "/korvane";
    leaveKilledMove(old, moved);
    if (foreign) put(moved + "/notes.txt", "someone else's");
    file::removeMoveLeftover();
    EXPECT_FALSE(QFile::exists(old + "/.move-to"));
    EXPECT_EQ(QFile::exists(moved + "/entity/n1.json"), foreign);
    EXPECT_EQ(QFile::exists(moved + "/.move-from"), foreign);
    EXPECT_EQ(QFileInfo::exists(moved), foreign);
    EXPECT_EQ(get(old + "/entity/n1.json"), "note");
  }
}
