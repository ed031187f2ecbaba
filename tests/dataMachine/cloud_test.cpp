#include "dataMachine/machine_testing.h"
#include "cloud_fixture.h"
#include "dataMachine/note_services.h"

#include "base/job.h"
#include "dataMachine/cloud_files.h"
#include "dataMachine/sync_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
using Fault = FakeService::Fault;

// Records what a transfer shows on its block.
class Watch : public TransferWatch {
public:
  double progress() const override { return progress_; }
  void setProgress(double v) override {
    if (v == progress_) return;
    progress_ = v;
    shown << v;
  }
  void setIsLoading(bool v) override { loading = v; }
  double progress_ = 0;
  bool loading = true;
  QList<double> shown;
};

class CloudFilesTest : public CloudTest {
protected:
  // A stored file and its link text (with the cloud address).
  QString stored(const QByteArray &bytes, const QString &extension = "png") {
    const QString source = base + "/source." + extension;
    file::writeAbsolute(source, bytes);
    const QString link = NoteServices::of(*m).storedFiles().saveFileLocal(std::nullopt, source, extension);
    EXPECT_TRUE(link.contains("||"));
    return link;
  }
  std::optional<bool> upload(const QString &link, std::shared_ptr<Watch> watch = {}) {
    std::optional<bool> result;
    NoteServices::of(*m).sync().uploadFile(link, link.section('.', -1).section('|', 0, 0), [&](bool ok) { result = ok; }, watch);
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }, 30000));
    return result;
  }
  std::optional<bool> download(const QString &address, const QString &name) {
    std::optional<bool> result;
    NoteServices::of(*m).sync().downloadFileFromUrl(address, name, [&](bool ok, const QString &) { result = ok; });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }, 30000));
    return result;
  }
  int sync(const ConstEntityPtr &note) {
    std::optional<int> changed;
    NoteServices::of(*m).sync().entityFileSync(note, [&](int n) { changed = n; });
    EXPECT_TRUE(waitFor([&] { return changed.has_value(); }, 30000));
    return changed.value_or(-1);
  }
  QString files() const { return data + "/file/"; }
};
}  // namespace

TEST(CloudRules, PictureLinksAreTakenOneAtATime) {
  struct Case {
    QString text;
    QStringList targets;
  };
  const QList<Case> cases{
      {"![a](x.png)", {"x.png"}},
      {"![a](x.png) and ![b](y.png)", {"x.png", "y.png"}},  // two on one line
      {"[file](f.pdf)", {"f.pdf"}},
      {"![a](x.png\n)", {}},  // a line end is never inside
      {"![a](x.png", {}},
      {"![](y.png)", {"y.png"}},
  };
  for (const Case &c : cases) {
    QStringList got;
    for (const auto &l : cloud_files::pictureLinks(c.text)) got << l.target;
    EXPECT_EQ(got, c.targets) << c.text.toStdString();
  }
}

