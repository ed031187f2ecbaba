// PageView: the page area's graphics view. A root item carries the canvas
// transform (EditorMachine.matrix); the layers are proxies under it in canvas
// coordinates. The view routes what never reaches items by itself: the wheel
// is the page's gestures' (their filter on the viewport takes it; the scene
// never scrolls), a finger's touch sequence stays the view's (a tap reaches
// the layers as a click), stylus and touch input go to the drawing
// surface while it is on top (and the mouse events synthesised from them are
// dropped there, so nothing draws twice).
#pragma once
#include <QGraphicsView>
#include <functional>

class Painter;
class QGraphicsItem;
class QGraphicsProxyWidget;
class QTouchEvent;

class PageView : public QGraphicsView {
  Q_OBJECT
public:
  explicit PageView(QWidget *parent = nullptr);
  ~PageView() override;

  QGraphicsItem *root() const { return root_; }
  void setCanvasTransform(const QTransform &t);

  // The surface that takes stylus and touch input while the drawing layer is
  // on top (null otherwise), and its proxy.
  void setDrawingTarget(Painter *painter, QGraphicsProxyWidget *proxy);
  // A view made inside a window that is already active never hears of the
  // activation, and its scene stays inactive (no item takes the focus): this
  // tells the scene once the window is active.
  void activateScene();
  // A viewport point in the drawing surface's coordinates.
  QPointF toPainter(QPointF viewportPoint) const;

protected:
  bool viewportEvent(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  bool routeTablet(QEvent *event);
  bool routeTouch(QEvent *event);
  void acceptTouch(QTouchEvent *touch);

  QGraphicsItem *root_ = nullptr;
  Painter *painter_ = nullptr;
  QGraphicsProxyWidget *painterProxy_ = nullptr;
  static constexpr double kTapSlop = 8;
  QPointF tapStart_;
  bool tapping_ = false;
};
