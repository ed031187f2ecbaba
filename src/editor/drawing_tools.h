// What the buttons of the pen bar, its two pickers and the canvas panel do to
// the open note's drawing controller and the page controller. The views only
// show state and call these. The pen bar writes the DrawConfig directly (never
// through DrawingController::setPaintType, so normalColor stays) and ends each
// tool change with a refresh that merges the finished strokes into the deep
// layer. A controller of no note (the pen bar's stand-in) changes no note.
#pragma once
#include "drawing_board/paint_type.h"
#include "editor/editor_layer.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

class DrawingController;
class EditorMachine;

namespace drawing_tools {

// A pen button of the pen bar: tool, width and colour (none: the theme's
// surface colour).
struct Pen {
  QString tip;
  PaintType type;
  double thickness;
  std::optional<QColor> color;
};
const QList<Pen> &pens();

// The shape picker's tools with their tooltips.
struct Shape {
  QString tip;
  PaintType type;
};
const QList<Shape> &shapes();

// A pen button: with the eraser in force only tool and width change, so the
// pen keeps the colour that was in force before the eraser.
void choosePen(EditorMachine &em, DrawingController &drawing, const Pen &pen, const QColor &surface);
// "橡皮（E）" (once false) and "单次橡皮（E）" (once true: the pen in force is
// saved and comes back after the next stroke).
void chooseEraser(EditorMachine &em, DrawingController &drawing, bool once);
// A shape of the shape picker at width 4; the picker closes.
void chooseShape(EditorMachine &em, DrawingController &drawing, PaintType shape);
// The end of a width-slider drag: the whole part of value; the picker closes.
void chooseWidth(EditorMachine &em, DrawingController &drawing, double value);
// The colour the colour dialog opens at: the chosen colour, else normalColor.
QColor dialogStart(const DrawingController &drawing);
// The colour dialog's answer against the colour it opened at. None or the
// same colour changes nothing (false). The highlighter and the dashed pen take
// the colour at alpha 127 and leave lastColor; other tools make it lastColor.
bool applyColor(EditorMachine &em, DrawingController &drawing, const std::optional<QColor> &picked,
                const QColor &current);

// The canvas panel's zoom steps from scale s (rounded to tenths; setScale
// keeps the result within its limits).
double zoomInStep(double s);
double zoomOutStep(double s);
void zoomIn(EditorMachine &em);
void zoomOut(EditorMachine &em);
// Undo and redo of the layer on top (the text layer: its text history).
void undo(EditorMachine &em);
void redo(EditorMachine &em);
// The clear button of the layer on top: its tooltip and confirmation text;
// empty for the text layer, which has none.
QString clearTip(EditorLayer layer);
QString clearText(EditorLayer layer);
// Clears the layer on top: the strokes, or the empty flowchart or default
// mind map stored in the note. False when nothing was cleared.
bool clearLayer(EditorMachine &em);

}  // namespace drawing_tools
