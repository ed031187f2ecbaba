// What the flowchart's overlays are drawn with: the round icon button
// (`OptionIcon`) of the option bars, junction buttons and handles, its
// glyphs and the square resize corner.
// All of them are display items of the canvas; only the inline text editors
// are real widgets.
#pragma once
#include "diagram_editor/policy/display_item.h"

#include <QColor>
#include <functional>
#include <optional>

class QPainter;

namespace flow {

// The frame colours: a single selection, the multiple selection.
constexpr QRgb kRed = 0xFFF44336;
constexpr QRgb kBlueAccent = 0xFF448AFF;

enum class Glyph { trash, copy, unlink, toFront, toBack, plus, minus, square, arrowRight };

// The glyph drawn in one colour inside `box`.
void paintGlyph(QPainter &painter, Glyph glyph, const QRectF &box, const QColor &colour);

// A circular icon button.
struct OptionIcon {
  QRgb color = 0x00000000;  // fill of the circle
  double size = 26;         // diameter
  QString tooltip;
  Glyph iconData = Glyph::square;
  std::optional<QRgb> iconColor;  // none: the scheme's surface colour
  double iconSize = 16;
  std::function<void()> onPressed;
  bool isShadow = false;

  // The button with its top-left at `topLeft` (canvas coordinates); only
  // the circle takes the pointer, a tap runs onPressed.
  DisplayItem item(QPointF topLeft, const BuildContext &context) const;

  // The button of the option bars: 26 across in the scheme's onSecondary
  // colour, a 16 glyph in its surface colour, with a shadow.
  static OptionIcon barButton(const char *tooltip, Glyph glyph, std::function<void()> onPressed,
                              const BuildContext &context);
};

// The square resize corner centred on `corner`: a transparent 24 x 24 area
// with a 10 x 10 black square bordered in light grey.
DisplayItem resizeCorner(QPointF corner, Qt::CursorShape cursor);

// Whether an item's box can show on a canvas of the context's size (always
// when the size is unknown).
bool showsOnCanvas(const QRectF &box, const BuildContext &context);

}  // namespace flow
