// Line glyphs of the drawing tools and the canvas panel, painted in one colour
// on a square of the given size (logical pixels).
#pragma once
#include <QColor>
#include <QPixmap>

enum class ToolGlyph {
  pen, brush, highlighter, dashed, shapes, colour, width, eraser, eraserOnce,
  line, square, rectangle, circle, ellipse,
  menu, clear, origin, zoomIn, zoomOut, undo, redo, layout, style,
};

// Painted at the device pixel ratio dpr.
QPixmap toolGlyph(ToolGlyph glyph, const QColor &color, int size, qreal dpr = 1.0);
