#include "note_page/painter.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "diagram_editor/utils/painters.h"
#include "drawing_board/drawing_controller.h"

#include <QLineF>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTabletEvent>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPainter, "note_page.painter", QtWarningMsg)

namespace painter_input {

bool isRealMouse(const QMouseEvent &event) {
  if (event.source() != Qt::MouseEventNotSynthesized) return false;
  const QInputDevice *device = event.device();
  if (!device) return true;
  const auto type = device->type();
  return type != QInputDevice::DeviceType::TouchScreen && type != QInputDevice::DeviceType::Stylus &&
         type != QInputDevice::DeviceType::Airbrush && type != QInputDevice::DeviceType::Puck;
}

PointerKind tabletKind(const QTabletEvent &event) {
  return event.pointerType() == QPointingDevice::PointerType::Eraser ? PointerKind::invertedStylus
                                                                      : PointerKind::stylus;
}

}  // namespace painter_input

namespace {
bool isStylus(PointerKind k) { return k == PointerKind::stylus || k == PointerKind::invertedStylus; }
QPointF rounded(QPointF p) { return QPointF(std::round(p.x() * 100) / 100, std::round(p.y() * 100) / 100); }
// The longest step between two positions the controller is handed: the events of a quick motion
// lie far apart, and the positions between them are handed over as a slow motion reports them.
constexpr double kLongestStep = 5;
// Beyond this the position is not a motion's (a pointer's position gone wrong): handed over as it is.
constexpr double kLongestJump = 100000;
}  // namespace

int &Painter::resetDelayMs() {
  static int ms = 1000;
  return ms;
}

