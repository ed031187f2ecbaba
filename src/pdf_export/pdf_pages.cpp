/*
 * Turns page groups into columns of elements, cuts the columns into page slices and paints them.
 * For the PDF, buildColumns() makes the columns, flow() only measures and places, and
 * paintDocument() paints each resulting page through paintPdfPage(). Slices hold indexes, not
 * elements, so painting needs the same columns that were flowed. The preview skips flow() and
 * paints one column straight into a fixed box.
 */
#include "pdf_export/pdf_pages.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace pdf_pages {
namespace {
constexpr qreal kGap = 4;
// Tolerance for rounding in summed heights, so that an element that exactly fills the page is not
// pushed off it.
constexpr qreal kEps = 1e-6;

bool cancelled(const jobs::CancelToken *cancel) { return cancel && cancel->isCancelled(); }

// Paints the part [from, from + height) of an element at y.
void paintSlice(QPainter &p, const PdfElement &e, qreal from, qreal height, qreal y, PaintTarget target) {
  p.save();
  // The painter already stands at the side margin, so the clip starts at minus that margin and
  // spans the paper's full width. Its height matters because an element may paint more than the
  // part asked for.
  p.setClipRect(QRectF(-kSideMargin, y, kPageWidth, height), Qt::IntersectClip);
  p.translate(0, y - from);
  e.paint(p, target, from, from + height);
  p.restore();
}

// The last break inside (from, limit], or none.
std::optional<qreal> lastBreak(const PdfElement &e, qreal from, qreal limit) {
  std::optional<qreal> found;
  // The loop may stop at the first break past the limit because breaks ascend. A break at from
  // itself is refused, as cutting there would place nothing.
  for (qreal b : e.breaks()) {
    if (b > limit + kEps) break;
    if (b > from + kEps) found = b;
  }
  return found;
}
}  // namespace

std::optional<int> groupNumber(int i, int startPage) {
  // With start page 2, group 0 has no number, group 1 gets 1 + 2 - 2 = 1 and group 2 gets 2.
  if (startPage >= 1 && i + 1 >= startPage) return i + 2 - startPage;
  return std::nullopt;
}

QString numberText(const QString &style, int n) {
  QString out = style;
  const qsizetype at = out.indexOf(QLatin1Char('1'));
  // Only one position is replaced, so the digits of n are not searched again: "- 1 -" with 11
  // becomes "- 11 -".
  if (at >= 0) out.replace(at, 1, QString::number(n));
  return out;
}

Qt::Alignment horizontal(int position) {
  if (position == 1) return Qt::AlignLeft;
  if (position == 3) return Qt::AlignRight;
  return Qt::AlignHCenter;
}

Column buildColumn(const PdfMappingContext &context, const QList<PdfNode> &group, bool first, const QString &title) {
  Column column;
  qreal pending = 0;
  if (first) {
    column.append({0, std::make_shared<PdfLineElement>(title, context.styles.getFontStyle(QStringLiteral("header3")),
                                                       context.styles.getPwFontStyle(QStringLiteral("header3")),
                                                       kContentWidth, 24, Qt::AlignTop | Qt::AlignHCenter)});
    // Carried into the first node's gap, which becomes 4 + 4 = 8 below the title.
    pending = kGap;
  }
  for (qsizetype i = 0; i < group.size(); ++i) {
    const bool joined = i > 0 && group[i].isQuoteOrCode() && group[i - 1].isQuoteOrCode();
    const qreal gap = pending + (joined ? 0 : kGap);
    pending = 0;
    column.append({gap, pdf_mapping::docNodeToComponentShow(context, group[i], kPreviewHeight, kContentWidth)});
  }
  return column;
}

QList<Column> buildColumns(const PdfMappingContext &context, const PdfSource &source, const jobs::CancelToken *cancel) {
  QList<Column> columns;
  if (source.groups.isEmpty()) {
    columns.append(buildColumn(context, {}, true, source.title));
    return columns;
  }
  // A cancelled run returns the columns built so far; the caller has to ask the token whether the
  // list is complete.
  for (qsizetype i = 0; i < source.groups.size() && !cancelled(cancel); ++i)
    columns.append(buildColumn(context, source.groups[i], i == 0, source.title));
  return columns;
}

