// The blinking caret: 500 ms shown, 500 ms hidden; every move shows it at
// once and restarts the count. The controller only flips its flag and tells
// the view which rectangle to repaint.
#pragma once
#include "base/notifier.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QTimer>

class CaretBlinkController : public QObject, public Notifier {
  Q_OBJECT
public:
  explicit CaretBlinkController(QObject *parent = nullptr, int flashPeriodMs = 500);
  bool isVisible() const { return visible_; }
  int flashPeriod() const { return period_; }
  // Shows the caret and restarts the blink; does not notify.
  void onCaretMoved();
  void stop() { timer_.stop(); }

private:
  void onToggleTimer();
  QTimer timer_;
  int period_;
  bool visible_ = true;
};

namespace caret {
inline constexpr qreal kCaretWidth = 1.2;
// The painted rectangle: x, y and height snapped to whole pixels (halves away
// from zero), the width kept.
QRectF snappedRect(const QRectF &caret);
// The caret colour at full opacity while visible, transparent while hidden.
QColor paintColor(const QColor &color, bool visible);
}  // namespace caret
