/*
 * Fills a grid painter from the context's scheme and the offset, then copies it into the paint
 * callback, so later changes need a new item.
 */
#include "diagram_editor/utils/grid_item.h"

#include "diagram_editor/utils/painters.h"

namespace grid_item {

DisplayItem make(const BuildContext &context, QPointF offset) {
  GridPainter painter;
  painter.lineColor = QColor::fromRgba(context.dark ? 0xFF424242 : 0xFFE0E0E0);
  painter.lineWidth = 0.4;
  painter.offset = offset;
  DisplayItem item;
  item.box = QRectF(QPointF(0, 0), context.canvasSize);
  item.paint = [painter](QPainter &p, QSizeF size) { painter.paint(p, size); };
  return item;
}

}  // namespace grid_item
