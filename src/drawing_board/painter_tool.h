// painter_tool: the geometry of each stroke kind and the painting of one
// paint content on a QPainter.
#pragma once
#include "drawing_board/paint_content.h"

#include <QPainter>
#include <QPainterPath>
#include <utility>
#include <vector>

namespace painter_tool {

constexpr double kDash = 12;    // painted length of a dash
constexpr double kPeriod = 21;  // dash plus gap

// Pieces [from, to] of a contour of length L: [21i, 21i + 12] for every whole
// period, then the rest [L - L mod 21, L] whole. Empty pieces are left out.
std::vector<std::pair<double, double>> dashPieces(double length);
// The path cut into dashes along each contour (curves are flattened first).
QPainterPath dashedPath(const QPainterPath &path);

double distanceTo(QPointF a, QPointF b);
QPainterPath linePath(QPointF start, QPointF end);
// Rectangle and oval between two corners, whichever way the pointer moved.
QPainterPath rectPath(QPointF start, QPointF end);
QPainterPath ellipsePath(QPointF start, QPointF end);
// Side = the larger of |dx| and |dy|, from start to start + (side, side).
QPainterPath squarePath(QPointF start, QPointF end);
// Around start, radius = the distance from start to end.
QPainterPath circlePath(QPointF start, QPointF end);
// Quadratic segments: each from the previous end (the start point first) with
// control (x, y) to (x2, y2). The segments' w is not used.
QPainterPath smoothPath(QPointF start, const std::vector<Segment> &segments);

// The pieces of a path that can show inside `area` once stroked with a pen
// reaching `margin` beyond the path: the runs of segments whose extent meets
// the area widened by the margin, each run a subpath of its own.
QPainterPath visiblePart(const QPainterPath &path, const QRectF &area, double margin);

// Paints an eraser: clearing (transparent, clear composition) or as a preview
// in its paint's colour over what lies beneath.
void eraser(QPainter &painter, const Eraser &content, bool clear, const QRectF &visible = QRectF());
// Paints one content by its own kind; erasers clear when clearEraser is set.
// With a visible area, a long path is stroked only where it can show there.
// An ink that would not stand out on the page (dark or light) is shown with
// another lightness (color_convert::shownOn); the stored colour stays.
void paintContent(QPainter &painter, const PaintContent &content, bool clearEraser, const QRectF &visible = QRectF(),
                  bool darkPage = false);
// How paintContent strokes a content's path: the pen as shown, and whether
// it clears (an eraser that clears). A plain value: any thread may stroke with it.
struct PartInk {
  QPen pen;
  bool clear = false;
};
PartInk partInk(const PaintContent &content, bool clearEraser, bool darkPage = false);
// Strokes `part` (a piece of a content's path) as paintContent strokes the content.
void strokePart(QPainter &painter, const PartInk &ink, const QPainterPath &part);

}  // namespace painter_tool
