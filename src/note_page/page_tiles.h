// The views the note page stacks under and into its canvas for the drawing
// layer: the page tiles (RenderListPanel), the drawing layer's background
// picture (PaintBoardBg) and the drawing surface's box (PaintBoard).
#pragma once
#include "note_page/page_capture.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QHash>
#include <QWidget>
#include <optional>
#include <memory>

class DrawingController;
class EditorMachine;
class PdfBackground;
class PdfPages;
class QTimer;
class Painter;

// The paper of the canvas: tiles 900 wide and one tile height high, filled
// with the tile colour, only those named in the render list. The widget
// covers just the rendered tiles (origin()), never the whole canvas, so a
// long canvas costs no more than the render window. A note with a background
// PDF shows page r in row r of the first column, scaled to fit its tile (also
// while the tiles are transparent for an export); until page 1 has an image,
// tile "1-1" shows the PDF's notice (loading, missing or unreadable).
class RenderListPanel : public QWidget {
  Q_OBJECT
public:
  RenderListPanel(EditorMachine *editorMachine, QWidget *parent = nullptr);
  // Where the notice of tile "1-1" comes from (none: no notice).
  void setPdfBackground(PdfBackground *background);
  // Re-reads the render list and the geometry; the page places the widget at
  // origin() (canvas coordinates, before the old-note offset). The notice's
  // spinner and text take spinnerColor and textColor.
  void refresh(const QColor &tileColor, bool transparent, const QColor &spinnerColor = QColor(),
               const QColor &textColor = QColor());
  QPoint origin() const { return origin_; }
  QSize areaSize() const { return area_; }
  QStringList tiles() const { return tiles_; }
  // The notice shown on tile "1-1" now ("" none).
  QString shownNotice() const;

signals:
  // A PDF page's image was painted.
  void pdfPagePainted(int page);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QRectF tileRect(int row, int column) const;
  void paintNotice(QPainter &p, const QRectF &tile, const QString &text);
  // The image of a PDF page that suits the painter's scale; null when none.
  QImage pageImage(const QPainter &p, int row) const;
  // The page's image at `size` device pixels, made once per image and size:
  // a zoomed page is scaled once, not on every paint.
  QImage scaledPage(int row, const QImage &image, QSize size);
  void followPages();
  // The last refresh again, painted anew.
  void repaintAll();

  EditorMachine *em_;
  QPointer<PdfBackground> background_;
  // The pages followed, and the colours of the last refresh.
  QPointer<PdfPages> pages_;
  QColor spinner_, text_;
  QTimer *spin_ = nullptr;
  int spinStep_ = 0;
  QStringList tiles_;
  QPoint origin_;
  QSize area_;
  QColor color_;
  int firstRow_ = 1, firstColumn_ = 1;
  double tileHeight_ = 1286;
  // What the last refresh showed.
  struct Shown {
    QColor color;
    double tileHeight, pageWidth, paintWidth;
    int rows, columns;
    QStringList tiles;
    const void *pages;
    QString notice;
    QColor spinner, text;
    bool operator==(const Shown &) const = default;
  };
  std::optional<Shown> shown_;
  struct Scaled {
    qint64 source = 0;  // cacheKey() of the image it was made from
    QImage image;
  };
  QHash<int, Scaled> scaled_;  // by page row, for the rows shown
};

// The background picture of the drawing layer: the controller's picture
// bytes decoded at bgWidth x bgHeight. Bytes that do not decode, or whose
// picture would pass the image allocation limit, show nothing.
class PaintBoardBg : public QWidget {
  Q_OBJECT
public:
  explicit PaintBoardBg(std::shared_ptr<DrawingController> controller, QWidget *parent = nullptr);
  void refresh();
  bool hasPicture() const { return !picture_.isNull(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::shared_ptr<DrawingController> controller_;
  QByteArray decodedFrom_;
  QSize decodedSize_;
  QImage picture_;
};

// The drawing surface's box: the controller's window size, holding the
// Painter. Its callback hides the layer tip on a change and refreshes the
// controller after a pen switch. A picture's bands are prepared in steps
// (the Painter's picture caches).
class PaintBoard : public QWidget, public page_capture::SteppedLayer {
  Q_OBJECT
public:
  PaintBoard(EditorMachine *editorMachine, std::shared_ptr<DrawingController> controller, QWidget *parent = nullptr);
  Painter *painter() const { return painter_; }
  // The controller's window size, within the largest widget size.
  void refresh();

  bool prepareRows(const QRect &rows, const QRect &ahead, double scale, const QDeadlineTimer &deadline,
                   const QImage &memory) override;
  void renderRows(QPainter &painter, const QRect &rows) override;
  void endRows() override;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  Painter *painter_ = nullptr;
  std::shared_ptr<DrawingController> controller_;
};
