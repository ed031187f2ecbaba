/*
 * Claims palette drags over the canvas and turns a drop into a new shape. PaletteDropTarget
 * filters the canvas's events and lets those without the palette format pass. On a drop the entry
 * comes from the PaletteMimeData object or is looked up from its text. The hot spot, mapped into
 * canvas units, is then subtracted from the pointer position.
 */
#include "flow_editor/widget/palette_drop_target.h"

#include "base/guarded.h"
#include "diagram_editor/widget/diagram_editor_canvas.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/policy/palette_drop.h"
#include "flow_editor/shapes/menu.h"

#include <QDropEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPaletteDrop, "flow.palette.drop", QtWarningMsg)

QString PaletteMimeData::mimeType() { return QStringLiteral("application/x-korvane-flow-shape"); }

PaletteMimeData::PaletteMimeData(std::shared_ptr<const ComponentData> entry, QPointF hotSpot)
    : entry_(std::move(entry)), hotSpot_(hotSpot) {
  setData(mimeType(), encode(entry_ ? entry_->type.value_or(QString()) : QString()));
}

PaletteDropTarget::PaletteDropTarget(FlowPolicySet &policy, DiagramEditorCanvas &canvas)
    : QObject(&canvas), policy_(&policy), canvas_(canvas) {
  canvas.setAcceptDrops(true);
  canvas.installEventFilter(this);
}

QPointF PaletteDropTarget::windowToLocalVector(const QWidget &widget, QPointF vector) {
  // Local → window: the proxies' scene transforms and their views' transforms,
  // innermost first; translations cancel out for a vector.
  QTransform toWindow;
  const QWidget *w = &widget;
  // Each round climbs one level of embedding, from a widget to the viewport showing its scene;
  // eight levels at most.
  for (int depth = 0; w && depth < 8; ++depth) {
    QGraphicsProxyWidget *proxy = w->window()->graphicsProxyWidget();
    if (!proxy || !proxy->scene()) break;
    QGraphicsView *shown = nullptr;
    // Ends on the last visible view, or on the first one if none is visible.
    for (QGraphicsView *v : proxy->scene()->views())
      if (v->isVisible() || !shown) shown = v;
    if (!shown) break;
    toWindow = toWindow * proxy->sceneTransform() * shown->viewportTransform();
    w = shown->viewport();
  }
  bool invertible = false;
  const QTransform back = toWindow.inverted(&invertible);
  if (!invertible) return vector;
  // With a single proxy scaled by 2, the window vector (20, 10) becomes (10, 5). Subtracting the
  // mapped origin removes the translation.
  return back.map(vector) - back.map(QPointF(0, 0));
}

bool PaletteDropTarget::eventFilter(QObject *watched, QEvent *event) {
  if (watched != &canvas_) return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  // Drag enter and drag move events derive from QDropEvent, so the cast holds for the three types
  // let through. Enter must be accepted too, or Qt would not deliver the drop.
  auto *drag = static_cast<QDropEvent *>(event);
  const QMimeData *data = drag->mimeData();
  if (!policy_ || !policy_->isInitialized() || !data || !data->hasFormat(PaletteMimeData::mimeType())) return false;
  drag->setDropAction(Qt::CopyAction);
  drag->accept();
  if (type != QEvent::Drop) return true;
  guarded(lcPaletteDrop, "palette drop", [&] {
    std::shared_ptr<const ComponentData> entry;
    QPointF hotSpot;
    if (auto *palette = qobject_cast<const PaletteMimeData *>(data)) {
      entry = palette->entry();
      hotSpot = palette->hotSpot();
    }
    const CanvasTheme &theme = canvas_.theme();
    // Text alone brings no hot spot, so the offset stays (0, 0) and the shape's corner lands at
    // the pointer.
    if (!entry)
      entry = menu::getComponentData(QString::fromUtf8(data->data(PaletteMimeData::mimeType())),
                                     {theme.secondary, theme.surface});
    const QPointF topLeft = drag->position() - windowToLocalVector(canvas_, hotSpot);
    palette_drop::onAcceptWithDetails(*policy_, *entry, topLeft, theme.surface);
  });
  return true;
}