Painter::Painter(std::shared_ptr<DrawingController> controller, Callback callback, QWidget *parent)
    : QWidget(parent), controller_(std::move(controller)), callback_(std::move(callback)),
      layers_(controller_.get()) {
  setObjectName(QStringLiteral("painter"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  resetTimer_.setSingleShot(true);
  connectGuarded(&resetTimer_, &QTimer::timeout, this, [this] { pointerCount_ = 0; });
  if (!controller_) return;
  controller_->setDrawCallback([this](bool changed) { this->callback(changed, false); });
  connect(controller_.get(), &DrawingController::deepRepaint, this, qOverload<>(&QWidget::update));
  connect(controller_.get(), &DrawingController::centerRepaint, this, qOverload<>(&QWidget::update));
  // A pointer move repaints the rectangle it touched; anything else the surface.
  connectGuarded(controller_.get(), &DrawingController::upRepaint, this, [this] {
    if (!inMove_) update();
  });
}

Painter::~Painter() {
  // The controller may outlive the surface (work pending for a closed note).
  if (controller_) controller_->setDrawCallback([](bool) {});
}

void Painter::callback(bool changed, bool needRefresh) {
  if (callback_) callback_(changed, needRefresh);
}

void Painter::pointerDown(PointerKind kind, QPointF position) {
  if (!controller_ || !controller_->active()) return;
  ++pointerCount_;
  if (isStylus(kind)) {
    if (controller_->modeType() != QLatin1String("PEN")) {
      controller_->setModeType(QStringLiteral("PEN"));
      callback(false, true);
    }
    if (kind == PointerKind::invertedStylus) {
      controller_->setLastPen();
      controller_->drawConfig()->set({.paintType = PaintType::eraser, .thickness = 30.0});
    }
  }
  if (controller_->modeType() == QLatin1String("PEN") && !isStylus(kind)) return;
  if (pointerCount_ > 1) return;
  const QPointF p = rounded(position);
  lastPositions_[0] = lastPositions_[1] = strokeStart_ = p;
  lastShapeRect_ = QRectF();
  controller_->startDraw(p);
  update(moveRect(p));
}

void Painter::pointerMove(PointerKind, QPointF position, double pressure) {
  if (!controller_ || !controller_->active() || pointerCount_ != 1) return;
  if (!controller_->isDrawing()) return;
  inMove_ = true;
  const QPointF from = lastPositions_[1];
  const double length = QLineF(from, position).length();
  const int steps = length > kLongestStep && length < kLongestJump ? int(std::ceil(length / kLongestStep)) : 1;
  for (int i = 1; i < steps; ++i) controller_->drawing(from + (position - from) * (double(i) / steps), pressure);
  controller_->drawing(position, pressure);
  inMove_ = false;
  lastMoveUpdate_ = moveRect(rounded(position));
  update(lastMoveUpdate_);
}

void Painter::pointerUp(PointerKind kind, QPointF position) {
  if (!controller_ || !controller_->active()) return;
  // A release away from the last move ends the stroke there, as a move to it would.
  if (pointerCount_ == 1 && rounded(position) != lastPositions_[1]) pointerMove(kind, position);
  if (pointerCount_ == 1) controller_->endDraw(position);
  pointerCount_ = std::max(0, pointerCount_ - 1);
  if (pointerCount_ != 0) resetTimer_.start(resetDelayMs());
  if (controller_->lastPen() != PaintType::defaultPen && controller_->restoreLastPen()) callback(false, true);
  update();
}

void Painter::pointerCancel() {
  pointerCount_ = 0;
  resetTimer_.stop();
  if (!controller_) return;
  controller_->cleanCurrentData();
  if (controller_->lastPen() != PaintType::defaultPen && controller_->restoreLastPen()) callback(false, true);
  update();
}

// What a move changes on the up layer: the newest piece of a path (it runs
// between the last few positions), or the old and new box of a shape.
QRect Painter::moveRect(QPointF p) {
  const double pad = (controller_ ? controller_->drawConfig()->thickness() : 2.0) / 2 + 3;
  QRectF r;
  const PaintType tool = controller_ ? controller_->paintType() : PaintType::simpleLine;
  const bool shape = tool == PaintType::straightLine || tool == PaintType::rectangle || tool == PaintType::square ||
                     tool == PaintType::circle || tool == PaintType::ellipse;
  if (shape) {
    const QPointF start = strokeStart_;
    const double half = std::max(std::abs(p.x() - start.x()), std::abs(p.y() - start.y())) * 1.5 + 1;
    const QRectF now(start.x() - half, start.y() - half, 2 * half, 2 * half);
    r = now.united(lastShapeRect_.isNull() ? now : lastShapeRect_);
    lastShapeRect_ = now;
  } else {
    r = QRectF(lastPositions_[0], p).normalized().united(QRectF(lastPositions_[1], p).normalized());
  }
  lastPositions_[0] = lastPositions_[1];
  lastPositions_[1] = p;
  return r.adjusted(-pad, -pad, pad, pad).toAlignedRect();
}

void Painter::paintEvent(QPaintEvent *event) {
  guarded(lcPainter, "paint", [&] {
    QPainter p(this);
    const QTransform t = p.deviceTransform();
    const qreal zoom = std::hypot(t.m11(), t.m12());
    const qreal scale = (zoom > 0 ? zoom : 1) * devicePixelRatioF();
    if (paintingPicture_ && picture_) return picture_->paint(p, QRectF(event->rect()), scale, true);
    // A picture of the whole page gets all of the layers at once, from
    // caches of its own: the screen's stay as they are.
    if (!diagram_paint::visibleArea(p))
      return DrawingLayers(controller_.get()).paint(p, QRectF(event->rect()), scale, true);
    lastPixelScale_ = scale;
    // The layers paint a few milliseconds a turn, and the rest in the next turns.
    layers_.paint(p, QRectF(event->rect()), lastPixelScale_);
    if (layers_.pending()) update();
  });
}

bool Painter::preparePicture(const QRectF &rows, const QRectF &ahead, qreal scale, const QDeadlineTimer &deadline,
                             const QImage &memory) {
  if (!controller_) return true;
  if (!picture_) picture_ = std::make_unique<DrawingLayers>(controller_.get());
  return picture_->prepare(rows, ahead, scale * devicePixelRatioF(), deadline, memory);
}

void Painter::mousePressEvent(QMouseEvent *event) {
  if (!painter_input::isRealMouse(*event) || event->button() != Qt::LeftButton) return event->ignore();
  guarded(lcPainter, "pointer down", [&] { pointerDown(PointerKind::mouse, event->position()); });
  event->accept();
}

void Painter::mouseMoveEvent(QMouseEvent *event) {
  if (!painter_input::isRealMouse(*event) || !(event->buttons() & Qt::LeftButton)) return event->ignore();
  guarded(lcPainter, "pointer move", [&] { pointerMove(PointerKind::mouse, event->position()); });
  event->accept();
}

void Painter::mouseReleaseEvent(QMouseEvent *event) {
  if (!painter_input::isRealMouse(*event) || event->button() != Qt::LeftButton) return event->ignore();
  guarded(lcPainter, "pointer up", [&] { pointerUp(PointerKind::mouse, event->position()); });
  event->accept();
}

void Painter::tabletEvent(QTabletEvent *event) {
  const PointerKind kind = painter_input::tabletKind(*event);
  guarded(lcPainter, "stylus", [&] {
    switch (event->type()) {
    case QEvent::TabletPress: pointerDown(kind, event->position()); break;
    case QEvent::TabletMove:
      if (event->buttons() != Qt::NoButton) pointerMove(kind, event->position(), event->pressure());
      break;
    case QEvent::TabletRelease: pointerUp(kind, event->position()); break;
    default: break;
    }
  });
  event->accept();
}
