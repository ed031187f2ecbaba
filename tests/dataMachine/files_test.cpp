// Stored attachments: copying a chosen file into the data folder and the link
// text that names it; the cloud upload stand-in.
#include "store_fixture.h"
#include "dataMachine/note_services.h"
#include "dataMachine/machine_testing.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QUuid>
#include <algorithm>

// Drives the stored-file service of a loaded machine, first with copies made within the call, then
// with copies made on a worker. The tests put their sources under base + "/in", pass them in,
// split the returned link at "||" and look under the data folder's "file" for the name in its
// first part. A link is name, name||size or name||size||address, depending on whether a size was
// passed and a cloud copy is possible. The write-failure switch and the large-copy threshold
// outlive a call, so each is put back after use. The last test also writes notes, a recording and
// a picture, to compare the permissions of everything stored.
TEST_F(StoreTest, SavedFilesGetANewNameAndTheirLinkText) {
  auto m = load();
  QDir().mkpath(base + "/in");
  struct Case {
    // The extension is what follows the last dot, with its case kept: "报告.v2.PDF" gives "PDF" and
    // "archive.tar.gz" gives "gz". A name without a dot serves whole as the extension, so "README"
    // is stored as <uuid>.README.
    QString fileName, extension;
  } cases[] = {{"a.pdf", "pdf"}, {"报告.v2.PDF", "PDF"}, {"README", "README"}, {"archive.tar.gz", "gz"}};
  for (const Case &c : cases) {
    const QString source = base + "/in/" + c.fileName;
    file::writeAbsolute(source, "12345");
    const QString link = NoteServices::of(*m).storedFiles().saveWithoutUploadFile(source, 5);
    const QStringList parts = link.split("||");
    ASSERT_EQ(parts.size(), 2) << link.toStdString();
    EXPECT_EQ(parts[1], "5");
    EXPECT_EQ(QFileInfo(parts[0]).suffix(), c.extension) << c.fileName.toStdString();
    // The part before the first dot must parse as a random (version 4) UUID; text that does not
    // parse gives a null UUID, whose version is not Random.
    EXPECT_TRUE(QUuid::fromString(parts[0].section('.', 0, 0)).version() == QUuid::Random);
    EXPECT_EQ(read("file/" + parts[0]), "12345");
  }
  // Without a size the link is the name alone; each copy gets its own name.
  const QString source = base + "/in/a.pdf";
  // Both copies come from one source, so a name derived from its path or bytes would make them
  // equal.
  const QString one = NoteServices::of(*m).storedFiles().saveWithoutUploadFile(source), two = NoteServices::of(*m).storedFiles().saveWithoutUploadFile(source);
  EXPECT_FALSE(one.contains("||"));
  EXPECT_NE(one, two);
}

// Adds the conditions for a cloud copy step by step: with a file host, an account id and the cloud
// flag the link still has two parts, and the sync key brings the third.
TEST_F(StoreTest, SavedFilesNameTheirCloudCopyOnlyWhenSyncIsPossible) {
  auto m = load();
  QDir().mkpath(base + "/in");
  const QString source = base + "/in/a.pdf";
  file::writeAbsolute(source, "x");
  Deployment d;
  d.setFileHostUrl("https://files.example/");
  NoteServices::of(*m).setDeployment(d);
  store_testing::setAccount(*m, {{"id", "u7"}, {"cloud", true}});
  EXPECT_EQ(NoteServices::of(*m).storedFiles().saveWithoutUploadFile(source, 1).split("||").size(), 2);  // no sync password
  NoteServices::of(*m).sync().setMd5key("abc");
  const QStringList parts = NoteServices::of(*m).storedFiles().saveWithoutUploadFile(source, 1).split("||");
  ASSERT_EQ(parts.size(), 3);
  // The address is host, account id and stored name. The host was set with a final "/", yet only
  // one slash may stand before "u7".
  EXPECT_EQ(parts[2], "https://files.example/u7/" + parts[0]);
  // The deployment gives the file host without its final "/"; none names no copy.
  d.setFileHostUrl("https://files.example");
  NoteServices::of(*m).setDeployment(d);
  EXPECT_EQ(NoteServices::of(*m).storedFiles().remoteFileAddress("n.pdf"), "https://files.example/u7/n.pdf");
  d.setFileHostUrl("");
  NoteServices::of(*m).setDeployment(d);
  EXPECT_EQ(NoteServices::of(*m).storedFiles().remoteFileAddress("n.pdf"), "");
  store_testing::setAccount(*m, {{"id", ""}});
  EXPECT_EQ(NoteServices::of(*m).storedFiles().saveWithoutUploadFile(source, 1).split("||").size(), 2);
}

