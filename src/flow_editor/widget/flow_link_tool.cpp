/*
 * Binds the generic style bar tool to the selected link, looked up by the policy set's
 * selectedLinkId in the canvas model.
 */
#include "flow_editor/widget/flow_link_tool.h"

#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/link_menu.h"

FlowLinkTool::FlowLinkTool(FlowPolicySet &policy, QWidget *parent) : StyleBarTool(policy, parent) {
  setObjectName(QStringLiteral("flowLinkTool"));
}

LinkMenu *FlowLinkTool::menu() const { return qobject_cast<LinkMenu *>(bar()); }

// The cast holds because the constructor accepts only a FlowPolicySet.
FlowPolicySet &FlowLinkTool::flow() const { return static_cast<FlowPolicySet &>(policy()); }

std::shared_ptr<void> FlowLinkTool::selected() const {
  const std::optional<QString> &id = flow().selectedLinkId;
  if (!id || id->isEmpty() || !policy().isInitialized()) return nullptr;
  // An id the model no longer has yields null, the same as no selection.
  return policy().canvasReader().model->getAllLinks().value(*id);
}

StyleBar *FlowLinkTool::makeBar(const StyleBarColors &colors, int width) {
  // Needs selectedLinkId to be set, as it is whenever selected() returns a link.
  return new LinkMenu(policy().canvasReader().model->getAllLinks().value(*flow().selectedLinkId), colors, width,
                      dialogs());
}
