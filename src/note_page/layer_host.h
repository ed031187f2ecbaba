// LayerHost: the widget a layer proxy embeds in the layer's place. A layer widget is as
// large as its layer (a long note's text, the whole canvas), and Qt gives every widget a
// proxy embeds a backing store of that widget's size, so the layer is the host's child
// and the host covers only the part of the layer around the view: about twice the
// view's extent, kept while the view scrolls within it, so that a scroll neither moves
// nor resizes it. The proxy keeps the layer's position; its transform moves the host
// over that part, and the layer sits in the host at minus that offset, so a point of
// the layer lands where it did.
#pragma once
#include <QRectF>
#include <QWidget>

class QGraphicsProxyWidget;

namespace note_page {

class LayerHost : public QWidget {
  Q_OBJECT
public:
  explicit LayerHost(QWidget *layer);
  QWidget *layer() const { return layer_; }
  // Covers at least the part of the layer that meets `area` (the proxy's parent's
  // coordinates); kept, and applied again when the layer changes size.
  void showArea(const QRectF &area);
  // The layer of a proxy's widget, or that widget itself when it is no host.
  static QWidget *layerOf(const QGraphicsProxyWidget &proxy);

  // With no field of the layer focused, the layer answers, as it did in the host's place.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void place();
  QWidget *layer_;
  QRectF area_;
};

}  // namespace note_page
