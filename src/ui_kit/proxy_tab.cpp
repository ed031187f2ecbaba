/*
 * Finds the graphics proxy around a widget, keeps one event filter on it, and recognises the Tab
 * presses meant for that filter.
 */
#include "ui_kit/proxy_tab.h"

#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QWidget>

namespace proxy_tab {

void watch(QWidget *widget, QObject *filter, QPointer<QObject> &held) {
  for (QWidget *w = widget; w; w = w->parentWidget()) {
    if (QObject *proxy = w->graphicsProxyWidget()) {
      if (proxy == held) return;
      // held becomes null by itself when its proxy is destroyed, so only a living proxy is asked
      // to drop the filter.
      if (held) held->removeEventFilter(filter);
      held = proxy;
      proxy->installEventFilter(filter);
      return;
    }
  }
}

bool isTabPress(const QEvent *event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto *key = static_cast<const QKeyEvent *>(event);
  return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace proxy_tab
