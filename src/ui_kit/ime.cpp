/*
 * Finds compositions under way and locates the caret in window pixels by two separate routes.
 * caretInWindow goes through the widgets: focusedField descends into graphics proxies and inWindow
 * climbs back out of them. cursorInWindow asks the focus object and relies on the input method's
 * own transform. Both give an empty rectangle when nothing has the focus.
 */
#include "ui_kit/ime.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace ime {

bool hasPreedit(const QTextDocument &document) {
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
    if (b.layout() && !b.layout()->preeditAreaText().isEmpty()) return true;
  return false;
}

// Each pass maps r to the top-level of w; if a proxy embeds that top-level, r goes on through the
// scene into the first view's viewport, so nested proxies unwind one per pass.
QRect inWindow(const QWidget *w, QRectF r) {
  for (;;) {
    const QWidget *top = w->window();
    r.translate(w->mapTo(top, QPoint(0, 0)));
    const QGraphicsProxyWidget *proxy = top->graphicsProxyWidget();
    if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty()) return r.toAlignedRect();
    const QGraphicsView *view = proxy->scene()->views().first();
    r = view->viewportTransform().mapRect(proxy->sceneTransform().mapRect(r));
    w = view->viewport();
  }
}

QWidget *focusedField() {
  QWidget *focus = QApplication::focusWidget();
  // The application reports the outer view as focused, so each pass steps into the widget embedded
  // at its focus item; a view without such a widget is itself the answer.
  while (auto *view = qobject_cast<QGraphicsView *>(focus)) {
    auto *proxy = view->scene() ? dynamic_cast<QGraphicsProxyWidget *>(view->scene()->focusItem()) : nullptr;
    if (!proxy || !proxy->widget()) break;
    focus = proxy->widget()->focusWidget() ? proxy->widget()->focusWidget() : proxy->widget();
  }
  return focus;
}

QRect caretInWindow() {
  const QWidget *focus = focusedField();
  return focus ? inWindow(focus, focus->inputMethodQuery(Qt::ImCursorRectangle).toRectF()) : QRect();
}

QRect cursorInWindow() {
  QObject *focus = QGuiApplication::focusObject();
  if (!focus) return {};
  QInputMethodQueryEvent query(Qt::ImCursorRectangle);
  QCoreApplication::sendEvent(focus, &query);
  const QRectF r = query.value(Qt::ImCursorRectangle).toRectF();
  return QGuiApplication::inputMethod()->inputItemTransform().mapRect(r).toAlignedRect();
}

}  // namespace ime
