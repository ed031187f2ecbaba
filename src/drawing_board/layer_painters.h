// The three layer painters of the drawing surface. The deep and center layers
// are cached as transparent images of the visible part of the window only, at
// the view's pixel scale (zoom x device pixel ratio), on a pixel grid anchored
// at the layer's origin. A cached image is redrawn from scratch only when its
// layer list was replaced or emptied, or the scale changed, or the visible
// part jumped away (a paint of a part of it keeps it whole); when the
// visible part moves (scrolling), what stays
// visible is moved over and only the uncovered strips are painted. Contents
// appended since the last paint (a finished stroke, a merge) are painted onto
// it. Erasers clear only inside
// their own layer image. Strokes of many points are painted in tiles on
// several threads. The up layer paints the stroke in progress directly,
// an eraser as a preview in its background colour.
//
// A view connects the controller's deepRepaint/centerRepaint/upRepaint to its
// update() and calls DrawingLayers::paint from its paint event with a painter
// in layer coordinates.
#pragma once
#include "drawing_board/drawing_controller.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

// A cached transparent image of one layer list.
class LayerImage {
public:
  // darkPage: the inks as shown on the dark page (painter_tool::paintContent).
  void paint(QPainter &target, const ContentList &contents, quint64 generation, const QRectF &visible,
             qreal pixelScale, bool darkPage = false);
  // Forgets the image (the next paint redraws it).
  void reset() { image_ = QImage(); }
  const QImage &image() const { return image_; }

private:
  // Moves the image over to the grid rect `pixels` and paints the uncovered part.
  void moveTo(const QRect &pixels, const ContentList &contents);
  // Paints contents [from, to) onto the grid rect `grid` of the image; much
  // to stroke is painted in tiles on several threads.
  void drawContents(const QRect &grid, const ContentList &contents, size_t from, size_t to);

  QImage image_;
  QRect pixels_;  // device pixels of the grid that the image covers
  qreal scale_ = 0;
  quint64 generation_ = 0;
  size_t painted_ = 0;  // contents painted onto the image
  bool needsClear_ = true;
  bool darkPage_ = false;
};

class DeepPainter {
public:
  explicit DeepPainter(const DrawingController *controller) : controller_(controller) {}
  void paint(QPainter &painter, const QRectF &visible, qreal pixelScale);
  const DrawingController *controller() const { return controller_; }

private:
  const DrawingController *controller_;
  LayerImage cache_;
};

class CenterPainter {
public:
  explicit CenterPainter(const DrawingController *controller) : controller_(controller) {}
  void paint(QPainter &painter, const QRectF &visible, qreal pixelScale);
  const DrawingController *controller() const { return controller_; }

private:
  const DrawingController *controller_;
  LayerImage cache_;
};

class UpPainter {
public:
  explicit UpPainter(const DrawingController *controller) : controller_(controller) {}
  // Nothing without a stroke in progress.
  void paint(QPainter &painter) const;
  const DrawingController *controller() const { return controller_; }

private:
  const DrawingController *controller_;
};

// The three painters, bottom to top.
class DrawingLayers {
public:
  explicit DrawingLayers(const DrawingController *controller)
      : deep(controller), center(controller), up(controller) {}
  // visible: the part of the window to paint, in layer coordinates (the
  // painter maps them to its device); pixelScale: device pixels per unit.
  void paint(QPainter &painter, const QRectF &visible, qreal pixelScale);

  DeepPainter deep;
  CenterPainter center;
  UpPainter up;
};