TEST_F(StoreTest, AFileThatCannotBeCopiedGivesNoLinkAndSaysWhy) {
  auto m = loadWritten();
  QDir().mkpath(base + "/in");
  QString error;
  EXPECT_EQ(NoteServices::of(*m).storedFiles().saveWithoutUploadFile(base + "/missing.pdf", 1, &error), "");
  EXPECT_TRUE(error.contains("missing.pdf")) << error.toStdString();
  // The path exists, so a check for existence alone would not refuse it.
  EXPECT_EQ(NoteServices::of(*m).storedFiles().saveWithoutUploadFile(base, 1, &error), "");  // a folder
  EXPECT_EQ(NoteServices::of(*m).storedFiles().saveWithoutUploadFile("", 1, &error), "");
  const QString source = base + "/in/a.pdf";
  file::writeAbsolute(source, "x");
  // Switched on only after the source is written, so that the failure meets the copy into the data
  // folder.
  file::testing::setWritesFail(true);
  // Drops the message of the earlier failures; otherwise the check below could be reading an old
  // one.
  error.clear();
  EXPECT_EQ(NoteServices::of(*m).storedFiles().saveWithoutUploadFile(source, 1, &error), "");
  file::testing::setWritesFail(false);
  EXPECT_TRUE(error.contains("数据文件夹")) << error.toStdString();
  // Nothing besides the guide notes' pictures.
  QStringList stored = QDir(data + "/file").entryList(QDir::Files);
  // Whatever is left after this was put there by one of the failed calls.
  for (const QString &picture : GuideNotes::pictures()) stored.removeAll(picture);
  EXPECT_TRUE(stored.isEmpty()) << stored.join(' ').toStdString();
}

// The copy on a worker: the same link text and bytes as the copy in place,
// its progress heard above the threshold, the answer on the window's thread.
TEST_F(StoreTest, AnAsyncCopyAnswersWithTheLinkWhenTheFileIsWhole) {
  auto m = load();
  QDir().mkpath(base + "/in");
  QByteArray bytes(6 << 20, Qt::Uninitialized);
  // 251 shares no factor with a power of two, so blocks of such a size differ from their
  // neighbours, and a repeated or swapped block shows when the bytes are compared.
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 251);
  const QString source = base + "/in/报告.v2.pdf";
  file::writeAbsolute(source, bytes);
  const qint64 before = StoredFiles::largeCopyBytes();
  // 1 MiB, so the 6 MiB source counts as large and reports its progress.
  StoredFiles::largeCopyBytes() = 1 << 20;
  QObject context;
  // "unset" marks that no answer has come yet; the wait below ends when the callback replaces it.
  QString link, error = "unset";
  QList<qint64> heard;
  NoteServices::of(*m).storedFiles().saveFileAsync(
      source, bytes.size(), &context,
      [&](const QString &l, const QString &e) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        link = l;
        error = e;
      },
      [&](qint64 copied, qint64 total) {
        EXPECT_EQ(total, bytes.size());
        heard << copied;
      });
  EXPECT_TRUE(link.isEmpty());  // never answered within the call
  ASSERT_TRUE(waitFor([&] { return error != "unset"; }, 30000));
  StoredFiles::largeCopyBytes() = before;
  EXPECT_EQ(error, "");
  const QStringList parts = link.split("||");
  ASSERT_EQ(parts.size(), 2) << link.toStdString();
  EXPECT_EQ(parts[1], QString::number(bytes.size()));
  EXPECT_EQ(QFileInfo(parts[0]).suffix(), "pdf");
  EXPECT_TRUE(QUuid::fromString(parts[0].section('.', 0, 0)).version() == QUuid::Random);
  EXPECT_EQ(read("file/" + parts[0]), bytes);
  ASSERT_FALSE(heard.isEmpty());
  // Equal neighbours pass; only progress that goes back fails.
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_EQ(heard.last(), bytes.size());
  // A small file is copied without news of its progress.
  heard.clear();
  error = "unset";
  // The same 6 MiB file is small this time, because the threshold has been put back. With no size
  // passed, the link is the bare name.
  NoteServices::of(*m).storedFiles().saveFileAsync(base + "/in/报告.v2.pdf", std::nullopt, &context, [&](const QString &l, const QString &e) {
    link = l;
    error = e;
  }, [&](qint64 copied, qint64) { heard << copied; });
  ASSERT_TRUE(waitFor([&] { return error != "unset"; }, 30000));
  EXPECT_FALSE(link.contains("||"));
  EXPECT_TRUE(heard.isEmpty());
}

