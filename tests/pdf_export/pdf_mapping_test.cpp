// The mapping of text-layer nodes to PDF elements: styles, runs, list marks,
// pictures, tables and placeholders.
#include "pdf_test_support.h"

#include "pdf_export/pdf_images.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "rich_editor/core/document.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/table_node.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pdf_test;

TEST(PdfStyles, NamedStylesChangeTheBaseAsTheTableSays) {
  // With a base size of 10 the rows read as factors: header1 doubles it, header3 makes it 1.6
  // times as large and header6 keeps it, so header6 differs from normal by its bold face alone.
  const PdfStyleSheet s(10, QStringLiteral("msyh"), PdfFonts::load({}));
  struct Case {
    const char *name;
    qreal size;
    bool bold;
    QColor preview, pdf;
  };
  // An unknown name gets the values of normal instead of failing. The preview and PDF colours part
  // for blockquote, which is 72 per channel on screen and 158 in the file.
  const Case cases[] = {
      {"header1", 20, true, Qt::black, Qt::black},
      {"header3", 16, true, Qt::black, Qt::black},
      {"header6", 10, true, Qt::black, Qt::black},
      {"blockquote", 10, false, QColor(72, 72, 72), QColor(158, 158, 158)},
      {"label", 10, false, QColor(244, 67, 54), QColor(244, 67, 54)},
      {"link", 10, false, QColor(3, 169, 244), QColor(3, 169, 244)},
      {"normal", 10, false, Qt::black, Qt::black},
      {"unknown", 10, false, Qt::black, Qt::black},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const PdfTextStyle preview = s.getFontStyle(c.name), pdf = s.getPwFontStyle(c.name);
    EXPECT_EQ(preview.size, c.size);
    EXPECT_EQ(pdf.size, c.size);
    EXPECT_EQ(pdf.bold, c.bold);
    EXPECT_EQ(preview.color, c.preview);
    EXPECT_EQ(pdf.color, c.pdf);
  }
  EXPECT_TRUE(s.getFontStyle("code").background.isValid());
  EXPECT_FALSE(s.getPwFontStyle("code").background.isValid());
  EXPECT_EQ(s.getPwFontStyle("code").letterSpacing, 2.0);
  EXPECT_TRUE(s.getPwFontStyle("link").underline);
}

// The rows stand at the edges of ranges: U+2B55 counts and its neighbour U+2B56 does not, and
// U+1F650 lies behind the faces that U+1F600 belongs to, so a range that grows over either one is
// caught.
TEST(PdfStyles, EmojiRangesAreTheListedOnes) {
  const struct {
    const char *text;
    bool emoji;
  } cases[] = {{"plain 文字", false}, {"\U0001F600", true}, {"\U0001F680", true}, {"\u2600", true},
               {"\u2B55", true},     {"\u2B56", false},    {"\U0001F650", false}, {"\U0001F3FF", true}};
  for (const auto &c : cases) EXPECT_EQ(hasEmoji(QString::fromUtf8(c.text)), c.emoji) << c.text;
}

TEST(PdfImages, AltTextGivesSizeAndAlignment) {
  using pdf_images::Align;
  // The alt text is split at "::" into a caption, a size and an alignment letter. A size that is
  // missing or has no x falls back to 400 x 400, while one with an x but without two positive
  // numbers gives no size. Huge sizes pass unchanged; shownPictureSize bounds them.
  const struct {
    const char *alt;
    std::optional<QSizeF> size;
    Align align;
  } cases[] = {
      {"pic::300x200::r", QSizeF(300, 200), Align::right},
      {"pic::1200x800", QSizeF(1200, 800), Align::center},
      {"pic", QSizeF(400, 400), Align::center},
      {"pic::wide::l", QSizeF(400, 400), Align::left},
      {"::x::", std::nullopt, Align::center},
      {"pic::0x200", std::nullopt, Align::center},
      {"pic::-3x2", std::nullopt, Align::center},
      {"pic::1e9x1e9", QSizeF(1e9, 1e9), Align::center},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.alt);
    EXPECT_EQ(pdf_images::reduceSize(c.alt), c.size);
    EXPECT_EQ(pdf_images::reduceAlignment(c.alt), c.align);
  }
}

