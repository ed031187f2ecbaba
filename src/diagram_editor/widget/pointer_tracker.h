// One pointer state machine for the diagram canvas, fed by mouse and touch
// events. A press waits; moving past the slop starts a scale gesture at the
// press point and steps it to where the pointer is, so a drag of few events
// goes as far as one of many (one pointer: scale 1; a second pointer makes it
// a pinch; a change of the pointer count ends the gesture with the count
// still down and starts it anew); a release before that is a tap; holding
// still for the long-press time makes it a long press, after which no drag is
// delivered. A mouse drag ends with pointer count 0.
#pragma once
#include "diagram_editor/policy/gesture_details.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QTimer>
#include <map>

class PointerTracker : public QObject {
  Q_OBJECT
public:
  struct Sink {
    virtual ~Sink() = default;
    // A new gesture begins at `local` (canvas coordinates): pick its target.
    virtual void pressed(QPointF local) = 0;
    virtual void tapped(const TapUpDetails &details) = 0;
    virtual void scaleStarted(const ScaleStartDetails &details) = 0;
    virtual void scaleUpdated(const ScaleUpdateDetails &details) = 0;
    virtual void scaleEnded(const ScaleEndDetails &details) = 0;
    virtual void longPressStarted(const LongPressStartDetails &details) = 0;
    virtual void longPressMoved(const LongPressMoveUpdateDetails &details) = 0;
    // The gesture is over (after its last callback, or abandoned).
    virtual void finished() = 0;
  };

  static constexpr int kLongPressMs = 500;
  static constexpr double kMouseSlop = 3;
  static constexpr double kTouchSlop = 18;

  explicit PointerTracker(Sink &sink, QObject *parent = nullptr);

  // `window` is in window pixels, `local` in canvas coordinates.
  void down(int id, QPointF local, QPointF window, PointerKind kind);
  void move(int id, QPointF local, QPointF window);
  void up(int id);
  // Ends whatever runs (a scale gesture ends with pointer count 0).
  void cancel();
  // Drops the gesture without further callbacks (after a failure).
  void reset();
  bool isActive() const { return state_ != State::idle; }
  int pointerCount() const { return int(pointers_.size()); }
  // Fires a pending long press now (tests).
  void fireLongPress();

private:
  enum class State { idle, pressed, scaling, longPress };
  struct Pointer {
    QPointF local, window;
  };
  QPointF focal() const;
  QPointF localFocal() const;
  double span() const;
  void startScale();
  // A step of the scale gesture to where the pointers are now.
  void update();
  void endScale(int remaining);
  void finish();

  Sink &sink_;
  State state_ = State::idle;
  PointerKind kind_ = PointerKind::mouse;
  std::map<int, Pointer> pointers_;
  QPointF pressLocal_, pressWindow_;
  QPointF lastFocal_;
  double initialSpan_ = 0;
  QTimer longPress_;
  QElapsedTimer clock_;
  QPointF lastVelocityPoint_;
  qint64 lastVelocityTime_ = 0;
  QPointF velocity_;
};
