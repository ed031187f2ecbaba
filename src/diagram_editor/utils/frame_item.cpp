/*
 * Copies a configured painter into the paint callback, so the item does not depend on make's
 * locals.
 */
#include "diagram_editor/utils/frame_item.h"

#include "diagram_editor/utils/painters.h"

#include <QPainter>

namespace frame_item {

DisplayItem make(QRectF box, QRgb colour) {
  DisplayItem item;
  const double m = 4;  // stroke half width plus the corners' overhang
  item.box = box.adjusted(-m, -m, m, m);
  item.hit = [](QPointF) { return false; };
  ComponentHighlightPainter painter{box.width(), box.height(), QColor::fromRgba(colour), 4, 10, 5};
  item.paint = [painter, m](QPainter &p, QSizeF size) {
    // Undoes the box's outward growth, so the frame starts at the original corner.
    p.translate(m, m);
    painter.paint(p, size);
  };
  return item;
}

}  // namespace frame_item
