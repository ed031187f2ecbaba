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
#include <QRect>
#include <QRgb>
#include <vector>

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

  // A short line drawn alone over a clear image: its top end a few rows
  // into it, its bottom end a few rows lower; only the columns it drew, from
  // `left` columns off the whole pixel at its x.
  struct ShortLine {
    int left = 0;
    int columns = 0;
    std::vector<QRgb> pixels;  // columns x rows
  };

private:
  // Blends the line's pixels within `area` (device pixels).
  void blend(const ShortLine &s, const QRect &area, int left, int first, int last);

  QPainter &painter_;
  QPen pen_;
  QImage *target_ = nullptr;
  std::vector<QRect> clips_;  // device pixels where pixels may change
};
