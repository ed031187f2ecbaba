/*
 * Shows a popup row of square icon cells beside an anchor rectangle and runs the action of the
 * tapped one. showFor() maps the anchor into its window, through any graphics views the widget is
 * embedded in, and places the row there. A press records a cell, and the release acts only if it
 * lands on that same cell. Closing goes through closeEvent(), which emits dismissed(), and the
 * widget then deletes itself.
 */
#include "rich_editor/view/table/contextual_menu.h"

#include "base/guarded.h"
#include "rich_editor/infrastructure/logging.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

ContextualMenu::ContextualMenu(QList<ContextPopupMenuItem> items, ContextMenuColors colors, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::BypassGraphicsProxyWidget),
      items_(std::move(items)),
      colors_(colors) {
  // The menu must be created on the heap, and pointers to it go stale once it has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  // An empty menu still gets the width of one cell; indexAt() answers -1 there.
  setFixedSize(kCell * std::max(1, count()), kCell);
}

// Centres the row on the anchor, at least 10 from the left edge. A 120 wide row on an anchor at
// 300, 40 wide, starts at 260; in a 350 wide window it would end at 380, so it moves to 220. It
// goes above the anchor if it stays clear of the top bar, else below.
QPoint ContextualMenu::placement(const QRect &anchor, int count, int windowWidth, int topInset) {
  const int width = kCell * count;
  int x = anchor.left() + anchor.width() / 2 - width / 2;
  if (x < 10) x = 10;
  if (x + width > windowWidth && x > 10) {
    const int c = windowWidth - width - 10;
    if (c > 10) x = c;
  }
  const int top = topInset + kTopBar;
  const int y = anchor.top() - kCell > top ? anchor.top() - kCell : anchor.top() + anchor.height();
  return {x, y};
}

QRect ContextualMenu::rectInWindow(QWidget *widget, const QRect &rect, QWidget **window) {
  // A polygon, because a view's transform may rotate or shear the rectangle; only the final result
  // is squared to its bounding box.
  QPolygonF shape{QRectF(rect)};
  QWidget *current = widget;
  for (int depth = 0; current && depth < 8; ++depth) {
    QWidget *top = current->window();
    for (QPointF &p : shape) p = current->mapTo(top, p);
    QGraphicsProxyWidget *proxy = top->graphicsProxyWidget();
    QGraphicsScene *scene = proxy ? proxy->scene() : nullptr;
    if (!scene || scene->views().isEmpty()) {
      if (window) *window = top;
      return shape.boundingRect().toAlignedRect();
    }
    QGraphicsView *view = scene->views().first();
    // From the embedded window to the scene, then to the viewport, which the next round maps to
    // its own window.
    shape = view->viewportTransform().map(proxy->mapToScene(shape));
    current = view->viewport();
  }
  if (window) *window = widget->window();
  return shape.boundingRect().toAlignedRect();
}

void ContextualMenu::showFor(QWidget *anchor, const QRect &anchorRect) {
  QWidget *window = nullptr;
  const QRect inWindow = rectInWindow(anchor, anchorRect, &window);
  const QPoint at = placement(inWindow, count(), window->width(), 0);
  move(window->mapToGlobal(at));
  shown_ = true;
  show();
}

void ContextualMenu::dismiss() {
  if (!shown_) return;
  // Cleared before close(), so a dismissed() handler that calls dismiss() again returns at once.
  shown_ = false;
  close();
}

void ContextualMenu::closeEvent(QCloseEvent *event) {
  shown_ = false;
  emit dismissed();
  QWidget::closeEvent(event);
}

int ContextualMenu::indexAt(const QPoint &pos) const {
  if (!rect().contains(pos)) return -1;
  const int i = pos.x() / kCell;
  return i < count() ? i : -1;
}

void ContextualMenu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  p.fillPath(box, colors_.background);
  p.setClipPath(box);
  for (int i = 0; i < count(); ++i) {
    const QRect cell = cellRect(i);
    if (i == pressed_) p.fillRect(cell, colors_.highlight);
    const QPixmap &icon = items_[i].icon;
    if (!icon.isNull()) {
      const QSizeF size = icon.deviceIndependentSize();
      // center() is a whole pixel; the added half aims at that pixel's middle.
      p.drawPixmap(QRectF(QPointF(cell.center()) - QPointF(size.width() / 2, size.height() / 2) + QPointF(0.5, 0.5), size),
                   icon, QRectF(icon.rect()));
    }
    if (i + 1 < count()) {
      p.setPen(QPen(colors_.line, 1));
      p.drawLine(QPointF(cell.right() + 0.5, 0), QPointF(cell.right() + 0.5, kCell));
    }
  }
  // The outline straddles the box's edge, so the clip would cut off its outer half.
  p.setClipping(false);
  p.setPen(QPen(colors_.line, 1));
  p.drawPath(box);
}

void ContextualMenu::mousePressEvent(QMouseEvent *event) {
  guarded(lcEditorGestures, "menu press", [&] {
    const QPoint pos = event->position().toPoint();
    if (!rect().contains(pos)) {
      dismiss();  // a tap outside
      return;
    }
    pressed_ = indexAt(pos);
    pressPos_ = pos;
    update();
  });
}

void ContextualMenu::mouseMoveEvent(QMouseEvent *event) {
  guarded(lcEditorGestures, "menu drag", [&] {
    // Mouse tracking also delivers moves with no button held.
    if (!(event->buttons() & Qt::LeftButton)) return;
    // The start of a drag, on a cell or not, closes the menu.
    if ((event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
      // Forgotten first, so a release that still arrives runs no action.
      pressed_ = -1;
      dismiss();
    }
  });
}

void ContextualMenu::mouseReleaseEvent(QMouseEvent *event) {
  guarded(lcEditorGestures, "menu tap", [&] {
    // The release of the press that opened the menu, or of one that left its cell, does nothing.
    const int index = pressed_;
    pressed_ = -1;
    update();
    if (index < 0 || indexAt(event->position().toPoint()) != index) return;
    const auto action = items_[index].action;
    if (action) action();
    dismiss();
  });
}

bool ContextualMenu::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(event);
    const int i = indexAt(help->pos());
    // Given the cell's rectangle, Qt hides the tip once the cursor leaves that cell.
    if (i >= 0) QToolTip::showText(help->globalPos(), items_[i].tooltip, this, cellRect(i));
    else QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}
