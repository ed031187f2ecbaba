#include "note_page/layer_host.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace note_page {

namespace {
// The host's side along one axis: the view's extent with half of it beyond each
// edge, in steps, so that scrolling and small zooms keep the host's size (each
// new size is a new backing store), and never more than the layer's.
int hostSide(double view, int layer) {
  constexpr int kStep = 256;
  const int wanted = int(std::ceil(view * 2 / kStep)) * kStep;
  return std::clamp(wanted, 0, layer);
}

// Where a host of `side` along one axis starts so that it covers [lo, hi),
// the shown part, inside [0, layer): the part centred, unless the host stays over it.
int hostStart(int current, int side, int lo, int hi, int layer) {
  if (current >= 0 && current <= lo && current + side >= hi && current + side <= layer) return current;
  return std::clamp((lo + hi - side) / 2, 0, std::max(0, layer - side));
}
}  // namespace

LayerHost::LayerHost(QWidget *layer) : layer_(layer) {
  setObjectName(layer->objectName() + QStringLiteral("Host"));
  // The host paints nothing of its own: the layer's background rules are the host's.
  for (Qt::WidgetAttribute a : {Qt::WA_NoSystemBackground, Qt::WA_TranslucentBackground, Qt::WA_OpaquePaintEvent})
    setAttribute(a, layer->testAttribute(a));
  setAutoFillBackground(false);
  setAcceptDrops(layer->acceptDrops());
  setFocusPolicy(Qt::NoFocus);
  layer->setParent(this);
  layer->move(0, 0);
  layer->show();
  resize(0, 0);
  layer->installEventFilter(this);
}

QWidget *LayerHost::layerOf(const QGraphicsProxyWidget &proxy) {
  auto *host = qobject_cast<LayerHost *>(proxy.widget());
  return host ? host->layer() : proxy.widget();
}

void LayerHost::showArea(const QRectF &area) {
  area_ = area;
  place();
}

void LayerHost::place() {
  QGraphicsProxyWidget *proxy = graphicsProxyWidget();
  if (!proxy || area_.isEmpty()) return;
  const QSize bounds = layer_->size();
  const QSize side(hostSide(area_.width(), bounds.width()), hostSide(area_.height(), bounds.height()));
  // Whole pixels of the layer in view; with none, the host stays where it was.
  const QRectF inLayer = area_.translated(-proxy->pos()) & QRectF(QPointF(), QSizeF(bounds));
  const QPoint was = -layer_->pos();
  const QRect part = inLayer.isEmpty() ? QRect(was, side) : inLayer.toAlignedRect();
  const QPoint offset(hostStart(was.x(), side.width(), part.left(), part.right() + 1, bounds.width()),
                      hostStart(was.y(), side.height(), part.top(), part.bottom() + 1, bounds.height()));
  if (size() != side) resize(side);
  if (offset == was) return;
  proxy->setTransform(QTransform::fromTranslate(offset.x(), offset.y()));
  layer_->move(-offset);
  // Qt marks the whole host for a later update after the move; sent now, it
  // joins the view's update for the proxy's move, and the view paints once.
  repaint();
}

QVariant LayerHost::inputMethodQuery(Qt::InputMethodQuery query) const {
  const QVariant v = layer_->inputMethodQuery(query);
  switch (v.userType()) {
  case QMetaType::QRect: return v.toRect().translated(layer_->pos());
  case QMetaType::QRectF: return v.toRectF().translated(layer_->pos());
  case QMetaType::QPoint: return v.toPoint() + layer_->pos();
  case QMetaType::QPointF: return v.toPointF() + QPointF(layer_->pos());
  default: return v;
  }
}

bool LayerHost::eventFilter(QObject *watched, QEvent *event) {
  if (watched == layer_ && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace note_page
