// Pointer input of the canvas (mouse, touch, hover, cursor) and the dispatch
// of the tracker's gestures to the target under the press.
#include "diagram_editor/widget/canvas_entries.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QTouchEvent>

using namespace canvas_items;

namespace {
QString pointText(QPointF p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); }
}  // namespace

// When the top-level window sits in a graphics scene, the point is given in the window of the
// scene's first view. With no scene or no view it falls through to the plain mapping. Unlike the
// result of toCanvas(), this point does not depend on the policy's shift, so it stays put while
// the canvas moves under a resting pointer.
QPointF DiagramEditorCanvas::windowPoint(QPointF global) const {
  const QWidget *top = window();
  if (const auto *proxy = top->graphicsProxyWidget()) {
    if (const auto *scene = proxy->scene(); scene && !scene->views().isEmpty())
      return scene->views().first()->window()->mapFromGlobal(global);
  }
  return top->mapFromGlobal(global);
}

// cursorShape_ remembers the last shape, so hover moves that change nothing stop at the first
// line. An embedded window also needs the shape on its proxy, since a graphics view shows the
// cursor of its items.
void DiagramEditorCanvas::setCursorShape(Qt::CursorShape shape) {
  if (cursorShape_ == shape) return;
  cursorShape_ = shape;
  setCursor(shape);
  if (auto *proxy = window()->graphicsProxyWidget()) proxy->setCursor(shape);
}

void DiagramEditorCanvas::updateHover(QPointF point) {
  const Target t = targetAt(point);
  // Only a component counts as hovered. An item with gestures lying over it takes the hit, so the
  // component loses its hover while the pointer is on that item.
  const QString hovered = t.kind == Hit::Kind::component ? t.id : QString();
  if (hovered != hovered_) {
    // Both the component left and the one entered are repainted, because paintComponent() draws
    // the connection squares for hovered_ alone. An id without an entry, such as the empty one, is
    // skipped.
    for (const QString &id : {hovered_, hovered})
      if (auto e = components_.value(id)) repaint(e->componentBounds);
    hovered_ = hovered;
  }
  Qt::CursorShape shape = Qt::ArrowCursor;
  // Links, the bare canvas and items that name no cursor keep the arrow.
  if (t.kind == Hit::Kind::component) shape = Qt::PointingHandCursor;
  else if (t.kind == Hit::Kind::item && t.item.cursor) shape = *t.item.cursor;
  setCursorShape(shape);
}

void DiagramEditorCanvas::mousePressEvent(QMouseEvent *event) {
  // Mouse events synthesized from touch are refused here, because event() already feeds the touch
  // points to the tracker and a finger would otherwise count twice.
  if (event->button() != Qt::LeftButton || event->source() != Qt::MouseEventNotSynthesized) {
    event->ignore();
    return;
  }
  event->accept();
  // The mouse is pointer 0 for the tracker; touch points use their id plus one, so touch point 0
  // becomes pointer 1 and cannot be mixed up with it.
  tracker_.down(0, toCanvas(event->position()), windowPoint(event->globalPosition()), PointerKind::mouse);
}

void DiagramEditorCanvas::mouseMoveEvent(QMouseEvent *event) {
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  const QPointF local = toCanvas(event->position());
  // While a gesture runs the hover is left alone, so the component marked at the press stays
  // marked until the release.
  if (tracker_.isActive()) tracker_.move(0, local, windowPoint(event->globalPosition()));
  else updateHover(local);
}

void DiagramEditorCanvas::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || event->source() != Qt::MouseEventNotSynthesized) {
    event->ignore();
    return;
  }
  // The release goes to the tracker first, as the handlers it sets off may move things or shift
  // the canvas. toCanvas() is called after that, so the hover is looked up with the new shift.
  tracker_.up(0);
  updateHover(toCanvas(event->position()));
}

void DiagramEditorCanvas::leaveEvent(QEvent *) {
  if (!hovered_.isEmpty()) {
    if (auto e = components_.value(hovered_)) repaint(e->componentBounds);
    hovered_.clear();
  }
}

