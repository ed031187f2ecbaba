/*
 * Checks how the data folder is found from a stored location file, how files under it are read,
 * written, copied and contained, and how JSON nesting is limited. Both fixtures delete the
 * location folder and reset the cached path before a test, so it starts with no location file. The
 * DataFolder tests then write that file by hand and look at the path, the notice and the bytes
 * left behind. The FileOps tests create the resolved data folder first and then mostly pass names
 * relative to it.
 */
#include "base/file.h"
#include "base/json_util.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
QString readAll(const QString &abs) {
  QFile f(abs);
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}
void writeAll(const QString &abs, const QByteArray &bytes) {
  // SetUp has removed the location folder, so the parent must be made again before base_data.json
  // can be opened.
  QDir().mkpath(QFileInfo(abs).path());
  QFile f(abs);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}

class DataFolder : public ::testing::Test {
protected:
  void SetUp() override {
    QDir(file::locationDir()).removeRecursively();
    // The cached path has to go along with the file, or localPath() would still answer with the
    // previous test's folder.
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
  const QString root = testenv::freshDir("bases");
  struct Case { QString basePath; QString folder; };
  const QList<Case> cases = {
      {root + "/notes", root + "/notes/korvane"},
      {root + "/korvane", root + "/korvane"},
      {root + "/mykorvane", root + "/mykorvane"},
  };
  // A base path that ends in "korvane" is used as it stands, even as the tail of "mykorvane";
  // other paths get "/korvane" appended. The cache is not reset between cases, so loadPath() must
  // read the file on each call.
  for (const auto &c : cases) {
    // The folder has to exist, or loadPath() would fall back to the documents folder with a
    // missing notice.
    QDir().mkpath(c.folder);
    writeAll(baseFile(), QString(R"({"basePath":"%1","dbFile":"db.json"})").arg(c.basePath).toUtf8());
    EXPECT_EQ(file::loadPath(), c.folder) << c.basePath.toStdString();
    EXPECT_EQ(file::pathNotice().kind, file::PathNotice::Kind::none);
  }
}

TEST_F(DataFolder, UnusableStoredFoldersServeTheDocumentsFolderAndKeepTheFile) {
  const QString root = testenv::freshDir("unplugged");
  using Kind = file::PathNotice::Kind;
  const struct {
    QString basePath;
    Kind kind;
    // A relative path is named just as stored, while a missing one is named after the suffix rule:
    // root + "/disk" is reported as root + "/disk/korvane".
    QString named;  // the folder the notice names
  } cases[] = {
      {"notes", Kind::relative, "notes"},
      {"./korvane", Kind::relative, "./korvane"},
      {root + "/disk", Kind::missing, root + "/disk/korvane"},
      {root + "/korvane", Kind::missing, root + "/korvane"},
  };
  for (const auto &c : cases) {
    const QByteArray stored = QString(R"({"basePath":"%1","dbFile":"db.json"})").arg(c.basePath).toUtf8();
    writeAll(baseFile(), stored);
    EXPECT_EQ(file::loadPath(), file::documentsDir() + "/korvane") << c.basePath.toStdString();
    EXPECT_EQ(file::pathNotice().kind, c.kind) << c.basePath.toStdString();
    EXPECT_EQ(file::pathNotice().stored, c.named);
    EXPECT_TRUE(file::pathNotice().message().contains(c.named));
    // The stored bytes stay untouched, so the choice still holds when an absent folder comes back.
    EXPECT_EQ(readAll(baseFile()).toUtf8(), stored);
    // Looking for a missing folder must not create it, or the next load would take the empty
    // folder for the real one.
    EXPECT_FALSE(QFileInfo::exists(root + "/disk"));
  }
}

TEST_F(DataFolder, EmptyBasePathRewritesWithDocumentsKeepingOtherKeys) {
  // Unlike an unusable path, an empty one is replaced in the file. The unrelated key "extra" must
  // survive, and the key order too, since the texts are compared whole.
  writeAll(baseFile(), R"({"basePath":"","dbFile":"db.json","extra":1})");
  EXPECT_EQ(file::loadPath(), file::documentsDir() + "/korvane");
  EXPECT_EQ(readAll(baseFile()),
            QString(R"({"basePath":"%1","dbFile":"db.json","extra":1})").arg(file::documentsDir()));
}

TEST_F(DataFolder, BrokenLocationFileIsKeptAndDocumentsServe) {
  // Three ways to be broken: text that does not parse, a basePath that is not a string, and valid
  // JSON that is not an object.
  for (const QByteArray &bad : {QByteArray("{not json"), QByteArray(R"({"basePath":5})"), QByteArray("[]")}) {
    writeAll(baseFile(), bad);
    EXPECT_EQ(file::loadPath(), file::documentsDir() + "/korvane");
    EXPECT_EQ(readAll(baseFile()).toUtf8(), bad);
  }
}

TEST_F(DataFolder, CacheAndUpdate) {
  const QString first = file::localPath();
  const QString elsewhere = testenv::freshDir("elsewhere");
  // Without this folder the update below would resolve to the documents folder, not to elsewhere.
  QDir().mkpath(elsewhere + "/korvane");
  writeAll(baseFile(), QString(R"({"basePath":"%1","dbFile":"db.json"})").arg(elsewhere).toUtf8());
  // localPath() keeps its cached answer although the file has changed; only the updateBasePath()
  // call below makes the new folder visible.
  EXPECT_EQ(file::localPath(), first);
  file::updateBasePath();
  EXPECT_EQ(file::localPath(), elsewhere + "/korvane");
}

class FileOps : public ::testing::Test {
protected:
  void SetUp() override {
    QDir(file::locationDir()).removeRecursively();
    file::resetCache();
    // writeFile() does not create missing parent folders, so the data folder itself must be there
    // before a test writes into it.
    QDir().mkpath(file::localPath());
  }
};

TEST_F(FileOps, ReadWriteRemove) {
  EXPECT_EQ(file::readFile("missing.txt"), "Error");
  EXPECT_FALSE(file::removeFile("missing.txt"));
  file::writeFile("a.txt", "中文 text");
  EXPECT_EQ(file::readFile("a.txt"), "中文 text");
  // The second text is shorter than the first, so a write that did not truncate would leave a tail
  // of the old bytes.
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
  // Sorted because the test relies on no listing order. Entries are full paths of direct children
  // only: x/y is listed, x/y/z is not.
  list.sort();
  EXPECT_EQ(list, QStringList({file::localFile("x/one"), file::localFile("x/two"), file::localFile("x/y")}));
  EXPECT_TRUE(file::deleteDirectoryAndFile(file::localFile("x")));
  EXPECT_FALSE(file::deleteDirectoryAndFile(file::localFile("x")));
}

TEST_F(FileOps, SaveImageAndCopies) {
  // The returned text carries a {FILE} placeholder, while the bytes land in the "file" folder of
  // the data folder, where readImage() finds them by relative path.
  EXPECT_EQ(file::saveImage("a.png", "PNG"), "{FILE}/a.png");
  EXPECT_EQ(*file::readImage("file/a.png"), QByteArray("PNG"));
  EXPECT_THROW(file::saveImage("../escape.png", "x"), file::FileError);

  file::writeFile("src.txt", "source");
  file::writeFile("dst.txt", "existing");
  // savePathFile() gives no value and leaves an existing target alone, whereas onlyCopyFile()
  // below overwrites it. Both take the target first and the source second.
  EXPECT_FALSE(file::savePathFile("dst.txt", file::localFile("src.txt")).has_value());
  EXPECT_EQ(file::readFile("dst.txt"), "existing");
  EXPECT_TRUE(file::savePathFile("new.txt", file::localFile("src.txt")).has_value());
  EXPECT_EQ(file::readFile("new.txt"), "source");
  file::onlyCopyFile("dst.txt", "src.txt");
  EXPECT_EQ(file::readFile("dst.txt"), "source");

  EXPECT_FALSE(file::isFileExists(file::localFile("nope")));
  EXPECT_FALSE(file::readFileAsBytesSync(file::localFile("nope")).has_value());
  EXPECT_EQ(*file::readFileAsBytesSync(file::localFile("src.txt")), QByteArray("source"));
}

// A whole copy: the target appears only once every byte is in it, beside a
// temporary of the program's leftover form; a cancelled or refused copy
// leaves nothing at all.
TEST_F(FileOps, CopyWholeShowsTheTargetOnlyWhenComplete) {
  QByteArray bytes(9 << 20, Qt::Uninitialized);
  // i * 7 alone repeats every 256 bytes; the i / 4096 term makes neighbouring 4096-byte blocks
  // differ, so two swapped neighbours would show.
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 4096);
  file::writeFileBytes("src.bin", bytes);
  // The folder comes first, because resolveInside() returns an empty path for a name whose parent
  // folder is missing.
  ASSERT_TRUE(file::checkDir("file").has_value());
  const QString target = file::resolveInside("file/0b7e2d4c-1f7a-4a53-9c1e-3d2b6f0a9e11.bin", true);
  const std::atomic_bool never{false};
  QList<qint64> heard;
  file::copyWhole(file::localFile("src.bin"), target, never, [&](qint64 copied) {
    heard << copied;
    EXPECT_FALSE(QFileInfo::exists(target));
    // The one file present during the copy is the temporary, as the target does not exist yet.
    EXPECT_EQ(QDir(file::localFile("file")).entryList(QDir::Files).size(), 1);
  });
  // 9 MiB arrive in three reports, which fits steps of 4 MiB: 4, 8, then the full 9.
  EXPECT_EQ(heard.size(), 3);
  EXPECT_EQ(heard.last(), bytes.size());
  EXPECT_EQ(*file::readImage("file/" + QFileInfo(target).fileName()), bytes);
  EXPECT_EQ(QDir(file::localFile("file")).entryList(QDir::Files), QStringList{QFileInfo(target).fileName()});
  // An existing target is never replaced.
  EXPECT_THROW(file::copyWhole(file::localFile("src.txt"), target, never), file::FileError);

