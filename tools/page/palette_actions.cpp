#include "palette_actions.h"

#include "flow_editor/widget/draggable_component.h"

#include <QApplication>
#include <QDeadlineTimer>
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
  if (!done) return QStringLiteral("the drag of \"%1\" did not end").arg(type);
  return std::nullopt;
}

}  // namespace palette_actions
