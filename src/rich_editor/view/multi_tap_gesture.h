// Single, double and triple clicks of the primary mouse button. The press of
// each click is reported at once, the release when it completes the
// sequence. A further click counts when it comes within 300 ms of the last
// release, at least 40 ms after the previous press and within 100 px of it;
// a pointer that moves more than 18 px while down ends the sequence.
#pragma once
#include <QElapsedTimer>
#include <QPointF>
#include <QTimer>
#include <functional>
#include <optional>

struct TapDownDetails {
  QPointF globalPosition;
  QPointF localPosition;
  // The modifier keys held at the press.
  Qt::KeyboardModifiers modifiers;
};
using TapUpDetails = TapDownDetails;

class TapSequenceGestureRecognizer {
public:
  static constexpr int kDoubleTapTimeoutMs = 300;
  static constexpr int kDoubleTapMinTimeMs = 40;
  static constexpr qreal kDoubleTapSlop = 100;
  static constexpr qreal kTouchSlop = 18;

  TapSequenceGestureRecognizer();

  std::function<void(const TapDownDetails &)> onTapDown;
  std::function<void(const TapUpDetails &)> onTapUp;
  std::function<void(const TapDownDetails &)> onDoubleTapDown;
  std::function<void()> onDoubleTap;
  std::function<void(const TapDownDetails &)> onTripleTapDown;
  std::function<void()> onTripleTap;
  std::function<void()> onTimeout;

  // Milliseconds of a monotonic clock; tests inject their own.
  void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

  // Only the primary button alone is accepted.
  static bool isPointerAllowed(Qt::MouseButtons buttons) { return buttons == Qt::LeftButton; }
  void pointerDown(const TapDownDetails &details, Qt::MouseButtons buttons);
  void pointerMove(QPointF globalPosition);
  void pointerUp(const TapUpDetails &details);
  // Another gesture took the pointer (a drag started).
  void rejectGesture();
  void reset();

private:
  struct Tap {
    QPointF initial;
    Qt::MouseButtons buttons;
    qint64 downTime;
  };
  bool tooFar(const Tap &tap, QPointF p, qreal tolerance) const;
  void registerRelease(const TapUpDetails &details);

  std::function<qint64()> clock_;
  QElapsedTimer elapsed_;
  QTimer timer_;
  std::optional<Tap> tracker_;
  std::optional<Tap> firstTap_;
  std::optional<Tap> secondTap_;
  qint64 lastRelease_ = 0;
};
