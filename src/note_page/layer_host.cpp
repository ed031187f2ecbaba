#include "note_page/layer_host.h"

#include <QBackingStore>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QCoreApplication>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <utility>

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

// The host's own rules follow its layer's: the host paints nothing of its own.
constexpr Qt::WidgetAttribute kCopied[] = {Qt::WA_NoSystemBackground, Qt::WA_TranslucentBackground,
                                           Qt::WA_OpaquePaintEvent};

// Layers of one kind get hosts with the same rules (a window's translucency is fixed
// once it exists).
QString kindOf(const QWidget &layer) {
  QString kind = QLatin1String(layer.metaObject()->className()) + u'/' + layer.objectName() + u'/';
  for (Qt::WidgetAttribute a : kCopied) kind += layer.testAttribute(a) ? u'1' : u'0';
  return kind + (layer.acceptDrops() ? u'1' : u'0');
}

}  // namespace

LayerHosts::LayerHosts(QObject *parent) : QObject(parent) {}

LayerHosts::~LayerHosts() {
  for (const QPointer<LayerHost> &host : std::exchange(spares_, {})) delete host.data();
}

LayerHost *LayerHosts::hostFor(QWidget *layer) {
  spares_.removeAll(nullptr);
  const QString kind = kindOf(*layer);
  for (qsizetype i = 0; i < spares_.size(); ++i) {
    if (spares_[i]->kind_ != kind) continue;
    LayerHost *host = spares_.takeAt(i);
    host->adopt(layer);
    return host;
  }
  return new LayerHost(layer, this);
}

void LayerHosts::setSpareMs(int ms) { spareMs_ = std::max(0, ms); }

int LayerHosts::spareCount() const {
  return int(std::count_if(spares_.cbegin(), spares_.cend(), [](const QPointer<LayerHost> &h) { return !h.isNull(); }));
}

void LayerHosts::keep(LayerHost *host) {
  spares_.append(host);
  const int retirement = host->retirements_;
  QTimer::singleShot(spareMs_, host, [this, host, retirement] {
    if (retirement != host->retirements_ || !spares_.removeOne(host)) return;
    host->deleteLater();
  });
}

bool LayerHosts::takeBufferTurn(LayerHost *host) {
  if (!bufferMade_) {
    bufferMade_ = true;
    // The next turn is free again: a posted call runs after this turn's events.
    QMetaObject::invokeMethod(this, &LayerHosts::nextBufferTurn, Qt::QueuedConnection);
    return true;
  }
  if (!waiting_.contains(host)) waiting_.append(host);
  return false;
}

void LayerHosts::nextBufferTurn() {
  bufferMade_ = false;
  while (!waiting_.isEmpty()) {
    const QPointer<LayerHost> host = waiting_.takeFirst();
    if (!host) continue;
    // Its paint asks for the turn again and makes its buffer in this one.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(host.data(), &request);
    if (bufferMade_) return;
  }
}

LayerHost::LayerHost(QWidget *layer, LayerHosts *owner) : owner_(owner) {
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
  resize(0, 0);
  adopt(layer);
}

void LayerHost::adopt(QWidget *layer) {
  layer_ = layer;
  kind_ = kindOf(*layer);
  area_ = QRectF();
  setObjectName(layer->objectName() + QStringLiteral("Host"));
  for (Qt::WidgetAttribute a : kCopied) setAttribute(a, layer->testAttribute(a));
  setAcceptDrops(layer->acceptDrops());
  layer->setParent(this);
  layer->move(0, 0);
  layer->show();
  layer->installEventFilter(this);
}

void LayerHost::retire() {
  hide();
  // The layer goes now, as it did with its host.
  delete layer_.data();
  ++retirements_;
  if (owner_) owner_->keep(this);
  else deleteLater();
}

LayerHostProxy::LayerHostProxy(QWidget *layer, LayerHosts &hosts, QGraphicsItem *parent) : QGraphicsProxyWidget(parent) {
  LayerHost *host = hosts.hostFor(layer);
  setWidget(host);
  // A host given back was hidden; its proxy shows as a new host's does.
  if (host->isHidden()) host->show();
}

LayerHostProxy::~LayerHostProxy() {
  auto *host = qobject_cast<LayerHost *>(widget());
  if (!host) return;
  setWidget(nullptr);
  host->retire();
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
  if (!proxy || !layer_ || area_.isEmpty()) return;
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
  if (!layer_) return QWidget::inputMethodQuery(query);
  const QVariant v = layer_->inputMethodQuery(query);
  switch (v.userType()) {
  case QMetaType::QRect: return v.toRect().translated(layer_->pos());
  case QMetaType::QRectF: return v.toRectF().translated(layer_->pos());
  case QMetaType::QPoint: return v.toPoint() + layer_->pos();
  case QMetaType::QPointF: return v.toPointF() + QPointF(layer_->pos());
  default: return v;
  }
}

bool LayerHost::event(QEvent *event) {
  // A paint that makes the host a new buffer waits for its owner's next turn
  // when another host made one in this turn.
  if (event->type() == QEvent::UpdateRequest && owner_ && backingStore() && backingStore()->size() != size() &&
      !size().isEmpty() && !owner_->takeBufferTurn(this))
    return true;
  return QWidget::event(event);
}

bool LayerHost::eventFilter(QObject *watched, QEvent *event) {
  if (watched == layer_ && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace note_page
