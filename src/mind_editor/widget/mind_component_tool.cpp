/*
 * Fits the shared style-bar tool to the mind map: selected() and makeBar() both start from the
 * selected component, and the bar made is a MindComponentMenu.
 */
#include "mind_editor/widget/mind_component_tool.h"

#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/widget/mind_component_menu.h"

MindComponentTool::MindComponentTool(MindPolicySet &policy, QWidget *parent) : StyleBarTool(policy, parent) {
  setObjectName(QStringLiteral("mindComponentTool"));
}

// The unchecked cast holds because the constructor gives the base a MindPolicySet.
MindPolicySet &MindComponentTool::mind() const { return static_cast<MindPolicySet &>(policy()); }

MindComponentMenu *MindComponentTool::menu() const { return qobject_cast<MindComponentMenu *>(bar()); }

std::shared_ptr<void> MindComponentTool::selected() const { return selectedComponent(); }

StyleBar *MindComponentTool::makeBar(const StyleBarColors &colors, int width) {
  return new MindComponentMenu(selectedComponent(), mind(), colors, width, dialogs(), toasts_);
}
