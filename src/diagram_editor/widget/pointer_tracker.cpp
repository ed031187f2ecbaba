/*
 * Turns pointer presses, moves and releases into taps, long presses and scale gestures for one
 * sink. A press enters the pressed state and arms a timer; the timer, a move past the slop or a
 * second pointer decides what the gesture becomes. Scale steps are computed from the pointer map,
 * measured against values stored when the gesture started. Sink callbacks may call back into the
 * tracker, so the state is tested again after several of them.
 */
#include "diagram_editor/widget/pointer_tracker.h"

#include <cmath>

PointerTracker::PointerTracker(Sink &sink, QObject *parent) : QObject(parent), sink_(sink) {
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  connect(&longPress_, &QTimer::timeout, this, &PointerTracker::fireLongPress);
  clock_.start();
}

QPointF PointerTracker::focal() const {
  QPointF sum;
  for (const auto &[id, p] : pointers_) sum += p.window;
  return pointers_.empty() ? sum : sum / double(pointers_.size());
}

QPointF PointerTracker::localFocal() const {
  QPointF sum;
  for (const auto &[id, p] : pointers_) sum += p.local;
  return pointers_.empty() ? sum : sum / double(pointers_.size());
}

double PointerTracker::span() const {
  if (pointers_.size() < 2) return 0;
  const QPointF c = focal();
  double sum = 0;
  for (const auto &[id, p] : pointers_) sum += std::hypot(p.window.x() - c.x(), p.window.y() - c.y());
  // The mean distance of the pointers from their centre: two pointers 100 apart give 50. Spread to
  // 200 apart they give 100, and update() reports scale 2.
  return sum / double(pointers_.size());
}

void PointerTracker::down(int id, QPointF local, QPointF window, PointerKind kind) {
  if (state_ == State::idle) {
    pointers_.clear();
    pointers_[id] = {local, window};
    kind_ = kind;
    pressLocal_ = local;
    pressWindow_ = window;
    state_ = State::pressed;
    sink_.pressed(local);
    // The sink may have reset the tracker inside pressed(); a timer started then would run for a
    // gesture that is gone.
    if (state_ == State::pressed) longPress_.start();
    return;
  }
  if (state_ == State::longPress) return;  // a long press keeps its one pointer
  // The new pointer is not in the map yet, hence the + 1: a second finger ends the one-finger
  // gesture with count 2, then a new one starts with both.
  if (state_ == State::scaling) endScale(int(pointers_.size()) + 1);
  pointers_[id] = {local, window};
  if (state_ != State::idle) startScale();
}

void PointerTracker::move(int id, QPointF local, QPointF window) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  switch (state_) {
  case State::idle:
    it->second = {local, window};
    return;
  case State::pressed: {
    const double slop = kind_ == PointerKind::mouse ? kMouseSlop : kTouchSlop;
    if (std::hypot(window.x() - pressWindow_.x(), window.y() - pressWindow_.y()) <= slop) {
      it->second = {local, window};
      return;
    }
    // The gesture starts where the pointer went down and this move is its
    // first step: a drag of few events moves as far as one of many.
    it->second = {pressLocal_, pressWindow_};
    startScale();
    if (state_ != State::scaling) return;
    // scaleStarted() can change the map through the sink, so the old iterator may be dangling and
    // is looked up again.
    it = pointers_.find(id);
    if (it == pointers_.end()) return;
    it->second = {local, window};
    update();
    return;
  }
  case State::scaling:
    it->second = {local, window};
    update();
    return;
  case State::longPress: {
    it->second = {local, window};
    LongPressMoveUpdateDetails d;
    d.globalPosition = window;
    d.localPosition = local;
    d.offsetFromOrigin = window - pressWindow_;
    d.localOffsetFromOrigin = local - pressLocal_;
    sink_.longPressMoved(d);
    return;
  }
  }
}

void PointerTracker::update() {
  ScaleUpdateDetails d;
  d.focalPoint = focal();
  d.localFocalPoint = localFocal();
  d.pointerCount = int(pointers_.size());
  // One pointer has span 0, so the division is skipped and the scale stays 1.
  d.scale = initialSpan_ > 0 ? span() / initialSpan_ : 1.0;
  d.horizontalScale = d.verticalScale = d.scale;
  d.focalPointDelta = d.focalPoint - lastFocal_;
  lastFocal_ = d.focalPoint;
  const qint64 now = clock_.elapsed();
  // Several events can share one millisecond; they are left for the next sample, which avoids
  // dividing by zero. A focal move of 30 over 20 ms gives 1500 per second.
  if (now > lastVelocityTime_) {
    velocity_ = (d.focalPoint - lastVelocityPoint_) * (1000.0 / double(now - lastVelocityTime_));
    lastVelocityPoint_ = d.focalPoint;
    lastVelocityTime_ = now;
  }
  sink_.scaleUpdated(d);
}

void PointerTracker::up(int id) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  const Pointer last = it->second;
  switch (state_) {
  case State::idle:
    pointers_.erase(it);
    return;
  case State::pressed:
    pointers_.erase(it);
    if (pointers_.empty()) {
      longPress_.stop();
      TapUpDetails d;
      d.globalPosition = last.window;
      d.localPosition = last.local;
      d.kind = kind_;
      sink_.tapped(d);
      finish();
    }
    return;
  case State::scaling:
    pointers_.erase(it);
    endScale(int(pointers_.size()));
    if (pointers_.empty()) finish();
    else if (state_ != State::idle) startScale();
    return;
  case State::longPress:
    pointers_.erase(it);
    if (pointers_.empty()) finish();
    return;
  }
}

void PointerTracker::cancel() {
  if (state_ == State::scaling) {
    pointers_.clear();
    endScale(0);
  }
  if (state_ != State::idle) finish();
}

void PointerTracker::reset() {
  longPress_.stop();
  pointers_.clear();
  state_ = State::idle;
}

void PointerTracker::fireLongPress() {
  if (state_ != State::pressed) return;
  longPress_.stop();
  state_ = State::longPress;
  LongPressStartDetails d;
  d.globalPosition = pressWindow_;
  d.localPosition = pressLocal_;
  sink_.longPressStarted(d);
}

void PointerTracker::startScale() {
  longPress_.stop();
  state_ = State::scaling;
  initialSpan_ = span();
  lastFocal_ = focal();
  lastVelocityPoint_ = lastFocal_;
  lastVelocityTime_ = clock_.elapsed();
  velocity_ = {};
  ScaleStartDetails d;
  d.focalPoint = lastFocal_;
  d.localFocalPoint = localFocal();
  d.pointerCount = int(pointers_.size());
  sink_.scaleStarted(d);
}

void PointerTracker::endScale(int remaining) {
  ScaleEndDetails d;
  d.pointerCount = remaining;
  // A pointer that rested for 100 ms or more before release ends with zero velocity, not with the
  // speed of its last movement.
  d.velocity = clock_.elapsed() - lastVelocityTime_ < 100 ? velocity_ : QPointF();
  sink_.scaleEnded(d);
}

void PointerTracker::finish() {
  // Everything is cleared before the callback, so the sink sees an inactive tracker and may start
  // afresh from finished().
  longPress_.stop();
  pointers_.clear();
  state_ = State::idle;
  sink_.finished();
}
