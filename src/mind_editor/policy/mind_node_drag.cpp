// Tapping and dragging mind-map nodes: the nearest node becomes the drop
// target; the drop trades places with a sibling or re-parents the subtree.
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_palette.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <QLoggingCategory>
#include <QSet>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcMindPolicy)

void MindPolicySet::onComponentTap(const QString &componentId) {
  // The old highlights go before the new one is set, so that the tapped node ends up as the
  // highlighted one.
  if (!component(componentId)) return;
  hideAllHighlights();
  showComponentOption(componentId);
  highlightComponent(componentId);
}

void MindPolicySet::onComponentScaleStart(const QString &componentId, const ScaleStartDetails &details) {
  qCDebug(lcMindPolicy) << "onComponentScaleStart";
  const ComponentData *d = component(componentId);
  if (!d) return;
  // The start position stands in for the dragged node in findDropTarget. The focal point marks a
  // drag as running: without it onComponentScaleUpdate does nothing.
  dragStartPosition_ = d->position;
  lastFocalPoint_ = details.localFocalPoint;
}

void MindPolicySet::onComponentScaleUpdate(const QString &componentId, const ScaleUpdateDetails &details) {
  qCDebug(lcMindPolicy) << "onComponentScaleUpdate";
  ComponentData *d = component(componentId);
  if (!d || !lastFocalPoint_) return;
  // The search runs before the move, so it sees the node where the previous step left it;
  // onComponentScaleEnd searches once more for the last step. A node of level 1 moves but looks
  // for no target.
  if (d->leve > 1) findDropTarget(*d);
  canvasWriter().model->moveComponent(componentId, details.localFocalPoint - *lastFocalPoint_, true);
  lastFocalPoint_ = details.localFocalPoint;
}

void MindPolicySet::findDropTarget(const ComponentData &d) {
  const QPointF d0 = d.position;
  // Remembered so that onComponentScaleEnd can tell whether the node has moved since the last
  // search.
  searchedAt_ = d0;
  // The nodes below the dragged one never take it.
  QSet<QString> below;
  {
    // Walked with a stack and a set of ids seen, so that an id listed twice is expanded once and a
    // loop in the children lists still ends.
    std::vector<QString> stack(d.childrenIds.cbegin(), d.childrenIds.cend());
    while (!stack.empty()) {
      const QString id = stack.back();
      stack.pop_back();
      if (below.contains(id)) continue;
      below.insert(id);
      if (const ComponentData *c = component(id)) stack.insert(stack.end(), c->childrenIds.cbegin(), c->childrenIds.cend());
    }
  }
  const ComponentData *best = nullptr;
  double bestDistance = 0;
  for (const auto &n : canvasReader().model->getAllComponents()) {
    if (below.contains(n->id)) continue;
    // The dragged node competes with the place it started from, not with where it is now, which
    // would win at distance 0. Another node must therefore be nearer than the start: dragged 100
    // away from it, a node 60 away wins with 3600 against 10000.
    const QPointF p = n.get() == &d ? dragStartPosition_.value_or(d.position) : n->position;
    const double dx = p.x() - d0.x(), dy = p.y() - d0.y();
    const double distance = dx * dx + dy * dy;
    // Squared distances, compared with the whole part of the best so far: against a best of 100.7
    // a node at 100.3 does not win, one at 99.9 does. Near ties stay with the node met first.
    if (!best || distance < std::trunc(bestDistance)) {
      best = n.get();
      bestDistance = distance;
    }
  }
  if (best && best != &d) {
    const QString targetId = best->id;
    // A target already shown as such is left as it is (the highlights would not change).
    const MindComponentData *r = record(targetId);
    if (dropTarget_ != targetId || !r || !r->isHighlightVisible()) {
      hideAllHighlights();
      highlightComponent(targetId);
      dropTarget_ = targetId;
    }
  }
}

void MindPolicySet::onComponentScaleEnd(const QString &componentId) {
  ComponentData *d = component(componentId);
  // Where the node was let go counts, however few steps brought it there
  // (a last step that did not move it looked there already).
  if (d && d->leve > 1 && lastFocalPoint_ && searchedAt_ != d->position) findDropTarget(*d);
  ComponentData *t = dropTarget_ ? component(*dropTarget_) : nullptr;
  CanvasModelWriter &writer = *canvasWriter().model;
  // A drop on the node itself or below it would make it its own ancestor.
  const bool refused = !d || !t || t == d || isChildContains(d->childrenIds, t->id);
  if (refused || d->leve == 1 || d->parentId == t->id) {
    clearDrag();
    writer.layOutMindMap();
    return;
  }
  // Siblings trade places in their parent's list, so levels, colours and links stay: with children
  // A, B, C, dropping A on C gives C, B, A.
  if (d->leve == t->leve && d->parentId && d->parentId == t->parentId) {
    if (ComponentData *parent = component(*d->parentId)) {
      QStringList &ids = parent->childrenIds;
      const qsizetype a = ids.indexOf(d->id), b = ids.indexOf(t->id);
      if (a >= 0 && b >= 0) ids.swapItemsAt(a, b);
    }
    writer.layOutMindMap();
    clearDrag();
    return;
  }
  // Copied because both nodes are looked up again by id after the layout and the link removal
  // below.
  const QString id = d->id, targetId = t->id;
  if (d->parentId)
    if (ComponentData *old = component(*d->parentId)) old->removeChild(id);
  // Listed under the new parent before updateLevel runs, which passes the length of this list to
  // the palette when the node becomes a branch.
  t->childrenIds.append(id);
  d->parentId = targetId;
  updateLevel(*d, *t);
  writer.layOutMindMap();
  // The ids are collected first because removing a link changes the map being gone through.
  QStringList incoming;
  for (const auto &link : canvasReader().model->getAllLinks())
    if (link->targetComponentId == id) incoming << link->id;
  for (const QString &linkId : incoming)
    if (canvasReader().model->getAllLinks().contains(linkId)) writer.removeLink(linkId);
  d = component(id);
  t = component(targetId);
  const MindComponentData *dr = record(id);
  const MindComponentData *tr = record(targetId);
  if (d && t && dr && tr) {
    // Under the root the link takes the dropped node's own border colour, which updateLevel may
    // just have replaced; deeper down it takes the target's line colour, or its border colour
    // where none is set.
    const QRgb color = t->leve == 1 ? dr->borderColor() : tr->lineColor().value_or(tr->borderColor());
    writer.connectMindComponents(mind_palette::linkStyle(mind_palette::linkWidth(t->leve), color), targetId, id);
  }
  clearDrag();
}

void MindPolicySet::clearDrag() {
  dragStartPosition_.reset();
  lastFocalPoint_.reset();
  dropTarget_.reset();
  searchedAt_.reset();
}