TEST(CloudRules, ContentTypesAddressesAndSignature) {
  EXPECT_EQ(cloud_files::contentTypeFor("JPG"), "image/jpg");
  EXPECT_EQ(cloud_files::contentTypeFor("png"), "image/png");
  EXPECT_EQ(cloud_files::contentTypeFor("PDF"), "multipart/form-data");
  EXPECT_EQ(cloud_files::contentTypeFor("m4a"), "multipart/form-data");
  EXPECT_EQ(cloud_files::joinAddress("https://h.example.com", "u1/a.png"), "https://h.example.com/u1/a.png");
  EXPECT_EQ(cloud_files::joinAddress("https://h.example.com/", "/u1/a.png"), "https://h.example.com/u1/a.png");
  // HMAC-SHA1 test vector (RFC 2202, case 2), in Base64.
  EXPECT_EQ(SyncService::getSignature("what do ya want for nothing?", "Jefe"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");

  struct Case {
    QString address;
    bool allowed;
  };
  const QList<Case> cases{
      {"https://files.example.com/u1/a.png", true},
      {"https://example.com/u1/a.png", true},
      {"https://evilexample.com/u1/a.png", false},      // ends with the domain, not "." + domain
      {"https://example.com.evil.org/u1/a.png", false},  // holds the domain
      {"http://files.example.com/u1/a.png", false},      // plain http off this machine
      {"2048", false},
      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(cloud_files::isDownloadAllowed(c.address, "example.com"), c.allowed) << c.address.toStdString();
  EXPECT_TRUE(cloud_files::isDownloadAllowed("http://127.0.0.1:80/files/a", "127.0.0.1"));
}

TEST(CloudRules, ProgressMovesInTenthsAndClearsAtTheEnd) {
  // Upload reports of 5 %, 9 % and 12 % from 0: only the third shows.
  double p = 0;
  for (int percent : {5, 9}) EXPECT_FALSE(cloud_files::uploadStep(p, percent, 100).progress);
  const auto step = cloud_files::uploadStep(p, 12, 100);
  ASSERT_TRUE(step.progress);
  EXPECT_DOUBLE_EQ(*step.progress, 0.12);
  EXPECT_FALSE(cloud_files::uploadStep(0.12, 21, 100).progress);
  EXPECT_TRUE(cloud_files::uploadStep(0.12, 100, 100).complete);
  // Downloads show minus the fraction.
  EXPECT_FALSE(cloud_files::downloadStep(0, 5, 100));
  EXPECT_DOUBLE_EQ(*cloud_files::downloadStep(0, 30, 100), -0.3);
  EXPECT_FALSE(cloud_files::downloadStep(-0.3, 35, 100));
  EXPECT_FALSE(cloud_files::downloadStep(0, 30, -1));  // no length announced
}

TEST_F(CloudFilesTest, UploadIsASignedFormAndCountsOnlyWithItsStatus) {
  const QByteArray bytes(300000, 'p');
  const QString link = stored(bytes);
  auto watch = std::make_shared<Watch>();
  ASSERT_EQ(upload(link, watch), true);
  const QString name = link.section("||", 0, 0);
  ASSERT_TRUE(fake.objects().has("u1/" + name));
  QFile copy(fake.objects().pathOf("u1/" + name));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), bytes);
  EXPECT_EQ(fake.objects().lastFieldNames(),
            (QList<QByteArray>{"key", "success_action_status", "OSSAccessKeyId", "policy", "Signature", "Content-Type", "file"}));
  EXPECT_FALSE(watch->loading);
  EXPECT_EQ(watch->progress_, 0);
  // None of the web service's headers reach the object store.
  const auto up = fake.requestsTo("/upload");
  ASSERT_EQ(up.size(), 1);
  EXPECT_TRUE(up[0].header("token").isEmpty());
  EXPECT_TRUE(up[0].header("os").isEmpty());

  // The store refuses or never answers: false, the block idle.
  NoteServices::of(*m).setTimeouts(2000, 800);
  for (const FakeService::Reply &r : {FakeService::Reply{Fault::none, 403, "<Error/>"}, FakeService::Reply{Fault::none, 500},
                                      FakeService::Reply{Fault::html}, FakeService::Reply{Fault::cutBody, 200, "0123456789"},
                                      FakeService::Reply{Fault::reset}, FakeService::Reply{Fault::silence}}) {
    fake.script("/upload", r);
    if (r.fault == Fault::reset) fake.script("/upload", r);  // Qt itself asks once more after a reset
    auto w = std::make_shared<Watch>();
    EXPECT_EQ(upload(link, w), false) << int(r.fault) << " " << r.status;
    EXPECT_FALSE(w->loading);
  }
}

TEST_F(CloudFilesTest, KeyPairIsAskedOnceAndForgottenAtSignOut) {
  const QString a = stored("a"), b = stored("b");
  std::optional<bool> first, second;
  NoteServices::of(*m).sync().uploadFile(a, "png", [&](bool ok) { first = ok; });
  NoteServices::of(*m).sync().uploadFile(b, "png", [&](bool ok) { second = ok; });
  ASSERT_TRUE(waitFor([&] { return first && second; }, 30000));
  EXPECT_TRUE(*first && *second);
  EXPECT_EQ(fake.requestsTo("/api/resource/oss/apply").size(), 1);
  EXPECT_TRUE(NoteServices::of(*m).sync().hasOssKey());
  bool out = false;
  NoteServices::of(*m).account().logout(true, false, [&] { out = true; });
  ASSERT_TRUE(waitFor([&] { return out; }));
  EXPECT_FALSE(NoteServices::of(*m).sync().hasOssKey());
}

TEST_F(CloudFilesTest, AFailedKeyRequestUploadsNothing) {
  const QString link = stored("a");
  fake.script("/api/resource/oss/apply", {Fault::none, 200, R"({"code":0,"data":{}})"});
  EXPECT_EQ(upload(link), false);
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getOssKey(d); }).value("status"), "OK");
  fake.script("/api/resource/oss/apply", {Fault::none, 200, R"({"code":0,"data":{}})"});
  EXPECT_EQ(call([&](auto d) { NoteServices::of(*m).sync().getOssKey(d); }).value("msg"), "获取accessKeySecret失败");
  EXPECT_TRUE(fake.requestsTo("/upload").isEmpty());
}

