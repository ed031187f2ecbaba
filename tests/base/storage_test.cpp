#include "base/storage.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// A save dialog that answers with a fixed path (or cancels) and records the request.
class FakeDialog : public file::SaveDialog {
public:
  std::optional<QString> getSaveFileName(const QString &title, const QString &proposed,
                                         const QStringList &extensions) override {
    lastTitle = title;
    lastProposed = proposed;
    lastExtensions = extensions;
    return answer;
  }
  std::optional<QString> answer;
  QString lastTitle, lastProposed;
  QStringList lastExtensions;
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
  const QString dir = testenv::freshDir("out");
  QDir().mkpath(dir + "/my.notes");
  struct Case {
    QString chosen, written;
  } cases[] = {{dir + "/report", dir + "/report.md"},
               {dir + "/report.txt", dir + "/report.txt"},
               {dir + "/my.notes/report", dir + "/my.notes/report.md"}};
  for (const auto &c : cases) {
    dialog.answer = c.chosen;
    EXPECT_EQ(file::exportFileOnPc(old + "/file/pic.png", "report", "md"), c.written);
    EXPECT_EQ(get(c.written), "img");
  }
  EXPECT_EQ(dialog.lastTitle, QStringLiteral("请选择导出的文件夹"));
  dialog.answer = std::nullopt;
  EXPECT_EQ(file::exportFileOnPc(old + "/file/pic.png", "r", "md"), QStringLiteral("Error: 您没有选择文件夹"));
  dialog.answer = dir + "/x.md";
  EXPECT_TRUE(file::exportFileOnPc(old + "/missing", "r", "md").startsWith("Error: "));

  dialog.answer = dir + "/photo";
  EXPECT_EQ(file::exportImageOnMac("png", "photo"), dir + "/photo.png");
  EXPECT_EQ(dialog.lastProposed, "photo.png");
  EXPECT_EQ(dialog.lastExtensions, (QStringList{"jpg", "png"}));
  dialog.answer = dir + "/photo.JPG";
  EXPECT_EQ(file::exportImageOnMac("jpg", "photo"), dir + "/photo.JPG");
  dialog.answer = std::nullopt;
  EXPECT_EQ(file::exportImageOnMac("x", "p"), "");

  dialog.answer = dir + "/plain";
  EXPECT_EQ(file::exportEntityOnPc("text", "n.md"), dir + "/plain");
  EXPECT_EQ(get(dir + "/plain"), "text");
  file::setSaveDialog(nullptr);
  EXPECT_EQ(file::exportEntityOnPc("text", "n.md"), "");
}
