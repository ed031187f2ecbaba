#include "note_page/page_view.h"

#include "base/guarded.h"
#include "note_page/layer_host.h"
#include "note_page/painter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>

Q_LOGGING_CATEGORY(lcPageView, "note_page.view", QtWarningMsg)

namespace {
// The canvas root: no content, only the transform of its children.
class CanvasRoot : public QGraphicsItem {
public:
  CanvasRoot() { setFlag(ItemHasNoContents); }
  QRectF boundingRect() const override { return {}; }
  void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};
}  // namespace

PageView::PageView(QWidget *parent) : QGraphicsView(parent) {
  setObjectName(QStringLiteral("pageView"));
  auto *scene = new QGraphicsScene(this);
  scene->setItemIndexMethod(QGraphicsScene::NoIndex);
  setScene(scene);
  root_ = new CanvasRoot;
  scene->addItem(root_);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setResizeAnchor(QGraphicsView::NoAnchor);
  setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
  setOptimizationFlags(QGraphicsView::DontSavePainterState);
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  setSceneRect(0, 0, 1, 1);
  connect(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged, this, [this] { placeInputItem(); });
}

void PageView::placeInputItem() {
  if (QGuiApplication::focusObject() != this) return;
  const QPoint at = mapTo(window(), QPoint(0, 0));
  const QTransform t = QTransform::fromTranslate(at.x(), at.y());
  QInputMethod *im = QGuiApplication::inputMethod();
  if (im->inputItemTransform() == t) return;
  im->setInputItemTransform(t);
  im->setInputItemRectangle(rect());
}

PageView::~PageView() {
  // The page around may be half gone: the platform is told, nobody else.
  blockSignals(true);
  endComposition();
}

void PageView::inputMethodEvent(QInputMethodEvent *event) {
  // A commit to a view that is no longer the focus object is the platform's
  // commit on a focus move: dropped like one during an ending.
  if (ending_ || QGuiApplication::focusObject() != this) {
    // Only the pre-edit's removal reaches the field.
    QInputMethodEvent clear;
    QGraphicsView::inputMethodEvent(&clear);
    setComposing(false);
    event->accept();
    return;
  }
  QGraphicsView::inputMethodEvent(event);
  setComposing(!event->preeditString().isEmpty());
}

void PageView::setComposing(bool on) {
  if (composing_ == on) return;
  composing_ = on;
  emit compositionChanged(on);
}

void PageView::endComposition() {
  if (!composing_ || ending_) return;
  ending_ = true;
  QGuiApplication::inputMethod()->reset();
  // Without a platform input method nothing answered: the field drops its pre-edit here.
  if (composing_) {
    QInputMethodEvent clear;
    QCoreApplication::sendEvent(this, &clear);
  }
  ending_ = false;
  setComposing(false);
}

void PageView::setCanvasTransform(const QTransform &t) {
  if (root_->transform() != t) root_->setTransform(t);
}

void PageView::setDrawingTarget(Painter *painter, QGraphicsProxyWidget *proxy) {
  painter_ = painter;
  painterProxy_ = proxy;
}

QPointF PageView::toPainter(QPointF viewportPoint) const {
  if (!painterProxy_) return viewportPoint;
  // The surface fills its board, which is in the proxy's widget.
  const QPointF inProxy = painterProxy_->mapFromScene(viewportTransform().inverted().map(viewportPoint));
  const QWidget *board = note_page::LayerHost::layerOf(*painterProxy_);
  return board && board != painterProxy_->widget() ? inProxy - QPointF(board->pos()) : inProxy;
}

void PageView::activateScene() {
  if (!scene() || scene()->isActive() || !isVisible() || !window()->isActiveWindow()) return;
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(scene(), &activate);
}

void PageView::showEvent(QShowEvent *event) {
  QGraphicsView::showEvent(event);
  activateScene();
}

void PageView::focusInEvent(QFocusEvent *event) {
  QGraphicsView::focusInEvent(event);
  placeInputItem();
  // The scene gives the focus back to the item that had it last; a layer that
  // went beneath meanwhile must not get it.
  QGraphicsItem *item = scene() ? scene()->focusItem() : nullptr;
  if (item && !(item->flags() & QGraphicsItem::ItemIsFocusable)) scene()->setFocusItem(nullptr);
}

