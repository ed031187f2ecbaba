// A layer of the note page is a plain widget in canvas coordinates embedded in the page's
// scene through a QGraphicsProxyWidget. Only the layer on top takes mouse buttons and focus:
// a click on it must never give the focus to a layer beneath. No proxy caches its widget
// in item coordinates (a tall text layer would allocate gigabytes).
#pragma once

class QGraphicsProxyWidget;

namespace note_page {

// Sets the input, focus and cache rules of a layer proxy for its place in the stack.
// Called again whenever another layer comes on top.
void configureLayerProxy(QGraphicsProxyWidget &proxy, bool onTop);

// Copies the embedded widget's cursor onto the proxy (a cursor set on the widget after
// embedding does not reach the scene otherwise).
void syncLayerCursor(QGraphicsProxyWidget &proxy);

}  // namespace note_page
