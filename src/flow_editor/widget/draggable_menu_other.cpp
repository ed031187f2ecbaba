/*
 * Supplies the base palette with a second list of types and a cell size chosen per type. The base
 * does all building and layout.
 */
#include "flow_editor/widget/draggable_menu_other.h"

#include "flow_editor/policy/flow_policy_set.h"

namespace {
// Walks the same list the constructor passes as types, so each size has the index of its type.
std::vector<QSize> cellSizes() {
  std::vector<QSize> out;
  for (const QString &type : FlowPolicySet::otherShapeTypes()) out.push_back(DraggableMenuOther::cellSize(type));
  return out;
}
}  // namespace

DraggableMenuOther::DraggableMenuOther(FlowPolicySet &policy, QWidget *parent, const menu::Theme &theme)
    : DraggableMenu(policy, FlowPolicySet::otherShapeTypes(), cellSizes(), parent, theme) {
  // Replaces the name the base constructor set.
  setObjectName(QStringLiteral("draggableMenuOther"));
}

QSize DraggableMenuOther::cellSize(const QString &type) {
  if (type == u"lane" || type == u"vertical") return {55, 100};
  if (type == u"lane_life") return {70, 100};
  if (type == u"lane_active") return {26, 100};
  if (type == u"lane_horizontal" || type == u"lane_block") return {126, 60};
  return {55, 30};
}
