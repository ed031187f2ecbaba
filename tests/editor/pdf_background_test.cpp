// The background PDF of a note: the renderer, the pages kept around the
// render window, the loading steps with their failures, and the fitting of
// the stored canvas size.
#include "editor_fixture.h"
#include "base/deployment.h"
#include "base/job.h"
#include "editor/block_source.h"
#include "editor/pdf_background.h"
#include "editor/pdf_pages.h"
#include "editor/pdf_renderer.h"
#include "pdf_files.h"
#include "support/test_env.h"

#include <QDir>
#include <QTest>
#include <condition_variable>
#include <mutex>

namespace {

// Turns the asynchronous open into a return value. The signal is connected before open() so that
// no answer is missed, then the event loop runs for up to 30 seconds. An empty result means no
// answer came, which is different from an answer whose `ok` is false.
std::optional<PdfOpenResult> openAndWait(PdfRenderer &r, const QString &path) {
  std::optional<PdfOpenResult> result;
  QObject::connect(&r, &PdfRenderer::opened, [&](const PdfOpenResult &o) { result = o; });
  r.open(path);
  (void)QTest::qWaitFor([&] { return result.has_value(); }, 30000);
  return result;
}

}  // namespace

TEST(PdfPagesTest, RenderSizeStaysWithinTheImageLimits) {
  struct Case {
    int pageHeight;
    QSize size;
  };
  // With no limit in play the image is 1800 wide and twice the page height high: 1273 gives 2546.
  // The strip would be 18,000,000 high; scaled down to 8192 its width comes to about 0.8, and the
  // expected 1 shows that no side drops to zero.
  const QList<Case> cases{
      {1273, {1800, 2546}},
      {1286, {1800, 2572}},
      {1, {1800, 2}},
      // A strip 1 x 10,000 pt: 9,000,000 high on the canvas, 8192 px at most.
      {9'000'000, {1, 8192}},
      // A wide page: the pixel limit binds before the side limit.
      {4096, {1800, 8192}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pageHeight);
    const QSize s = PdfPages::renderSize(c.pageHeight);
    EXPECT_EQ(s, c.size);
    // Multiplied in 64 bits, so a size far over the limit fails the check and does not wrap round
    // to a small number.
    EXPECT_LE(qint64(s.width()) * s.height(), PdfPages::kMaxPixels);
  }
}

