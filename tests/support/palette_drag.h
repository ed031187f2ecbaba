// Dragging from the flowchart's shape palette in tests. The offscreen
// platform ends every drag at once without a drop, so a test presses and
// moves on a palette preview (pressAndMove: what the drag it started
// carried), then delivers the drop where a desktop platform would (letGo).
#pragma once
#include "flow_editor/widget/draggable_component.h"
#include "flow_editor/widget/palette_drop_target.h"

#include <QDrag>
#include <QDropEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <optional>

namespace palette_drag {

struct StartedDrag {
  std::shared_ptr<const ComponentData> entry;
  QPointF hotSpot;
  QPixmap feedback;
  // The data a drop of this drag carries.
  PaletteMimeData data() const { return PaletteMimeData(entry, hotSpot); }
};

// Presses at window point `press` of `host`, moves by `move` in two steps and
// releases; the drag that a palette preview started, if any.
inline std::optional<StartedDrag> pressAndMove(QWidget &host, QPoint press, QPoint move) {
  std::optional<StartedDrag> started;
  QList<QMetaObject::Connection> connections;
  for (DraggableComponent *c : host.findChildren<DraggableComponent *>())
    connections << QObject::connect(c, &DraggableComponent::dragStarted, [&](QDrag *drag) {
      auto *data = qobject_cast<PaletteMimeData *>(drag->mimeData());
      started = StartedDrag{data ? data->entry() : nullptr, data ? data->hotSpot() : QPointF(), drag->pixmap()};
    });
  QWindow *window = host.windowHandle();
  QTest::mousePress(window, Qt::LeftButton, {}, press);
  QTest::mouseMove(window, press + move / 2);
  QTest::mouseMove(window, press + move);
  QTest::mouseRelease(window, Qt::LeftButton, {}, press + move);
  for (const auto &c : connections) QObject::disconnect(c);
  return started;
}

// A drag let go over `host` at window point `at`: the enter into the widget
// under the point (passed up to the first that takes it), a move and the
// drop. True when the drop was taken.
inline bool letGo(QWidget &host, QPoint at, const QMimeData &data) {
  QWidget *w = host.childAt(at);
  if (!w) w = &host;
  const QPoint local = w->mapFrom(&host, at);
  QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(w, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(w, &move);
  QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(w, &drop);
  return drop.isAccepted();
}

}  // namespace palette_drag
