// The child widgets the mind map's node overlays ask the canvas for: the
// node text field, the resize corner and the symbol panel, made by kind.
#pragma once
#include "diagram_editor/widget/diagram_editor_canvas.h"

class MindPolicySet;

namespace mind_overlays {
// Makes the widget of a request of the policy set's kinds; none for others.
DiagramEditorCanvas::WidgetFactory widgetFactory(MindPolicySet &policy);
}  // namespace mind_overlays
