/*
 * Blinks the caret on a single-shot timer that every toggle and move arms again, so no blinking
 * starts before the first onCaretMoved.
 */
#include "rich_editor/view/caret.h"

#include <cmath>

CaretBlinkController::CaretBlinkController(QObject *parent, int flashPeriodMs)
    : QObject(parent), period_(flashPeriodMs) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &CaretBlinkController::onToggleTimer);
}

void CaretBlinkController::onCaretMoved() {
  visible_ = true;
  timer_.start(period_);
}

void CaretBlinkController::onToggleTimer() {
  visible_ = !visible_;
  timer_.start(period_);
  // Listeners run after the timer is armed, so a stop() from one of them holds.
  notifyListeners();
}

namespace caret {
QRectF snappedRect(const QRectF &c) {
  return QRectF(std::round(c.x()), std::round(c.y()), c.width(), std::round(c.height()));
}

QColor paintColor(const QColor &color, bool visible) {
  QColor c = color;
  c.setAlphaF(visible ? 1.0 : 0.0);
  return c;
}
}  // namespace caret
