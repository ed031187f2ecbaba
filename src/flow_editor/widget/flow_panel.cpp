/*
 * Builds the embedded flowchart view: an editor as host, then palette drops and text editors on
 * its canvas, then the content size. The context and policy set are borrowed, not owned.
 */
#include "flow_editor/widget/flow_panel.h"

#include "flow_editor/policy/my_policy_set.h"
#include "flow_editor/widget/overlay/flow_editors.h"
#include "flow_editor/widget/palette_drop_target.h"
#include "flow_editor/widget/simple_diagram_editor.h"

FlowChat::FlowChat(DiagramEditorContext &context, MyPolicySet &policySet, double width, double height, QWidget *parent)
    : LayerView(parent) {
  setHost(new SimpleDiagramEditor(context, this));
  new PaletteDropTarget(policySet, *canvas());
  flow::installEditors(*canvas(), policySet);
  setContentSize(width, height);
}
