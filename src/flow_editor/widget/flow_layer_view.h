// The flowchart's layer view (see LayerView): its host always shows the
// layer's editor, whose canvas takes shapes dragged from the palette
// (PaletteDropTarget) and edits texts in place (the flowchart's editors).
#pragma once
#include "diagram_editor/widget/layer_view.h"

class DiagramEditorContext;
class FlowPolicySet;

class FlowLayerView : public LayerView {
  Q_OBJECT
public:
  // `context` is the layer's context made for `policySet`; both must live as
  // long as this view (the note page controller keeps them per open note).
  FlowLayerView(DiagramEditorContext &context, FlowPolicySet &policySet, double width, double height,
           QWidget *parent = nullptr);
};
