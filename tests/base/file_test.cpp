#include "base/file.h"
#include "base/json_util.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QString readAll(const QString &abs) {
  QFile f(abs);
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}
void writeAll(const QString &abs, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(abs).path());
  QFile f(abs);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}

class DataFolder : public ::testing::Test {
protected:
  void SetUp() override {
    QDir(file::locationDir()).removeRecursively();
    file::resetCache();
  }
  QString baseFile() const { return file::locationDir() + "/base_data.json"; }
};
}  // namespace

TEST_F(DataFolder, FirstStartWritesLocationFileInKeyOrder) {
  const QString path = file::loadPath();
  EXPECT_EQ(path, file::documentsDir() + "/korvane");
  EXPECT_EQ(readAll(baseFile()), QString(R"({"basePath":"%1","dbFile":"db.json"})").arg(file::documentsDir()));
}

TEST_F(DataFolder, BasePathRules) {
  struct Case { QString basePath; QString folder; };
  const QList<Case> cases = {
      {"/data/notes", "/data/notes/korvane"},
      {"/data/korvane", "/data/korvane"},
      {"/data/mykorvane", "/data/mykorvane"},
  };
  for (const auto &c : cases) {
    writeAll(baseFile(), QString(R"({"basePath":"%1","dbFile":"db.json"})").arg(c.basePath).toUtf8());
    EXPECT_EQ(file::loadPath(), c.folder) << c.basePath.toStdString();
  }
}

TEST_F(DataFolder, EmptyBasePathRewritesWithDocumentsKeepingOtherKeys) {
  writeAll(baseFile(), R"({"basePath":"","dbFile":"db.json","extra":1})");
  EXPECT_EQ(file::loadPath(), file::documentsDir() + "/korvane");
  EXPECT_EQ(readAll(baseFile()),
            QString(R"({"basePath":"%1","dbFile":"db.json","extra":1})").arg(file::documentsDir()));
}

TEST_F(DataFolder, BrokenLocationFileIsKeptAndDocumentsServe) {
  for (const QByteArray &bad : {QByteArray("{not json"), QByteArray(R"({"basePath":5})"), QByteArray("[]")}) {
    writeAll(baseFile(), bad);
    EXPECT_EQ(file::loadPath(), file::documentsDir() + "/korvane");
    EXPECT_EQ(readAll(baseFile()).toUtf8(), bad);
  }
}

TEST_F(DataFolder, CacheAndUpdate) {
  const QString first = file::localPath();
  writeAll(baseFile(), R"({"basePath":"/tmp/elsewhere","dbFile":"db.json"})");
  EXPECT_EQ(file::localPath(), first);
  file::updateBasePath();
  EXPECT_EQ(file::localPath(), "/tmp/elsewhere/korvane");
}

class FileOps : public ::testing::Test {
protected:
  void SetUp() override {
    QDir(file::locationDir()).removeRecursively();
    file::resetCache();
    QDir().mkpath(file::localPath());
  }
};

TEST_F(FileOps, ReadWriteRemove) {
  EXPECT_EQ(file::readFile("missing.txt"), "Error");
  EXPECT_FALSE(file::removeFile("missing.txt"));
  file::writeFile("a.txt", "中文 text");
  EXPECT_EQ(file::readFile("a.txt"), "中文 text");
  file::writeFile("a.txt", "short");
  EXPECT_EQ(file::readFile("a.txt"), "short");
  EXPECT_TRUE(file::checkFile("a.txt"));
  EXPECT_TRUE(file::removeFile("a.txt"));
  EXPECT_FALSE(file::checkFile("a.txt"));
  EXPECT_THROW(file::writeFile("no/such/dir/a.txt", "x"), file::FileError);
}

TEST_F(FileOps, DirectoriesAndListing) {
  EXPECT_TRUE(file::readDirList("nothing").isEmpty());
  ASSERT_TRUE(file::checkDir("x/y/z").has_value());
  file::writeFile("x/one", "1");
  file::writeFile("x/two", "2");
  QStringList list = file::readDirList("x");
  list.sort();
  EXPECT_EQ(list, QStringList({file::localFile("x/one"), file::localFile("x/two"), file::localFile("x/y")}));
  EXPECT_TRUE(file::deleteDirectoryAndFile(file::localFile("x")));
  EXPECT_FALSE(file::deleteDirectoryAndFile(file::localFile("x")));
}

TEST_F(FileOps, SaveImageAndCopies) {
  EXPECT_EQ(file::saveImage("a.png", "PNG"), "{FILE}/a.png");
  EXPECT_EQ(*file::readImage("file/a.png"), QByteArray("PNG"));
  EXPECT_THROW(file::saveImage("../escape.png", "x"), file::FileError);

  file::writeFile("src.txt", "source");
  file::writeFile("dst.txt", "existing");
  EXPECT_FALSE(file::savePathFile("dst.txt", file::localFile("src.txt")).has_value());
  EXPECT_EQ(file::readFile("dst.txt"), "existing");
  EXPECT_TRUE(file::savePathFile("new.txt", file::localFile("src.txt")).has_value());
  EXPECT_EQ(file::readFile("new.txt"), "source");
  file::onlyCopyFile("dst.txt", "src.txt");
  EXPECT_EQ(file::readFile("dst.txt"), "source");

  EXPECT_FALSE(file::isFileExit(file::localFile("nope")));
  EXPECT_FALSE(file::readFileAsBytesSync(file::localFile("nope")).has_value());
  EXPECT_EQ(*file::readFileAsBytesSync(file::localFile("src.txt")), QByteArray("source"));
}

TEST(SafePaths, IdsNamesAndContainment) {
  EXPECT_TRUE(file::isSafeId("a1b2-C3"));
  EXPECT_TRUE(file::isSafeId("111111111111111111"));
  for (const QString &bad : {QString(""), QString("../x"), QString("a/b"), QString("a.b"), QString("a b"), QString("中")})
    EXPECT_FALSE(file::isSafeId(bad)) << bad.toStdString();
  EXPECT_TRUE(file::isSafeName("photo 1.png"));
  for (const QString &bad : {QString(""), QString(".."), QString("a/b"), QString("a\\b"), QString("x..y")})
    EXPECT_FALSE(file::isSafeName(bad)) << bad.toStdString();
  EXPECT_TRUE(file::isInside("/d/korvane", "/d/korvane/entity/x.json"));
  EXPECT_TRUE(file::isInside("/d/korvane", "/d/korvane"));
  EXPECT_FALSE(file::isInside("/d/korvane", "/d/korvane/../other"));
  EXPECT_FALSE(file::isInside("/d/korvane", "/d/korvane2/x"));
}