TEST_F(CloudFilesTest, UploadRefusesLinksWithoutACopyOrASafeFile) {
  const QString link = stored("a");
  const QString name = link.section("||", 0, 0);
  const QString remote = link.section("||", -1);
  const QStringList refused{name, name + "||2048", "../" + name + "||" + remote, "missing.png||" + remote,
                            name + "||https://elsewhere.example.org/u1/" + name};
  for (const QString &l : refused) EXPECT_EQ(upload(l), false) << l.toStdString();
  syncOff();
  EXPECT_EQ(upload(link), false);
  EXPECT_TRUE(fake.requestsTo("/upload").isEmpty());
}

TEST_F(CloudFilesTest, DownloadAppearsOnlyWhenComplete) {
  const QByteArray bytes(500000, 'd');
  fake.objects().put("u1/pic.png", bytes);
  const QString address = fake.url() + "/files/u1/pic.png";
  m->waitForWrites();  // the guide's pictures are whole before the folder is looked at
  // Failures leave no file behind: not found, an HTML page, a cut body, a reset, silence.
  NoteServices::of(*m).setTimeouts(2000, 800);
  for (const FakeService::Reply &r : {FakeService::Reply{Fault::none, 404}, FakeService::Reply{Fault::html},
                                      FakeService::Reply{Fault::cutBody, 200, QByteArray(1000, 'x')},
                                      FakeService::Reply{Fault::reset}, FakeService::Reply{Fault::silence}}) {
    fake.script("/files/u1/pic.png", r);
    if (r.fault == Fault::reset) fake.script("/files/u1/pic.png", r);  // Qt itself asks once more after a reset
    EXPECT_EQ(download(address, "pic.png"), false) << int(r.fault) << " " << r.status;
    EXPECT_FALSE(QFileInfo::exists(files() + "pic.png"));
    QStringList left = QDir(files()).entryList(QDir::Files | QDir::Hidden);  // besides the guide's pictures
    for (const QString &picture : GuideNotes::pictures()) left.removeAll(picture);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
  }
  EXPECT_EQ(download(address, "pic.png"), true);
  EXPECT_EQ(read("file/pic.png"), bytes);
  // The target is the given stored name, never one that leaves the folder;
  // another host is never asked.
  fake.clearRequests();
  EXPECT_EQ(download(address, "../pic.png"), false);
  EXPECT_EQ(download(fake.url().replace("127.0.0.1", "localhost") + "/files/u1/pic.png", "other.png"), false);
  EXPECT_TRUE(fake.requestsTo("/files/u1/pic.png").isEmpty());  // the usage report may come meanwhile
}

// A guide picture the writer still holds after a first start is never
// fetched: the block's path is the stored one, and a download asked for it
// answers once the writer has written the shipped picture.
TEST_F(CloudFilesTest, AGuidePictureStillQueuedIsNotFetched) {
  NoteMachine::delays().reduceDownload = 0;
  const Deployment d = NoteServices::of(*m).deployment();
  m.reset();
  QDir(data).removeRecursively();
  QDir().mkpath(data + "/entity");
  fake.objects().put("u1/windows.png", "not the shipped picture");
  const QString remote = fake.url() + "/files/u1/windows.png";
  std::optional<bool> answer;
  {
    WriterHold held;
    m = load();
    NoteServices::of(*m).setDeployment(d);
    fake.clearRequests();
    EXPECT_EQ(NoteServices::of(*m).sync().reduceUrl("{FILE}/windows.png||" + remote), files() + "windows.png");
    NoteServices::of(*m).sync().downloadFileFromUrl(remote, "windows.png", [&](bool ok, const QString &) { answer = ok; });
    ASSERT_TRUE(testenv::runTimersUpTo(0));
    EXPECT_FALSE(answer.has_value());  // not before the picture is written
  }
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 30000));
  EXPECT_EQ(answer, true);
  QFile written(files() + "windows.png"), shipped(":/guide/windows.png");
  ASSERT_TRUE(written.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), shipped.readAll());
  // A fetch that was asked for would have reached the service before this one.
  fake.objects().put("u1/pic.png", "p");
  EXPECT_EQ(download(fake.url() + "/files/u1/pic.png", "pic.png"), true);
  EXPECT_TRUE(fake.requestsTo("/files/u1/windows.png").isEmpty());
}

