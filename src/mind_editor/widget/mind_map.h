// The mind map's layer view (see LayerView): its host shows the layer's
// editor while the map has its root "111111", and nothing otherwise (a broken
// map is shown empty, not repaired).
#pragma once
#include "diagram_editor/widget/layer_view.h"

class DiagramEditorContext;
class MindPolicySet;

class MindMap : public LayerView {
  Q_OBJECT
public:
  // `context` is the layer's context made for `policySet`; both must live as
  // long as this view.
  MindMap(DiagramEditorContext &context, MindPolicySet &policySet, double width, double height,
          QWidget *parent = nullptr);
};