  const QString second = file::resolveInside("file/5c0e9a7b-2d41-4e8f-8a6b-1c9d3e7f0a22.bin", true);
  // The flag is raised from inside the progress callback, so the copy is cancelled after it has
  // already begun moving bytes.
  std::atomic_bool cancel{false};
  EXPECT_THROW(file::copyWhole(file::localFile("src.bin"), second, cancel, [&](qint64) { cancel = true; }),
               file::FileError);
  EXPECT_THROW(file::copyWhole(file::localFile("missing"), second, never), file::FileError);
  file::testing::setWritesFail(true);
  EXPECT_THROW(file::copyWhole(file::localFile("src.bin"), second, never), file::FileError);
  // The switch outlives the call, so it must be turned off again or later writes would fail too.
  // EXPECT_THROW lets the test run on to this line even when the check fails.
  file::testing::setWritesFail(false);
  EXPECT_EQ(QDir(file::localFile("file")).entryList(QDir::Files), QStringList{QFileInfo(target).fileName()});
}

TEST(SafePaths, IdsNamesAndContainment) {
  EXPECT_TRUE(file::isSafeId("a1b2-C3"));
  EXPECT_TRUE(file::isSafeId("111111111111111111"));
  for (const QString &bad : {QString(""), QString("../x"), QString("a/b"), QString("a.b"), QString("a b"), QString("中")})
    EXPECT_FALSE(file::isSafeId(bad)) << bad.toStdString();
  EXPECT_TRUE(file::isSafeName("photo 1.png"));
  // Names allow the space and single dot that ids refuse, but no separator of either kind and no
  // ".." anywhere, not even within "x..y".
  for (const QString &bad : {QString(""), QString(".."), QString("a/b"), QString("a\\b"), QString("x..y")})
    EXPECT_FALSE(file::isSafeName(bad)) << bad.toStdString();
  EXPECT_TRUE(file::isInside("/d/korvane", "/d/korvane/entity/x.json"));
  EXPECT_TRUE(file::isInside("/d/korvane", "/d/korvane"));
  // The ".." is resolved before comparing, giving /d/other. In the next check a bare prefix match
  // would wrongly accept korvane2, so the match must end at a path separator.
  EXPECT_FALSE(file::isInside("/d/korvane", "/d/korvane/../other"));
  EXPECT_FALSE(file::isInside("/d/korvane", "/d/korvane2/x"));
}