void PageView::resizeEvent(QResizeEvent *event) {
  QGraphicsView::resizeEvent(event);
  // Scene (0, 0) stays at the viewport's top-left corner.
  setSceneRect(0, 0, std::max(1, viewport()->width()), std::max(1, viewport()->height()));
  emit viewportResized();
}

bool PageView::routeTablet(QEvent *event) {
  auto *tablet = static_cast<QTabletEvent *>(event);
  if (!painter_) return false;
  const PointerKind kind = painter_input::tabletKind(*tablet);
  const QPointF p = toPainter(tablet->position());
  guarded(lcPageView, "stylus", [&] {
    switch (event->type()) {
    case QEvent::TabletPress: painter_->pointerDown(kind, p); break;
    case QEvent::TabletMove:
      if (tablet->buttons() != Qt::NoButton) painter_->pointerMove(kind, p, tablet->pressure());
      break;
    case QEvent::TabletRelease: painter_->pointerUp(kind, p); break;
    default: break;
    }
  });
  event->accept();
  return true;
}

bool PageView::routeTouch(QEvent *event) {
  if (!painter_) return false;
  auto *touch = static_cast<QTouchEvent *>(event);
  guarded(lcPageView, "touch", [&] {
    if (event->type() == QEvent::TouchCancel) {
      painter_->pointerCancel();
      return;
    }
    for (const QEventPoint &point : touch->points()) {
      const QPointF p = toPainter(point.position());
      switch (point.state()) {
      case QEventPoint::Pressed: painter_->pointerDown(PointerKind::touch, p); break;
      case QEventPoint::Updated: painter_->pointerMove(PointerKind::touch, p, point.pressure()); break;
      case QEventPoint::Released: painter_->pointerUp(PointerKind::touch, p); break;
      default: break;
      }
    }
  });
  event->accept();
  return true;
}

void PageView::acceptTouch(QTouchEvent *touch) {
  // The sequence is the view's, not the scene's (whose grab would take the
  // later points away from the viewport), so that the page's gestures keep
  // getting the finger and no mouse is made from it. A tap of one finger
  // reaches the layers as a click.
  touch->accept();
  if (touch->type() == QEvent::TouchBegin && touch->points().size() == 1) {
    tapStart_ = touch->points().front().position();
    tapping_ = true;
  } else if (touch->points().size() != 1 ||
             QLineF(tapStart_, touch->points().front().position()).length() > kTapSlop) {
    tapping_ = false;
  }
  if (touch->type() == QEvent::TouchCancel) tapping_ = false;
  if (touch->type() != QEvent::TouchEnd || !tapping_) return;
  tapping_ = false;
  const QPointF p = touch->points().front().position();
  const QPointF global = viewport()->mapToGlobal(p);
  // From the touch screen: not a real mouse, so not a pointer of its own.
  const QPointingDevice *device = touch->pointingDevice();
  QMouseEvent press(QEvent::MouseButtonPress, p, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, device);
  QMouseEvent release(QEvent::MouseButtonRelease, p, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier, device);
  QCoreApplication::sendEvent(viewport(), &press);
  QCoreApplication::sendEvent(viewport(), &release);
}

bool PageView::viewportEvent(QEvent *event) {
  switch (event->type()) {
  case QEvent::Wheel:
    // The page's gestures take the wheel before the view; nothing in the scene scrolls.
    event->accept();
    return true;
  case QEvent::TabletPress:
  case QEvent::TabletMove:
  case QEvent::TabletRelease:
    if (routeTablet(event)) return true;
    break;
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
    if (routeTouch(event)) return true;
    acceptTouch(static_cast<QTouchEvent *>(event));
    return true;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
    // A press may move the caret or the focus: the composition ends where it was typed.
    endComposition();
    [[fallthrough]];
  case QEvent::MouseMove:
  case QEvent::MouseButtonRelease:
    // Touch and stylus input reach the drawing surface directly.
    if (painter_ && !painter_input::isRealMouse(*static_cast<QMouseEvent *>(event))) return true;
    break;
  default: break;
  }
  return QGraphicsView::viewportEvent(event);
}