// Places each element whole if it fits, else moves it to a new page, else cuts it. With a body of
// 100, heights 60 and 50 and a gap of 4 before the second, the second would start at 64 with 36
// left, so it opens page two at 0.
QList<Page> flow(const QList<Column> &columns, qreal bodyHeight) {
  QList<Page> pages;
  for (int g = 0; g < columns.size(); ++g) {
    pages.append(Page{g, {}});
    qreal y = 0;
    bool fresh = true;      // nothing placed on this page yet
    bool firstPage = true;  // gaps count on the group's first page, not at the top of the next ones
    const Column &column = columns[g];
    for (int i = 0; i < column.size(); ++i) {
      const PdfElement &e = *column[i].element;
      const qreal h = e.height();
      // Added before the fit test, so an element that moves to the next page loses its gap when y
      // returns to 0.
      if (!fresh || firstPage) y += column[i].gap;
      qreal from = 0;
      for (;;) {
        const qreal rest = h - from, room = bodyHeight - y;
        if (rest <= room + kEps) {
          pages.last().slices.append({i, from, rest, y});
          y += rest;
          fresh = false;
          break;
        }
        // Whole on the next page when it fits there.
        if (!fresh && from == 0 && h <= bodyHeight) {
          pages.append(Page{g, {}});
          y = 0;
          fresh = true;
          firstPage = false;
          continue;
        }
        // On an empty page of 100, an element 250 high with breaks every 30 is cut at 90, then at
        // 180, and its last 70 fit on the third page.
        std::optional<qreal> cut = lastBreak(e, from, from + room);
        if (!cut && !fresh) {
          pages.append(Page{g, {}});
          y = 0;
          fresh = true;
          firstPage = false;
          continue;
        }
        // No break fits: cut at the page end.
        const qreal to = cut ? *cut : from + qMax(room, 1.0);
        pages.last().slices.append({i, from, to - from, y});
        pages.append(Page{g, {}});
        y = 0;
        fresh = true;
        firstPage = false;
        from = to;
      }
    }
  }
  return pages;
}

void paintPdfPage(QPainter &p, const Page &page, const QList<Column> &columns, const PdfPageSettings &settings,
                  const PdfStyleSheet &styles) {
  const PdfTextStyle normal = styles.getPwFontStyle(QStringLiteral("normal"));
  if (settings.headerPosition != 0) {
    const QRectF band(kSideMargin, kBandSpace, kContentWidth, kBand - kBandSpace);
    paintStyledLine(p, band, settings.header, normal, horizontal(settings.headerPosition) | Qt::AlignTop,
                    PaintTarget::pdf);
  }
  p.save();
  p.translate(kSideMargin, kBand);
  const Column &column = columns[page.group];
  for (const Slice &s : page.slices) paintSlice(p, *column[s.item].element, s.from, s.height, s.y, PaintTarget::pdf);
  p.restore();
  // The number belongs to the group, so all pages that one group flows over show the same number.
  const std::optional<int> number = groupNumber(page.group, settings.startPage);
  if (settings.numberPosition != 0 && number) {
    const QRectF band(kSideMargin, kPageHeight - kBand, kContentWidth, kBand - kBandSpace);
    paintStyledLine(p, band, numberText(settings.numberStyle, *number), normal,
                    horizontal(settings.numberPosition) | Qt::AlignBottom, PaintTarget::pdf);
  }
}

