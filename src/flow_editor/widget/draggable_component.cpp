/*
 * Shows a palette entry and turns a left press on it into either a drag or a scroll. The body is
 * built once in the constructor; paintEvent draws it at the widget's size and feedback at the
 * entry's size, both through paintBody. A press records where the pointer was, the moves after it
 * choose the gesture once the pointer has gone far enough, and a release ends it.
 */
#include "flow_editor/widget/draggable_component.h"

#include "base/guarded.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/palette_drop_target.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDrag>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

Q_LOGGING_CATEGORY(lcPaletteCell, "flow.palette.cell", QtWarningMsg)

DraggableComponent::DraggableComponent(FlowPolicySet &policy, std::shared_ptr<ComponentData> entry, QWidget *parent)
    : QWidget(parent), entry_(std::move(entry)) {
  setObjectName(QStringLiteral("paletteEntry"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  guarded(lcPaletteCell, "palette body", [&] { body_ = policy.showComponentBody(*entry_, true); });
}

namespace {
void paintBody(QPainter &p, const DisplayItem &body, QSizeF size) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  body.paint(p, size);
}
}  // namespace

QPixmap DraggableComponent::feedback(qreal dpr) const {
  const QSizeF size = entry_->size;
  // An 80 by 40 entry at a ratio of 2 gets 160 by 80 device pixels but is still painted in 80 by
  // 40 coordinates. The minimum of 1 by 1 avoids a null pixmap, which QPainter cannot draw on.
  QPixmap picture((size * dpr).toSize().expandedTo(QSize(1, 1)));
  picture.setDevicePixelRatio(dpr);
  picture.fill(Qt::transparent);
  if (body_ && body_->paint) {
    QPainter p(&picture);
    guarded(lcPaletteCell, "drag feedback", [&] { paintBody(p, *body_, size); });
  }
  return picture;
}

void DraggableComponent::paintEvent(QPaintEvent *) {
  // A body can exist without a paint function, so both are checked.
  if (!body_ || !body_->paint) return;
  QPainter p(this);
  guarded(lcPaletteCell, "palette entry paint", [&] { paintBody(p, *body_, QSizeF(size())); });
}

void DraggableComponent::mousePressEvent(QMouseEvent *event) {
  guarded(lcPaletteCell, "palette press", [&] {
    if (event->button() != Qt::LeftButton) {
      event->ignore();
      return;
    }
    gesture_ = Gesture::pressed;
    pressLocal_ = event->position();
    pressGlobal_ = event->globalPosition();
    // Scrolling measures from the press, so the first step makes up the distance moved before the
    // gesture was chosen.
    lastGlobalY_ = pressGlobal_.y();
    event->accept();
  });
}

void DraggableComponent::mouseMoveEvent(QMouseEvent *event) {
  guarded(lcPaletteCell, "palette move", [&] {
    if (!(event->buttons() & Qt::LeftButton) || gesture_ == Gesture::none) return;
    // Global, because scrolling moves this widget under the pointer and would shift local
    // positions.
    const QPointF global = event->globalPosition();
    if (gesture_ == Gesture::scrolling) {
      scrollBy(global.y());
      return;
    }
    const QPointF moved = global - pressGlobal_;
    // With a start distance of 10, moving 6 across and 3 down does nothing yet; 7 across and 3
    // down starts a drag.
    if (std::abs(moved.x()) + std::abs(moved.y()) < QApplication::startDragDistance()) return;
    // The drag competes as a horizontal gesture: a vertical movement scrolls.
    if (std::abs(moved.x()) > std::abs(moved.y())) {
      startDrag();
    } else {
      // Equal distances on both axes scroll too. Later sideways moves of the same press keep
      // scrolling.
      gesture_ = Gesture::scrolling;
      scrollBy(global.y());
    }
  });
}

void DraggableComponent::mouseReleaseEvent(QMouseEvent *) {
  guarded(lcPaletteCell, "palette release", [&] { gesture_ = Gesture::none; });
}

void DraggableComponent::startDrag() {
  // Reset before exec, since the drag takes over the mouse and the release may not reach
  // mouseReleaseEvent.
  gesture_ = Gesture::none;
  auto *drag = new QDrag(this);
  const QPoint hotSpot = pressLocal_.toPoint();
  drag->setMimeData(new PaletteMimeData(entry_, hotSpot));
  drag->setPixmap(feedback(devicePixelRatioF()));
  drag->setHotSpot(hotSpot);
  // exec returns only after the drag has ended, so receivers must be told before it.
  emit dragStarted(drag);
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void DraggableComponent::scrollBy(double pointerY) {
  // Whole pixels; the rest is kept for the next move.
  const int step = int(std::lround(pointerY - lastGlobalY_));
  // From 100 to 103.4 the step is 3 and the stored position 103, leaving 0.4 for the next move.
  lastGlobalY_ += step;
  for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
      QScrollBar *bar = area->verticalScrollBar();
      // Subtracting makes the content follow the pointer: moving down lowers the bar's value. Only
      // the nearest enclosing scroll area moves.
      bar->setValue(bar->value() - step);
      return;
    }
  }
}
