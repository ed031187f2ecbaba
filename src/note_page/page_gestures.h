// PageGestures: scrolling and zooming the canvas of the note page by hand.
// One event filter on the page view's viewport sees every pointer (a real
// mouse, each touch point, a stylus) and the wheel; it consumes only the
// wheel, everything else goes on to the layers. Mouse events synthesised from
// touch or a stylus are not pointers here, so a finger never counts twice.
//
//   - one finger (not a mouse) moves the canvas four times as far as it
//     moved: with the text on top, or with the drawing on top in pointer
//     mode "PEN"; a quick release flings it on, vertically, in 50 ms steps;
//   - two pointers zoom by the ratio of their distances;
//   - the wheel scrolls twice its delta (a notch of 120 is 120), Shift
//     sideways, Ctrl zooms a step besides; a trackpad's pixel deltas scroll
//     the same way and may fling at the end of the scroll.
// Growing past the canvas's bottom or right edge sends the note's new height
// or width to the web service once the controller has stored it.
#pragma once
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <optional>

class EditorMachine;
class NoteMachine;
class QTimer;
class QWheelEvent;
class QWidget;

class PageGestures : public QObject {
  Q_OBJECT
public:
  static constexpr int kFlingStepMs = 50;
  static constexpr double kDragFactor = 4;
  static constexpr double kFriction = 0.8;

  // Watches `viewport`; lives as long as the page that owns it.
  PageGestures(EditorMachine *editorMachine, NoteMachine *noteMachine, QWidget *viewport, QObject *parent);
  ~PageGestures() override;

  // Pointers down on the canvas, as counted.
  int pointerCount() const { return pointerCount_; }
  // Whether a fling is running.
  bool isFlinging() const;

  // The common scroll step of the wheel and the trackpad: delta in page
  // pixels (positive: down); Shift and Ctrl count when held here or as the
  // page's key handler saw them.
  void scrollBy(double delta, Qt::KeyboardModifiers held = Qt::NoModifier);
  // The growth calls with the callbacks that send the new size.
  void growDown();
  void growRight();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  enum class Kind { mouse, touch, stylus };
  // Times are the events' timestamps in milliseconds.
  void pointerDown(int id, QPointF position, quint64 time);
  void pointerMove(int id, Kind kind, QPointF position);
  void pointerUp(int id, quint64 time);
  void dragStep(QPointF position);
  void pinchStep();
  void wheel(QWheelEvent *event);
  void autoMove(quint64 now);
  void applyInertia();
  bool dragsCanvas(Kind kind) const;
  bool locked() const;
  void grow(Qt::Orientation direction);

  EditorMachine *em_;
  QPointer<NoteMachine> nm_;
  QPointer<QWidget> viewport_;

  int pointerCount_ = 0;
  QTimer *pointerResetTimer_ = nullptr;
  QTimer *flingTimer_ = nullptr;
  std::optional<QPointF> lastPointerOffset_, startPointerOffset_;
  quint64 pointerDownTime_ = 0;
  double velocity_ = 0;
  double dragDistance_ = 0;
  // Every pointer down, with its position since the last zoom step.
  QHash<int, std::optional<QPointF>> pointers_;
  std::optional<double> pinchDistance_;
  double pinchScale_ = 1;
};