TEST_F(StoreTest, AFailedOrAbandonedAsyncCopyLeavesNothing) {
  auto m = loadWritten();
  QDir().mkpath(base + "/in");
  const QString source = base + "/in/a.pdf";
  file::writeAbsolute(source, QByteArray(3 << 20, 'x'));
  // Lists the folder anew at each call, so one helper serves after every case and again at the
  // end.
  auto storedFiles = [&] {
    QStringList stored = QDir(data + "/file").entryList(QDir::Files);
    for (const QString &picture : GuideNotes::pictures()) stored.removeAll(picture);
    return stored;
  };
  struct Case {
    QString source, says;
    bool readOnly;
  } cases[] = {{base + "/missing.pdf", "missing.pdf", false}, {base, "", false}, {source, "数据文件夹", true}};
  QObject context;
  for (const Case &c : cases) {
    // Must stay set until the answer is in, since the copy runs after the call has returned.
    file::testing::setWritesFail(c.readOnly);
    QString link = "unset", error;
    NoteServices::of(*m).storedFiles().saveFileAsync(c.source, 1, &context, [&](const QString &l, const QString &e) {
      link = l;
      error = e;
    });
    ASSERT_TRUE(waitFor([&] { return link != "unset"; }, 30000)) << c.source.toStdString();
    file::testing::setWritesFail(false);
    EXPECT_EQ(link, "");
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
    EXPECT_TRUE(storedFiles().isEmpty()) << storedFiles().join(' ').toStdString();
  }
  // The asker is gone before the answer: no answer, and the copy is removed.
  // Copies answer in the order asked, so the next one's answer comes after.
  bool answered = false;
  auto gone = std::make_unique<QObject>();
  NoteServices::of(*m).storedFiles().saveFileAsync(source, 1, gone.get(), [&](const QString &, const QString &) { answered = true; });
  // Destroys the context right after the request, before the answer can be delivered to it.
  gone.reset();
  QString next;
  // Asked without a size, so the link is the bare name and can be compared directly with the
  // folder listing below.
  NoteServices::of(*m).storedFiles().saveFileAsync(source, std::nullopt, &context, [&](const QString &l, const QString &) { next = l; });
  ASSERT_TRUE(waitFor([&] { return !next.isEmpty(); }, 30000));
  EXPECT_FALSE(answered);
  // A leftover of the abandoned copy would show as a second entry.
  EXPECT_EQ(storedFiles(), QStringList{next});
}

// Every file the store makes in the data folder is its owner's alone (0600,
// folders 0700); files and folders of an older, laxer mode are tightened
// when they are next written.
TEST_F(StoreTest, EveryFileOfTheDataFolderIsItsOwnersAlone) {
  Entity a = note("a-1", "A");
  writeJson("db.json", index({a}));
  // This is mode 0644; with the execute bits added below, the folders get 0755.
  const auto lax = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  for (const char *f : {"db.json", "entity/a-1.json"}) QFile::setPermissions(data + "/" + f, lax);
  for (const QString &d : {data, data + "/entity"}) QFile::setPermissions(d, lax | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
  QDir().mkpath(base + "/in");
  file::writeAbsolute(base + "/in/a.pdf", "pdf");
  // The source is lax too, so a copy that took over its permissions would fail the check.
  QFile::setPermissions(base + "/in/a.pdf", lax);

  auto m = load();
  // From here each statement stores by another route: an edit of an existing note, a new note, a
  // copied file, a recording and a picture.
  m->saveEditedEntity(m->getEntityDetailById("a-1"), {.content = QStringLiteral("edited\n\n")});
  ConstEntityPtr b = m->addEntity(-1, {.title = "B"});
  const QString copied = NoteServices::of(*m).storedFiles().saveWithoutUploadFile(base + "/in/a.pdf");
  const QString recording = NoteServices::of(*m).storedFiles().newRecordingFile().section("||", 0, 0);
  const QString picture = file::saveImage(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".png", "PNG");

  // Notes and index are written later by the writer; without this wait their files could be
  // missing or still have the old mode.
  m->waitForWrites();
  // Qt reports the owner's rights a second time as the User flags when the process owns the file,
  // so an exact comparison needs both sets.
  const auto file = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
  const auto folder = file | QFile::ExeOwner | QFile::ExeUser;
  for (const QString &f : {QStringLiteral("db.json"), QStringLiteral("entity/a-1.json"), "entity/" + b->id + ".json",
                           "file/" + copied, "file/" + recording, "file/" + picture.section('/', -1)}) {
    ASSERT_TRUE(QFileInfo(data + "/" + f).isFile()) << f.toStdString();
    EXPECT_EQ(QFileInfo(data + "/" + f).permissions(), file) << f.toStdString();
  }
  // The first two started at 0755 and have had files written into them since.
  for (const QString &d : {data, data + "/entity", data + "/file"})
    EXPECT_EQ(QFileInfo(d).permissions(), folder) << d.toStdString();
}
