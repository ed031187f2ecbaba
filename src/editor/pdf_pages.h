// PdfPages: the pages of a note's opened background PDF, as the page tiles
// show them: one entry per page with the document's id and the page's image
// (none while not rendered). Pages are rendered when their row enters the
// controller's render window or lies next to it, and dropped again when far
// from it, so a long PDF costs no more than the few pages around the view.
// Every page is rendered at the same size, twice that of its tile.
#pragma once
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <memory>

class EditorMachine;
class PdfRenderer;

struct PdfPageEntry {
  QString id;   // the opened document's id
  QImage data;  // null: not rendered yet, dropped, or no image could be made
  QImage half;  // data at half its size: the tile's own size
};

class PdfPages : public QObject {
  Q_OBJECT
public:
  // Rows around the render window that are rendered, and the distance
  // beyond which an image is dropped.
  static constexpr int kNear = 1;
  static constexpr int kKeep = 3;
  // The largest rendered image: a side, and pixels in all.
  static constexpr int kMaxSide = 8192;
  static constexpr qint64 kMaxPixels = 32LL * 1024 * 1024;

  // Follows em's render window from now on; renderer is the open document.
  PdfPages(EditorMachine *em, std::unique_ptr<PdfRenderer> renderer, int pageCount, int pageHeight);
  ~PdfPages() override;

  const QString &documentId() const;
  int pageCount() const { return pageCount_; }
  int pageHeight() const { return pageHeight_; }
  const QHash<int, PdfPageEntry> &entries() const { return entries_; }
  // The page's image; null when it has none now.
  QImage image(int page) const { return entries_.value(page).data; }
  // The image at the tile's size (half that of image()).
  QImage halfImage(int page) const { return entries_.value(page).half; }
  // Page numbers holding an image now, ascending.
  QList<int> rendered() const;
  PdfRenderer *renderer() const { return renderer_.get(); }

  // 1800 x 2h scaled down (never up) to the image limits, at least 1 x 1.
  static QSize renderSize(int pageHeight);
  // The rows of column 1 in a render list ("row-column" keys).
  static QList<int> shownRows(const QStringList &rendPageList);
  // The pages to render for the rows shown: those rows first, top down, then
  // the rows next to them; only pages that exist.
  static QList<int> wantedPages(const QList<int> &rows, int pageCount);
  // Whether a page's image is kept while these rows are shown.
  static bool keeps(int page, const QList<int> &rows);

  // Brings the rendering up to date with the render window (also run on
  // every geometry change of the controller).
  void follow();

signals:
  // A page's image arrived or was dropped.
  void pageChanged(int page);

private:
  void onRendered(int page, const QImage &image, const QImage &half);

  EditorMachine *em_;
  std::unique_ptr<PdfRenderer> renderer_;
  int pageCount_;
  int pageHeight_;
  QHash<int, PdfPageEntry> entries_;
  QList<int> rows_;
};
