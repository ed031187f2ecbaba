// Page numbers, the flow of columns over PDF pages and the written file read back.
#include "pdf_test_support.h"

#include "pdf_export/pdf_pages.h"

#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pdf_test;
using namespace pdf_pages;

namespace {
// The text of every page, as poppler's pdftotext extracts it (QPdfDocument
// counts the pages; its text extraction stops early on this Qt version).
QStringList pdfTexts(const QString &path) {
  QPdfDocument doc;
  // An empty list stands for a file that does not load, so a caller's check of the page count
  // fails.
  if (doc.load(path) != QPdfDocument::Error::None) return {};
  QStringList out;
  for (int i = 1; i <= doc.pageCount(); ++i) {
    QProcess text;
    // pdftotext counts pages from 1, and the final "-" sends the text to standard output, where it
    // is read as UTF-8.
    text.start("pdftotext", {"-f", QString::number(i), "-l", QString::number(i), path, "-"});
    text.waitForFinished(30000);
    out << QString::fromUtf8(text.readAllStandardOutput());
  }
  return out;
}

PdfSource source(QList<QList<PdfNode>> groups, const QString &title = QStringLiteral("标题")) {
  return {title, std::move(groups)};
}
}  // namespace

TEST(PdfPages, GroupsAreNumberedFromTheStartPage) {
  // Groups count from 0 and the start page from 1, so the number is group - start + 2: group 2
  // with start 3 gives 1, and group 3 gives 2. Groups before the start page have no number, and a
  // start below 1 turns numbering off.
  const struct {
    int group, start;
    std::optional<int> number;
  } cases[] = {{0, 3, std::nullopt}, {1, 3, std::nullopt}, {2, 3, 1}, {3, 3, 2},
               {0, 1, 1},            {0, 0, std::nullopt}, {5, -2, std::nullopt}};
  for (const auto &c : cases) EXPECT_EQ(groupNumber(c.group, c.start), c.number) << c.group << " " << c.start;
  // The 1 in the pattern is replaced by the number; spaces and signs around it stay as they are.
  EXPECT_EQ(numberText("第 1 页", 12), "第 12 页");
  EXPECT_EQ(numberText(" 1 ", 12), " 12 ");
  EXPECT_EQ(numberText("- 1 -", 12), "- 12 -");
}

TEST(PdfPages, ConsecutiveQuoteAndCodeLinesTouch) {
  const PdfMappingContext c = context();
  using LK = PdfNode::ListKind;
  const Column column = buildColumn(c, {paragraph("p"), listItem(LK::code, "a", -1), listItem(LK::code, "b"),
                                        listItem(LK::blockquote, "q"), paragraph("after")},
                                    true, "t");
  QList<qreal> gaps;
  for (const Item &i : column) gaps << i.gap;
  // Title, then 4 + 4 before the first node; none between the block lines.
  EXPECT_EQ(gaps, (QList<qreal>{0, 8, 4, 0, 0, 4}));
}

TEST(PdfPages, LongContentFlowsOverPagesAtLineAndRowBoundaries) {
  const PdfMappingContext c = context();
  QList<QStringList> rows;
  // At 20 a row the table is over 40000 high, which forces many cuts.
  for (int r = 0; r < 2000; ++r) rows << QStringList{QString::number(r), "x"};
  const QList<Column> columns =
      buildColumns(c, source({{paragraph(QString(50000, QChar(u'字')))}, {table(rows)}, {paragraph("short")}}));
  const QList<Page> pages = flow(columns);
  QList<int> perGroup(3, 0);
  for (const Page &p : pages) ++perGroup[p.group];
  EXPECT_GT(perGroup[0], 20);  // no page limit
  EXPECT_GT(perGroup[1], 40);
  EXPECT_EQ(perGroup[2], 1);
  for (const Page &p : pages) {
    for (const Slice &s : p.slices) {
      EXPECT_LE(s.y + s.height, kBodyHeight + 1e-6);
      const PdfElement &e = *columns[p.group][s.item].element;
      // A slice that does not begin its element must begin at one of the element's breaks. The
      // values are compared exactly, so the flow has to hand on the break itself and not a sum
      // that differs by rounding.
      if (s.from > 0) {
        EXPECT_TRUE(e.breaks().contains(s.from)) << "cut inside a line or row at " << s.from;
      }
    }
  }
  // Every group starts a page.
  EXPECT_EQ(pages.first().group, 0);
  EXPECT_EQ(std::count_if(pages.begin(), pages.end(), [](const Page &p) { return p.group == 2; }), 1);
}

