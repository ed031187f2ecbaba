#include "palette_actions.h"

#include "flow_editor/widget/draggable_component.h"
#include "flow_editor/widget/palette_drop_target.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineF>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace palette_actions {

namespace {

DraggableComponent *shownPreview(QWidget *window, const QString &type) {
  for (DraggableComponent *c : window->findChildren<DraggableComponent *>())
    if (c->type() == type && c->isVisible()) return c;
  return nullptr;
}

// The offscreen platform ends every drag at once without a drop: there the
// drag is delivered as the desktop platforms deliver one inside the window,
// the enter into the widget under the point (passed up to the first that
// takes it), a move and the drop.
void deliverDrop(QWidget *window, QPoint at, const QMimeData &data) {
  QWidget *w = window->childAt(at);
  if (!w) w = window;
  const QPoint local = w->mapFrom(window, at);
  QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(w, &enter);
  if (!enter.isAccepted()) return;
  QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(w, &move);
  QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(w, &drop);
}

}  // namespace

std::optional<QString> paletteDrop(QWidget *window, const QString &type, QPoint topLeft) {
  QWindow *handle = window ? window->windowHandle() : nullptr;
  if (!handle) return QStringLiteral("no window to drag in");
  DraggableComponent *preview = shownPreview(window, type);
  if (!preview) return QStringLiteral("no palette entry \"%1\" shown").arg(type);
  for (QWidget *w = preview->parentWidget(); w; w = w->parentWidget())
    if (auto *area = qobject_cast<QScrollArea *>(w)) {
      area->ensureWidgetVisible(preview, 0, 0);
      break;
    }
  QCoreApplication::processEvents();
  const QPoint offset = preview->rect().center();
  const QPoint press = preview->mapTo(window, offset);
  const QPoint target = topLeft + offset;
  const QRect inside(QPoint(0, 0), window->size());
  if (!inside.contains(press)) return QStringLiteral("the palette entry \"%1\" lies outside the window").arg(type);
  if (!inside.contains(target))
    return QStringLiteral("the drop point (%1, %2) is outside the window").arg(target.x()).arg(target.y());

  const QPoint start = press + QPoint(20, 0);
  std::shared_ptr<const ComponentData> dragged;
  QPointF hotSpot;
  const auto started = QObject::connect(preview, &DraggableComponent::dragStarted, window, [&](QDrag *drag) {
    if (auto *data = qobject_cast<PaletteMimeData *>(drag->mimeData())) {
      dragged = data->entry();
      hotSpot = data->hotSpot();
    }
  });
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, press);
  // The drag runs its own event loop from the move that starts it: the rest
  // of the path runs from a timer inside that loop.
  bool done = false;
  QTimer::singleShot(0, window, [&] {
    const int steps = std::max(1, int(std::ceil(QLineF(start, target).length() / 20.0)));
    for (int k = 1; k <= steps; ++k) QTest::mouseMove(handle, start + (target - start) * k / steps);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, target);
    done = true;
  });
  QTest::mouseMove(handle, start);
  QDeadlineTimer deadline(5000);
  while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QObject::disconnect(started);
  if (!done) return QStringLiteral("the drag of \"%1\" did not end").arg(type);
  if (!dragged) return QStringLiteral("no drag of \"%1\" started").arg(type);
  if (QGuiApplication::platformName() == u"offscreen") deliverDrop(window, target, PaletteMimeData(dragged, hotSpot));
  return std::nullopt;
}

}  // namespace palette_actions