// Touch, tooltips and the wheel are handled here, and the rest goes to QWidget. TouchBegin has to
// be accepted, or Qt sends no updates for that touch sequence.
bool DiagramEditorCanvas::event(QEvent *event) {
  switch (event->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd: {
    auto *te = static_cast<QTouchEvent *>(event);
    const PointerKind kind = PointerKind::touch;
    for (const QEventPoint &pt : te->points()) {
      const QPointF local = toCanvas(pt.position());
      const QPointF win = windowPoint(pt.globalPosition());
      switch (pt.state()) {
      case QEventPoint::Pressed:
        tracker_.down(pt.id() + 1, local, win, kind);
        break;
      case QEventPoint::Updated:
        tracker_.move(pt.id() + 1, local, win);
        break;
      case QEventPoint::Released:
        tracker_.up(pt.id() + 1);
        break;
      // Points that did not move arrive in the same event as those that did, and need no call.
      default:
        break;
      }
    }
    event->accept();
    return true;
  }
  case QEvent::TouchCancel:
    tracker_.cancel();
    event->accept();
    return true;
  case QEvent::ToolTip: {
    auto *he = static_cast<QHelpEvent *>(event);
    const QString text = toolTipAt(toCanvas(he->pos()));
    // An empty text also takes down a tip still showing from an earlier place.
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(he->globalPos(), text, this);
    return true;
  }
  case QEvent::Wheel:
    // Left unaccepted, so the wheel goes on to the parent widget.
    event->ignore();
    return false;
  default:
    return QWidget::event(event);
  }
}

// --- gesture dispatch -----------------------------------------------------

void DiagramEditorCanvas::pressed(QPointF local) {
  // The target is settled once, at the press, and gets the rest of the gesture even when the
  // pointer leaves it. It holds a copy of the item, so rebuilding the display list meanwhile does
  // not pull the handlers away.
  target_ = std::make_unique<Target>(targetAt(local));
}

void DiagramEditorCanvas::tapped(const TapUpDetails &details) {
  if (!target_) return;
  // A copy, because call() drops target_ when a handler fails, and t is still read after that.
  const Target t = *target_;
  TapUpDetails d = details;
  // Handlers get points relative to the target's top left: a tap at (130, 80) on a component whose
  // box starts at (100, 50) arrives as (30, 30). Links and the canvas have a zero origin and get
  // canvas points.
  d.localPosition -= t.origin;
  switch (t.kind) {
  case Hit::Kind::component:
    call("onComponentTapUp", t.id, [&](PolicySet &p) { p.onComponentTapUp(t.id, d, theme_.surface); });
    call("onComponentTap", t.id, [&](PolicySet &p) { p.onComponentTap(t.id); });
    break;
  case Hit::Kind::link:
    call("onLinkTapUp", t.id, [&](PolicySet &p) { p.onLinkTapUp(t.id, d); });
    break;
  case Hit::Kind::item:
    if (t.item.onTapUp) call("item tap up", t.id, [&](PolicySet &) { t.item.onTapUp(d); });
    if (t.item.onTap) call("item tap", t.id, [&](PolicySet &) { t.item.onTap(); });
    break;
  case Hit::Kind::canvas:
    call("onCanvasTap", {}, [&](PolicySet &p) { p.onCanvasTap(); });
    break;
  }
}

void DiagramEditorCanvas::scaleStarted(const ScaleStartDetails &details) {
  if (!target_) return;
  const Target t = *target_;
  ScaleStartDetails d = details;
  d.localFocalPoint -= t.origin;
  // This text is only for the trace and the warning in call(), where it follows the id. The canvas
  // has no id, so its leading space is trimmed.
  const QString args = QStringLiteral(" pointers=%1 local=%2").arg(d.pointerCount).arg(pointText(d.localFocalPoint));
  switch (t.kind) {
  case Hit::Kind::component:
    // The drag begins before the policy hears of the start, and scaleEnded() ends it after the
    // policy heard of the end, so the component handlers run inside it.
    beginDrag();
    call("onComponentScaleStart", t.id + args, [&](PolicySet &p) { p.onComponentScaleStart(t.id, d); });
    break;
  case Hit::Kind::link:
    call("onLinkScaleStart", t.id + args, [&](PolicySet &p) { p.onLinkScaleStart(t.id, d); });
    break;
  case Hit::Kind::item:
    if (t.item.onScaleStart) call("item scale start", t.id, [&](PolicySet &) { t.item.onScaleStart(d); });
    break;
  case Hit::Kind::canvas:
    call("onCanvasScaleStart", args.trimmed(), [&](PolicySet &p) { p.onCanvasScaleStart(d); });
    break;
  }
}

