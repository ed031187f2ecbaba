// What dropped addresses become, and the queue that works through them: drop
// order, refusals that leave the other files alone, a failed copy that adds
// nothing, work spread over turns of the event loop.
#include "note_page/file_drop.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Kind = file_drop::Item::Kind;

// Records the steps in order; saveNewImage answers "" for the paths in `failCopies`.
class RecordingSink : public FileDropSink {
public:
  void showTextLayer() override { steps << "text"; }
  void saveNewImage(const QString &path, std::function<void(const QString &)> done) override {
    steps << "save " + path.section(u'/', -1);
    done(failCopies.contains(path) ? QString() : "s-" + path.section(u'/', -1));
  }
  void insertEndImage(const QString &url) override { steps << "image " + url; }
  void saveEndFile(const QString &path, qint64 size, const QString &name, const QString &extension) override {
    steps << QStringLiteral("file %1 %2 %3|%4").arg(path.section(u'/', -1)).arg(size).arg(name, extension);
  }
  void refuse(const QString &message) override { steps << "refuse " + message; }
  QStringList steps;
  QStringList failCopies;
};

}  // namespace

TEST(FileDropTest, AFileIsMediaOnlyWhenItsNameEndsInAMediaExtension) {
  const struct {
    const char *name;
    bool media;
  } cases[] = {
      {"Photo.JPG", true},      {"clip.mkv", true},        {"scan.TiFF", true},  {"anim.apng", true},
      {"movie.rmvb", true},     {"a.jpg.txt", false},      {"notes.txt", false}, {"README", false},
      {"png", false},           {"photo.jpgx", false},     {"a.png.", false},    {"report.final.pdf", false},
  };
  for (const auto &c : cases) EXPECT_EQ(file_drop::isMediaName(QString::fromUtf8(c.name)), c.media) << c.name;
}

TEST(FileDropTest, DroppedAddressesAreSortedAndFileBlocksNamed) {
  const QString dir = testenv::freshDir(QStringLiteral("drop-classify"));
  QDir().mkpath(dir + "/shots.png");  // a folder with a picture's name
  const struct {
    QUrl url;
    Kind kind;
    QString shown;
  } cases[] = {
      {QUrl::fromLocalFile(dir + "/Photo.JPG"), Kind::media, "Photo.JPG"},
      // The folder's name does not make the file in it a picture.
      {QUrl::fromLocalFile(dir + "/shots.png/notes.txt"), Kind::file, "notes.txt"},
      {QUrl::fromLocalFile(dir + "/shots.png"), Kind::folder, "shots.png"},
      {QUrl::fromLocalFile(dir + "/shots.png/"), Kind::folder, "shots.png"},
      {QUrl("https://example.com/cat.png"), Kind::notLocal, "https://example.com/cat.png"},
      {QUrl("ftp://user:secret@host/a.txt"), Kind::notLocal, "ftp://user@host/a.txt"},
  };
  for (const auto &c : cases) {
    const file_drop::Item item = file_drop::classify(c.url);
    EXPECT_EQ(item.kind, c.kind) << qPrintable(c.url.toString());
    EXPECT_EQ(item.shown, c.shown);
  }
  using Pair = std::pair<QString, QString>;
  EXPECT_EQ(file_drop::nameAndExtension("report.final.pdf"), Pair("report", "pdf"));
  EXPECT_EQ(file_drop::nameAndExtension("README"), Pair("README", "README"));
}

TEST(FileDropTest, FilesAreHandledInDropOrderAndRefusalsStopNothing) {
  const QString dir = testenv::freshDir(QStringLiteral("drop-queue"));
  QDir().mkpath(dir + "/folder");
  QFile pdf(dir + "/report.final.pdf");
  ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
  pdf.write(QByteArray(1234, 'x'));
  pdf.close();
  RecordingSink sink;
  sink.failCopies << dir + "/full.png";
  FileDropQueue queue(sink);
  QSignalSpy drained(&queue, &FileDropQueue::drained);
  queue.drop({QUrl::fromLocalFile(dir + "/a.png"), QUrl::fromLocalFile(dir + "/folder"),
              QUrl::fromLocalFile(dir + "/report.final.pdf"), QUrl("http://example.com/b.png"),
              QUrl::fromLocalFile(dir + "/full.png"), QUrl::fromLocalFile(dir + "/clip.MKV")});
  // The layer switches at once; the files follow on the event loop.
  EXPECT_EQ(sink.steps, QStringList{"text"});
  EXPECT_EQ(queue.pending(), 6);
  ASSERT_TRUE(QTest::qWaitFor([&] { return drained.count() == 1; }, 30000));
  EXPECT_EQ(sink.steps, (QStringList{
                            "text",
                            "save a.png",
                            "image {FILE}/s-a.png",
                            "refuse 无法插入“folder”：这是一个文件夹",
                            "file report.final.pdf 1234 report|pdf",
                            "refuse 无法插入“http://example.com/b.png”：只能插入本机上的文件",
                            // A copy that failed adds no block.
                            "save full.png",
                            "save clip.MKV",
                            "image {FILE}/s-clip.MKV",
                        }));
  EXPECT_EQ(queue.pending(), 0);
}

TEST(FileDropTest, ALongDropIsSpreadOverTurnsAndKeepsItsOrder) {
  // Each inserted block posts a mark: a mark before the next file shows that
  // the event loop ran between the two.
  class TurnSink : public RecordingSink {
  public:
    void insertEndImage(const QString &url) override {
      RecordingSink::insertEndImage(url);
      QTimer::singleShot(0, [this] { steps << "turn"; });
    }
  } sink;
  FileDropQueue queue(sink);
  const int budget = FileDropQueue::budgetMs();
  FileDropQueue::budgetMs() = 0;  // one file a turn
  QSignalSpy drained(&queue, &FileDropQueue::drained);
  QList<QUrl> first, second;
  for (int i = 0; i < 2; ++i) first << QUrl::fromLocalFile(QStringLiteral("/nowhere/p%1.gif").arg(i));
  second << QUrl::fromLocalFile(QStringLiteral("/nowhere/p2.gif"));
  // A second drop queues behind the first.
  queue.drop(first);
  queue.drop(second);
  const bool done = QTest::qWaitFor([&] { return drained.count() >= 1 && sink.steps.count("turn") == 3; }, 30000);
  FileDropQueue::budgetMs() = budget;
  ASSERT_TRUE(done);
  EXPECT_EQ(sink.steps, (QStringList{"text", "text", "save p0.gif", "image {FILE}/s-p0.gif", "turn", "save p1.gif",
                                     "image {FILE}/s-p1.gif", "turn", "save p2.gif", "image {FILE}/s-p2.gif", "turn"}));
  EXPECT_EQ(drained.count(), 1);
}
