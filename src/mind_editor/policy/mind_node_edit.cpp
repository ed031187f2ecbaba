// Making, copying, folding and restyling mind-map nodes.
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_palette.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/policy/mind_theme.h"

#include <QSet>

namespace {

// An unset child or line colour reads as the border colour, so callers get a usable colour from
// any record.
QRgb childColorOf(const MindComponentData &r) { return r.childColor().value_or(r.borderColor()); }
QRgb lineColorOf(const MindComponentData &r) { return r.lineColor().value_or(r.borderColor()); }

}  // namespace

// Null for an unknown id. The pointer does not keep the node alive, so look it up again after a
// model call that may remove nodes.
ComponentData *MindPolicySet::component(const QString &componentId) const {
  return canvasReader().model->getAllComponents().value(componentId).get();
}

// Null when the node is absent, carries no data, or carries data of another type, so one test of
// the result covers all three.
MindComponentData *MindPolicySet::record(const QString &componentId) const {
  ComponentData *c = component(componentId);
  if (!c || !c->hasDynamicData()) return nullptr;
  return dynamic_cast<MindComponentData *>(&c->dynamicData());
}

// A child of the root is a branch and takes its colours from the palette; a deeper one is a
// sub-topic, filled with its parent's child colour and handing that colour on. The new id is
// returned even when the parent has gone and no link could be made.
QString MindPolicySet::addChildComponent(ComponentData &parent) {
  const bool isBranch = parent.leve == 1;
  const mind_palette::NodeClass &cls = isBranch ? mind_palette::branch() : mind_palette::subTopic();
  QRgb fill, text, childColor, lineColor;
  if (isBranch) {
    // The new child is not in the list yet, so the row is chosen by the number of earlier
    // children: the first branch asks for row 0, the fourth for row 3.
    const mind_palette::Row row = mind_palette::branchRow(parent.theme, parent.childrenIds.size());
    fill = row.fill;
    text = row.text;
    childColor = row.childColor;
    lineColor = row.lineColor;
  } else {
    const auto *p = dynamic_cast<const MindComponentData *>(parent.hasDynamicData() ? &parent.dynamicData() : nullptr);
    // Thrown before the model is touched, so a failure leaves the map as it was.
    if (!p) throw DiagramModelError(QStringLiteral("the node %1 has no mind-map record").arg(parent.id));
    childColor = childColorOf(*p);
    lineColor = lineColorOf(*p);
    fill = childColor;
    text = mind_palette::kSubTopicText;
  }
  auto style = std::make_unique<MindComponentData>(fill, fill, text, childColor, lineColor, cls.borderWidth, cls.text,
                                                   Alignment::center, cls.textSize, QStringLiteral("color"), false,
                                                   true);
  // A first place to the lower right of the parent: for a 100 x 40 parent at the origin a branch
  // starts at (207, 60), a sub-topic at (155.2, 46).
  const QPointF offset = isBranch ? QPointF(parent.size.width() + 107, parent.size.height() + 20)
                                  : QPointF(parent.size.width() + 55.2, parent.size.height() + 6);
  auto child = std::make_shared<ComponentData>(std::move(style), cls.minSize, cls.size, parent.type, parent.leve + 1,
                                               parent.id, parent.position + offset, parent.theme);
  // Copied because the reference to the parent may not outlive addComponent.
  const QString parentId = parent.id;
  CanvasModelWriter &writer = *canvasWriter().model;
  const QString id = writer.addComponent(child);
  // The parent may have gone while the model notified.
  ComponentData *p = component(parentId);
  if (!p) return id;
  p->childrenIds.append(id);
  writer.connectMindComponents(mind_palette::linkStyle(mind_palette::linkWidth(p->leve), lineColor), parentId, id);
  return id;
}

// Makes a sibling with a copy of the record, the same size and the same level, linked to the same
// parent. The node's children are not handed to the copy.
QString MindPolicySet::duplicate(const ComponentData &node) {
  const auto *r = dynamic_cast<const MindComponentData *>(node.hasDynamicData() ? &node.dynamicData() : nullptr);
  if (!r) throw DiagramModelError(QStringLiteral("the node %1 has no mind-map record").arg(node.id));
  // The copy starts below the node: at a height of 40, a branch goes 72 down and a deeper node
  // 53.5.
  const QPointF offset(0, node.size.height() + (node.leve == 2 ? 32 : 13.5));
  auto copy = std::make_shared<ComponentData>(MindComponentData::copy(*r), node.minSize, node.size, node.type,
                                              node.leve, node.parentId, node.position + offset);
  // The colour and the parent's id are read before addComponent, after which the node reference is
  // not used again.
  const QRgb lineColor = lineColorOf(*r);
  const std::optional<QString> parentId = node.parentId;
  const QString id = canvasWriter().model->addComponent(copy);
  // Without a parent the copy is added but stays unlinked.
  if (ComponentData *parent = parentId ? component(*parentId) : nullptr) {
    parent->childrenIds.append(id);
    canvasWriter().model->connectMindComponents(mind_palette::linkStyle(mind_palette::linkWidth(parent->leve), lineColor),
                                                parent->id, id);
  }
  return id;
}

void MindPolicySet::openComponentChildren(const QString &id) { setChildrenShown(id, true); }
void MindPolicySet::closeComponentChildren(const QString &id) { setChildrenShown(id, false); }

