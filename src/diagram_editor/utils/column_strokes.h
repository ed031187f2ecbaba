// Tall vertical lines of a stroke blended straight into the raster image
// under a painter, with the pixels the painter's own line drawing gives them.
// The painter draws such a line row by row, handing each row's few pixels on
// alone; but between its ends all rows are alike. So a short line of the same
// pen at the same place within a pixel, drawn by the painter over a clear
// image, gives the ends and one middle row, and every pixel is blended the
// way the painter blends it (each line alone, in turn). Only for the window's
// raster painting of 32-bit images moved without scaling, at full opacity
// over what is there, without a clip of the painter's own; anything else is
// left to the caller.
#pragma once
#include <QLineF>
#include <QPainterPath>
#include <QPen>

class QImage;
class QPainter;

class ColumnStrokes {
public:
  // Lines that `painter` draws with `pen` (antialiased, flat caps).
  ColumnStrokes(QPainter &painter, const QPen &pen);
  // Draws the line if it is a tall vertical one that this can draw; false
  // when it is left to the painter.
  bool draw(const QLineF &line);
  // Draws the path as the painter strokes it: a path of separate lines
  // (each a move and a line) line by line in turn, the tall vertical ones
  // here; any other path by the painter.
  void drawPath(const QPainterPath &path);

private:
  QPainter &painter_;
  QPen pen_;
  QImage *target_ = nullptr;
  QRect clip_;  // device pixels where pixels may change
};
