/*
 * Carries style changes from a working copy into the mind map's nodes and links. A MindNodeStyle
 * is filled from a node's record, changed by the caller and then written back through apply, which
 * picks the target nodes and sends the style either to their records or to their links. The branch
 * colour takes a path of its own: it changes the working copy first, then the node, the links at
 * it and finally the subtree. The functions keep no state between calls apart from the two fixed
 * lists of choices; nodes are found by id through the policy set, and absent ones are passed over.
 */
#include "mind_editor/policy/mind_node_style.h"

#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_palette.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/policy/mind_theme.h"

MindNodeStyle MindNodeStyle::of(const MindComponentData &r, qint64 level) {
  MindNodeStyle s;
  // Assigns the base part only; the link and colour fields of this struct are filled below.
  static_cast<StyleValues &>(s) = StyleValues::of(r);
  s.lineColor = r.lineColor().value_or(r.borderColor());
  s.childColor = r.childColor().value_or(r.borderColor());
  s.themeColor = s.lineColor;
  s.lineType = LineType::solid;
  s.lineWidth = mind_palette::linkWidth(level);
  return s;
}

void MindNodeStyle::writeTo(MindComponentData &r) const {
  StyleValues::writeTo(r);
  // Both colours are now set explicitly, so a record that had left them unset no longer follows
  // its border colour.
  r.setLineColor(lineColor);
  r.setChildColor(childColor);
}

LinkStyle MindNodeStyle::linkStyle() const {
  LinkStyle s = mind_palette::linkStyle(lineWidth, lineColor);
  s.lineType = lineType;
  return s;
}

namespace mind_node_style {

// Built on the first call and kept, so the returned reference stays valid. The last entry is i =
// 19, giving 10 + 38 = 48.
const QList<double> &textSizes() {
  static const QList<double> sizes = [] {
    QList<double> out;
    for (int i = 0; i < 20; ++i) out << 10.0 + 2.0 * i;
    return out;
  }();
  return sizes;
}

const QList<double> &widths() {
  static const QList<double> out = [] {
    QList<double> w;
    for (int i = 0; i < 10; ++i) w << 1.0 + 0.5 * i;
    return w;
  }();
  return out;
}

QStringList targets(const MindPolicySet &policy, const QString &nodeId, bool allOfLevel) {
  const ComponentData *node = policy.component(nodeId);
  if (!node) return {};
  if (!allOfLevel) return {nodeId};
  // Every node of the level on every branch; the map holds each id once.
  QStringList out;
  // Ids are copied out rather than nodes, so apply can change and notify each node without going
  // through the model's map at the same time.
  for (const auto &c : policy.canvasReader().model->getAllComponents())
    if (c->leve == node->leve) out << c->id;
  return out;
}

void updateComponent(MindPolicySet &policy, const QString &nodeId, const MindNodeStyle &style) {
  MindComponentData *r = policy.record(nodeId);
  if (!r) return;
  style.writeTo(*r);
  // Needs no test of its own: record() found the node a moment ago.
  policy.component(nodeId)->notifyListeners();
}

void updateLinks(MindPolicySet &policy, const QString &nodeId, const MindNodeStyle &style) {
  if (!policy.component(nodeId)) return;
  policy.canvasWriter().model->updateComponentLinks(nodeId, true, style.linkStyle());
}

void apply(MindPolicySet &policy, const QString &nodeId, const MindNodeStyle &style, bool isLink, bool allOfLevel) {
  for (const QString &id : targets(policy, nodeId, allOfLevel)) {
    if (isLink) updateLinks(policy, id, style);
    else updateComponent(policy, id, style);
  }
}

void updateLinksAll(MindPolicySet &policy, const QString &nodeId, QRgb lineColor) {
  // Collected first: restyling notifies each link.
  std::vector<std::pair<LinkData *, double>> restyled;
  for (const auto &link : policy.canvasReader().model->getAllLinks()) {
    // For a branch this gives the link from the root 3.0 and the links to its children 2.0. The
    // target test comes first, so a link is listed once.
    if (link->targetComponentId == nodeId) restyled.push_back({link.get(), 3.0});
    else if (link->sourceComponentId == nodeId) restyled.push_back({link.get(), 2.0});
  }
  for (auto [link, width] : restyled) {
    LinkStyle s = link->linkStyle;
    s.color = lineColor;
    s.lineWidth = width;
    link->updateLinkStyle(s);
  }
}

void applyBranchColor(MindPolicySet &policy, const QString &nodeId, MindNodeStyle &style, int pair) {
  const mind_palette::Pair &p = mind_palette::cycle(pair);
  // The caller's working copy changes even when the node turns out to have no record, since the
  // test comes after.
  style.lineColor = style.borderColor = style.color = p.lineColor;
  style.childColor = p.childColor;
  style.themeColor = style.lineColor;
  if (!policy.record(nodeId)) return;
  updateComponent(policy, nodeId, style);
  updateLinksAll(policy, nodeId, style.lineColor);
  // Given only the node's id and no style, so the node's record has to be written before this
  // call.
  mind_theme::updateCompChild(policy, nodeId);
}

}  // namespace mind_node_style