TEST_F(FileOps, OnlyRegularFilesInsideTheDataFolderAreReadOrWritten) {
  const QString outside = testenv::freshDir("outside");
  writeAll(outside + "/secret.txt", "outside");
  file::writeFile("inner.txt", "inner");
  QDir().mkpath(file::localFile("dir"));
  QFile::link(outside + "/secret.txt", file::localFile("out-link.txt"));
  QFile::link(file::localFile("inner.txt"), file::localFile("in-link.txt"));
  // Writing through this link would create a file outside the data folder, which the last checks
  // rule out.
  QFile::link(outside + "/nothing.txt", file::localFile("dangling.txt"));
  QFile::link("/dev/zero", file::localFile("zero.txt"));
  // Opening a fifo for reading normally blocks until a writer comes, so the readers must recognise
  // it without waiting on it.
  ASSERT_EQ(mkfifo(QFile::encodeName(file::localFile("fifo.txt")).constData(), 0644), 0);
  const struct {
    const char *name;
    // The two columns differ only for new.txt: a file not yet there cannot be read but may be
    // created, provided its folder exists.
    bool readable;
    bool writable;
  } cases[] = {
      {"inner.txt", true, true},    {"in-link.txt", true, true}, {"new.txt", false, true},
      {"out-link.txt", false, false}, {"dangling.txt", false, false}, {"zero.txt", false, false},
      {"fifo.txt", false, false},   {"dir", false, false},       {"missing/new.txt", false, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(file::checkFile(c.name), c.readable) << c.name;
    EXPECT_EQ(file::readFile(c.name) != file::kReadError, c.readable) << c.name;
    EXPECT_EQ(!file::resolveInside(c.name, true).isEmpty(), c.writable) << c.name;
    if (!c.writable) {
      EXPECT_THROW(file::writeFile(c.name, "x"), file::FileError) << c.name;
      EXPECT_FALSE(file::removeFile(c.name)) << c.name;
    }
  }
  // A write through a link inside lands on its target; nothing outside changed.
  file::writeFile("in-link.txt", "through");
  EXPECT_EQ(file::readFile("inner.txt"), "through");
  EXPECT_EQ(readAll(outside + "/secret.txt"), "outside");
  EXPECT_FALSE(QFileInfo::exists(outside + "/nothing.txt"));
  EXPECT_FALSE(file::readFileAsBytesSync(file::localFile("fifo.txt")).has_value());
}

TEST_F(FileOps, ReadsAreCapped) {
  file::writeFile("big.txt", QString(100, 'x'));
  EXPECT_EQ(file::readInside("big.txt", 100).status, file::ReadResult::Status::ok);
  // The limit is inclusive: 100 bytes pass a cap of 100 and fail one of 99. readFile() folds this
  // into the same error text as a missing file, while readInside() tells them apart.
  EXPECT_EQ(file::readInside("big.txt", 99).status, file::ReadResult::Status::tooLarge);
  EXPECT_EQ(file::readFile("big.txt", 99), file::kReadError);
  EXPECT_EQ(file::readInside("none.txt").status, file::ReadResult::Status::notFound);
}

TEST(JsonDepth, NestingIsMeasuredWithoutRecursion) {
  // 200000 levels could exhaust the stack of a parser that recurses per level, so tryParse() must
  // also refuse this text.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_TRUE(jsonutil::tooDeep(deep));
  // The object and two arrays make depth 3, which a limit of 3 allows; brackets inside the string
  // do not count.
  EXPECT_FALSE(jsonutil::tooDeep(R"({"a":[[1]],"b":"[[[[[[[[["})", 3));
  EXPECT_TRUE(jsonutil::tooDeep(R"({"a":[[1]]})", 2));
  // The escaped quote does not end the string. If it did, the four brackets after it would exceed
  // the limit of 1.
  EXPECT_FALSE(jsonutil::tooDeep(R"("\"[[[[")", 1));
  EXPECT_TRUE(jsonutil::tryParse(QString::fromStdString(deep)).is_discarded());
  // The deepest path is outer array, object, array, empty array, so 4: an empty container counts
  // as a level, a bare number as none.
  EXPECT_EQ(jsonutil::depthOf(OJson::parse("[[1],{\"a\":[[]]}]")), 4);
  EXPECT_EQ(jsonutil::depthOf(OJson(1)), 0);
}