TEST(PdfImages, StoredPicturesAreReadFromTheFileFolderOnly) {
  const QString data = QStringLiteral("/data/korvane");
  // {FILE} stands for the file folder under the data path, and everything from the first "||" on
  // is dropped.
  EXPECT_EQ(pdf_images::reduceUrl("{FILE}/a.png||123||https://x", data), data + "/file/a.png");
  // Each of these leaves the file folder or names no file in it. The second steps into a and then
  // up twice, so looking at the beginning of the path is not enough.
  for (const char *bad : {"{FILE}/../db.json", "{FILE}/a/../../b.png", "/etc/passwd", "{FILE}/", "file:///etc/x"})
    EXPECT_EQ(pdf_images::reduceUrl(bad, data), std::nullopt) << bad;
  EXPECT_EQ(pdf_images::linkAddress("{Link}/https://h/p.png"), "https://h/p.png");
  EXPECT_TRUE(pdf_images::isVideo("{FILE}/Clip.MP4"));
  EXPECT_FALSE(pdf_images::isVideo("{FILE}/clip.png"));
}

TEST(PdfMapping, PictureWidthsFollowTheStoredSize) {
  // Half the stored width is the wish: 300 gives 150 and 400 gives 200. 1200 would give 600 and is
  // held at the content width of 482. 600 x 2000 would be 300 x 1000, so it shrinks to the page
  // height less 20, 842.86, and to a width of 252.86.
  const struct {
    QSizeF stored, natural;
    qreal width;
  } cases[] = {
      {{300, 200}, {300, 200}, 150},
      {{1200, 800}, {1200, 800}, 482},
      {{400, 400}, {50, 50}, 200},
      {{600, 2000}, {600, 2000}, (862.8571428571429 - 20) * 300 / 1000},
      {{1e9, 1e9}, {10, 10}, 482},
  };
  for (const auto &c : cases) {
    const QSizeF shown = pdf_mapping::shownPictureSize(c.stored, c.natural, 862.8571428571429, 482, 1e9);
    EXPECT_NEAR(shown.width(), c.width, 0.01);
    // The height comes from the natural ratio and not from the stored one, so a stored size of
    // another shape does not distort the picture.
    EXPECT_NEAR(shown.height(), c.width * c.natural.height() / c.natural.width(), 0.01);
  }
  // Never taller than a page body: a picture is not cut across pages.
  const QSizeF tall = pdf_mapping::shownPictureSize({1e9, 1e9}, {10, 100}, 862.86, 482, 700);
  // At the full width of 482 this picture would be 4820 high. The last argument caps it at 700,
  // and the ratio of 10 to 100 leaves a width of 70.
  EXPECT_NEAR(tall.height(), 700, 0.01);
  EXPECT_NEAR(tall.width(), 70, 0.01);
}

TEST(PdfMapping, PicturesThatCannotBeReadBecomeAGreyBox) {
  QTemporaryDir dir;
  // This must come first: it creates the file folder, without which the broken picture below could
  // not be opened for writing.
  writePicture(dir.path(), "ok.png", 300, 200);
  QFile broken(dir.path() + "/file/broken.png");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  const PdfMappingContext c = context(dir.path());
  // Failures end as a placeholder with a text. The fifth row has a readable file, but its alt text
  // yields no size; the link row has no entry in the images of the context.
  const struct {
    const char *url, *alt, *kind;
    const char *text;
  } cases[] = {
      {"{FILE}/ok.png", "a::300x200::r", "image", ""},
      {"{FILE}/missing.png", "a::300x200", "placeholder", "图片无法读取"},
      {"{FILE}/broken.png", "a", "placeholder", "图片无法读取"},
      {"{FILE}/../../etc/passwd", "a", "placeholder", "图片无法读取"},
      {"{FILE}/ok.png", "::x::", "placeholder", "图片无法读取"},
      {"{Link}/https://127.0.0.1:1/none.png", "a", "placeholder", "图片无法读取"},
      {"{FILE}/movie.mp4", "a", "placeholder", "视频模块不支持导出或打印"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.url);
    const PdfElementPtr e = pdf_mapping::docNodeToComponentShow(c, image(k.url, k.alt), 862.86, 482);
    EXPECT_EQ(e->kind(), k.kind);
    EXPECT_EQ(e->text(), k.text);
    // The element spans the content width in every case; a narrower picture is placed inside it.
    EXPECT_EQ(e->width(), 482);
  }
  const auto ok = std::dynamic_pointer_cast<const PdfImageElement>(
      pdf_mapping::docNodeToComponentShow(c, image("{FILE}/ok.png", "a::300x200::r"), 862.86, 482));
  ASSERT_TRUE(ok);
  // The r aligns the 150 wide picture to the right edge: 482 - 150 = 332.
  EXPECT_EQ(ok->pictureRect(), QRectF(332, 0, 150, 100));
}