TEST(PdfPagesTest, PagesFollowTheRowsOfTheFirstColumn) {
  // An entry reads row-column and only column 1 counts: "3-1", "4-1" and "5-1" give 3, 4, 5.
  // "5-10" is column ten, "0-1" is below the first row and "x" has no column, so all three are
  // dropped.
  EXPECT_EQ(PdfPages::shownRows({"4-2", "3-1", "3-2", "4-1", "5-1", "x", "0-1", "5-10"}), (QList<int>{3, 4, 5}));
  struct Case {
    QList<int> rows;
    int pages;
    QList<int> wanted;
  };
  // The order matters: shown rows first, then the page after them, then the page before. Rows 10
  // to 12 add 13 and then 9. Pages outside the document fall away, so rows 199 to 201 of 200 pages
  // leave 199 and 200 and add only 198.
  const QList<Case> cases{
      {{1, 2, 3}, 200, {1, 2, 3, 4}},
      {{10, 11, 12}, 200, {10, 11, 12, 13, 9}},
      {{199, 200, 201}, 200, {199, 200, 198}},
      {{1, 2, 3}, 1, {1}},
      {{}, 5, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(PdfPages::wantedPages(c.rows, c.pages), c.wanted);
  // Images are kept three pages beyond the shown rows on either side, 10 - 3 = 7 and 12 + 3 = 15.
  // That is wider than the one page asked for, so a small scroll back finds its image still there.
  EXPECT_TRUE(PdfPages::keeps(7, {10, 11, 12}));
  EXPECT_FALSE(PdfPages::keeps(6, {10, 11, 12}));
  EXPECT_TRUE(PdfPages::keeps(15, {10, 11, 12}));
  EXPECT_FALSE(PdfPages::keeps(16, {10, 11, 12}));
}

TEST(SquareFitTest, TheCanvasHoldsTheContentAndThreePageHeights) {
  struct Case {
    const char *what;
    QSizeF content;
    std::optional<double> pdfHeight;
    double pageHeight;
    int r, s, c;
  };
  // Fractions are cut, not rounded up: 3100.7 gives 3100. Content 800 high still gets three pages,
  // 3 x 1286 = 3858, while 200 PDF pages of 1273 pass that minimum and give 254600.
  const QList<Case> cases{
      {"small content", {1000, 800}, {}, 1286, 2700, 3858, 800},
      {"wide and tall content", {3100.7, 5000.2}, {}, 1286, 3100, 5000, 5000},
      {"the PDF's height counts", {900, 1273}, 3 * 1273.0, 1273, 2700, 3819, 3819},
      {"long PDF", {900, 1273}, 200 * 1273.0, 1273, 2700, 254600, 254600},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const SquareFit f = fitSquare(c.content, c.pdfHeight, c.pageHeight);
    EXPECT_EQ(f.r, c.r);
    EXPECT_EQ(f.s, c.s);
    EXPECT_EQ(f.c, c.c);
  }
}

class PdfRendererTest : public ::testing::Test {
protected:
  QString path(const QString &name) const { return dir.filePath(name); }
  // Removes the folder and its files when the fixture is destroyed, which is after the test body
  // and its local renderers.
  QTemporaryDir dir;
};

TEST_F(PdfRendererTest, OpensAndRendersPagesOffTheUiThread) {
  ASSERT_TRUE(pdf_files::write(path("a.pdf"), 3));
  PdfRenderer r;
  const auto opened = openAndWait(r, path("a.pdf"));
  ASSERT_TRUE(opened && opened->ok) << (opened ? opened->error.toStdString() : "no answer");
  EXPECT_EQ(opened->pageCount, 3);
  EXPECT_EQ(opened->firstPageSize.toSize(), QSize(595, 842));
  // fromString() gives a null id for text that is no UUID, so this checks the format too. The next
  // line shows that each renderer gets an id of its own, even one that has opened nothing.
  EXPECT_EQ(QUuid::fromString(r.documentId()).isNull(), false);
  EXPECT_NE(PdfRenderer().documentId(), r.documentId());

  QHash<int, QImage> images;
  QObject::connect(&r, &PdfRenderer::rendered, [&](int page, const QImage &image, const QImage &half) {
    // Null images are stored as well, so a page that could not be rendered still counts as
    // answered; the wait for page 9 below relies on it.
    images.insert(page, image);
    if (!image.isNull()) {
      EXPECT_EQ(half.size(), image.size() / 2);
    }
  });
  r.setWanted({2, 3}, QSize(1800, 2546));
  ASSERT_TRUE(QTest::qWaitFor([&] { return images.size() == 2; }, 30000));
  EXPECT_EQ(images.value(2).size(), QSize(1800, 2546));
  // The page is on white with the mark drawn at its top left.
  EXPECT_EQ(images.value(2).pixelColor(5, 5), QColor(Qt::white));
  EXPECT_EQ(images.value(2).pixelColor(100, 100), QColor(Qt::black));
  // A page that does not exist gives no image.
  r.setWanted({9}, QSize(100, 100));
  // The document has three pages. The request is answered with a null image and not with silence,
  // so whoever waits for the page is not left hanging.
  ASSERT_TRUE(QTest::qWaitFor([&] { return images.contains(9); }, 30000));
  EXPECT_TRUE(images.value(9).isNull());
}

// Closing the note never waits for the renderer's work: a renderer that goes
// cancels its jobs (one still queued never runs) and hears nothing more.
TEST_F(PdfRendererTest, ARendererThatGoesCancelsItsJobsWithoutWaiting) {
  ASSERT_TRUE(pdf_files::write(path("a.pdf"), 3));
  // A job that holds the pool's one thread until the test lets it go.
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  jobs::start({.pool = jobs::Pool::pdf}, [&](jobs::Job &) {
    std::unique_lock lock(mutex);
    // The condition is checked under the lock before each sleep, so neither an early notify nor a
    // spurious wake-up can break the hold.
    cv.wait(lock, [&] { return open; });
  });
  int heard = 0;
  {
    PdfRenderer r;
    QObject::connect(&r, &PdfRenderer::opened, [&] { ++heard; });
    r.open(path("a.pdf"));
    // The holding job and the queued open.
    EXPECT_EQ(jobs::wantedCount(jobs::Pool::pdf), 2);
  }
  // Checked right after the scope ends, with no event loop run in between: the cancelling is done
  // by the time the destructor returns.
  EXPECT_EQ(jobs::wantedCount(jobs::Pool::pdf), 1);  // only the holding job is still wanted
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  cv.notify_all();
  // The holding job refers to `mutex`, `cv` and `open` on this stack, so it has to finish before
  // the test can return.
  ASSERT_TRUE(QTest::qWaitFor([] { return jobs::activeCount(jobs::Pool::pdf) == 0; }, 30000));
  // A renderer that goes while it renders: its pages are never told.
  QHash<int, QImage> images;
  {
    PdfRenderer r;
    ASSERT_TRUE(openAndWait(r, path("a.pdf")));
    QObject::connect(&r, &PdfRenderer::rendered, [&](int page, const QImage &image) { images.insert(page, image); });
    // The scope ends straight after the request, so the renderer goes with its pages still
    // unanswered.
    r.setWanted({1, 2, 3}, QSize(1800, 2546));
  }
  ASSERT_TRUE(QTest::qWaitFor([] { return jobs::activeCount(jobs::Pool::pdf) == 0; }, 30000));
  // With the pool idle, results could still sit in the event queue. They are run here, since
  // otherwise the two checks below could pass merely because nothing had been delivered yet.
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(images.isEmpty());
}

TEST_F(PdfRendererTest, FilesThatCannotBeShownAreReported) {
  QByteArray real;
  {
    ASSERT_TRUE(pdf_files::write(path("real.pdf"), 2));
    QFile f(path("real.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    real = f.readAll();
  }
  struct Case {
    const char *what;
    QByteArray bytes;
  };
  // The truncated case keeps the start of a real file but loses its end, where a PDF holds its
  // cross-reference data. The last case is built from an empty list of page sizes: a document with
  // nothing to show is refused like a broken one.
  const QList<Case> cases{
      {"not a PDF", "hello, this is text\n"},
      {"empty", ""},
      {"truncated", real.left(real.size() / 3)},
      {"no pages", pdf_files::bare({})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(pdf_files::writeBytes(path("bad.pdf"), c.bytes));
    PdfRenderer r;
    const auto opened = openAndWait(r, path("bad.pdf"));
    // The answer itself is required first: a bad file must be reported, not just stay silent until
    // the wait runs out.
    ASSERT_TRUE(opened.has_value());
    EXPECT_FALSE(opened->ok);
    EXPECT_FALSE(opened->error.isEmpty());
  }
  PdfRenderer missing;
  const auto opened = openAndWait(missing, path("none.pdf"));
  ASSERT_TRUE(opened.has_value());
  EXPECT_FALSE(opened->ok);
}

class PdfBackgroundTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Shared by all backgrounds, so set before open() builds one; TearDown() brings back the
    // defaults.
    PdfBackground::delays() = {.poll = 20, .fit = 10};
    store->setLocalPath(data);
    // The folder that {FILE} stands for in a note's background source.
    QDir().mkpath(data + "/file");
  }
  void TearDown() override {
    // The background holds plain pointers to the store and the controller, so it goes before the
    // base fixture takes those down.
    background.reset();
    PdfBackground::delays() = {};
    EditorTest::TearDown();
  }
  QString filePath(const QString &name) const { return data + "/file/" + name; }
  // The note is in the controller before start() runs. Tests that need the file or the fetcher
  // prepared do that before calling this.
  void open(const QString &bg) {
    note = makeNote(QStringLiteral("pdf"), {.bgFilePath = bg});
    em->reInit(note);
    background = std::make_unique<PdfBackground>(store.get(), em.get(), &fetcher);
    background->start();
  }
  // The state is looked at between rounds of the event loop, so this suits states that last, not
  // ones passed through.
  bool waitFor(PdfBackground::State state) {
    return QTest::qWaitFor([&] { return background->state() == state; }, 30000);
  }
  bool waitRendered(int page) {
    // `pdfImages` is null until the PDF is open, hence the check before the page is looked up.
    return QTest::qWaitFor([&] { return em->exported().pdfImages && !em->exported().pdfImages->image(page).isNull(); }, 30000);
  }

  // Declared before `background`, which points to it, so it is destroyed later.
  block_source::CloudFetcher fetcher;
  EntityPtr note;
  std::unique_ptr<PdfBackground> background;
};

TEST_F(PdfBackgroundTest, OpensThePdfAndRendersThePagesAroundTheView) {
  ASSERT_TRUE(pdf_files::write(filePath("a.pdf"), 3));
  open(QStringLiteral("{FILE}/a.pdf"));
  ASSERT_TRUE(waitFor(PdfBackground::State::open));
  EXPECT_FALSE(background->isPolling());
  // A page of 595 x 842 pt fitted to a width of 900 is 900 x 842 / 595 = 1273.6 high, cut to 1273.
  // Three such pages make the 3819 below.
  EXPECT_EQ(em->exported().pdfPageHeight, 1273);
  EXPECT_EQ(em->pageTileHeight(), 1273);
  EXPECT_EQ(background->pdfHeight(), 3819);
  ASSERT_TRUE(em->exported().pdfImages);
  const PdfPages &pages = *em->exported().pdfImages;
  EXPECT_EQ(pages.entries().size(), 3);
  for (const PdfPageEntry &e : pages.entries()) EXPECT_EQ(e.id, pages.documentId());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pages.rendered() == QList<int>{1, 2, 3}; }, 30000));
  EXPECT_EQ(pages.image(1).size(), QSize(1800, 2546));
  // A successful open does not clear the notice, so its text alone does not tell loading from
  // open; state() does.
  EXPECT_EQ(background->notice(), QStringLiteral("PDF文件加载中..."));
  // The canvas shows three page heights; the note is not written.
  const QByteArray before = storedBytes("pdf");
  // The fit runs after its own delay, so the height is waited for, and the stored bytes are
  // compared only once it has happened.
  ASSERT_TRUE(QTest::qWaitFor([&] { return em->getMaxHeight() == 3819; }, 30000));
  EXPECT_EQ(storedBytes("pdf"), before);
  // Another note: the controller forgets the pages.
  em->cleanData();
  EXPECT_FALSE(em->exported().pdfImages);
  EXPECT_EQ(em->exported().pdfPageHeight, 0);
}

