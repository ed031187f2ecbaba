// The map a note without a mind map starts with: the central topic "111111"
// and one branch "222222", joined by one link. Written, it is exactly
// diagram_texts::defaultMindData.
#pragma once
#include "diagram_editor/canvas_context/diagram_data.h"

namespace default_mind_map {
DiagramData build();
}
