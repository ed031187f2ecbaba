/*
 * Assembles the flowchart view once, in its constructor; the objects made here share one context
 * and policy set.
 */
#include "flow_editor/widget/flow_layer_view.h"

#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/overlay/flow_editors.h"
#include "flow_editor/widget/palette_drop_target.h"
#include "flow_editor/widget/simple_diagram_editor.h"

FlowLayerView::FlowLayerView(DiagramEditorContext &context, FlowPolicySet &policySet, double width, double height, QWidget *parent)
    : LayerView(parent) {
  // The host goes in first: the lines below work on its editor's canvas.
  setHost(new SimpleDiagramEditor(context, this));
  new PaletteDropTarget(policySet, *canvas());
  flow::installEditors(*canvas(), policySet);
  setContentSize(width, height);
}
