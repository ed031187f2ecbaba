/*
 * Turns mouse, stylus, touch and wheel events of the viewport into scrolling, zooming and growth
 * of the page. The event filter gives each pointer an id and passes it through pointerDown,
 * pointerMove and pointerUp; one pointer drags, two pinch, and a quick release goes on as a fling
 * driven by a timer. Wheel and trackpad events take their own way through scrollBy. The paths
 * share the press and last offsets, the pointer count and the map of positions, so the order in
 * which these are read and cleared matters. Positions and scale live in the editor machine, not
 * here.
 */
#include "note_page/page_gestures.h"
#include "dataMachine/note_services.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine.h"
#include "note_page/painter.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

Q_LOGGING_CATEGORY(lcGestures, "note_page.gestures", QtWarningMsg)

namespace {
// The mouse's pointer id; touch points and the stylus use their own.
constexpr int kMouseId = -1;
// Both ids are negative, while touch handling works on ids from 0 up, so a cancelled touch leaves
// the mouse and the stylus in the map.
constexpr int kStylusId = -2;

// Drags and flings pass false to the position setters and call this once at the end of a step,
// after both axes and the growth are done.
void refreshGeometry(EditorMachine *em) { em->refresh({.what = EditorChange::geometry}); }

// A NaN or infinite coordinate would otherwise spread into the page position and the pinch
// distance.
bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
}  // namespace

// Both timers are single-shot: the fling timer is started again by applyInertia after a step, and
// the reset timer by a release that leaves the count above 0.
PageGestures::PageGestures(EditorMachine *editorMachine, NoteMachine *noteMachine, QWidget *viewport, QObject *parent)
    : QObject(parent), em_(editorMachine), nm_(noteMachine), viewport_(viewport) {
  pointerResetTimer_ = new QTimer(this);
  pointerResetTimer_->setSingleShot(true);
  pointerResetTimer_->setInterval(1000);
  connect(pointerResetTimer_, &QTimer::timeout, this, [this] { pointerCount_ = 0; });
  flingTimer_ = new QTimer(this);
  flingTimer_->setObjectName(QStringLiteral("flingTimer"));
  flingTimer_->setSingleShot(true);
  flingTimer_->setInterval(kFlingStepMs);
  connect(flingTimer_, &QTimer::timeout, this, [this] { guarded(lcGestures, "fling", [this] { applyInertia(); }); });
  viewport->installEventFilter(this);
}

PageGestures::~PageGestures() {
  if (viewport_) viewport_->removeEventFilter(this);
}

bool PageGestures::isFlinging() const { return flingTimer_->isActive(); }

// While this holds, moves, wheel events and flings do nothing. Presses and releases are still
// counted, so the pointer count is right when the lock ends.
bool PageGestures::locked() const { return em_->note().entity && em_->note().entity->isSecret && em_->requests().isSecreting; }

// On the text layer a finger or the stylus drags the canvas and the mouse does not. On layers
// other than text and paint nothing does.
bool PageGestures::dragsCanvas(Kind kind) const {
  switch (em_->layers().mode) {
  case EditorLayer::text: return kind != Kind::mouse;
  case EditorLayer::paint:
    // Only a stylus draws in pointer mode "PEN": a finger moves the canvas.
    return kind == Kind::touch && em_->note().drawingController &&
           em_->note().drawingController->modeType() == QLatin1String("PEN");
  default: return false;
  }
}

