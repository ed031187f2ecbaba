// A plain body for a component whose own shape is not drawn yet: the box
// filled with the record's colour and outlined in its border colour (an
// ellipse for "oval" and "junction", rounded for "round_rect", else a
// rectangle), the text in its colour, size, weight and alignment. The text is
// laid out once, at the first paint, and kept with the item.
#pragma once
#include "diagram_editor/canvas_context/component_data.h"
#include "diagram_editor/policy/display_item.h"

namespace standin_body {

enum class TextMode {
  wrapped,  // lines wrapped at the box width, cut at the box
  oneLine,  // one line ending in "…" when it does not fit
};

DisplayItem make(const ComponentData &component, TextMode mode);

}  // namespace standin_body