TEST(PdfMapping, RunsFollowTheSpansAndBlockTypes) {
  const PdfMappingContext c = context();
  // "ab" bold over 2..3 of "xxabyy".
  auto runs = pdf_mapping::textRuns(c, paragraph("xxabyy", span("bold", 2, 3)));
  // Span ends are inclusive, so 2..3 covers two characters and splits the text into 0..1, 2..3 and
  // 4..5.
  ASSERT_EQ(runs.size(), 3);
  EXPECT_EQ((std::pair{runs[1].start, runs[1].length}), (std::pair{2, 2}));
  EXPECT_TRUE(runs[1].pdf.bold);
  EXPECT_FALSE(runs[0].pdf.bold);
  EXPECT_EQ(runs[2].start + runs[2].length, 6);

  // A span inside another is drawn from the start seen last; no character twice.
  QList<SpanMarker> nested = span("bold", 0, 5);
  // Inserting at 1 and 2 puts the italics pair between the bold markers, which keeps the list in
  // offset order: 0, 2, 3, 5.
  nested.insert(1, {NamedAttribution("italics"), 2, SpanMarkerType::start});
  nested.insert(2, {NamedAttribution("italics"), 3, SpanMarkerType::end});
  runs = pdf_mapping::textRuns(c, paragraph("abcdef", nested));
  int covered = 0;
  for (const auto &r : runs) covered += r.length;
  EXPECT_EQ(covered, 6);

  // A block type styles the whole text and inline spans are not drawn.
  PdfNode header = paragraph("title", span("italics", 0, 1));
  // header6 has the base size, so the bold face is what shows that the block style was applied.
  header.blockType = "header6";
  runs = pdf_mapping::textRuns(c, header);
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0].pdf.size, 10);
  EXPECT_TRUE(runs[0].pdf.bold);
  EXPECT_FALSE(runs[0].pdf.italic);

  // An emoji brings the emoji font to the paragraph and to the run holding it.
  runs = pdf_mapping::textRuns(c, paragraph(QString::fromUtf8("a\U0001F600b"), span("bold", 1, 2)));
  // The emoji takes units 1 and 2 of the text, so the bold span holds the whole surrogate pair.
  // The runs beside it must name the emoji font as well.
  for (const auto &r : runs) EXPECT_TRUE(r.pdf.fallbacks.contains(c.styles.fonts().emoji));
  runs = pdf_mapping::textRuns(c, paragraph("plain", span("bold", 1, 2)));
  for (const auto &r : runs) EXPECT_TRUE(r.pdf.fallbacks.isEmpty());
}

TEST(PdfMapping, CodeAndQuoteLinesTakeTheirColours) {
  const PdfMappingContext c = context();
  using LK = PdfNode::ListKind;
  const struct {
    LK kind;
    int indent;
    QColor preview, pdf;
  } cases[] = {{LK::code, -1, QColor(76, 175, 80), QColor(76, 175, 80)},
               {LK::code, 0, Qt::white, Qt::white},
               {LK::code, -2, Qt::white, Qt::white},
               {LK::blockquote, 0, QColor(72, 72, 72), QColor(158, 158, 158)}};
  for (const auto &k : cases) {
    const auto runs = pdf_mapping::textRuns(c, listItem(k.kind, "line", k.indent));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].preview.color, k.preview);
    EXPECT_EQ(runs[0].pdf.color, k.pdf);
  }
}

TEST(PdfMapping, ListItemsIndentTheirMarkAndText) {
  const PdfMappingContext c = context();
  using LK = PdfNode::ListKind;
  auto text = [&](const PdfNode &n) {
    return std::dynamic_pointer_cast<const PdfTextElement>(pdf_mapping::docNodeToComponentShow(c, n, 862.86, 482));
  };
  const auto first = text(listItem(LK::ordered, "one", 0, 3));
  const auto nested = text(listItem(LK::ordered, "two", 1, 3));
  ASSERT_TRUE(first && nested);
  EXPECT_EQ(first->spec().number, "3.");
  EXPECT_EQ(nested->spec().x - first->spec().x, 16);
  EXPECT_EQ(nested->textOrigin().x(), 32);
  const auto code = text(listItem(LK::code, "x = 1", -1));
  EXPECT_EQ(code->spec().block, PdfTextElement::Block::code);
  EXPECT_EQ(code->spec().x, 0);  // a negative indent counts as 0
  // A code block insets its text by 14 from the left and 4 from the top; a plain paragraph has no
  // inset.
  EXPECT_EQ(code->textOrigin(), QPointF(14, 4));
  EXPECT_EQ(text(paragraph("p"))->textOrigin(), QPointF(0, 0));
}