TEST_F(PdfBackgroundTest, OnlyPagesNearTheViewHoldImages) {
  QList<QSizeF> sizes(10'000, QSizeF(595, 842));
  ASSERT_TRUE(pdf_files::writeBytes(filePath("long.pdf"), pdf_files::bare(sizes)));
  open(QStringLiteral("{FILE}/long.pdf"));
  ASSERT_TRUE(waitFor(PdfBackground::State::open));
  ASSERT_TRUE(waitRendered(1));
  // Each page has an entry from the start; only the images are limited to the pages near the view.
  EXPECT_EQ(em->exported().pdfImages->entries().size(), 10'000);
  // The canvas reaches the last page once it is fitted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return em->getMaxHeight() == 10'000 * 1273; }, 5000));
  // Pages count from 1, so 5000 page heights down is the top of page 5001.
  em->setPositionY(1273.0 * 5000, true);
  ASSERT_TRUE(waitRendered(5001));
  const QList<int> held = em->exported().pdfImages->rendered();
  EXPECT_FALSE(held.contains(1));
  // Three rows in the render window plus the kept margin on both sides.
  EXPECT_LE(held.size(), 3 + 2 * PdfPages::kNear);
  for (int page : held) EXPECT_TRUE(PdfPages::keeps(page, PdfPages::shownRows(em->geometry().rendPageList)));
}

TEST_F(PdfBackgroundTest, AFileThatCannotBeOpenedStopsThePoll) {
  const QByteArray bytes = "not a pdf at all";
  ASSERT_TRUE(pdf_files::writeBytes(filePath("bad.pdf"), bytes));
  open(QStringLiteral("{FILE}/bad.pdf"));
  ASSERT_TRUE(waitFor(PdfBackground::State::failed));
  // A file that is there but cannot be read is final, unlike a missing one, which is polled for
  // until it appears.
  EXPECT_FALSE(background->isPolling());
  EXPECT_EQ(background->notice(), QStringLiteral("PDF文件无法打开"));
  EXPECT_FALSE(em->exported().pdfImages);
  EXPECT_EQ(em->exported().pdfPageHeight, 0);
  // Neither the note's background nor the file is touched.
  EXPECT_EQ(note->bgFilePath, QStringLiteral("{FILE}/bad.pdf"));
  EXPECT_EQ(stored("pdf")["bgFilePath"], "{FILE}/bad.pdf");
  EXPECT_EQ(read("file/bad.pdf"), bytes);
}

TEST_F(PdfBackgroundTest, AMissingFileIsWaitedFor) {
  open(QStringLiteral("{FILE}/later.pdf"));
  ASSERT_TRUE(waitFor(PdfBackground::State::missing));
  EXPECT_TRUE(background->isPolling());
  EXPECT_EQ(background->notice(), QStringLiteral("PDF文件不存在"));
  // Nothing tells the background about the new file, so only its poll can find it.
  ASSERT_TRUE(pdf_files::write(filePath("later.pdf"), 2));
  ASSERT_TRUE(waitFor(PdfBackground::State::open));
  EXPECT_FALSE(background->isPolling());
}

TEST_F(PdfBackgroundTest, SourcesThatNameNoReadableFileAreMissing) {
  // A file outside the file folder that the name would reach.
  ASSERT_TRUE(pdf_files::write(data + "/outside.pdf", 1));
  // The first file really exists, so "missing" here means that a path leading out of the folder is
  // refused, not that nothing was found. The second source is a link and names no file in the
  // folder.
  for (const QString &bg : {QStringLiteral("{FILE}/../outside.pdf"), QStringLiteral("{Link}/https://x.example/a.pdf")}) {
    SCOPED_TRACE(bg.toStdString());
    // The old background goes first, because open() puts another note into the controller it is
    // attached to.
    background.reset();
    open(bg);
    ASSERT_TRUE(waitFor(PdfBackground::State::missing));
    EXPECT_FALSE(em->exported().pdfImages);
  }
}

TEST_F(PdfBackgroundTest, ACloudCopyIsAskedForBeforeTheFileCountsAsMissing) {
  // The deployment is process-wide, so the old one is kept and put back before the test ends.
  const Deployment before = Deployment::current();
  Deployment d = before;
  d.setFileHostUrl("https://files.example.com");
  Deployment::setCurrent(d);
  fetcher.setDelayMs(10);
  bool asked = false;
  // Set before open(), which starts the loading. `asked` turns true only if both the address and
  // the target in the file folder match; done(false) then reports a failed download, after which
  // the file counts as missing.
  fetcher.setDownloader([&](const QString &url, const QString &target, std::function<void(bool)> done, auto) {
    asked = url == "https://files.example.com/u1/c.pdf" && target == filePath("c.pdf");
    done(false);
  });
  open(QStringLiteral("{FILE}/c.pdf||2048||https://files.example.com/u1/c.pdf"));
  ASSERT_TRUE(waitFor(PdfBackground::State::missing));
  Deployment::setCurrent(before);
  EXPECT_TRUE(asked);
}

TEST_F(PdfBackgroundTest, RemovingTheBackgroundBringsBackPlainTiles) {
  ASSERT_TRUE(pdf_files::write(filePath("a.pdf"), 2));
  open(QStringLiteral("{FILE}/a.pdf"));
  ASSERT_TRUE(waitFor(PdfBackground::State::open));
  note->update({.bgFilePath = QString()});
  // The entity is changed directly, and this refresh is what makes the background look at it
  // again. The checks follow without a wait, so the pages are dropped within the call.
  em->refresh({.what = EditorChange::layer});
  EXPECT_EQ(background->state(), PdfBackground::State::none);
  EXPECT_FALSE(em->exported().pdfImages);
  EXPECT_EQ(em->pageTileHeight(), 1286);
}

TEST_F(PdfBackgroundTest, AFileDeletedOrReplacedAfterOpeningKeepsItsPages) {
  ASSERT_TRUE(pdf_files::write(filePath("a.pdf"), 12));
  open(QStringLiteral("{FILE}/a.pdf"));
  ASSERT_TRUE(waitRendered(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return em->getMaxHeight() == 12 * 1273; }, 5000));
  // The order counts: the file is overwritten while it still exists and removed last.
  for (const char *change : {"truncated", "deleted"}) {
    SCOPED_TRACE(change);
    if (QByteArray(change) == "deleted") QFile::remove(filePath("a.pdf"));
    else ASSERT_TRUE(pdf_files::writeBytes(filePath("a.pdf"), "garbage"));
    EXPECT_FALSE(em->exported().pdfImages->image(1).isNull());
  }
  // Pages asked for afterwards render from what was opened.
  em->setPositionY(1273.0 * 8, true);
  // Rows 8 to 10 are shown, with 11 and 7 around them. The pages from the start, 1 to 4, lie
  // outside the kept range of 5 to 13 and are gone. The file was already deleted when these pages
  // were asked for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return em->exported().pdfImages->rendered() == QList<int>{7, 8, 9, 10, 11}; }, 20000));
}

TEST_F(PdfBackgroundTest, OpeningANoteShowsTheFittedCanvasAndWritesNothing) {
  const struct {
    int W, H;  // the stored size
    double shownW, shownH;
  } cases[] = {
      {900, 1286, 2700, 3858},     // a new note: shown larger than stored
      {3600, 5000, 3600, 5000},    // larger than needed: shown as stored
      {900, 4000, 2700, 4000},
  };
  for (const auto &c : cases) {
    // Puts both stored sizes into one number for the failure message: 900 and 1286 read 90001286.
    SCOPED_TRACE(c.W * 100000 + c.H);
    background.reset();
    note = makeNote(QStringLiteral("plain"), {.height = c.H, .width = c.W, .updateTime = 1234});
    const QByteArray before = storedBytes("plain");
    em->reInit(note);
    background = std::make_unique<PdfBackground>(store.get(), em.get(), &fetcher);
    background->start();
    EXPECT_EQ(background->state(), PdfBackground::State::none);
    EXPECT_FALSE(background->isPolling());
    // The fitted size is the same in each case, 3 x 900 by 3 x 1286, as it does not depend on the
    // stored size. What is shown is the larger of the two per side: 900 x 4000 becomes 2700 x
    // 4000.
    ASSERT_TRUE(QTest::qWaitFor([&] { return em->geometry().fitted == QSize(2700, 3858); }, 5000));
    // The content may reach further than the expected canvas, so the larger of the two is
    // compared.
    EXPECT_EQ(em->getMaxWidth(), std::max(c.shownW, em->geometry().contentWidth));
    EXPECT_EQ(em->getMaxHeight(), std::max(c.shownH, em->geometry().contentHeight));
    EXPECT_GE(em->geometry().paintHeight, c.shownH);
    EXPECT_EQ(em->pageTileHeight(), 1286);
    // The note keeps its size and time, in memory and on disk.
    EXPECT_EQ(note->width, c.W);
    EXPECT_EQ(note->height, c.H);
    // A made-up time that any save stamping the note would replace.
    EXPECT_EQ(note->updateTime, 1234);
    EXPECT_EQ(storedBytes("plain"), before);
  }
  // Another note: the fit goes with the old one.
  em->cleanData();
  EXPECT_EQ(em->geometry().fitted, QSize());
}

TEST_F(PdfBackgroundTest, InsertingABackgroundStoresTheHeightItsPagesNeed) {
  // 17 Letter pages: tiles of trunc(900 x 792 / 612) = 1164.
  ASSERT_TRUE(pdf_files::writeBytes(filePath("letter.pdf"), pdf_files::bare(QList<QSizeF>(17, QSizeF(612, 792)))));
  const QString bg = QStringLiteral("{FILE}/letter.pdf");
  // Asked for another note or another file: nothing is taken.
  em->backgroundInserted(QStringLiteral("other"), bg);
  EXPECT_FALSE(em->takeInsertedBackground(QStringLiteral("pdf"), bg));
  // Recorded before open(), because the background takes the record while it loads. Only with such
  // a record is the fitted height written to the note; opening alone stores nothing.
  em->backgroundInserted(QStringLiteral("pdf"), bg);
  open(bg);
  const qint64 before = note->updateTime;
  ASSERT_TRUE(waitFor(PdfBackground::State::open));
  // 17 x 1164 = 19788, the height of all pages, which is well above the minimum of three.
  ASSERT_TRUE(QTest::qWaitFor([&] { return note->height == 17 * 1164; }, 10000));
  EXPECT_EQ(stored("pdf")["height"], 17 * 1164);
  EXPECT_GT(note->updateTime, before);
  // Taken once: the page built again for the note stores nothing more.
  EXPECT_FALSE(em->takeInsertedBackground(QStringLiteral("pdf"), bg));
}
