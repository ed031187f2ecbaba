/*
 * Draws the handle of a node and turns a left-button drag into changes of the node's width. A
 * press stores a point in last_, each move sends the horizontal step since that point, and a
 * release empties it; an empty last_ means no drag.
 */
#include "mind_editor/widget/resize_corner.h"

#include "base/guarded.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

Q_LOGGING_CATEGORY(lcMindCorner, "mind.corner", QtWarningMsg)

ResizeCorner::ResizeCorner(MindPolicySet &policy, const QString &componentId, QWidget *parent)
    : QWidget(parent), policy_(&policy), componentId_(componentId) {
  setObjectName(QStringLiteral("mindResizeCorner"));
  setCursor(Qt::SizeFDiagCursor);
  setAttribute(Qt::WA_TranslucentBackground);
}

// Above the node's text field, whichever was made first.
void ResizeCorner::showEvent(QShowEvent *) { raise(); }

void ResizeCorner::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRectF square(7, 7, 10, 10);
  p.fillRect(square, Qt::black);
  p.setPen(QPen(QColor::fromRgba(0xFFEEEEEE), 1.6));
  // Inset by half the 1.6 pen, so the outline stays within the square.
  p.drawRect(square.adjusted(0.8, 0.8, -0.8, -0.8));
}

void ResizeCorner::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  last_ = mapToParent(event->position());
  event->accept();
}

void ResizeCorner::mouseMoveEvent(QMouseEvent *event) {
  if (!last_) return;
  // Taken in the parent's coordinates, which stay put if the corner itself moves with the node's
  // edge.
  const QPointF now = mapToParent(event->position());
  const double dx = now.x() - last_->x();
  // Moved on even when dx is 0, so each step counts once: x at 100, 104, 101 sends 4, then -3.
  last_ = now;
  if (dx == 0) return;
  guarded(lcMindCorner, "resize corner", [&] {
    if (policy_) policy_->resizeNodeWidth(componentId_, dx);
  });
}

void ResizeCorner::mouseReleaseEvent(QMouseEvent *) { last_.reset(); }