TEST_F(CloudFilesTest, ReduceUrlFetchesAMissingFileWithACloudCopy) {
  NoteMachine::delays().reduceDownload = 0;
  fake.objects().put("u1/b.png", "bytes");
  const QString remote = fake.url() + "/files/u1/b.png";
  EXPECT_EQ(NoteServices::of(*m).sync().reduceUrl("{FILE}/b.png||5||" + remote), files() + "b.png");
  ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(files() + "b.png"); }));
  EXPECT_EQ(NoteServices::of(*m).sync().reduceUrl("{FILE}/b.png||5||" + remote), files() + "b.png");
  EXPECT_EQ(fake.requestsTo("/files/u1/b.png").size(), 1);
  // A size alone names no copy; an unsafe name resolves to nothing.
  EXPECT_EQ(NoteServices::of(*m).sync().reduceUrl("{FILE}/c.png||5"), files() + "c.png");
  EXPECT_EQ(NoteServices::of(*m).sync().reduceUrl("{FILE}/../c.png||5||" + remote), "");
  // Whatever the refused names queued has run: still the one request.
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_EQ(fake.requests().size(), 1);
}

TEST_F(CloudFilesTest, NotePicturesAreUploadedAndTheirLinksRewritten) {
  const QString a = stored("A").section("||", 0, 0);
  const QString b = stored("B").section("||", 0, 0);
  const QString remote = fake.url() + "/files/u1/";
  const QString content = QString("![一](<A>) and ![二](<B>||2)\n\n![有](<A>||%1<A>)\n\n![缺](missing.png)\n\n"
                                  "![缺](<M>)\n\n![外](<U>)\n\n")
                              .arg(remote)
                              .replace("<A>", "{FILE}/" + a)
                              .replace("<B>", "{FILE}/" + b)
                              .replace("<M>", "{FILE}/gone.png")
                              .replace("<U>", "{FILE}/../" + a);
  ConstEntityPtr note = m->addEntity(-1, {.title = "图"});
  NoteMachineTesting::inMemory(note).update({.content = content});
  EXPECT_EQ(sync(note), 2);
  EXPECT_EQ(fake.requestsTo("/upload").size(), 2);
  EXPECT_TRUE(note->content->startsWith(QString("![一]({FILE}/%1||%2%1) and ![二]({FILE}/%3||2||%2%3)\n\n").arg(a, remote, b)));
  EXPECT_TRUE(note->content->contains("![外]({FILE}/../" + a + ")"));
  EXPECT_TRUE(QString::fromUtf8(read(Entity::filePathFor(note->id))).contains(remote + b));
  // Nothing left to upload.
  fake.clearRequests();
  EXPECT_EQ(sync(note), 0);
  EXPECT_TRUE(fake.requestsTo("/upload").isEmpty());
}

TEST_F(CloudFilesTest, AFailedPictureUploadKeepsItsLinkForTheNextRun) {
  const QString a = stored("A").section("||", 0, 0);
  ConstEntityPtr note = m->addEntity(-1, {.title = "图"});
  const QString content = "![一]({FILE}/" + a + ")\n\n";
  NoteMachineTesting::inMemory(note).update({.content = content});
  fake.script("/upload", {Fault::none, 403, "<Error/>"});
  EXPECT_EQ(sync(note), 0);
  EXPECT_EQ(*note->content, content);
  std::optional<int> changed;
  NoteServices::of(*m).sync().allFileSync([&](int n) { changed = n; });
  ASSERT_TRUE(waitFor([&] { return changed.has_value(); }, 30000));
  EXPECT_EQ(*changed, 1);
  EXPECT_NE(*note->content, content);
  EXPECT_TRUE(m->getEntityById(note->id)->content->contains("/files/u1/" + a));
}

// The scan for files without a cloud copy reads a note that is not in memory
// as the store holds it: the bytes of a failed write are newer than its file.
TEST_F(CloudFilesTest, TheScanReadsTheNotesAsTheStoreHoldsThem) {
  const QString a = stored("A").section("||", 0, 0);
  ConstEntityPtr note = m->addEntity(-1, {.title = "图"});
  m->addEntity(-1, {.title = "另一篇"});
  ASSERT_TRUE(m->waitForWrites());
  file::testing::setWritesFail(true);
  m->saveEditedEntity(note, {.content = "![一]({FILE}/" + a + ")\n\n"});
  EXPECT_FALSE(m->waitForWrites());
  file::testing::setWritesFail(false);
  NoteMachineTesting::inMemory(note).clearContent();  // its file still holds no link
  std::optional<int> changed;
  NoteServices::of(*m).sync().allFileSync([&](int n) { changed = n; });
  ASSERT_TRUE(waitFor([&] { return changed.has_value(); }, 30000));
  EXPECT_EQ(*changed, 1);
  EXPECT_EQ(fake.requestsTo("/upload").size(), 1);
}