bool PageGestures::eventFilter(QObject *watched, QEvent *event) {
  if (watched != viewport_) return false;
  switch (event->type()) {
  case QEvent::Wheel:
    guarded(lcGestures, "wheel", [&] { wheel(static_cast<QWheelEvent *>(event)); });
    // The wheel is consumed even when wheel() did nothing, so neither the viewport nor its parents
    // scroll as well. The other events are only watched: the filter returns false and they travel
    // on.
    event->accept();
    return true;
  case QEvent::MouseButtonPress:
  case QEvent::MouseMove:
  case QEvent::MouseButtonRelease: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Mouse events made from touch or a stylus: that pointer is counted already.
    if (!painter_input::isRealMouse(*mouse)) break;
    guarded(lcGestures, "mouse", [&] {
      // Several mouse buttons count as one pointer: the press counts when no other button is held,
      // the release when none is left. With left down, right down, left up, right up, the first
      // and the last event are used. Moves without a counted press are ignored.
      if (event->type() == QEvent::MouseButtonPress && mouse->buttons() == mouse->button())
        pointerDown(kMouseId, mouse->position(), mouse->timestamp());
      else if (event->type() == QEvent::MouseMove && pointers_.contains(kMouseId))
        pointerMove(kMouseId, Kind::mouse, mouse->position());
      else if (event->type() == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton &&
               pointers_.contains(kMouseId))
        pointerUp(kMouseId, mouse->timestamp());
    });
    break;
  }
  case QEvent::TabletPress:
  case QEvent::TabletMove:
  case QEvent::TabletRelease: {
    auto *tablet = static_cast<QTabletEvent *>(event);
    guarded(lcGestures, "stylus", [&] {
      // A hovering stylus also sends moves; without a press its id is not in the map and they are
      // skipped.
      if (event->type() == QEvent::TabletPress) pointerDown(kStylusId, tablet->position(), tablet->timestamp());
      else if (event->type() == QEvent::TabletMove && pointers_.contains(kStylusId))
        pointerMove(kStylusId, Kind::stylus, tablet->position());
      else if (event->type() == QEvent::TabletRelease && pointers_.contains(kStylusId)) pointerUp(kStylusId, tablet->timestamp());
    });
    break;
  }
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel: {
    auto *touch = static_cast<QTouchEvent *>(event);
    guarded(lcGestures, "touch", [&] {
      if (event->type() == QEvent::TouchCancel) {
        // The count is lowered while the touch ids are still in the map; after the removal below
        // there would be nothing to count. pointerUp is not used, so a cancelled touch starts no
        // fling.
        for (auto it = pointers_.keyBegin(); it != pointers_.keyEnd(); ++it)
          if (*it >= 0) pointerCount_ = std::max(0, pointerCount_ - 1);
        pointers_.removeIf([](auto it) { return it.key() >= 0; });
        lastPointerOffset_.reset();
        startPointerOffset_.reset();
        return;
      }
      for (const QEventPoint &point : touch->points()) {
        const int id = point.id();
        // A negative id could be taken for the mouse or the stylus.
        if (id < 0) continue;
        switch (point.state()) {
        case QEventPoint::Pressed: pointerDown(id, point.position(), touch->timestamp()); break;
        case QEventPoint::Updated:
          // An id is unknown here if its press was refused, for instance for a position that is
          // not finite; its moves and its release are then skipped too.
          if (pointers_.contains(id)) pointerMove(id, Kind::touch, point.position());
          break;
        case QEventPoint::Released:
          if (pointers_.contains(id)) pointerUp(id, touch->timestamp());
          break;
        default: break;
        }
      }
    });
    break;
  }
  default: break;
  }
  return false;
}

// ---- pointers ---------------------------------------------------------------------

void PageGestures::pointerDown(int id, QPointF position, quint64 time) {
  // A refused press is neither counted nor stored.
  if (!isFinite(position)) return;
  ++pointerCount_;
  // The start offset stays for the whole press and gives the fling its distance; the last offset
  // follows the drag.
  lastPointerOffset_ = startPointerOffset_ = position;
  pointerDownTime_ = time;
  pointers_.insert(id, position);
  if (pointers_.size() == 2) {
    const auto a = pointers_.begin().value(), b = std::next(pointers_.begin()).value();
    if (a && b) {
      const double d = QLineF(*a, *b).length();
      // Two pointers at one spot: the zoom starts once they are apart.
      if (d > 0) pinchDistance_ = d;
      else pinchDistance_.reset();
      pinchScale_ = em_->geometry().scale;
      // Emptied so that the first zoom step waits until both pointers have reported a new
      // position.
      for (auto &p : pointers_) p.reset();
    }
  }
}

void PageGestures::pointerMove(int id, Kind kind, QPointF position) {
  if (!isFinite(position) || locked()) return;
  // The count, not the map, decides: with a second pointer down the canvas no longer drags.
  if (pointerCount_ == 1 && lastPointerOffset_ && dragsCanvas(kind)) dragStep(position);
  pointers_[id] = position;
  pinchStep();
}