TEST(PdfPages, WrittenPdfHoldsTitleTextHeaderAndNumbers) {
  QTemporaryDir dir;
  const PdfMappingContext c = context();
  const QString path = dir.path() + "/out.pdf";
  PdfPageSettings settings;
  settings.headerPosition = 1;
  settings.header = QStringLiteral("页眉文字");
  settings.numberPosition = 3;
  // Page 1 stays without a number, page 2 shows 1 and page 3 shows 2.
  settings.startPage = 2;
  const QList<Column> columns = buildColumns(
      c, source({{paragraph(QStringLiteral("第一组正文"))}, {paragraph(QStringLiteral("第二组正文"))},
                 {paragraph(QStringLiteral("第三组")), paragraph(QString::fromUtf8("笑脸\U0001F600"))}},
                QStringLiteral("我的笔记")));
  // writePdf returns an error text, which is empty on success.
  ASSERT_EQ(writePdf(path, "t", columns, settings, c.styles), "");
  const QStringList texts = pdfTexts(path);
  ASSERT_EQ(texts.size(), 3);
  EXPECT_TRUE(texts[0].contains(QStringLiteral("我的笔记")));
  EXPECT_TRUE(texts[0].contains(QStringLiteral("第一组正文")));
  EXPECT_FALSE(texts[1].contains(QStringLiteral("我的笔记")));
  for (const QString &t : texts) EXPECT_TRUE(t.contains(QStringLiteral("页眉文字")));
  EXPECT_FALSE(texts[0].contains(QStringLiteral("页 ")));
  EXPECT_TRUE(texts[1].contains(QStringLiteral("第 1 页")));
  EXPECT_TRUE(texts[2].contains(QStringLiteral("第 2 页")));
  EXPECT_TRUE(texts[2].contains(QStringLiteral("笑脸")));
}

TEST(PdfPages, NoGroupGivesOnePageWithTheTitle) {
  QTemporaryDir dir;
  const PdfMappingContext c = context();
  // Without a group there must still be a column, as it carries the title that fills the one page.
  const QList<Column> columns = buildColumns(c, source({}, QStringLiteral("空白笔记")));
  ASSERT_EQ(writePdf(dir.path() + "/e.pdf", "t", columns, {}, c.styles), "");
  const QStringList texts = pdfTexts(dir.path() + "/e.pdf");
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].contains(QStringLiteral("空白笔记")));
}

TEST(PdfPages, EmojiArePaintedInTheirColours) {
  // The PDF draws emoji as pictures: the page shows colour where the emoji stands.
  QTemporaryDir dir;
  const PdfMappingContext c = context();
  // The empty title keeps other content off the page, so the colour can come from the emoji alone.
  const QList<Column> columns = buildColumns(c, source({{paragraph(QString::fromUtf8("\U0001F600\U0001F600"))}}, ""));
  ASSERT_EQ(writePdf(dir.path() + "/e.pdf", "t", columns, {}, c.styles), "");
  QPdfDocument doc;
  ASSERT_EQ(doc.load(dir.path() + "/e.pdf"), QPdfDocument::Error::None);
  const QImage page = doc.render(0, QSize(595, 842));
  int coloured = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      const QColor px = page.pixelColor(x, y);
      // White paper and black ink have no saturation, and the alpha bound leaves out pixels the
      // page did not paint.
      if (px.saturation() > 80 && px.alpha() > 200) ++coloured;
    }
  EXPECT_GT(coloured, 20);
}

namespace {
// A horizontal run of at least `length` pixels of one kind in a row: an underline (glyph
// strokes part at every character).
struct Line {
  // x1 is the first pixel and x2 the one after the last, so x2 - x1 is the length.
  int y, x1, x2;
  bool blue;
};
// 2: the link's blue (edges blended with white included), 1: dark, 0: background.
int pixelKind(const QColor &px) {
  if (px.alpha() < 128) return 0;
  // The link colour 3, 169, 244 has a hue near 199. Blending with white lowers the saturation and
  // keeps the hue, so the faint edges are still told from grey.
  if (px.hsvSaturation() > 40 && px.hsvHue() >= 180 && px.hsvHue() <= 220) return 2;
  return px.lightness() < 180 ? 1 : 0;
}

QList<Line> horizontalLines(const QImage &page, int length) {
  QList<Line> lines;
  auto kind = [&](int x, int y) { return pixelKind(page.pixelColor(x, y)); };
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width();) {
      const int k = kind(x, y);
      int end = x + 1;
      while (end < page.width() && k && kind(end, y) == k) ++end;
      // A line two pixels thick is recorded once for each row, so the count of lines is not the
      // count of links.
      if (k && end - x >= length) lines.append({y, x, end, k == 2});
      x = end;
    }
  }
  return lines;
}