// The scan is a job of the store's: the store's end cancels it, nothing
// answers, and the scan's pool is idle again soon after.
TEST_F(CloudFilesTest, AScanWhoseStoreGoesAnswersNothing) {
  const QString a = stored("A").section("||", 0, 0);
  for (int i = 0; i < 300; ++i) {
    ConstEntityPtr note = m->addEntity(-1, {.title = QString("图 %1").arg(i)});
    m->saveEditedEntity(note, {.content = QString(2000, u'字') + "\n\n![一]({FILE}/" + a + ")\n\n"});
  }
  ASSERT_TRUE(m->waitForWrites());
  for (const QString &id : m->state().allNoteList)
    if (id != m->state().curEntityId) m->unloadNote(m->getEntityById(id));
  bool answered = false;
  NoteServices::of(*m).sync().allFileSync([&](int) { answered = true; });
  EXPECT_EQ(jobs::activeCount(jobs::Pool::cloudScan), 1);  // 300 notes take a while to read
  m.reset();
  EXPECT_EQ(jobs::wantedCount(jobs::Pool::cloudScan), 0);
  EXPECT_TRUE(waitFor([] { return jobs::activeCount(jobs::Pool::cloudScan) == 0; }, 30000));
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_FALSE(answered);
}

// Pictures and a background PDF stored while sync was not possible (signed
// out) reach the cloud after the next full sync run: the files are uploaded
// with progress, the note's links and background name their copies, and the
// note goes to the service with them.
TEST_F(CloudFilesTest, FilesStoredBeforeSyncAreUploadedAfterTheNextFullSync) {
  syncOff();
  auto storedOffline = [&](const QByteArray &bytes, const QString &extension) {
    file::writeAbsolute(base + "/source." + extension, bytes);
    const QString link = NoteServices::of(*m).storedFiles().saveFileLocal(std::nullopt, base + "/source." + extension, extension);
    EXPECT_FALSE(link.contains("||")) << link.toStdString();
    return link;
  };
  const QString pic = storedOffline("P", "png"), pdf = storedOffline("%PDF", "pdf");
  ConstEntityPtr note = m->addEntity(-1, {.title = "图"});
  m->saveEditedEntity(note, {.content = "![p]({FILE}/" + pic + ")\n\n"});
  m->saveEditedEntity(note, {.bgFilePath = "{FILE}/" + pdf + "||4"});
  if (note->id != m->state().curEntityId) NoteMachineTesting::inMemory(note).clearContent();  // read from its file, off the window's thread
  setUserFields(*m, {{"cloud", true}});

  std::optional<SyncRunResult> result;
  QObject::connect(&SyncRuns::of(*m), &SyncRuns::runFinished, [&](const SyncRunResult &r) { result = r; });
  SyncRuns::of(*m).start(SyncCopy::signin);
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 30000));
  EXPECT_TRUE(result->ok) << result->msg.toStdString();
  ASSERT_TRUE(waitFor([&] { return fake.requestsTo("/upload").size() == 2 && !NoteServices::of(*m).sync().isFileSyncing(); }, 30000));
  EXPECT_EQ(NoteServices::of(*m).sync().fileSyncProgress(), qMakePair(1, 1));
  const QString remote = fake.url() + "/files/u1/";
  ConstEntityPtr after = m->getEntityDetailById(note->id);
  EXPECT_EQ(*after->content, "![p]({FILE}/" + pic + "||" + remote + pic + ")\n\n");
  EXPECT_EQ(after->bgFilePath, "{FILE}/" + pdf + "||4||" + remote + pdf);
  EXPECT_TRUE(fake.objects().has("u1/" + pic));
  EXPECT_TRUE(fake.objects().has("u1/" + pdf));
  ASSERT_TRUE(waitFor([&] { return !fake.requestsTo("/api/doc/save").isEmpty(); }, 30000));
  EXPECT_EQ(lastBody("/doc/save").value("bgFilePath", ""), ("{FILE}/" + pdf + "||4||" + remote + pdf).toStdString());
}
