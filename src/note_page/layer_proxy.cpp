/*
 * Switches mouse buttons, click focus and keyboard focus together from one flag, so a layer sent
 * beneath gives up its input as a whole, and mirrors the layer's cursor.
 */
#include "note_page/layer_proxy.h"

#include "note_page/layer_host.h"

#include <QGraphicsProxyWidget>
#include <QWidget>

namespace note_page {

void configureLayerProxy(QGraphicsProxyWidget &proxy, bool onTop) {
  proxy.setCacheMode(QGraphicsItem::NoCache);
  proxy.setAcceptedMouseButtons(onTop ? Qt::AllButtons : Qt::NoButton);
  proxy.setFlag(QGraphicsItem::ItemStopsClickFocusPropagation, onTop);
  proxy.setFlag(QGraphicsItem::ItemIsFocusable, onTop);
  proxy.setFocusPolicy(onTop ? Qt::StrongFocus : Qt::NoFocus);
  if (!onTop && proxy.hasFocus()) proxy.clearFocus();
}

void syncLayerCursor(QGraphicsProxyWidget &proxy) {
  // A proxy without a layer widget keeps its present cursor.
  if (QWidget *widget = LayerHost::layerOf(proxy)) proxy.setCursor(widget->cursor());
}

}  // namespace note_page