TEST(PdfMapping, TablesHaveClampedColumnsAndTolerateRaggedRows) {
  const PdfMappingContext c = context();
  // Sharing 482 among three columns would give 160.67, which is held at 150, and among ten 48.2,
  // which is raised to 60. The longer second row of the last table does not narrow the columns: a
  // quarter of 482 would be 120.5. Each row adds 20 to the height and the table 12.
  const struct {
    QList<QStringList> rows;
    qreal column, height;
  } cases[] = {
      {{{"a", "b", "c"}, {"1", "2", "3"}}, 150, 2 * 20 + 12},
      {{QStringList(10, "x")}, 60, 20 + 12},
      {{}, 150, 12},
      {{{"a"}, {"1", "2", "3", "4"}}, 150, 2 * 20 + 12},
  };
  for (const auto &k : cases) {
    const auto t = std::dynamic_pointer_cast<const PdfTableElement>(
        pdf_mapping::docNodeToComponentShow(c, table(k.rows, QStringList{"center"}), 862.86, 482));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->columnWidth(), k.column);
    EXPECT_EQ(t->height(), k.height);
    QImage canvas(700, 200, QImage::Format_ARGB32);
    QPainter p(&canvas);
    t->paint(p, PaintTarget::preview, 0, t->height());  // ragged rows paint without fault
  }
}

TEST(PdfMapping, FilesAndUnknownBlocksArePlaceholders) {
  const PdfMappingContext c = context();
  PdfNode fileNode;
  fileNode.kind = PdfNode::Kind::file;
  // Left as built, this node has a kind without a mapping of its own and gets the general text.
  PdfNode other;
  EXPECT_EQ(pdf_mapping::docNodeToComponentShow(c, fileNode, 862.86, 482)->text(), "文件模块不支持导出或打印");
  EXPECT_EQ(pdf_mapping::docNodeToComponentShow(c, other, 862.86, 482)->text(), "当前内容不支持导出或打印");
  PdfNode rule;
  rule.kind = PdfNode::Kind::rule;
  EXPECT_EQ(pdf_mapping::docNodeToComponentShow(c, rule, 862.86, 482)->kind(), "rule");
}

TEST(PdfMapping, DocumentNodesAreCopiedWithWhatTheMappingReads) {
  const auto doc = markdown::deserializeMarkdownToDocument(
      QStringLiteral("# Head\n\nsome **bold** text\n\n1. first\n\n---\n\n|a|b|\n\n|:-:|--:|\n\n|1|2|\n"));
  QStringList kinds;
  for (const DocumentNodePtr &n : doc->nodes()) {
    const PdfNode p = PdfNode::from(*n);
    kinds << QString::number(int(p.kind));
    if (p.kind == PdfNode::Kind::paragraph && p.text == "Head") {
      EXPECT_EQ(p.blockType, "header1");
    }
    if (p.kind == PdfNode::Kind::paragraph && p.text.startsWith("some")) {
      EXPECT_FALSE(p.markers.isEmpty());
    }
    if (p.kind == PdfNode::Kind::table) {
      // The header row counts as a row and the alignment row does not.
      EXPECT_EQ(p.rows.size(), 2);
    }
  }
  EXPECT_TRUE(kinds.contains(QString::number(int(PdfNode::Kind::listItem))));
  EXPECT_TRUE(kinds.contains(QString::number(int(PdfNode::Kind::rule))));
  EXPECT_TRUE(kinds.contains(QString::number(int(PdfNode::Kind::table))));
  const PdfNode t = PdfNode::from(TableNode("t", {{"1", "2"}}, QStringList{"center", "right"}));
  EXPECT_EQ(t.colAlign, QStringList({"center", "right"}));
  const PdfNode item = PdfNode::from(ListItemNode("i", ListItemType::checkbox, AttributedText::create("x"), 2, 0, true));
  EXPECT_EQ(item.listKind, PdfNode::ListKind::checkbox);
  EXPECT_EQ(item.indent, 2);
  EXPECT_TRUE(item.isCheck);
}

// Pictures and files read from the store are copied with what the mapping reads of them.
TEST(PdfMapping, StoredBlocksAreCopiedAsTheirKindPrintsThem) {
  const auto doc = markdown::deserializeMarkdownToDocument(
      QStringLiteral("![cap::100,50::l]({FILE}/a.png)\n\n![a.pdf]({FILE}/a.pdf||12)\n\n---\n\n"));
  ASSERT_GE(doc->nodes().size(), 3);
  const PdfNode picture = PdfNode::from(*doc->nodes().at(0));
  EXPECT_EQ(picture.kind, PdfNode::Kind::image);
  EXPECT_EQ(picture.imageUrl, "{FILE}/a.png");
  // The alt text is copied unparsed; size and alignment are taken from it later, by the mapping.
  EXPECT_EQ(picture.altText, "cap::100,50::l");
  // The same markdown syntax as for a picture gives a file node here.
  EXPECT_EQ(PdfNode::from(*doc->nodes().at(1)).kind, PdfNode::Kind::file);
  EXPECT_EQ(PdfNode::from(*doc->nodes().at(2)).kind, PdfNode::Kind::rule);
}
