// The mind map's automatic tree layout and the geometry of its links.
//
// A map is laid out from a node down: its children are placed in a column to
// its right or left, or in a row below it, each in a slot as high (or wide)
// as its shown subtree, and every node with children gets its links
// recomputed. The root "111111" picks its side by its direction and child
// count; every other node records on which side of its parent it lies.
//
// A stored map may name a child twice, name a child that is absent, or form
// a cycle. Each walk takes every id once, in children order: a repeat counts
// as absent, absent children are skipped. Walks use explicit stacks, so a
// chain of any depth lays out. No non-finite number is ever written: a node
// whose new place would need one keeps its old place, and so does a link.
#pragma once
#include "diagram_editor/canvas_context/canvas_model.h"

#include <QList>
#include <QPointF>
#include <functional>
#include <optional>

namespace mind_geometry {
// Where the line from the node's centre towards `point` leaves its outline,
// as an alignment ((-1, -1) top-left, (1, 1) bottom-right): an ellipse for
// "oval", a diamond for "crystal", the box otherwise. (0, 0) for the centre
// itself and for a node without area.
QPointF linkEndpointAlignment(const ComponentData &node, QPointF point);

using AlignmentOf = std::function<QPointF(const ComponentData &, QPointF)>;
// The points of the link from the parent `source` to the child `target`, by
// the child's direction: elbows (four points), or for a root laid out both
// ways a quadratic curve (start, control, end) from where `alignment` puts it.
QList<QPointF> linkPoints(const ComponentData &source, const ComponentData &target, const AlignmentOf &alignment);
}  // namespace mind_geometry

class MindLayout {
public:
  static inline const QString kRootId = QStringLiteral("111111");

  explicit MindLayout(CanvasModel &model) : model_(model) {}

  // Places the node's subtree by `mode` ("right", "left", "down"; the root
  // also "leftRight"), or the node's own direction when none is given; then
  // recomputes the links at every node with children. DiagramModelError for
  // an absent id.
  void updateChildCompsPosition(const QString &id, const std::optional<QString> &mode = std::nullopt);
  // The subtree's extent in slots, over `children` or the node's own children.
  double getAllChildHeight(const QString &id, const std::optional<QStringList> &children = std::nullopt) const;
  double getAllChildWidth(const QString &id, const std::optional<QStringList> &children = std::nullopt) const;
  // Moves the whole map so that no node lies left of or above 100 when one
  // lay left of or above 0; every node's links are recomputed.
  void autoMoveCompsPosition();
  // The root's subtree laid out, then moved back into view; nothing without a root.
  void layOutFromRoot();

private:
  CanvasModel &model_;
};
