/*
 * Recolours the map from the root down when its theme changes, and passes layout switches to the
 * policy. Both restyling functions index the links once, then use the same depth-first walk, which
 * handles a parent before its children because a deeper node takes its colours from its parent's
 * new record. Each restyled node gets a new record rather than an edited one, so record pointers
 * have to be fetched again after a change.
 */
#include "mind_editor/policy/mind_theme.h"

#include "diagram_editor/canvas_context/mind_layout.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_palette.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <QMultiHash>
#include <QSet>

namespace mind_theme {
namespace {

QRgb childColorOf(const MindComponentData &r) { return r.childColor().value_or(r.borderColor()); }
QRgb lineColorOf(const MindComponentData &r) { return r.lineColor().value_or(r.borderColor()); }

// The layer's links by their source and target ids, taken once per walk.
struct LinkIndex {
  // The pointers are borrowed from the model's link list, so an index is good only while those
  // links exist; each walk builds its own.
  QMultiHash<QString, LinkData *> bySource, byTarget;
  explicit LinkIndex(const MindPolicySet &policy) {
    for (const auto &link : policy.canvasReader().model->getAllLinks()) {
      bySource.insert(link->sourceComponentId, link.get());
      byTarget.insert(link->targetComponentId, link.get());
    }
  }
};

// Starts from the link's current style, so line type, arrows and label survive a recolouring.
void restyleLink(LinkData &link, QRgb color, double width) {
  LinkStyle s = link.linkStyle;
  s.color = color;
  s.lineWidth = width;
  link.updateLinkStyle(s);
}

// Depth first below `startId`, children in order, each id once. For each
// child, `restyle` (node, its parent) runs before the child's own children.
template <typename Restyle>
void walkBelow(MindPolicySet &policy, const QString &startId, Restyle restyle) {
  if (!policy.component(startId)) return;
  // The start node counts as seen, so a cycle leading back to it ends there and it is not restyled
  // itself.
  QSet<QString> seen{startId};
  std::vector<std::pair<QString, QString>> stack;  // (child, parent)
  auto pushChildren = [&](const ComponentData &node) {
    // Pushed in reverse because the stack hands out the last entry first: for children a, b the
    // stack holds b, a, so a and its whole subtree come before b.
    for (auto it = node.childrenIds.crbegin(); it != node.childrenIds.crend(); ++it) stack.push_back({*it, node.id});
  };
  pushChildren(*policy.component(startId));
  while (!stack.empty()) {
    // Copies the two ids, since pop_back destroys the entry they came from.
    const auto [childId, parentId] = stack.back();
    stack.pop_back();
    if (seen.contains(childId)) continue;
    seen.insert(childId);
    // Both nodes are looked up by id at each step, because a listener called earlier in the walk
    // may have removed them.
    ComponentData *child = policy.component(childId);
    ComponentData *parent = policy.component(parentId);
    if (!child || !parent) continue;
    restyle(*child, *parent);
    child->notifyListeners();
    // The child may have gone while it notified.
    if (ComponentData *still = policy.component(childId)) pushChildren(*still);
  }
}

}  // namespace

QRgb rootColor(const QString &theme) {
  if (theme == QLatin1StringView("blue")) return 0xFF092180;
  if (theme == QLatin1StringView("dark")) return 0xFF303030;
  return 0xFF000228;
}

std::unique_ptr<MindComponentData> subTopicRecord(const MindComponentData &parent, const MindComponentData &old) {
  // The child colour is stored again as the new record's own child colour, so it passes unchanged
  // to deeper levels. Under a "blue" branch, a node is filled 0xFFE3E7FD with line colour
  // 0xFF4769FD, and so are its descendants.
  const QRgb child = childColorOf(parent);
  return std::make_unique<MindComponentData>(child, child, old.textColor(), child, lineColorOf(parent),
                                             old.borderWidth(), old.text(), old.textAlignment(), old.textSize(),
                                             QStringLiteral("color"), old.textBold(), true);
}

bool updateTheme(MindPolicySet &policy, const QString &theme) {
  ComponentData *root = policy.component(MindLayout::kRootId);
  if (!root) return false;
  // Set before the walk, which reads the theme from each parent and carries it down.
  root->theme = theme;
  const QRgb color = rootColor(theme);
  // The text is copied out first because the root's record is replaced next.
  const QString text = root->hasDynamicData() ? root->dynamicData().text() : QString();
  root->setDynamicData(std::make_unique<MindComponentData>(color, color, 0xFFFFFFFF, std::nullopt, std::nullopt, 3.0,
                                                           text, Alignment::center, 18.0, QStringLiteral("color"),
                                                           true, true));
  updateCompData(policy, MindLayout::kRootId);
  // The root is looked up again, since the listeners called during the walk could have removed it.
  if (ComponentData *still = policy.component(MindLayout::kRootId)) still->notifyListeners();
  return true;
}

void updateCompData(MindPolicySet &policy, const QString &nodeId) {
  const LinkIndex links(policy);
  walkBelow(policy, nodeId, [&](ComponentData &child, const ComponentData &parent) {
    const QString theme = parent.theme;
    const MindComponentData *parentRecord = policy.record(parent.id);
    const MindComponentData *old = policy.record(child.id);
    const bool isBranch = child.leve == 2;
    if (isBranch && old) {
      // The child's place among its siblings picks the pair: outside "dark" and "blue", the third
      // child has index 2 and gets fill 0xFFF0D23D.
      const mind_palette::Row row = mind_palette::branchRow(theme, parent.childrenIds.indexOf(child.id));
      child.setDynamicData(std::make_unique<MindComponentData>(row.fill, row.fill, row.text, row.childColor,
                                                               row.lineColor, 2.0, old->text(), Alignment::center,
                                                               16.0, QStringLiteral("color"), false, true));
    } else if (old && parentRecord) {
      child.setDynamicData(subTopicRecord(*parentRecord, *old));
    }
    // Also set on a node without a record, so the theme still reaches the nodes below it.
    child.theme = theme;
    const MindComponentData *now = policy.record(child.id);
    if (!now) return;
    const QRgb line = lineColorOf(*now);
    // A branch styles its outgoing links at 2.0 and, below, its incoming link from the root at 3.0
    // in its own line colour. Deeper nodes style only outgoing links at 1.5, as their incoming
    // link was already styled with their parent.
    for (LinkData *link : links.bySource.values(child.id)) restyleLink(*link, line, isBranch ? 2.0 : 1.5);
    if (isBranch)
      for (LinkData *link : links.byTarget.values(child.id)) restyleLink(*link, line, 3.0);
  });
}

void updateCompChild(MindPolicySet &policy, const QString &nodeId) {
  const LinkIndex links(policy);
  walkBelow(policy, nodeId, [&](ComponentData &child, const ComponentData &parent) {
    const MindComponentData *parentRecord = policy.record(parent.id);
    const MindComponentData *old = policy.record(child.id);
    // A node without a record also leaves its direct children unchanged, because they have no
    // parent record to take colours from.
    if (!parentRecord || !old) return;
    child.setDynamicData(subTopicRecord(*parentRecord, *old));
    const QRgb line = lineColorOf(*policy.record(child.id));
    for (LinkData *link : links.bySource.values(child.id)) restyleLink(*link, line, 1.5);
  });
}

bool updateModel(MindPolicySet &policy, const QString &mode) {
  ComponentData *root = policy.component(MindLayout::kRootId);
  if (!root) return false;
  // The direction has to be on the root before the layout is run again.
  root->direction = mode;
  root->notifyListeners();
  policy.updateChildPosition();
  return true;
}

}  // namespace mind_theme
