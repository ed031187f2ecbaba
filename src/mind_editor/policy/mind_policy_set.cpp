#include "mind_editor/policy/mind_policy_set.h"

#include "flow_editor/widget/component/shape_bodies.h"

#include <QSet>

MindPolicySet::MindPolicySet(QObject *parent) : LayerPolicySet(parent) {}

std::optional<DisplayItem> MindPolicySet::showComponentBody(ComponentData &component, bool) {
  static const QSet<QString> nodeTypes{"text",     "rect",     "body",      "round_rect",         "oval",
                                       "junction", "crystal",  "rhomboid",  "bean",               "bean_left",
                                       "bean_right", "document", "hexagon_horizontal", "hexagon_vertical",
                                       "bend_left", "bend_right", "no_corner_rect"};
  if (!component.type || !nodeTypes.contains(*component.type)) return std::nullopt;
  const auto body = flow_shapes::bodyFor(component);
  if (!body) return std::nullopt;
  ShapeText::Style text = flow_shapes::textStyle(component);
  text.insets = QMarginsF(4, 0, 4, 0);
  text.vertical = false;
  text.oneLine = true;
  return body->build(std::move(text)).build();
}
