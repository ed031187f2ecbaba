// Painter: the drawing surface of the drawing layer. It stacks the three
// paint layers of a DrawingController (deep, center, up) and turns pointers
// into strokes: one pointer at a time; in pointer mode "PEN" only a stylus
// draws; the first stylus contact switches the controller to "PEN"; the
// stylus's eraser end erases for one stroke with a 30-wide eraser.
//
// Positions are layer coordinates (the surface covers the controller's
// window). Real mouse events arrive through mouseXxxEvent; touch and stylus
// events are routed by the page view to the pointer entry points. Mouse
// events synthesised from touch or stylus input are ignored, so nothing
// draws twice.
#pragma once
#include "base/pointer_kind.h"
#include "drawing_board/layer_painters.h"

#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class DrawingController;

class Painter : public QWidget {
  Q_OBJECT
public:
  // callback(changed, needRefresh): changed after every change of the records
  // or the history index; needRefresh when the surface switched to "PEN" or
  // put back a saved pen.
  using Callback = std::function<void(bool changed, bool needRefresh)>;
  static int &resetDelayMs();  // 1000; tests shorten it

  Painter(std::shared_ptr<DrawingController> controller, Callback callback, QWidget *parent = nullptr);
  ~Painter() override;

  void pointerDown(PointerKind kind, QPointF position);
  void pointerMove(PointerKind kind, QPointF position, double pressure = 1.0);
  void pointerUp(PointerKind kind, QPointF position);
  // A cancelled pointer (touch cancel): the stroke in progress is dropped
  // without a record and the count starts again.
  void pointerCancel();

  int pointerCount() const { return pointerCount_; }
  DrawingController *controller() const { return controller_.get(); }
  // The rectangle the last pointer move asked to repaint (layer coordinates).
  QRect lastMoveUpdate() const { return lastMoveUpdate_; }
  // Device pixels per layer unit used by the last paint.
  qreal lastPixelScale() const { return lastPixelScale_; }
  // The screen's layer caches; while they leave painting for later paints,
  // the surface asks for one each turn.
  DrawingLayers &layers() { return layers_; }

  // A picture's bands paint from layer caches of their own, the screen's left
  // alone: preparePicture paints them ahead over `ahead` (which holds `rows`)
  // at `scale` device pixels per unit before the screen's pixel ratio, until
  // `deadline`, on the lent pixels of `memory` where they are enough; true
  // when a paint of `rows` draws from them alone. Paints
  // between setPaintingPicture(true) and (false) use them; endPicture lets
  // them go.
  bool preparePicture(const QRectF &rows, const QRectF &ahead, qreal scale, const QDeadlineTimer &deadline,
                      const QImage &memory);
  void setPaintingPicture(bool on) { paintingPicture_ = on; }
  void endPicture() { picture_.reset(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void tabletEvent(QTabletEvent *event) override;

private:
  void callback(bool changed, bool needRefresh);
  QRect moveRect(QPointF position);

  std::shared_ptr<DrawingController> controller_;
  Callback callback_;
  DrawingLayers layers_;
  std::unique_ptr<DrawingLayers> picture_;
  bool paintingPicture_ = false;
  int pointerCount_ = 0;
  QTimer resetTimer_;
  bool inMove_ = false;
  QPointF lastPositions_[2];
  QPointF strokeStart_;
  QRectF lastShapeRect_;
  QRect lastMoveUpdate_;
  qreal lastPixelScale_ = 1;
};

namespace painter_input {
// Whether a mouse event is a real mouse's (not synthesised from touch or a stylus).
bool isRealMouse(const QMouseEvent &event);
// The pointer kind of a tablet event.
PointerKind tabletKind(const QTabletEvent &event);
}  // namespace painter_input
