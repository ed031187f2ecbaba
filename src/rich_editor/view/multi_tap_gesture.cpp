/*
 * Counts clicks with three slots: tracker_ holds the press now down, firstTap_ and secondTap_ the
 * completed ones. A press picks its callback from the filled slots, and its release moves the
 * tracker into the next slot or ends the sequence. The timer runs only between a release and the
 * next accepted press; when it fires, onTimeout is called and the slots are emptied.
 */
#include "rich_editor/view/multi_tap_gesture.h"

#include "base/connect_guarded.h"
#include "rich_editor/infrastructure/logging.h"

#include <QLineF>

TapSequenceGestureRecognizer::TapSequenceGestureRecognizer() {
  elapsed_.start();
  clock_ = [this] { return elapsed_.elapsed(); };
  timer_.setSingleShot(true);
  connectGuarded(&timer_, &QTimer::timeout, &timer_, lcEditorGestures, "multi-tap timeout", [this] {
    if (onTimeout) onTimeout();
    reset();
  });
}

bool TapSequenceGestureRecognizer::tooFar(const Tap &tap, QPointF p, qreal tolerance) const {
  return QLineF(tap.initial, p).length() > tolerance;
}

void TapSequenceGestureRecognizer::reset() {
  timer_.stop();
  firstTap_.reset();
  secondTap_.reset();
  tracker_.reset();
}

void TapSequenceGestureRecognizer::pointerDown(const TapDownDetails &details, Qt::MouseButtons buttons) {
  if (!isPointerAllowed(buttons)) return;
  // With the last release at 1000, a press at 1300 still continues the sequence and one at 1301
  // starts anew.
  const qint64 now = clock_();
  // The window after the last release has passed (the timer may not have run yet).
  if (firstTap_ && now - lastRelease_ > kDoubleTapTimeoutMs) reset();
  auto later = [&](const Tap &tap) {
    return now - tap.downTime >= kDoubleTapMinTimeMs && tap.buttons == buttons;
  };
  // Tested before firstTap_, which is still filled when secondTap_ is.
  if (secondTap_) {
    // A press too far away is ignored without being tracked, so its release does nothing and the
    // timer keeps running.
    if (tooFar(*secondTap_, details.globalPosition, kDoubleTapSlop)) return;
    if (!later(*secondTap_)) reset();
    else if (onTripleTapDown) onTripleTapDown(details);
  } else if (firstTap_) {
    if (tooFar(*firstTap_, details.globalPosition, kDoubleTapSlop)) return;
    if (!later(*firstTap_)) reset();
    else if (onDoubleTapDown) onDoubleTapDown(details);
  } else if (onTapDown) {
    onTapDown(details);
  }
  // Holding the button down must not time out the sequence; the release starts the window again.
  timer_.stop();
  tracker_ = Tap{details.globalPosition, buttons, now};
}

void TapSequenceGestureRecognizer::pointerMove(QPointF globalPosition) {
  // Measured from the press, not from the last move, so slow drifting adds up.
  if (tracker_ && tooFar(*tracker_, globalPosition, kTouchSlop)) rejectGesture();
}

void TapSequenceGestureRecognizer::rejectGesture() {
  if (!tracker_ && !firstTap_) return;
  reset();
}

void TapSequenceGestureRecognizer::pointerUp(const TapUpDetails &details) {
  if (!tracker_) return;
  registerRelease(details);
}

void TapSequenceGestureRecognizer::registerRelease(const TapUpDetails &details) {
  const Tap tap = *tracker_;
  // Cleared before the callbacks, so a second release without a press is ignored by pointerUp().
  tracker_.reset();
  lastRelease_ = clock_();
  if (!firstTap_) {
    if (!timer_.isActive()) timer_.start(kDoubleTapTimeoutMs);
    if (onTapUp) onTapUp(details);
    firstTap_ = tap;
  } else if (!secondTap_) {
    if (!timer_.isActive()) timer_.start(kDoubleTapTimeoutMs);
    if (onDoubleTap) onDoubleTap();
    secondTap_ = tap;
  } else {
    if (onTripleTap) onTripleTap();
    // Stops the timer too: a triple click brings no onTimeout, and a fourth press counts as a
    // single one.
    reset();
  }
}
