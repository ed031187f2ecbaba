// The look of the mind map's round icon buttons (OptionIcon): a circle of
// the given diameter in its fill colour, with a soft shadow when asked, and
// a glyph (or a tinted picture) in the middle. Painted by the node overlays
// on the canvas and by MindOptionIcon, the widget form the panels use.
#pragma once
#include <QColor>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <optional>

class QPainter;

enum class MindGlyph { deleteForever, copy, smile, addCircle, chevronLeft, chevronRight, chevronUp, chevronDown };

struct OptionIconLook {
  QRgb color = 0xFFFFFFFF;  // the circle's fill
  double size = 26;         // its diameter
  QString tooltip;
  MindGlyph glyph = MindGlyph::addCircle;
  QString iconPath;                // a picture drawn instead of the glyph, at 24
  // The picture tinted in the icon colour; else shown as it is, filling the
  // circle inside the padding (the circle's fill showing as a ring).
  bool tinted = true;
  std::optional<QRgb> iconColor;   // else the colour scheme's surface colour
  double iconSize = 24;            // glyphs only
  double iconPadding = 0;
  bool isShadow = true;
};

namespace option_icon {
// Paints the button in a size x size box at the painter's origin; `surface`
// is the colour scheme's surface colour, `shadow` its shadow colour.
void paint(QPainter &painter, const OptionIconLook &look, QRgb surface, QRgb shadow = 0xFF000000);
// One glyph in `box`, drawn with lines of the colour.
void paintGlyph(QPainter &painter, MindGlyph glyph, const QRectF &box, const QColor &color);
}  // namespace option_icon
