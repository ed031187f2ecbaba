// The stroke kinds of the drawing layer. Records store a kind by its name;
// code compares kinds by identity and never relies on their order.
#pragma once
#include <QString>
#include <optional>

enum class PaintType {
  smoothLine,    // smooth pen: quadratic segments through midpoints
  simpleLine,    // plain pen: straight segments between accepted positions
  straightLine,  // line from start to end
  rectangle,     // start and end are opposite corners
  square,        // side = the larger distance along x or y
  circle,        // around start, through end
  ellipse,       // oval inside the rectangle of start and end
  eraser,        // clears what lies beneath it in its layer
  lightPen,      // highlighter
  selectPen,     // dashed pen
  text,          // draws nothing
  picture,       // background-picture record; draws nothing in the layers
  defaultPen,    // "no pen saved" marker of the temporary-eraser memory; never recorded
};

namespace paint_type {
QString name(PaintType t);
// The kind of a stored name; nullopt for a name no kind has.
std::optional<PaintType> fromName(const QString &name);
// The four kinds whose content is a polyline path.
bool isPathKind(PaintType t);
// The five kinds drawn from a start and an end point.
bool isShapeKind(PaintType t);
// Kinds that make a stroke when drawn (every kind but text, picture and defaultPen).
bool isDrawable(PaintType t);
}  // namespace paint_type
