/*
 * Turns document nodes into the elements drawn in both the preview and the PDF.
 * docNodeToComponentShow() picks a mapper by kind; text goes through textRuns(), which cuts it
 * into styled pieces, and pictures through naturalSize() and shownPictureSize(). Styles travel as
 * pairs, one for the preview and one for the PDF, so both sides share the same run boundaries.
 * What cannot be shown becomes a placeholder with a message, so a node is never dropped silently.
 */
#include "pdf_export/doc_node_mapping.h"

#include "rich_editor/core/document_node.h"

#include <QBuffer>
#include <QImageReader>

namespace pdf_mapping {
namespace {

using Kind = PdfNode::Kind;
using ListKind = PdfNode::ListKind;

// The node's own style on both sides (the colour of code and quote lines, the
// emoji font when the text holds one).
std::pair<PdfTextStyle, PdfTextStyle> nodeStyles(const PdfMappingContext &c, const PdfNode &node, bool emoji) {
  PdfTextStyle preview = c.styles.previewBase();
  PdfTextStyle pdf = c.styles.getPwFontStyle(QStringLiteral("normal"));
  if (node.kind == Kind::listItem && node.listKind == ListKind::code) {
    // For code lines an indent of -1 selects green text; any other indent gives white.
    const QColor colour = node.indent == -1 ? QColor(76, 175, 80) : QColor(Qt::white);
    preview.color = pdf.color = colour;
  } else if (node.kind == Kind::listItem && node.listKind == ListKind::blockquote) {
    preview.color = c.styles.getFontStyle(QStringLiteral("blockquote")).color;
    pdf.color = c.styles.getPwFontStyle(QStringLiteral("blockquote")).color;
  }
  // The emoji step comes last so that it works on the style with its final colour.
  if (emoji) {
    preview = c.styles.withEmoji(preview);
    pdf = c.styles.withEmoji(pdf);
  }
  return {preview, pdf};
}

// One marked stretch of text. Both ends count, so start 2 and end 4 cover three characters.
struct Span {
  QString id;
  int start, end;  // end included
  QString link;    // a link's address
};

PdfElementPtr placeholder(const PdfMappingContext &c, const QString &text, qreal width, qreal height) {
  return std::make_shared<PdfPlaceholderElement>(text, c.styles.previewBase(),
                                                 c.styles.getPwFontStyle(QStringLiteral("normal")), width, height);
}

PdfElementPtr mapText(const PdfMappingContext &c, const PdfNode &node, qreal b) {
  PdfTextElement::Spec spec;
  qreal textWidth = b;
  if (node.kind == Kind::listItem) {
    // A negative indent, as code lines may have, counts as 0. With a content width of 500 and
    // indent 2, x is 32 and the text gets 500 - 48 = 452.
    spec.x = 16.0 * qMax(0, node.indent);
    textWidth = b - (spec.x + 16);
    switch (node.listKind) {
    case ListKind::checkbox: spec.lead = node.isCheck ? PdfTextElement::Lead::checked : PdfTextElement::Lead::checkbox; break;
    case ListKind::ordered:
      spec.lead = PdfTextElement::Lead::number;
      spec.number = QString::number(node.index) + QLatin1Char('.');
      spec.numberPreview = c.styles.previewBase();
      spec.numberPdf = c.styles.getPwFontStyle(QStringLiteral("normal"));
      break;
    case ListKind::unordered: spec.lead = PdfTextElement::Lead::bullet; break;
    case ListKind::blockquote: spec.block = PdfTextElement::Block::quote; break;
    case ListKind::code: spec.block = PdfTextElement::Block::code; break;
    }
    // Quote and code blocks replace that width with one padded by 14 on both sides: at indent 0
    // and width 500 this is 500 - 14 - 14 = 472.
    if (spec.block != PdfTextElement::Block::none) textWidth = b - (spec.x + 14) - 14;
  }
  // Deep indents can use up the whole width, so the layout gets at least 1.
  auto layout = std::make_unique<StyledTextLayout>(node.text, textRuns(c, node), qMax(1.0, textWidth));
  return std::make_shared<PdfTextElement>(spec, std::move(layout), b);
}

std::optional<QSize> naturalSize(const PdfImageElement::Source &source) {
  // The buffer is declared before the reader so that it is destroyed after it; the reader keeps a
  // pointer to it.
  QBuffer buffer;
  QImageReader reader;
  if (source.path.isEmpty()) {
    buffer.setData(source.bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    reader.setDevice(&buffer);
  } else {
    reader.setFileName(source.path);
  }
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  // size() gives the stored size, before the orientation is applied. The Rotate90 bit is set in
  // every quarter-turn transformation, including Rotate270, so a 4000 x 3000 photo with such a
  // turn counts as 3000 x 4000.
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
  return size;
}

PdfElementPtr mapImage(const PdfMappingContext &c, const PdfNode &node, qreal pageHeight, qreal b) {
  if (pdf_images::isVideo(node.imageUrl))
    return placeholder(c, QStringLiteral("视频模块不支持导出或打印"), b, 200);
  // The node's alt text carries the picture's stored size, and its alignment further down.
  const std::optional<QSizeF> stored = pdf_images::reduceSize(node.altText);
  if (!stored) return placeholder(c, kUnreadablePicture, b, 40);
  PdfImageElement::Source source;
  if (const QString address = pdf_images::linkAddress(node.imageUrl); !address.isEmpty()) {
    // Linked pictures must already be in `images`; nothing is fetched here.
    if (!c.images || !c.images->contains(address)) return placeholder(c, kUnreadablePicture, b, 40);
    source.bytes = c.images->value(address);
  } else {
    const std::optional<QString> path = pdf_images::reduceUrl(node.imageUrl, c.dataPath);
    if (!path) return placeholder(c, kUnreadablePicture, b, 40);
    source.path = *path;
  }
  const std::optional<QSize> natural = naturalSize(source);
  // The check also protects shownPictureSize(), which divides by the natural width.
  if (!natural) return placeholder(c, kUnreadablePicture, b, 40);
  const QSizeF shown = shownPictureSize(*stored, QSizeF(*natural), pageHeight, b, c.maxPictureHeight);
  return std::make_shared<PdfImageElement>(std::move(source), shown, pdf_images::reduceAlignment(node.altText), b);
}

PdfElementPtr mapTable(const PdfMappingContext &c, const PdfNode &node, qreal b) {
  const qsizetype cells = node.rows.isEmpty() ? 0 : node.rows.first().size();
  // The first row sets the column count. At width 604, three columns are held to 150, five get
  // 120.8 and twelve are raised to 60, which makes 720 in all, wider than the content.
  const qreal column = qBound(60.0, b / qMax<qsizetype>(1, cells), 150.0);
  return std::make_shared<PdfTableElement>(node.rows, node.colAlign.value_or(QStringList()), column,
                                           c.styles.previewBase(), c.styles.pdfBase(), b);
}

}  // namespace

// Fits half the stored size to the page, taking the proportions from the picture itself. Stored
// and natural 800 x 2000 with page height 800, content width 500 and maximum height 700: the half
// is 400 x 1000, too tall, so the width becomes 780 * 400 / 1000 = 312 and the height 780. That is
// over 700, so the result is 280 x 700.
QSizeF shownPictureSize(QSizeF stored, QSizeF natural, qreal pageHeight, qreal contentWidth, qreal maxHeight) {
  const qreal w = stored.width() / 2, h = stored.height() / 2;
  qreal m = w;
  if (m > contentWidth) m = contentWidth;
  else if (h > pageHeight) m = (pageHeight - 20) * w / h;
  const qreal ratio = natural.height() / natural.width();
  qreal height = m * ratio;
  if (height > maxHeight) {
    height = maxHeight;
    m = height / ratio;
  }
  return {m, height};
}

// Cuts the node's text into consecutive runs: marked stretches get their named style on top of the
// node's, and the gaps keep the node's own.
QList<StyledTextLayout::Run> textRuns(const PdfMappingContext &c, const PdfNode &node) {
  const QString &text = node.text;
  const int n = int(text.size());
  const bool emoji = hasEmoji(text);
  const auto [nodePreview, nodePdf] = nodeStyles(c, node, emoji);
  auto named = [&](const QString &id, bool withEmoji) {
    PdfTextStyle preview = c.styles.styled(nodePreview, id, false);
    PdfTextStyle pdf = c.styles.styled(nodePdf, id, true);
    if (withEmoji) {
      preview = c.styles.withEmoji(preview);
      pdf = c.styles.withEmoji(pdf);
    }
    return std::pair{preview, pdf};
  };
  QList<StyledTextLayout::Run> runs;
  auto push = [&](int start, int length, const PdfTextStyle &preview, const PdfTextStyle &pdf, const QString &link = {}) {
    // An empty run is kept only as the first entry, so the list is never empty: empty text still
    // yields one run that carries its styles.
    if (length > 0 || runs.isEmpty()) runs.append({start, length, preview, pdf, link});
  };
  // A paragraph with a block type takes that one style throughout, and its markers are not looked
  // at.
  if (node.kind == Kind::paragraph && node.blockType) {
    const auto [preview, pdf] = named(*node.blockType, emoji);
    push(0, n, preview, pdf);
    return runs;
  }
  // Spans as the markers pair them: each end with the start seen last.
  QList<Span> spans;
  int lastStart = 0;
  for (const SpanMarker &m : node.markers) {
    if (m.isStart()) lastStart = m.offset;
    else spans.append({m.attribution.id(), lastStart, m.offset,
                       m.attribution.isLink() ? m.attribution.url().toString(QUrl::FullyEncoded) : QString()});
  }
  if (spans.isEmpty()) {
    push(0, n, nodePreview, nodePdf);
    return runs;
  }
  int plainStart = 0;
  // With n = 10 and one span from 3 to 5, the loop pushes plain text (0, length 3) and the span
  // (3, length 3), then goes on at 6; the last push adds (6, length 4).
  for (int i = 0; i < n;) {
    const Span *hit = nullptr;
    // Where spans overlap, the first in the list wins, and the next one can only start after its
    // end.
    for (const Span &s : spans)
      if (s.start <= i && s.end >= i) {
        hit = &s;
        break;
      }
    if (!hit) {
      ++i;
      continue;
    }
    push(plainStart, i - plainStart, nodePreview, nodePdf);
    // A marker may point past the text, so the end is cut to the last character. It stays at or
    // above i, so the loop always advances.
    const int end = qMin(hit->end, n - 1);
    // Emoji are looked for in this stretch alone, not in the whole text.
    const auto [preview, pdf] = named(hit->id, hasEmoji(QStringView(text).mid(i, end - i + 1)));
    push(i, end - i + 1, preview, pdf, hit->link);
    i = end + 1;
    plainStart = i;
  }
  push(plainStart, n - plainStart, nodePreview, nodePdf);
  return runs;
}

PdfElementPtr docNodeToComponentShow(const PdfMappingContext &context, const PdfNode &node, qreal pageHeight,
                                     qreal contentWidth) {
  // Kinds without a mapper leave the switch and get the general placeholder below.
  switch (node.kind) {
  case Kind::paragraph:
  case Kind::listItem: return mapText(context, node, contentWidth);
  case Kind::rule: return std::make_shared<PdfRuleElement>(contentWidth);
  case Kind::image: return mapImage(context, node, pageHeight, contentWidth);
  case Kind::table: return mapTable(context, node, contentWidth);
  case Kind::file: return placeholder(context, QStringLiteral("文件模块不支持导出或打印"), contentWidth, 40);
  case Kind::other: break;
  }
  return placeholder(context, QStringLiteral("当前内容不支持导出或打印"), contentWidth, 40);
}

PdfElementPtr docNodeToComponentShow(const PdfMappingContext &context, const DocumentNode &node, qreal pageHeight,
                                     qreal contentWidth) {
  // Editor nodes are first converted to PdfNode, so both overloads share one mapping.
  return docNodeToComponentShow(context, PdfNode::from(node), pageHeight, contentWidth);
}

}  // namespace pdf_mapping