void DiagramEditorCanvas::scaleUpdated(const ScaleUpdateDetails &details) {
  if (!target_) return;
  const Target t = *target_;
  ScaleUpdateDetails d = details;
  // The origin is the one taken at the press. If the box began at (100, 50) and has since followed
  // the pointer, a focal point at (160, 90) is still reported as (60, 40). The delta is a
  // difference and needs no shift.
  d.localFocalPoint -= t.origin;
  const QString args = QStringLiteral(" pointers=%1 scale=%2 delta=%3")
                           .arg(d.pointerCount)
                           .arg(d.scale)
                           .arg(pointText(d.focalPointDelta));
  switch (t.kind) {
  case Hit::Kind::component:
    call("onComponentScaleUpdate", t.id + args, [&](PolicySet &p) { p.onComponentScaleUpdate(t.id, d); });
    break;
  case Hit::Kind::link:
    call("onLinkScaleUpdate", t.id + args, [&](PolicySet &p) { p.onLinkScaleUpdate(t.id, d); });
    break;
  case Hit::Kind::item:
    if (t.item.onScaleUpdate) call("item scale update", t.id, [&](PolicySet &) { t.item.onScaleUpdate(d); });
    break;
  case Hit::Kind::canvas:
    call("onCanvasScaleUpdate", args.trimmed(), [&](PolicySet &p) { p.onCanvasScaleUpdate(d); });
    break;
  }
}

void DiagramEditorCanvas::scaleEnded(const ScaleEndDetails &details) {
  if (!target_) return;
  const Target t = *target_;
  const QString args = QStringLiteral(" pointers=%1").arg(details.pointerCount);
  switch (t.kind) {
  case Hit::Kind::component:
    call("onComponentScaleEnd", t.id + args, [&](PolicySet &p) { p.onComponentScaleEnd(t.id); });
    endDrag();
    break;
  case Hit::Kind::link:
    call("onLinkScaleEnd", t.id + args, [&](PolicySet &p) { p.onLinkScaleEnd(); });
    break;
  case Hit::Kind::item:
    if (t.item.onScaleEnd) call("item scale end", t.id, [&](PolicySet &) { t.item.onScaleEnd(details); });
    break;
  case Hit::Kind::canvas:
    call("onCanvasScaleEnd", args.trimmed(), [&](PolicySet &p) { p.onCanvasScaleEnd(details); });
    break;
  }
}

void DiagramEditorCanvas::longPressStarted(const LongPressStartDetails &details) {
  // Only links take long presses. Their origin is zero, so the details are passed on without a
  // shift.
  if (!target_ || target_->kind != Hit::Kind::link) return;
  const QString id = target_->id;
  call("onLinkLongPressStart", id, [&](PolicySet &p) { p.onLinkLongPressStart(id, details); });
}

void DiagramEditorCanvas::longPressMoved(const LongPressMoveUpdateDetails &details) {
  if (!target_ || target_->kind != Hit::Kind::link) return;
  const QString id = target_->id;
  call("onLinkLongPressMoveUpdate", id, [&](PolicySet &p) { p.onLinkLongPressMoveUpdate(id, details); });
}

// Clears up whatever the target was, so endDrag() has to cope with being called when no drag is
// under way or when scaleEnded() has already ended it.
void DiagramEditorCanvas::finished() {
  target_.reset();
  endDrag();
}
