// The background grid of a diagram canvas as a display item over the whole
// canvas: grey 0xFF424242 under a dark scheme, else 0xFFE0E0E0, width 0.4.
#pragma once
#include "diagram_editor/policy/display_item.h"

#include <QPointF>

namespace grid_item {
DisplayItem make(const BuildContext &context, QPointF offset);
}