// The columns holding blue glyph pixels in the rows just above a line (its blended edges left
// out).
std::pair<int, int> blueColumnsAbove(const QImage &page, const Line &line, int scale) {
  // If no blue is found these values stay, and the comparison with the line's ends then fails.
  int x1 = page.width(), x2 = -1;
  // The rows nearest the line are skipped by 2 * scale, since the underline's own blended edge
  // would count as glyph.
  for (int y = qMax(0, line.y - 12 * scale); y < line.y - 2 * scale; ++y)
    for (int x = 0; x < page.width(); ++x)
      if (pixelKind(page.pixelColor(x, y)) == 2) x1 = qMin(x1, x), x2 = qMax(x2, x);
  return {x1, x2};
}

QList<SpanMarker> linkSpan(const QString &url, int start, int end) {
  return {{LinkAttribution(QUrl(url)), start, SpanMarkerType::start}, {LinkAttribution(QUrl(url)), end, SpanMarkerType::end}};
}

// Underlines: blue ones under the blue link text only, no dark ones.
void expectUnderlinedLinkOnly(const QImage &page, int scale) {
  const QList<Line> lines = horizontalLines(page, 25 * scale);
  int blue = 0;
  for (const Line &l : lines) {
    EXPECT_TRUE(l.blue) << "dark line at y " << l.y << " from x " << l.x1 << " to " << l.x2;
    if (!l.blue) continue;
    ++blue;
    const auto [x1, x2] = blueColumnsAbove(page, l, scale);
    // The letter spacing after the last character is the link's too.
    EXPECT_GE(l.x1, x1 - 2 * scale);
    EXPECT_LE(l.x2, x2 + 3 * scale);
  }
  EXPECT_GT(blue, 0) << "no underline under the link";
}
}  // namespace

TEST(PdfPages, LinksAreUnderlinedWhereTheyStandAndCanBeClicked) {
  QTemporaryDir dir;
  const PdfMappingContext c = context();
  // The link text repeats one word three times at 6..11. Text drawn a second time for the link
  // would raise the count of three below.
  const QString text = QStringLiteral("参见参见参见链接链接链接之后之后");
  const PdfNode linked = paragraph(text, linkSpan("https://example.com/a", 6, 11));
  const PdfNode second = paragraph(QStringLiteral("再看"), linkSpan("https://example.com/b?x=1", 0, 1));
  const QList<Column> columns = buildColumns(c, source({{linked, second}}, ""));
  const QString path = dir.path() + "/l.pdf";
  ASSERT_EQ(writePdf(path, "t", columns, {}, c.styles), "");

  // One link annotation per link, each opening its address.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The counts are taken from the raw bytes of the file, so they find the annotations as long as
  // these are written uncompressed.
  EXPECT_EQ(bytes.count("/Subtype /Link"), 2);
  EXPECT_EQ(bytes.count("/URI (https://example.com/a)"), 1);
  EXPECT_EQ(bytes.count("/URI (https://example.com/b?x=1)"), 1);
  // The link's text is there once, in its place.
  const QStringList texts = pdfTexts(path);
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].contains(text)) << texts[0].toStdString();
  EXPECT_EQ(texts[0].count(QStringLiteral("链接")), 3) << texts[0].toStdString();

  QPdfDocument doc;
  ASSERT_EQ(doc.load(path), QPdfDocument::Error::None);
  // 595 x 842 is an A4 page in points. At twice that size the tolerances double too, which the
  // last argument passes on.
  expectUnderlinedLinkOnly(doc.render(0, QSize(2 * 595, 2 * 842)).copy(0, 0, 2 * 595, 2 * 150), 2);

  QImage preview(2 * int(kPreviewWidth), 2 * 200, QImage::Format_ARGB32);
  preview.setDevicePixelRatio(2);
  {
    // The painter has to end with this block before the pixels are read. It works in logical
    // units, while the scan below counts device pixels, two to a unit.
    QPainter p(&preview);
    paintPreviewPage(p, columns[0], 0, {}, c.styles, QRectF(0, 0, kPreviewWidth, 200));
  }
  expectUnderlinedLinkOnly(preview, 2);
}
