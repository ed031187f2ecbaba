// The outlines of the flowchart shapes as pure functions of the box size:
// each returns a new path in the shape's own frame (origin at the box's
// top-left corner, w and h the box's width and height). Sub-paths that do
// not close stay open; filling closes them. The mind map's node shapes use
// the same outlines.
#pragma once
#include <QPainterPath>
#include <QSizeF>
#include <QString>

namespace shape_outline {

QPainterPath rect(QSizeF s);
QPainterPath roundRect(QSizeF s, double radius);
QPainterPath oval(QSizeF s);
QPainterPath crystal(QSizeF s);
QPainterPath rhomboid(QSizeF s);
QPainterPath bean(QSizeF s);
QPainterPath beanLeft(QSizeF s);
QPainterPath beanRight(QSizeF s);
QPainterPath document(QSizeF s);
QPainterPath hexagonHorizontal(QSizeF s);
QPainterPath hexagonVertical(QSizeF s);
QPainterPath bendLeft(QSizeF s);
QPainterPath bendRight(QSizeF s);
QPainterPath noCornerRect(QSizeF s);
// Open brackets along the left and the right edge.
QPainterPath comment(QSizeF s);
QPainterPath commentLeft(QSizeF s);
// Open braces along the left edge (point facing right) and the right edge.
QPainterPath remark(QSizeF s);
QPainterPath remarkLeft(QSizeF s);
// A line 4 below the bottom edge; a line along the right edge.
QPainterPath horizontal(QSizeF s);
QPainterPath vertical(QSizeF s);
// Lines along the bottom edge with a head at the right or the left end; the
// round arrow runs along the top, right and bottom edges.
QPainterPath horizontalArrow(QSizeF s);
QPainterPath horizontalArrowLeft(QSizeF s);
QPainterPath arrowRound(QSizeF s);
// The box with a header band 26 high (lane) or 26 wide on the left.
QPainterPath lane(QSizeF s);
QPainterPath laneHorizontal(QSizeF s);
// The head box 26 high of a lifeline; its dashes are laneLifeDashes.
QPainterPath laneLifeHead(QSizeF s);
// How many dashes 2 long with gaps of 3 run down the centre line from y = 26.
qint64 laneLifeDashCount(double height);
// The dashes that reach into the rows top..bottom, each its own sub-path.
QPainterPath laneLifeDashes(QSizeF s, double top, double bottom);
QPainterPath laneActive(QSizeF s);
// A stick figure a third of the width across per unit; the height is not used.
QPainterPath user(QSizeF s);
// The width of the title tab of a fragment for its title text: 18 per UTF-16
// code unit above 0xFF, 8 per other unit, at least 56.
double laneBlockTabWidth(const QString &title);
QPainterPath laneBlock(QSizeF s, double tabWidth);

}  // namespace shape_outline
