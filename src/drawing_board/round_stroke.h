// round_stroke: strokes polylines with a solid, round-capped, round-joined
// pen straight onto a tile of premultiplied pixels, without QPainter. The
// outline is the one QPainter's stroker makes (each side offset by half the
// width, an arc around the outer side of a join, the inner side through the
// joint, half circles for the caps), kept as straight edges; its coverage is
// summed per pixel with exact areas and clamped as the raster engine's
// non-zero fill does, then blended as its solid fill blends. The picture
// matches QPainter::strokePath within a level or two of antialiasing; on a
// path of many thousand short segments it is many times quicker (no arcs as
// curves, no sorted cell lists). A path with curves, or another pen, is left
// to QPainter.
#pragma once
#include "drawing_board/painter_tool.h"

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <vector>

namespace round_stroke {

// Elements [from, to) of a path: the point of `from` and the lines after it.
struct Run {
  int from = 0, to = 0;
};

// Whether strokeRuns can stroke with this ink.
bool fits(const painter_tool::PartInk &ink);

// Strokes the runs of `path` (moves and lines only), each as a subpath of
// its own, with `ink` onto `tile` (Format_ARGB32_Premultiplied), whose
// top-left is device pixel `origin` of a painter mapping layer units by
// `scale` (as painter_tool::strokePart would on a painter translated by
// -origin and scaled); false, with nothing drawn, when the ink does not fit
// or the runs hold curves.
bool strokeRuns(QImage &tile, QPoint origin, qreal scale, const painter_tool::PartInk &ink, const QPainterPath &path,
                const std::vector<Run> &runs);
// The same for the whole path.
bool strokeLines(QImage &tile, QPoint origin, qreal scale, const painter_tool::PartInk &ink, const QPainterPath &path);

}  // namespace round_stroke
