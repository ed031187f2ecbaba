// A readable listing of a layer for tools and tests: one line per component
// and per link, then the counts. Texts are JSON-quoted, reals in stored form.
#pragma once
#include "diagram_editor/canvas_context/diagram_data.h"

namespace diagram_dump {
QString dump(const DiagramData &data);
}