void PageGestures::dragStep(QPointF position) {
  // Vertical movement is applied whenever there is some, horizontal movement only when it is the
  // larger part. A step of (3, 10) scrolls down the page alone, one of (10, 3) moves both ways.
  // The signs differ: dragging down lowers the vertical position, dragging right raises the
  // horizontal one.
  const QPointF d = position - *lastPointerOffset_;
  bool moved = false;
  if (d.y() != 0) {
    em_->setPositionY(em_->geometry().position - d.y() * kDragFactor, false);
    growDown();
    moved = true;
  }
  if (std::abs(d.x()) > std::abs(d.y())) {
    em_->setPositionX(em_->geometry().positionX + d.x() * kDragFactor, false);
    growRight();
    moved = true;
  }
  if (moved) refreshGeometry(em_);
  lastPointerOffset_ = position;
}

void PageGestures::pinchStep() {
  // A zoom step needs a fresh position from both pointers, so it runs once both have moved since
  // the last one.
  if (pointers_.size() != 2) return;
  const auto a = pointers_.begin().value(), b = std::next(pointers_.begin()).value();
  if (!a || !b) return;
  const double dist = QLineF(*a, *b).length();
  // Emptied before the checks below, so that a step they turn down also waits for two new
  // positions.
  for (auto &p : pointers_) p.reset();
  // Written as a negation so that NaN is caught too. A distance of 0 must not be stored, since the
  // next ratio divides by it.
  if (!(dist > 0) || !std::isfinite(dist)) return;
  if (!pinchDistance_) {
    // The first step with the pointers apart only measures.
    pinchDistance_ = dist;
    return;
  }
  const double ratio = dist / *pinchDistance_;
  if (!std::isfinite(ratio) || std::abs(pinchScale_ - ratio) <= 0.02) return;
  // Going from 100 to 150 apart gives a ratio of 1.5: a scale of 1 becomes 1.5, while a scale of 2
  // would become 3 and is held at 2.5.
  pinchScale_ = std::clamp(pinchScale_ * ratio, 0.4, 2.5);
  em_->setScale(pinchScale_, true);
  // The next ratio is taken from this distance, since the scale already holds the change up to
  // here.
  pinchDistance_ = dist;
}

void PageGestures::pointerUp(int id, quint64 time) {
  // Has to come before the offsets are cleared below, as the fling reads them. A pointer that did
  // not drag the canvas left both offsets equal, so its distance is 0 and no fling follows.
  if (pointerCount_ == 1 && lastPointerOffset_ && !locked()) autoMove(time);
  // The reset timer may have set the count to 0 while a pointer was still down, so it is kept from
  // going negative.
  pointerCount_ = std::max(0, pointerCount_ - 1);
  lastPointerOffset_.reset();
  startPointerOffset_.reset();
  pointers_.remove(id);
  if (pointers_.size() <= 1) {
    pinchDistance_.reset();
    // Taken from the page again, as the wheel may have changed the scale in the meantime.
    pinchScale_ = em_->geometry().scale;
  }
  // A release was missed: the count starts again a second after this one.
  if (pointerCount_ != 0) pointerResetTimer_->start();
}

// ---- fling ------------------------------------------------------------------------

void PageGestures::autoMove(quint64 now) {
  if (!lastPointerOffset_ || !startPointerOffset_) return;
  dragDistance_ = lastPointerOffset_->y() - startPointerOffset_->y();
  // The timestamps are unsigned, so they are compared before the subtraction; an earlier release
  // time would otherwise wrap to a huge number.
  const qint64 ms = now > pointerDownTime_ ? qint64(now - pointerDownTime_) : 0;
  if (ms <= 0 || dragDistance_ == 0) return;
  // The mean speed over the whole press in pixels per millisecond. 200 pixels in 200 ms give 1 and
  // start a fling; 200 in 250 ms give 0.8, which is not enough.
  velocity_ = std::abs(dragDistance_) / double(ms);
  if (velocity_ > 0.8) applyInertia();
}

