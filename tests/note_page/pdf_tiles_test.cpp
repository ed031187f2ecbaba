// A note's background PDF on its page: the pages in the first column of the
// tiles, the notices of tile "1-1", removal and another note.
#include "../editor/pdf_files.h"
#include "editor/pdf_background.h"
#include "editor/pdf_pages.h"
#include "note_page/page_tiles.h"
#include "note_page_fixture.h"

#include <QDir>
#include <QPainter>

class PdfTilesTest : public NotePageTest {
protected:
  void SetUp() override {
    NotePageTest::SetUp();
    PdfBackground::delays() = {.poll = 20, .fit = 10};
    QDir().mkpath(data + "/file");
  }
  void TearDown() override {
    NotePageTest::TearDown();
    PdfBackground::delays() = {};
  }
  void openWith(const QString &bg) {
    Entity e = entity("p1", "pdf");
    e.update({.bgFilePath = bg});
    Entity other = entity("p2", "plain");
    open({e, other}, "p1");
  }
  PdfBackground *background() const { return page()->pdfBackground(); }
  bool waitPageOne() {
    return waitFor([&] { return em->exported().pdfImages && !em->exported().pdfImages->image(1).isNull(); }, 30000);
  }
  QImage tilesPicture() const { return page()->tiles()->grab().toImage(); }
};

TEST_F(PdfTilesTest, PagesShowDownTheFirstColumn) {
  ASSERT_TRUE(pdf_files::write(data + "/file/a.pdf", 3));
  openWith("{FILE}/a.pdf");
  ASSERT_TRUE(waitPageOne());
  ASSERT_TRUE(waitFor([&] { return page()->tiles()->shownNotice().isEmpty(); }));
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_EQ(em->pageTileHeight(), 1273);
  EXPECT_EQ(page()->tiles()->areaSize().height(), 3 * 1273);
  const QImage picture = tilesPicture();
  // The page's mark (20..80 pt of 595) at its place in the 900-wide tile; the
  // page's white paper; the second column's plain tile colour.
  EXPECT_EQ(picture.pixelColor(75, 75), QColor(Qt::black));
  EXPECT_EQ(picture.pixelColor(450, 20), QColor(Qt::white));
  EXPECT_NE(picture.pixelColor(1000, 75), QColor(Qt::white));
  // Transparent tiles of an export still show the pages.
  page()->tiles()->refresh(Qt::red, true);
  const QImage exported = tilesPicture();
  EXPECT_EQ(exported.pixelColor(75, 75), QColor(Qt::black));
  EXPECT_EQ(exported.pixelColor(1000, 75).alpha(), 0);
  // Zoomed in by half, the page is drawn from its copy at that size: the
  // mark at its place, and the same picture again from the kept copy.
  auto zoomed = [&] {
    QImage image(900, 450, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(1.5, 1.5);
    page()->tiles()->render(&painter, QPoint(), QRegion(0, 0, 600, 300));
    return image;
  };
  const QImage larger = zoomed();
  EXPECT_EQ(larger.pixelColor(112, 112), QColor(Qt::black));
  EXPECT_EQ(larger.pixelColor(675, 30), QColor(Qt::white));
  EXPECT_EQ(zoomed(), larger);
}

TEST_F(PdfTilesTest, TileOneShowsWhyThereIsNoPage) {
  struct Case {
    const char *what;
    QByteArray bytes;  // none: no file
    QString notice;
  };
  const QList<Case> cases{
      {"missing", {}, QStringLiteral("PDF文件不存在")},
      {"not a PDF", "text, not a PDF", QStringLiteral("PDF文件无法打开")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(data + "/file/b.pdf");
    if (!c.bytes.isNull()) {
      ASSERT_TRUE(pdf_files::writeBytes(data + "/file/b.pdf", c.bytes));
    }
    openWith("{FILE}/b.pdf");
    ASSERT_TRUE(waitFor([&] { return page()->tiles()->shownNotice() == c.notice; }, 30000));
    EXPECT_EQ(em->pageTileHeight(), 1286);
    close();
  }
}

TEST_F(PdfTilesTest, RemovingThePdfOrOpeningAnotherNoteBringsBackPlainTiles) {
  ASSERT_TRUE(pdf_files::write(data + "/file/a.pdf", 2));
  openWith("{FILE}/a.pdf");
  ASSERT_TRUE(waitPageOne());
  // As the top bar removes it.
  machine->updateEntity("p1", {.bgFilePath = QString()});
  em->refresh({.what = EditorChange::layer});
  ASSERT_TRUE(waitFor([&] { return page()->tiles()->areaSize().height() == 3 * 1286; }));
  EXPECT_TRUE(page()->tiles()->shownNotice().isEmpty());
  EXPECT_FALSE(em->exported().pdfImages);

  machine->updateEntity("p1", {.bgFilePath = QStringLiteral("{FILE}/a.pdf")});
  em->refresh({.what = EditorChange::layer});
  ASSERT_TRUE(waitPageOne());
  EXPECT_EQ(em->pageTileHeight(), 1273);
  machine->switchEntity("p2");
  em->reInit(machine->state().currentEntity);
  window->refreshNow();
  ASSERT_TRUE(waitFor([&] { return page()->tiles()->areaSize().height() == 3 * 1286; }));
  EXPECT_EQ(page()->pdfBackground()->state(), PdfBackground::State::none);
}
