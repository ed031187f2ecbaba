#include "note_page/layer_host.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QVariant>

namespace note_page {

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
  place(false);
}

void LayerHost::place(bool always) {
  QGraphicsProxyWidget *proxy = graphicsProxyWidget();
  if (!proxy) return;
  // Whole pixels of the layer around the area; nothing when the layer is out of it.
  const QRectF inLayer = area_.translated(-proxy->pos()) & QRectF(QPointF(), QSizeF(layer_->size()));
  const QRect part = inLayer.isEmpty() ? QRect() : inLayer.toAlignedRect();
  // A view that stays over the part shown (a scroll within it, a zoom in) moves nothing.
  if (!always && (part.isEmpty() || QRect(-layer_->pos(), size()).contains(part))) return;
  const QPoint offset = part.isEmpty() ? -layer_->pos() : part.topLeft();
  const QTransform shift = QTransform::fromTranslate(offset.x(), offset.y());
  if (proxy->transform() != shift) proxy->setTransform(shift);
  if (layer_->pos() != -offset) layer_->move(-offset);
  if (size() != part.size()) resize(part.size());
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
  if (watched == layer_ && event->type() == QEvent::Resize) place(true);
  return QWidget::eventFilter(watched, event);
}

}  // namespace note_page