// One step of the fling. The first runs directly from the release, the later ones from the timer.
// A speed of 1 after an upward drag moves the position by 100 further down the page; the speed is
// then multiplied by kFriction, and the fling ends once it is 0.1 or less.
void PageGestures::applyInertia() {
  if (!std::isfinite(velocity_)) return;
  const double sign = dragDistance_ > 0 ? -1 : 1;
  em_->setPositionY(em_->geometry().position + velocity_ * 100 * sign, false);
  growDown();
  refreshGeometry(em_);
  velocity_ *= kFriction;
  if (velocity_ > 0.1) flingTimer_->start();
}

// ---- wheel and trackpad -----------------------------------------------------------

void PageGestures::wheel(QWheelEvent *event) {
  if (locked()) return;
  refreshGeometry(em_);
  // A device that reports pixels or scroll phases is handled as a trackpad; a plain wheel reports
  // angles alone.
  const bool trackpad = !event->pixelDelta().isNull() || event->phase() != Qt::NoScrollPhase;
  if (!trackpad) {
    // A notch of 120 is a scroll delta of 60, which scrolls twice that.
    double dy = -event->angleDelta().y() / 2.0;
    // Some platforms turn the wheel sideways while Shift is held, so the movement arrives in x.
    if (dy == 0 && (event->modifiers() & Qt::ShiftModifier)) dy = -event->angleDelta().x() / 2.0;
    scrollBy(dy * 2, event->modifiers());
    return;
  }
  if (event->phase() == Qt::ScrollEnd) {
    const bool held = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (lastPointerOffset_ && startPointerOffset_ && !held && pointerCount_ == 0) autoMove(event->timestamp());
    // Cleared so that the next trackpad stroke records its own start and time.
    lastPointerOffset_.reset();
    startPointerOffset_.reset();
    return;
  }
  const QPointF pan = event->pixelDelta();
  if (!isFinite(pan)) return;
  // With a pointer down the offsets belong to its drag and must not be overwritten.
  if (pointerCount_ == 0) {
    lastPointerOffset_ = pan;
    if (!startPointerOffset_) {
      startPointerOffset_ = pan;
      pointerDownTime_ = event->timestamp();
    }
  }
  scrollBy(-(pan.y() * 2), event->modifiers());
}

void PageGestures::scrollBy(double delta, Qt::KeyboardModifiers held) {
  // A positive delta goes down the page or, with Shift, lowers the horizontal position. The page
  // is asked to grow in that direction only, since scrolling back needs no new room.
  if (delta == 0 || !std::isfinite(delta)) return;
  const bool shift = held & Qt::ShiftModifier;
  const bool ctrl = held & Qt::ControlModifier;
  if (shift) {
    em_->setPositionX(em_->geometry().positionX - delta, true);
    if (delta > 0) growRight();
  } else {
    em_->setPositionY(em_->geometry().position + delta, true);
    if (delta > 0) growDown();
  }
  if (ctrl) {
    const double s = em_->geometry().scale;
    // Steps are 0.5 above a scale of 1 and 0.2 below it. At exactly 1, zooming out gives 0.8 and
    // zooming in 1.5. This comes on top of the scroll above.
    const double next = delta > 0 ? (s > 1 ? s - 0.5 : s - 0.2) : (s >= 1 ? s + 0.5 : s + 0.2);
    // Steps of tenths: no drift after many steps.
    em_->setScale(std::round(next * 10) / 10);
    refreshGeometry(em_);
  }
}

// ---- growth -----------------------------------------------------------------------

void PageGestures::growDown() { grow(Qt::Vertical); }
void PageGestures::growRight() { grow(Qt::Horizontal); }

// The editor machine is given the callback and reports the new size through it. The callback holds
// a copy of the note's id, so the size is sent for the note that grew. Without a note nothing
// grows, and without a note machine the page grows but nothing is sent.
void PageGestures::grow(Qt::Orientation direction) {
  const ConstEntityPtr note = em_->note().entity;
  if (!note) return;
  const QString attribute = direction == Qt::Vertical ? QStringLiteral("height") : QStringLiteral("width");
  auto send = [this, id = note->id, attribute](int size) {
    guarded(lcGestures, "size send", [&] {
      if (nm_) NoteServices::of(*nm_).sync().updateExtraApi(id, attribute, size);
    });
  };
  if (direction == Qt::Vertical) em_->updatePageY(std::nullopt, send);
  else em_->updatePageX(std::nullopt, send);
}
