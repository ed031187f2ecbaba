/*
 * Holds rendered images for the pages around the visible rows and lets the others go. follow()
 * turns the controller's render list into rows, requests the nearby pages that have no image and
 * clears distant ones; onRendered() stores what the renderer sends back. Both depend on rows_, the
 * last rows acted on: it lets follow() skip an unchanged window and lets onRendered() reject a
 * page that is now too far away.
 */
#include "editor/pdf_pages.h"

#include "base/connect_guarded.h"
#include "editor/editor_machine.h"
#include "editor/pdf_renderer.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPdfPages, "editor.pdfpages", QtWarningMsg)

PdfPages::PdfPages(EditorMachine *em, std::unique_ptr<PdfRenderer> renderer, int pageCount, int pageHeight)
    : em_(em), renderer_(std::move(renderer)), pageCount_(std::max(0, pageCount)), pageHeight_(pageHeight) {
  entries_.reserve(pageCount_);
  // Every page gets its entry up front, numbered from 1, so onRendered() never has to insert one.
  for (int n = 1; n <= pageCount_; ++n) entries_.insert(n, PdfPageEntry{renderer_->documentId(), QImage()});
  connectGuarded(renderer_.get(), &PdfRenderer::rendered, this, lcPdfPages, "pdf page",
                 [this](int page, const QImage &image, const QImage &half) { onRendered(page, image, half); });
  if (em_) connectGuarded(em_, &EditorMachine::geometryChanged, this, lcPdfPages, "pdf window", [this] { follow(); });
}

PdfPages::~PdfPages() = default;

const QString &PdfPages::documentId() const { return renderer_->documentId(); }

QList<int> PdfPages::rendered() const {
  QList<int> out;
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
    if (!it->data.isNull()) out << it.key();
  std::sort(out.begin(), out.end());
  return out;
}

QSize PdfPages::renderSize(int pageHeight) {
  double w = 1800, h = 2.0 * std::max(1, pageHeight);
  // One factor scales both sides, which keeps the proportions. A page height of 8192 asks for 1800
  // x 16384; the side limit gives 0.5 and the result is 900 x 8192.
  double f = std::min({1.0, kMaxSide / w, kMaxSide / h});
  f = std::min(f, std::sqrt(double(kMaxPixels) / (w * h)));
  return QSize(std::max(1, int(w * f)), std::max(1, int(h * f)));
}

QList<int> PdfPages::shownRows(const QStringList &rendPageList) {
  QList<int> rows;
  for (const QString &key : rendPageList) {
    const qsizetype dash = key.indexOf(u'-');
    // "12-1" yields row 12, while "12-2" is another column and is skipped, as is a key with no
    // dash or nothing before it.
    if (dash <= 0 || key.mid(dash + 1) != QLatin1String("1")) continue;
    bool ok = false;
    const int r = key.left(dash).toInt(&ok);
    if (ok && r >= 1 && !rows.contains(r)) rows << r;
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The order is the rendering priority, because the renderer takes from the front. Rows 4 and 5 of
// a 20-page document give 4, 5, 6, 3.
QList<int> PdfPages::wantedPages(const QList<int> &rows, int pageCount) {
  QList<int> out;
  auto add = [&](int page) {
    if (page >= 1 && page <= pageCount && !out.contains(page)) out << page;
  };
  for (int r : rows) add(r);
  if (rows.isEmpty()) return out;
  const int first = *std::min_element(rows.begin(), rows.end());
  const int last = *std::max_element(rows.begin(), rows.end());
  for (int d = 1; d <= kNear; ++d) {
    add(last + d);
    add(first - d);
  }
  return out;
}

bool PdfPages::keeps(int page, const QList<int> &rows) {
  if (rows.isEmpty()) return true;
  const int first = *std::min_element(rows.begin(), rows.end());
  const int last = *std::max_element(rows.begin(), rows.end());
  // Rows 4 and 5 keep pages 1 to 8. This range is wider than the one rendered ahead, so scrolling
  // back a little finds the images still there.
  return page >= first - kKeep && page <= last + kKeep;
}

void PdfPages::follow() {
  if (!em_) return;
  const QList<int> rows = shownRows(em_->geometry().rendPageList);
  // Scrolled sideways past the first column: nothing to show, nothing to drop.
  if (rows.isEmpty() || rows == rows_) return;
  rows_ = rows;
  QList<int> wanted;
  for (int page : wantedPages(rows, pageCount_))
    if (entries_.value(page).data.isNull()) wanted << page;
  // This replaces the renderer's queue, so an empty list also matters: it cancels requests for
  // pages scrolled past.
  renderer_->setWanted(wanted, renderSize(pageHeight_));
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->data.isNull() || keeps(it.key(), rows)) continue;
    it->data = QImage();
    it->half = QImage();
    emit pageChanged(it.key());
  }
}

void PdfPages::onRendered(int page, const QImage &image, const QImage &half) {
  auto it = entries_.find(page);
  // Scrolled away while it rendered: not kept.
  if (it == entries_.end() || !keeps(page, rows_)) return;
  // A failed page is stored as null and still announced; follow() asks for it again once the rows
  // change and it is still near.
  if (image.isNull()) qCWarning(lcPdfPages) << "page" << page << "gave no image";
  it->data = image;
  it->half = half;
  emit pageChanged(page);
}
