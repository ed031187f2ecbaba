#include "flow_editor/widget/flow_component_tool.h"

#include "flow_editor/policy/my_policy_set.h"
#include "flow_editor/widget/component_menu.h"

FlowComponentTool::FlowComponentTool(MyPolicySet &policy, QWidget *parent) : StyleBarTool(policy, parent) {
  setObjectName(QStringLiteral("flowComponentTool"));
}

ComponentMenu *FlowComponentTool::menu() const { return qobject_cast<ComponentMenu *>(bar()); }

std::shared_ptr<void> FlowComponentTool::selected() const {
  const std::optional<QString> &id = policy().selectedComponentId();
  if (!id || id->isEmpty() || !policy().isInitialized()) return nullptr;
  return policy().canvasReader().model->getAllComponents().value(*id);
}

StyleBar *FlowComponentTool::makeBar(const StyleBarColors &colors, int width) {
  const std::optional<QString> &id = policy().selectedComponentId();
  return new ComponentMenu(policy().canvasReader().model->getAllComponents().value(*id), colors, width, dialogs());
}
