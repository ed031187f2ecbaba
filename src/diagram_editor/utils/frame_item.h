// The dashed frame of a highlighted item as a display item that takes no
// pointer: stroke 4, dashes of 10 with gaps of 5, around `box` (canvas
// coordinates), its box grown by the stroke and the corners' overhang.
#pragma once
#include "diagram_editor/policy/display_item.h"

#include <QRgb>

namespace frame_item {
DisplayItem make(QRectF box, QRgb colour);
}
