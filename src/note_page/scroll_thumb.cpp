/*
 * Shows the canvas position as a draggable thumb and turns drags back into canvas moves. place
 * derives length and position from the editor machine's geometry; a press records the grab point
 * as the scroll offset, and each move is measured from that offset before replacing it. The editor
 * machine is a plain pointer and must outlive the thumb, while the gestures may be gone and are
 * checked before use.
 */
#include "note_page/scroll_thumb.h"

#include "base/guarded.h"
#include "editor/editor_machine.h"
#include "note_page/page_gestures.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcThumb, "note_page.thumb", QtWarningMsg)

namespace {
constexpr int kThickness = 12;
constexpr int kMinLength = 90;

// A zero or negative divisor, or a result that is not finite, counts as 0. A canvas without a size
// thus gives a thumb of minimum length at the start.
double safeRatio(double a, double b) { return b > 0 && std::isfinite(a / b) ? a / b : 0; }
}  // namespace

ScrollThumb::ScrollThumb(Qt::Orientation orientation, EditorMachine *editorMachine, PageGestures *gestures,
                         QWidget *parent)
    : QWidget(parent), orientation_(orientation), em_(editorMachine), gestures_(gestures) {
  setObjectName(orientation == Qt::Vertical ? QStringLiteral("vThumb") : QStringLiteral("hThumb"));
  setCursor(Qt::ClosedHandCursor);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

void ScrollThumb::setColors(const QColor &fill, const QColor &border) {
  if (fill == fill_ && border == border_) return;
  fill_ = fill;
  border_ = border;
  update();
}

void ScrollThumb::place(int G, int H) {
  G_ = G;
  H_ = H;
  if (orientation_ == Qt::Vertical) {
    const double paint = em_->geometry().paintHeight;
    // With H 600 and a canvas 2400 high, L is 150 and room is 440; position 1200 puts the top at
    // 220.
    const int L = std::max(kMinLength, int(safeRatio(H, paint) * H));
    // Never below 0, since std::clamp needs its upper bound to be no less than its lower one.
    const double room = std::max(0, H - L - 10);
    const double top = std::clamp(safeRatio(em_->geometry().position, paint) * room, 0.0, room);
    setGeometry(G - 1 - kThickness, int(top), kThickness, L);
  } else {
    const double paint = em_->geometry().paintWidth;
    const int M = std::max(kMinLength, int(safeRatio(G, paint) * G));
    const double room = std::max(0, G - M - 4);
    // positionX goes negative as the canvas moves right, hence the sign change.
    const double left = std::clamp(safeRatio(-em_->geometry().positionX, paint) * room, 0.0, room);
    setGeometry(int(left), H - 1 - kThickness, M, kThickness);
  }
}

void ScrollThumb::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10, Qt::AbsoluteSize);
  p.fillPath(path, fill_);
  p.setPen(QPen(border_, 2));
  p.drawPath(path);
}

void ScrollThumb::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  guarded(lcThumb, "thumb press", [&] {
    dragging_ = true;
    // The grab point inside the thumb becomes the reference from which dragTo measures the first
    // step.
    if (orientation_ == Qt::Vertical) em_->setScrollOffset(Qt::Vertical, event->position().y());
    else em_->setScrollOffset(Qt::Horizontal, event->position().x());
  });
  event->accept();
}

void ScrollThumb::mouseMoveEvent(QMouseEvent *event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  guarded(lcThumb, "thumb drag",
          [&] { dragTo(orientation_ == Qt::Vertical ? event->position().y() : event->position().x()); });
  event->accept();
}

void ScrollThumb::mouseReleaseEvent(QMouseEvent *event) {
  dragging_ = false;
  event->accept();
}

void ScrollThumb::dragTo(double local) {
  if (orientation_ == Qt::Vertical) {
    const double d = local - em_->geometry().scrollY;
    // No movement, or a value that is not finite, must not reach the canvas position.
    if (d == 0 || !std::isfinite(d)) return;
    const double H = em_->geometry().contentHeight, paint = em_->geometry().paintHeight;
    // With 600 of 2400 visible the factor is 3, so dragging by 10 moves the canvas 33. The end
    // lies 120 past the canvas's last full view, here at 1920.
    const double next = std::clamp(em_->geometry().position + 1.1 * d * safeRatio(paint - H, H), 0.0,
                                   std::max(0.0, paint - H + 120));
    em_->setPositionY(next, true);
    // Stored after the move, so the next event counts just the distance dragged since this one.
    em_->setScrollOffset(Qt::Vertical, local);
    if (gestures_) gestures_->growDown();
  } else {
    const double d = local - em_->geometry().scrollX;
    if (d == 0 || !std::isfinite(d)) return;
    const double W = em_->geometry().contentWidth, paint = em_->geometry().paintWidth;
    // Subtracted because positionX falls towards the right; unlike the vertical case, no limit is
    // applied here before the call.
    em_->setPositionX(em_->geometry().positionX - 1.2 * d * safeRatio(paint - W, W), true);
    em_->setScrollOffset(Qt::Horizontal, local);
    if (gestures_) gestures_->growRight();
  }
}
