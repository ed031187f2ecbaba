// Tab inside the page's graphics proxies: the proxy turns Tab into a focus
// move before the embedded widget sees it, so a widget that keeps Tab for
// itself watches the proxy it is embedded in and takes the key there first.
#pragma once
#include <QPointer>

class QEvent;
class QObject;
class QWidget;

namespace proxy_tab {
// Installs `filter` on the proxy that embeds `widget` (through its nearest
// embedded ancestor), moving it off `held` when the proxy changed; nothing
// outside a proxy.
void watch(QWidget *widget, QObject *filter, QPointer<QObject> &held);
// A Tab or Shift+Tab (Backtab) key press without Ctrl or Alt.
bool isTabPress(const QEvent *event);
}  // namespace proxy_tab
