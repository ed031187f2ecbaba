/*
 * Binds the generic style bar tool to the selected component: selected() names the object to edit
 * and makeBar() builds a ComponentMenu for it.
 */
#include "flow_editor/widget/flow_component_tool.h"

#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/component_menu.h"

FlowComponentTool::FlowComponentTool(FlowPolicySet &policy, QWidget *parent) : StyleBarTool(policy, parent) {
  setObjectName(QStringLiteral("flowComponentTool"));
}

// The cast gives null for no bar as well as for another kind.
ComponentMenu *FlowComponentTool::menu() const { return qobject_cast<ComponentMenu *>(bar()); }

std::shared_ptr<void> FlowComponentTool::selected() const { return selectedComponent(); }

StyleBar *FlowComponentTool::makeBar(const StyleBarColors &colors, int width) {
  return new ComponentMenu(selectedComponent(), colors, width, dialogs());
}
