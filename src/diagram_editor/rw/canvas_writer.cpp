/*
 * Carries out the edits of a layer that touch several components at once: unlinking and removing,
 * loading, moving, stacking and refreshing links. Parent and child each record their relation, so
 * removals update both sides. The tree walks use explicit stacks and a set of seen ids, which lets
 * them end on cyclic data and cope with deep chains.
 */
#include "diagram_editor/rw/canvas_writer.h"

#include <QSet>

void CanvasModelWriter::removeComponentParent(const QString &id) {
  ComponentData &c = model_->getComponent(id);
  if (!c.parentId) return;
  // Copied because the id is still needed after removeParent has changed the field. The child's
  // side is cleared even when the parent is absent.
  const QString parentId = *c.parentId;
  c.removeParent();
  if (auto *parent = model_->findComponent(parentId)) parent->removeChild(id);
}

void CanvasModelWriter::removeComponent(const QString &id) {
  ComponentData &c = model_->getComponent(id);
  removeComponentParent(id);
  // A copy, because detaching a child also takes it out of its parent's childrenIds, the very list
  // being walked. The children stay in the model without a parent.
  const QStringList children = c.childrenIds;
  for (const auto &child : children)
    if (model_->findComponent(child)) removeComponentParent(child);
  model_->removeComponent(id);
}

void CanvasModelWriter::removeComponentAndChildren(const QString &id) {
  ComponentData &c = model_->getComponent(id);
  if (c.parentId && !c.parentId->isEmpty())
    if (auto *parent = model_->findComponent(*c.parentId)) parent->removeChild(id);
  // Post-order walk without recursion; each id once, so cycles and repeated
  // ids end. Absent children are skipped.
  QSet<QString> seen{id};
  // For A with children B and C, where B has the child D, the order becomes D, B, C, A.
  QStringList order;  // removal order: children before their parent
  struct Frame {
    QString id;
    QStringList children;
    qsizetype next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({id, c.childrenIds});
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.next < top.children.size()) {
      // Copied out of the frame, since the push_back below may move the stack's storage and leave
      // `top` dangling.
      const QString child = top.children[top.next++];
      if (seen.contains(child)) continue;
      const ComponentData *cc = model_->findComponent(child);
      if (!cc) continue;
      seen.insert(child);
      stack.push_back({child, cc->childrenIds});
      continue;
    }
    order << top.id;
    stack.pop_back();
  }
  // The walk is complete before the first removal, so no frame or component pointer from it is
  // used while the map shrinks.
  for (const auto &r : order)
    if (model_->findComponent(r)) model_->removeComponent(r);
}

void CanvasModelWriter::deserializeDiagram(QStringView text, const StyleDecoder &decoder) {
  DiagramData data = diagram_text::read(text, decoder);  // throws before anything changes
  model_->putLoaded(std::move(data));
}

void CanvasModelWriter::deserializeDiagram(QByteArrayView utf8, const StyleDecoder &decoder) {
  DiagramData data = diagram_text::read(utf8, decoder);
  model_->putLoaded(std::move(data));
}

void CanvasModelWriter::deserializeDiagram(DiagramData data) { model_->putLoaded(std::move(data)); }

// Like the overload above, this takes content that is already decoded, so no text is parsed and no
// style decoder is needed.
void CanvasModelWriter::deserializeDiagram(CanvasModel::Keyed keyed) { model_->putLoaded(std::move(keyed)); }

namespace {
QPointF centre(const ComponentData &c) { return c.position + QPointF(c.size.width() / 2, c.size.height() / 2); }
}  // namespace

// With isNeedAuto the offset is ignored and the component snaps to the centre of a connected one;
// otherwise it moves by the offset divided by the scale. For a mind map the links are not updated
// here.
void CanvasModelWriter::moveComponent(const QString &id, QPointF offset, bool isMindMap, bool isNeedAuto) {
  ComponentData &c = model_->getComponent(id);
  if (!isNeedAuto) {
    c.move(offset / scale());
  } else {
    const QPointF mine = centre(c);
    const std::vector<Connection> records = c.connections;
    for (const auto &record : records) {
      const ComponentData *other = model_->findComponent(record.otherComponentId());
      if (!other) continue;
      const QPointF o = centre(*other);
      const double dx = std::abs(mine.x() - o.x()), dy = std::abs(mine.y() - o.y());
      // Exactly 0 is excluded because that axis is already aligned. With centres (100, 50) and
      // (105, 200), dx is 5 and dy is 150, so only x snaps, by +5. The first connection that snaps
      // on either axis ends the search.
      const bool snapX = dx > 0 && dx < 8, snapY = dy > 0 && dy < 8;
      if (!snapX && !snapY) continue;
      c.move(QPointF(snapX ? o.x() - mine.x() : 0, snapY ? o.y() - mine.y() : 0));
      break;
    }
  }
  if (!isMindMap) model_->updateLinks(id, false);
}

// Gives each descendant the front order plus its depth: if the component gets 7, its children get
// 8 and its grandchildren 9. Siblings share a value, and the returned 7 is the component's own
// order, not the highest one.
qint64 CanvasModelWriter::moveComponentToTheFrontWithChildren(const QString &id) {
  const qint64 z = moveComponentToTheFront(id);
  setComponentZOrder(id, z);
  QSet<QString> seen{id};
  // Depth first in children order; each id once.
  struct Frame {
    QStringList children;
    qsizetype next = 0;
    qint64 depth;
  };
  std::vector<Frame> stack;
  stack.push_back({model_->getComponent(id).childrenIds, 0, 1});
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.next >= top.children.size()) {
      stack.pop_back();
      continue;
    }
    const QString child = top.children[top.next++];
    // Read before the push_back below, which may invalidate `top`.
    const qint64 depth = top.depth;
    if (seen.contains(child)) continue;
    const ComponentData *cc = model_->findComponent(child);
    if (!cc) continue;
    seen.insert(child);
    // Taken before the order is set, so `cc` is not used after that call.
    QStringList grandChildren = cc->childrenIds;
    setComponentZOrder(child, z + depth);
    stack.push_back({std::move(grandChildren), 0, depth + 1});
  }
  return z;
}

// Refreshes a link through the components at its ends, skipping an absent end; a free link is left
// alone.
void CanvasModelWriter::updateLink(const QString &linkId) {
  const LinkData &link = model_->getLink(linkId);
  if (link.isFree()) return;
  // Copies, so that the second update does not read the link again after the first has run.
  const QString source = link.sourceComponentId, target = link.targetComponentId;
  if (model_->findComponent(source)) model_->updateLinks(source);
  if (model_->findComponent(target)) model_->updateLinks(target);
}

// Changes no link itself; its whole effect is the notification.
void CanvasModelWriter::hideAllLinkJoints() {
  // Copy: a listener may change the map.
  const auto links = model_->links().values();
  for (const auto &l : links) l->notifyListeners();
}
