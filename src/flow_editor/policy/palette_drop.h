// What a shape dropped from the palette adds to the flowchart. The five line
// types become free links whose points are offsets from the drop point and
// whose style is made afresh in the theme's ink; every other type becomes a
// component of its drop size (not the palette's preview size) with a copy of
// the entry's style record. Lanes other than the focus bar go behind
// everything, the rest in front with their children. Nothing else changes:
// no selection, no highlight, no history entry (the change loop stores it).
#pragma once
#include "diagram_editor/canvas_context/component_data.h"
#include "diagram_editor/canvas_context/link_style.h"

#include <QList>
#include <QPointF>
#include <QRgb>
#include <QSizeF>
#include <optional>

class FlowPolicySet;

namespace palette_drop {

struct DropSize {
  QSizeF size;
  QSizeF minSize;
};
// The size and minimum size a dropped component of the type gets.
DropSize dropSize(const QString &type);

struct FreeLink {
  QList<QPointF> points;
  LinkStyle style;
};
// The free link a line type dropped at diagram point `p` adds; none for the
// types that become components.
std::optional<FreeLink> freeLinkFor(const QString &type, QPointF p, QRgb ink);

// One drop: `canvasPoint` is the drag feedback's top-left corner in the
// canvas view's coordinates, `ink` the theme's surface colour at the drop.
// Returns the id of the new component or free link.
QString onAcceptWithDetails(FlowPolicySet &policy, const ComponentData &entry, QPointF canvasPoint, QRgb ink);

}  // namespace palette_drop
