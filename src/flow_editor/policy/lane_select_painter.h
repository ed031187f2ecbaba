// The rubber band's look: dashes 2 long every 5 around the box, clockwise.
// The dashes enclose no area, so the band takes no pointer input.
#pragma once
#include <QColor>
#include <QPainterPath>
#include <QSizeF>

class QPainter;

struct LaneSelectPainter {
  QColor color{QColor::fromRgba(0xB43F6BFA)};
  QColor borderColor{QColor::fromRgba(0xB43F6BFA)};
  double borderWidth = 2.0;
  QSizeF size{200, 200};

  QPainterPath componentPath() const;
  bool hitTest(QPointF point) const { return componentPath().contains(point); }
  // Paints the path for `size` (the painted box's size becomes the size).
  void paint(QPainter &painter, QSizeF size);
};
