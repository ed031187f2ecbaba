// LayerHost: the widget a layer proxy embeds in the layer's place. A layer widget is as
// large as its layer (a long note's text, the whole canvas), and Qt gives every widget a
// proxy embeds a backing store of that widget's size, so the layer is the host's child
// and the host covers only the part of the layer around the view: about twice the
// view's extent, kept while the view scrolls within it, so that a scroll neither moves
// nor resizes it. The proxy keeps the layer's position; its transform moves the host
// over that part, and the layer sits in the host at minus that offset, so a point of
// the layer lands where it did.
//
// A host is a window of its own, and each new one (or new size) costs the window
// system a buffer to clear: tens of milliseconds for the four a page shows. So when a
// page goes, its hosts stay a few seconds with their owner (LayerHosts, the note
// area's) for the next page's layers of the same kinds, with the size they had;
// LayerHostProxy embeds a host of an owner and gives it back. The owner also
// gives hosts that need a new buffer one per turn of the event loop, in the
// order they asked, so that the window answers between them.
#pragma once
#include <QGraphicsProxyWidget>
#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace note_page {

class LayerHost;

// The owner of layer hosts: the spare ones left by pages that went, and the
// queue of hosts waiting for a new buffer.
class LayerHosts : public QObject {
  Q_OBJECT
public:
  explicit LayerHosts(QObject *parent = nullptr);
  ~LayerHosts() override;
  // A host for `layer`: one left by a page that went, for a layer of the same kind, or else
  // a new one. The host owns the layer.
  LayerHost *hostFor(QWidget *layer);
  // Hosts left for later pages (a few seconds each).
  int spareCount() const;
  // How long a host left by a page waits for a later page's layer (5 s;
  // tests shorten it); hosts left from then on wait so long.
  int spareMs() const { return spareMs_; }
  void setSpareMs(int ms);
  // Hosts waiting for their turn to make a buffer.
  int waitingCount() const { return int(waiting_.size()); }

private:
  friend class LayerHost;
  // Whether `host` may make its buffer in this turn; otherwise it is queued
  // and sent its update in a later turn.
  bool takeBufferTurn(LayerHost *host);
  void nextBufferTurn();
  void keep(LayerHost *host);
  QList<QPointer<LayerHost>> spares_;
  QList<QPointer<LayerHost>> waiting_;
  int spareMs_ = 5000;
  bool bufferMade_ = false;
};

class LayerHost : public QWidget {
  Q_OBJECT
public:
  QWidget *layer() const { return layer_; }
  // Covers at least the part of the layer that meets `area` (the proxy's parent's
  // coordinates); kept, and applied again when the layer changes size.
  void showArea(const QRectF &area);
  // The layer of a proxy's widget, or that widget itself when it is no host.
  static QWidget *layerOf(const QGraphicsProxyWidget &proxy);

  // With no field of the layer focused, the layer answers, as it did in the host's place.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  friend class LayerHosts;
  friend class LayerHostProxy;
  LayerHost(QWidget *layer, LayerHosts *owner);
  void adopt(QWidget *layer);
  // Out of its proxy: hidden, its layer deleted, kept for a later page's layer.
  void retire();
  void place();
  QPointer<QWidget> layer_;
  QPointer<LayerHosts> owner_;
  QString kind_;
  QRectF area_;
  int retirements_ = 0;
};

// The proxy of a layer's host. Going, it deletes the layer as it always did, but hands the
// host back to its owner for a later page instead of deleting it.
class LayerHostProxy : public QGraphicsProxyWidget {
public:
  LayerHostProxy(QWidget *layer, LayerHosts &hosts, QGraphicsItem *parent);
  ~LayerHostProxy() override;
};

}  // namespace note_page