QString paintDocument(QPagedPaintDevice &device, const QList<Column> &columns, const PdfPageSettings &settings,
                      const PdfStyleSheet &styles, const jobs::CancelToken *cancel) {
  const QList<Page> pages = flow(columns);
  QPainter p;
  if (!p.begin(&device)) return QStringLiteral("无法写入PDF文件");
  // Pages are painted in points, 72 to the inch: a 72 dpi writer gets scale 1, a 600 dpi printer
  // about 8.33.
  const qreal scale = device.logicalDpiX() / 72.0;
  for (qsizetype i = 0; i < pages.size(); ++i) {
    if (cancelled(cancel)) break;
    // Beginning the painter already opens the first page, so a new one is asked for only from the
    // second on.
    if (i > 0 && !device.newPage()) {
      p.end();
      return QStringLiteral("无法写入PDF文件");
    }
    p.save();
    p.scale(scale, scale);
    paintPdfPage(p, pages[i], columns, settings, styles);
    p.restore();
  }
  p.end();
  // Asked again after the loop, so a cancellation that arrives during the last page is reported
  // too.
  return cancelled(cancel) ? QStringLiteral("已取消") : QString();
}

QString writePdf(const QString &path, const QString &title, const QList<Column> &columns,
                 const PdfPageSettings &settings, const PdfStyleSheet &styles, const jobs::CancelToken *cancel) {
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return out.errorString();
  QString error;
  {
    // The writer lives in an inner scope so that it is finished with the file before the file's
    // errors are checked and it is closed.
    QPdfWriter writer(&out);
    writer.setResolution(72);
    // Zero margins put the origin at the paper's corner, where paintPdfPage() expects it.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Korvane"));
    error = paintDocument(writer, columns, settings, styles, cancel);
  }
  // Write failures show up on the file, not in the painting result; flushing brings out those
  // still buffered. An earlier error is kept.
  if (error.isEmpty() && (out.error() != QFileDevice::NoError || !out.flush())) error = out.errorString();
  out.close();
  return error;
}

void paintPreviewPage(QPainter &p, const Column &column, int group, const PdfPageSettings &settings,
                      const PdfStyleSheet &styles, const QRectF &exposed) {
  const QRectF page(0, 0, kPreviewWidth, kPreviewHeight);
  p.fillRect(page.intersected(exposed), Qt::white);
  const bool header = settings.headerPosition != 0;
  const std::optional<int> number = groupNumber(group, settings.startPage);
  const bool numbers = settings.numberPosition != 0 && number;
  // The column box is the same with or without bands: 16 + 44 for a header equals the plain 60,
  // and likewise at the bottom.
  const qreal left = 60, top = header ? 16 : 60, bottom = kPreviewHeight - (numbers ? 16 : 60);
  const PdfTextStyle base = styles.previewBase();
  if (header)
    paintStyledLine(p, QRectF(left, top, kContentWidth, 44), settings.header, base,
                    horizontal(settings.headerPosition) | Qt::AlignTop, PaintTarget::preview);
  if (numbers)
    paintStyledLine(p, QRectF(left, bottom - 44, kContentWidth, 44), numberText(settings.numberStyle, *number), base,
                    horizontal(settings.numberPosition) | Qt::AlignBottom, PaintTarget::preview);
  const qreal columnTop = top + (header ? 44 : 0);
  const qreal columnBottom = bottom - (numbers ? 44 : 0);
  p.save();
  p.setClipRect(QRectF(left, columnTop, kContentWidth, columnBottom - columnTop).intersected(exposed), Qt::IntersectClip);
  qreal y = columnTop;
  for (const Item &item : column) {
    y += item.gap;
    const qreal h = item.element->height();
    // Items run downwards, so nothing after this one can be visible. Items above the exposed part
    // are skipped below but still advance y.
    if (y >= columnBottom || y >= exposed.bottom()) break;
    if (y + h >= exposed.top()) {
      p.save();
      p.translate(left, y);
      // The exposed range is shifted by y into the element's own coordinates, so it can start
      // below 0 or end past the height.
      item.element->paint(p, PaintTarget::preview, exposed.top() - y, exposed.bottom() - y);
      p.restore();
    }
    y += h;
  }
  p.restore();
}

}  // namespace pdf_pages
