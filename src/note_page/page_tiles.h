// The views the note page stacks under and into its canvas for the drawing
// layer: the page tiles (RenderListPanel), the drawing layer's background
// picture (PaintBoardBg) and the drawing surface's box (PaintBoard).
#pragma once
#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <memory>

class DrawingController;
class EditorMachine;
class Painter;

// The paper of the canvas: tiles 900 wide and one tile height high, filled
// with the tile colour, only those named in the render list. The widget
// covers just the rendered tiles (origin()), never the whole canvas, so a
// long canvas costs no more than the render window. A note with a PDF shows
// plain tiles until its pages are rendered.
class RenderListPanel : public QWidget {
  Q_OBJECT
public:
  RenderListPanel(EditorMachine *editorMachine, QWidget *parent = nullptr);
  // Re-reads the render list and the geometry; the page places the widget at
  // origin() (canvas coordinates, before the old-note offset).
  void refresh(const QColor &tileColor, bool transparent);
  QPoint origin() const { return origin_; }
  QSize areaSize() const { return area_; }
  QStringList tiles() const { return tiles_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  EditorMachine *em_;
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
    bool operator==(const Shown &) const = default;
  };
  std::optional<Shown> shown_;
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
// controller after a pen switch.
class PaintBoard : public QWidget {
  Q_OBJECT
public:
  PaintBoard(EditorMachine *editorMachine, std::shared_ptr<DrawingController> controller, QWidget *parent = nullptr);
  Painter *painter() const { return painter_; }
  // The controller's window size, within the largest widget size.
  void refresh();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  Painter *painter_ = nullptr;
  std::shared_ptr<DrawingController> controller_;
};
