// The catalogue of default shapes: what a new shape of each type looks like
// (preview size, minimum size, text, alignment, colours). Every palette entry
// is made from it; a type it does not name gets the process defaults.
#pragma once
#include "diagram_editor/canvas_context/component_data.h"

#include <QRgb>
#include <memory>

namespace menu {

// The theme colours a new shape copies: the colour scheme's secondary role
// (fill) and surface role (border, text).
struct Theme {
  QRgb fill = 0xFFFFFFFF;
  QRgb ink = 0xFF000000;
  static Theme light() { return {0xFFFFFFFF, 0xFF000000}; }
  static Theme dark() { return {0xFF1E1E1E, 0xFFFFFFFF}; }
};

// A new palette entry of the type: a fresh component (new id, position
// (0, 0)) with the catalogue's preview size, minimum size and style record.
std::shared_ptr<ComponentData> getComponentData(const QString &type, const Theme &theme);

}  // namespace menu
