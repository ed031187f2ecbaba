// One program per data folder: the folder's lock as another program sees
// it (another open of the folder stands for another process), and the
// preferences folder kept owner-only.
#include "base/folder_lock.h"
#include "base/preferences.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
using Outcome = folder_lock::Result::Outcome;

// Another program's hold on a folder: its own open of it, locked.
struct OtherProgram {
  explicit OtherProgram(const QString &folder)
      : fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OtherProgram() {
    if (fd >= 0) ::close(fd);
  }
  bool tryLock() const { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }
  int fd;
};

class FolderLockTest : public ::testing::Test {
protected:
  void TearDown() override { folder_lock::release(); }
};
}  // namespace

TEST_F(FolderLockTest, AHeldFolderIsInUseForEveryOtherProgramUntilLetGo) {
  const QString folder = testenv::freshDir(QStringLiteral("lock"));
  const folder_lock::Result first = folder_lock::hold(folder);
  ASSERT_EQ(first.outcome, Outcome::held);
  EXPECT_EQ(folder_lock::heldFolder(), QFileInfo(folder).canonicalFilePath());
  // Held already: this process keeps it, through a link too.
  const QString link = testenv::freshDir(QStringLiteral("lock-link")) + "/data";
  ASSERT_TRUE(QFile::link(folder, link));
  EXPECT_EQ(folder_lock::hold(folder).outcome, Outcome::held);
  EXPECT_EQ(folder_lock::hold(link).outcome, Outcome::held);
  // Another program cannot take it, nor through the link.
  EXPECT_FALSE(OtherProgram(folder).tryLock());
  EXPECT_FALSE(OtherProgram(link).tryLock());
  // Nothing was written into the folder for it.
  EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());

  folder_lock::release();
  EXPECT_TRUE(folder_lock::heldFolder().isEmpty());
  EXPECT_TRUE(OtherProgram(folder).tryLock());
}

TEST_F(FolderLockTest, AFolderAnotherProgramHoldsIsInUseAndNothingChanges) {
  const QString mine = testenv::freshDir(QStringLiteral("lock-mine"));
  ASSERT_EQ(folder_lock::hold(mine).outcome, Outcome::held);
  const QString theirs = testenv::freshDir(QStringLiteral("lock-theirs"));
  OtherProgram other(theirs);
  ASSERT_TRUE(other.tryLock());
  const folder_lock::Result r = folder_lock::hold(theirs);
  EXPECT_EQ(r.outcome, Outcome::inUse);
  EXPECT_EQ(r.folder, QFileInfo(theirs).canonicalFilePath());
  EXPECT_TRUE(folder_lock::inUseMessage(r.folder).contains(r.folder));
  // The folder held before stays held.
  EXPECT_EQ(folder_lock::heldFolder(), QFileInfo(mine).canonicalFilePath());
  EXPECT_FALSE(OtherProgram(mine).tryLock());

  // Moving to a free folder lets the old one go once the new one is held.
  const QString next = testenv::freshDir(QStringLiteral("lock-next")) + "/made";
  ASSERT_EQ(folder_lock::hold(next).outcome, Outcome::held);
  EXPECT_TRUE(QFileInfo(next).isDir());
  EXPECT_TRUE(OtherProgram(mine).tryLock());
  EXPECT_FALSE(OtherProgram(next).tryLock());
}

TEST_F(FolderLockTest, AFolderThatCannotBeMadeIsUnavailable) {
  const QString blocker = testenv::freshDir(QStringLiteral("lock-file")) + "/plain";
  QFile f(blocker);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_EQ(folder_lock::hold(blocker + "/data").outcome, Outcome::unavailable);
  EXPECT_TRUE(folder_lock::heldFolder().isEmpty());
}

// The preferences may hold the login token: their folder is its owner's alone.
TEST(Preferences, TheFolderIsOwnerOnly) {
  preferences::setString(QStringLiteral("probe"), QStringLiteral("x"));
  preferences::sync();
  const QFileInfo folder(QFileInfo(preferences::fileName()).absolutePath());
  ASSERT_TRUE(folder.isDir());
  EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
            QFileDevice::Permissions());
  preferences::remove(QStringLiteral("probe"));
}