// Depth first in children order, each id once.
void MindPolicySet::setChildrenShown(const QString &id, bool shown) {
  ComponentData *start = component(id);
  if (!start) return;
  // Keeps the walk finite if the children lists ever form a loop.
  QSet<QString> seen;
  std::vector<QString> stack{id};
  bool first = true;
  while (!stack.empty()) {
    const QString nodeId = stack.back();
    stack.pop_back();
    if (seen.contains(nodeId)) continue;
    seen.insert(nodeId);
    ComponentData *node = component(nodeId);
    if (!node) continue;
    // The node being folded stays visible itself; only the nodes below it get their shown flag
    // changed.
    if (!first) {
      node->isShow = shown ? 1 : 0;
    }
    first = false;
    // The open state is set on the whole subtree, the first node included, so opening a node also
    // opens branches below it that had been folded on their own.
    if (MindComponentData *r = record(nodeId)) shown ? r->openChildren() : r->closeChildren();
    node->notifyListeners();
    const QStringList children = node->childrenIds;
    // Pushed in reverse so that the first child is popped first.
    for (auto it = children.crbegin(); it != children.crend(); ++it) stack.push_back(*it);
  }
  // Once after the walk, when all the shown flags have their final values.
  canvasWriter().model->updateLinkSimple();
}

// True when the id is in the list or anywhere below its entries. onComponentScaleEnd relies on
// this to refuse a drop into the node's own subtree.
bool MindPolicySet::isChildContains(const QStringList &list, const QString &id) const {
  if (list.contains(id)) return true;
  QSet<QString> seen;
  std::vector<QString> stack(list.crbegin(), list.crend());
  while (!stack.empty()) {
    const QString nodeId = stack.back();
    stack.pop_back();
    if (seen.contains(nodeId)) continue;
    seen.insert(nodeId);
    const ComponentData *node = component(nodeId);
    if (!node) continue;
    if (node->childrenIds.contains(id)) return true;
    for (auto it = node->childrenIds.crbegin(); it != node->childrenIds.crend(); ++it) stack.push_back(*it);
  }
  return false;
}

// Moves a subtree to the level, theme and colours of its new place. Parents are handled before
// their children because each node reads its parent's level, theme and record, which must be the
// new ones by then.
void MindPolicySet::updateLevel(ComponentData &top, const ComponentData &newParent) {
  // The new parent counts as seen, so a loop leading back to it cannot restyle it.
  QSet<QString> seen{newParent.id};
  // (node, its new parent), pre-order.
  std::vector<std::pair<QString, QString>> stack{{top.id, newParent.id}};
  while (!stack.empty()) {
    const auto [nodeId, parentId] = stack.back();
    stack.pop_back();
    if (seen.contains(nodeId)) continue;
    seen.insert(nodeId);
    ComponentData *n = component(nodeId);
    const ComponentData *p = component(parentId);
    MindComponentData *old = record(nodeId);
    const MindComponentData *pr = record(parentId);
    // A node skipped here pushes no children, so the walk does not go below it.
    if (!n || !p || !old || !pr) continue;
    const bool parentIsRoot = p->leve == 1;
    std::unique_ptr<MindComponentData> r;
    // The node's old level and its new parent decide the case: level 3 dropped on the root becomes
    // a branch, level 2 dropped on another branch becomes a sub-topic, and level 4 moved under
    // level 3 stays a sub-topic.
    if (n->leve > 2 && parentIsRoot) {
      // A deep node becomes a branch.
      const mind_palette::NodeClass &cls = mind_palette::branch();
      // The width may grow to the class's default but does not shrink, while the height is set to
      // that of the class.
      n->updateSize(QSizeF(std::max(n->size.width(), cls.size.width()), cls.size.height()), cls.minSize);
      const mind_palette::Row row = mind_palette::branchRow(p->theme, p->childrenIds.size());
      r = std::make_unique<MindComponentData>(row.fill, row.fill, row.text, row.childColor, row.lineColor,
                                              cls.borderWidth, old->text(), Alignment::center, cls.textSize,
                                              QStringLiteral("color"), false, true);
    } else if (n->leve == 2 && !parentIsRoot) {
      // A branch becomes a sub-topic.
      const mind_palette::NodeClass &cls = mind_palette::subTopic();
      n->updateSize(QSizeF(std::max(n->size.width(), cls.size.width()), cls.size.height()), cls.minSize);
      const QRgb child = childColorOf(*pr);
      r = std::make_unique<MindComponentData>(child, child, mind_palette::kSubTopicText, child, lineColorOf(*pr),
                                              cls.borderWidth, old->text(), Alignment::center, cls.textSize,
                                              QStringLiteral("color"), false, true);
    } else {
      r = mind_theme::subTopicRecord(*pr, *old);
    }
    // Read before the record is moved into the node, after which r is empty.
    const QRgb lineColor = lineColorOf(*r);
    n->setDynamicData(std::move(r));
    // From the parent's level, already updated: a level 4 node dropped on a branch becomes 3, and
    // its children then become 4.
    n->leve = p->leve + 1;
    n->theme = p->theme;
    const double width = n->leve == 2 ? 2.0 : 1.5;
    for (const Connection &c : n->connections) {
      LinkData *link = canvasReader().model->getAllLinks().value(c.connectionId()).get();
      // Restyles the outgoing links only. The link into the moved node is replaced by
      // onComponentScaleEnd, and those further down are reached from their own source nodes.
      if (!link || link->sourceComponentId != nodeId) continue;
      LinkStyle s = link->linkStyle;
      s.color = lineColor;
      s.lineWidth = width;
      link->updateLinkStyle(s);
    }
    n->notifyListeners();
    for (auto it = n->childrenIds.crbegin(); it != n->childrenIds.crend(); ++it) stack.push_back({*it, nodeId});
  }
}
