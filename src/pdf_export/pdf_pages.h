// The pages of the PDF output and of its preview. A page group becomes a
// column of elements with gaps; the PDF flows each column over as many A4
// pages as it needs (breaking inside text between lines and inside tables
// between rows), with the header and page-number bands; the preview shows one
// page per group, cut at its inner box.
#pragma once
#include "base/job.h"
#include "pdf_export/doc_node_mapping.h"

#include <QList>
#include <QString>
#include <atomic>
#include <optional>

class QPagedPaintDevice;
class QPainter;

// The header and page-number choices of the export page.
struct PdfPageSettings {
  // 0 none, 1 left, 2 centre, 3 right.
  int headerPosition = 0;
  QString header;
  QString numberStyle = QStringLiteral("第 1 页");
  int numberPosition = 0;
  // The group numbered 1; 0 or less: no numbers.
  int startPage = 0;
};

namespace pdf_pages {

inline constexpr qreal kUnit = 28.346456692913385;  // points per centimetre
inline constexpr qreal kPageWidth = 21 * kUnit, kPageHeight = 29.7 * kUnit;
inline constexpr qreal kSideMargin = 2 * kUnit, kBand = 2 * kUnit, kBandSpace = 0.6 * kUnit;
inline constexpr qreal kBodyHeight = kPageHeight - 2 * kBand;
inline constexpr qreal kPreviewWidth = 604, kPreviewHeight = 862.8571428571429, kContentWidth = 482;
inline const QStringList kNumberStyles{QStringLiteral("第 1 页"), QStringLiteral(" 1 "), QStringLiteral("- 1 -")};

// The number of group i (from 0) with start page S, or none.
std::optional<int> groupNumber(int i, int startPage);
// The style with its first "1" replaced by n.
QString numberText(const QString &style, int n);
Qt::Alignment horizontal(int position);

// One element of a column and the space above it.
struct Item {
  qreal gap = 0;
  PdfElementPtr element;
};
using Column = QList<Item>;

// A group's column: the title first on the first group, gaps of 4 between
// nodes but not between consecutive quote and code lines.
Column buildColumn(const PdfMappingContext &context, const QList<PdfNode> &group, bool first, const QString &title);
// Every group's column; with no group one column holding the title.
QList<Column> buildColumns(const PdfMappingContext &context, const PdfSource &source,
                           const jobs::CancelToken *cancel = nullptr);

// A piece of a column's item placed on a PDF page.
struct Slice {
  int item;
  qreal from, height;  // inside the element
  qreal y;             // on the page body
};
struct Page {
  int group;
  QList<Slice> slices;
};
// Flows every column over pages of `bodyHeight`; each column starts a page.
QList<Page> flow(const QList<Column> &columns, qreal bodyHeight = kBodyHeight);

// Paints one A4 page in points (origin at the paper's top-left).
void paintPdfPage(QPainter &p, const Page &page, const QList<Column> &columns, const PdfPageSettings &settings,
                  const PdfStyleSheet &styles);
// Writes the pages onto a paged device (a PDF writer or a printer). "" or what went wrong.
QString paintDocument(QPagedPaintDevice &device, const QList<Column> &columns, const PdfPageSettings &settings,
                      const PdfStyleSheet &styles, const jobs::CancelToken *cancel = nullptr);
// Writes a PDF file. "" or what went wrong.
QString writePdf(const QString &path, const QString &title, const QList<Column> &columns,
                 const PdfPageSettings &settings, const PdfStyleSheet &styles, const jobs::CancelToken *cancel = nullptr);

// Paints the preview page of group i (604 x 862.857 logical pixels; white, no
// shadow) inside `exposed`.
void paintPreviewPage(QPainter &p, const Column &column, int group, const PdfPageSettings &settings,
                      const PdfStyleSheet &styles, const QRectF &exposed);

}  // namespace pdf_pages
