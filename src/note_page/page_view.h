// PageView: the page area's graphics view. A root item carries the canvas
// transform (EditorMachine.matrix); the layers are proxies under it in canvas
// coordinates. The view routes what never reaches items by itself: the wheel
// is the page's gestures' (their filter on the viewport takes it; the scene
// never scrolls), a finger's touch sequence stays the view's (a tap reaches
// the layers as a click), stylus and touch input go to the drawing
// surface while it is on top (and the mouse events synthesised from them are
// dropped there, so nothing draws twice).
// The view is the window's focus object for every field of the page (text,
// title, node and shape fields), so the input method never hears of a focus
// move between them: the view ends a composition itself before a mouse press
// reaches the scene, and when the page switches layer or note. Ending drops
// the pre-edit (the platform's reset); a commit the platform sends meanwhile,
// or to the view once it lost the focus, is dropped too: raw pinyin never
// reaches a field.
// A field inside a proxy that takes the focus sets the input method's item
// transform to its own place in its proxied widget; the view, the real focus
// object, puts back its own place in the window, so the cursor rectangle the
// view answers (through proxies, canvas transform and zoom) lands under the
// caret.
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
  // Ends the composition under way (nothing when none): the platform input
  // method is reset and the field shows no pre-edit.
  void endComposition();
  bool isComposing() const { return composing_; }
  // A viewport point in the drawing surface's coordinates.
  QPointF toPainter(QPointF viewportPoint) const;

signals:
  void compositionChanged(bool composing);
  // The viewport took a new size (a view laid out while hidden gets its
  // real size only when it is shown).
  void viewportResized();

protected:
  bool viewportEvent(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;

private:
  void setComposing(bool on);
  void placeInputItem();
  bool routeTablet(QEvent *event);
  bool routeTouch(QEvent *event);
  void acceptTouch(QTouchEvent *touch);

  QGraphicsItem *root_ = nullptr;
  Painter *painter_ = nullptr;
  QGraphicsProxyWidget *painterProxy_ = nullptr;
  static constexpr double kTapSlop = 8;
  QPointF tapStart_;
  bool tapping_ = false;
  bool composing_ = false, ending_ = false;
};
