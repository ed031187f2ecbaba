// Row queries and the document layout's questions (positions, selections,
// rectangles, components, cursors, coordinates).
#include "rich_editor/infrastructure/logging.h"
#include "rich_editor/view/default_document_layout_row.h"

#include <QWidget>

// The rectangle spans the whole width, gutter included, but leaves out the gap below the row;
// componentRectInLayout gives the component's part alone.
std::optional<QRectF> DefaultDocumentLayout::rowRect(const QString &nodeId) const {
  Row *row = realizedRow(nodeId);
  if (!row || !row->state()) return std::nullopt;
  return QRectF(0, row->top, width_, row->height);
}

std::optional<QRectF> DefaultDocumentLayout::componentRectInLayout(const QString &nodeId) const {
  Row *row = realizedRow(nodeId);
  if (!row || !row->state()) return std::nullopt;
  return row->state()->componentRect().translated(kGutter, row->top);
}

ComponentState *DefaultDocumentLayout::componentState(const QString &nodeId) const {
  Row *row = realizedRow(nodeId);
  return row ? row->state() : nullptr;
}

std::optional<QString> DefaultDocumentLayout::nodeIdAtOffset(QPointF p) const {
  Row *row = rowAtY(p.y());
  if (!row) return std::nullopt;
  return row->node->id();
}

// Answers in two steps: the row is found by height alone, then the point is handed to its
// component in that component's own coordinates. Gaps, rows without a document component and
// points outside the box give no position.
std::optional<DocumentPosition> DefaultDocumentLayout::getDocumentPositionAtOffset(QPointF p) const {
  Row *row = rowAtY(p.y());
  if (!row || !row->state()) return std::nullopt;
  DocumentComponent *component = row->state()->documentComponent();
  if (!component) return std::nullopt;
  const QRectF box = row->state()->componentRect().translated(kGutter, row->top);
  // The left bound is 0 and not the box's edge, so a point in the gutter counts for the row beside
  // it. With a box starting at 46, x = 10 reaches the component as -36.
  if (!(p.x() >= 0 && p.x() < box.right() && p.y() >= box.top() && p.y() < box.bottom())) return std::nullopt;
  auto position = component->getPositionAtOffset(p - box.topLeft());
  if (!position) return std::nullopt;
  return DocumentPosition{row->node->id(), *position};
}

std::optional<DocumentPosition> DefaultDocumentLayout::getDocumentPositionNearestToOffset(QPointF p) const {
  // Only x is pulled in: at width 600, -30 becomes 1 and 900 becomes 599. A y in a gap or past the
  // rows still gives no position. The inner max keeps the upper bound from falling below 1 in a
  // very narrow layout, which std::clamp does not allow.
  return getDocumentPositionAtOffset(QPointF(std::clamp(p.x(), qreal(1), std::max<qreal>(1, width_ - 1)), p.y()));
}

// Walks the rows the region meets and keeps the first and last that answer for both points. The
// selection is then put together from those two, with its base on the side where the drag began.
std::optional<DocumentSelection> DefaultDocumentLayout::getDocumentSelectionInRegion(QPointF base,
                                                                                     QPointF extent) const {
  const bool draggingDown = base.y() < extent.y();
  const QRectF region = QRectF(base, extent).normalized();
  // Laying out can change heights and tops, so it is done before the walk compares boxes with the
  // region.
  ensureLaidOut(region.top(), region.bottom());
  std::optional<std::pair<QString, std::pair<NodePosition, NodePosition>>> top, bottom;
  for (int i = std::max(0, rowIndexAtY(region.top()) - 1); i < int(rows_.size()); ++i) {
    const Row &row = *rows_[i];
    if (row.top > region.bottom()) break;
    if (!row.state()) continue;
    DocumentComponent *component = row.state()->documentComponent();
    if (!component) continue;
    const QRectF box = row.state()->componentRect().translated(kGutter, row.top);
    // Compared by hand because QRectF::intersects is false for a rectangle without width or
    // height, and a perfectly straight drag makes such a region. Boxes that merely touch the
    // region's edge do not count.
    if (!(region.right() > box.left() && box.right() > region.left() && region.bottom() > box.top() &&
          box.bottom() > region.top()))
      continue;
    // Both points are put to each component, even when they lie outside its box; a component that
    // has no position for one of them is left out.
    auto b = component->getPositionAtOffset(base - box.topLeft());
    auto e = component->getPositionAtOffset(extent - box.topLeft());
    if (!b || !e) continue;
    auto entry = std::make_pair(row.node->id(), std::make_pair(*b, *e));
    if (!top) top = entry;
    bottom = entry;
  }
  if (!top) return std::nullopt;
  // Within one node the two positions are kept as base and extent, whatever the direction of the
  // drag.
  if (top->first == bottom->first)
    return DocumentSelection{{top->first, top->second.first}, {top->first, top->second.second}};
  if (draggingDown)
    return DocumentSelection{{top->first, top->second.first}, {bottom->first, bottom->second.second}};
  // Dragging upwards, the base belongs to the lowest row and the extent to the highest: from row 5
  // up to row 2, the base is taken from row 5 and the extent from row 2.
  return DocumentSelection{{bottom->first, bottom->second.first}, {top->first, top->second.second}};
}

std::optional<QRectF> DefaultDocumentLayout::getRectForPosition(const DocumentPosition &position) const {
  Row *row = realizedRow(position.nodeId);
  if (!row || !row->state() || !row->state()->documentComponent()) {
    qCInfo(lcEditorLayout) << "Could not find any component for node position:" << position.nodeId;
    return std::nullopt;
  }
  const QRectF box = row->state()->componentRect().translated(kGutter, row->top);
  // The component answers in its own coordinates; adding its box's corner brings the rectangle
  // into the layout's.
  return row->state()->documentComponent()->getRectForPosition(position.nodePosition).translated(box.topLeft());
}

DocumentComponent *DefaultDocumentLayout::getComponentByNodeId(const QString &nodeId) const {
  Row *row = realizedRow(nodeId);
  if (!row) {
    qCInfo(lcEditorLayout) << "WARNING: could not find component for node ID:" << nodeId;
    return nullptr;
  }
  // A row without a state gives null without the log message, which is kept for ids that have no
  // row.
  return row->state() ? row->state()->documentComponent() : nullptr;
}

std::optional<Qt::CursorShape> DefaultDocumentLayout::getDesiredCursorAtOffset(QPointF p) const {
  Row *row = rowAtY(p.y());
  if (!row || !row->state() || !row->state()->documentComponent()) return std::nullopt;
  const QRectF box = row->state()->componentRect().translated(kGutter, row->top);
  // The same bounds as in getDocumentPositionAtOffset, so the cursor shape and the position agree
  // on which points belong to a component, the gutter included.
  if (!(p.x() >= 0 && p.x() < box.right() && p.y() >= box.top() && p.y() < box.bottom())) return std::nullopt;
  return row->state()->documentComponent()->getDesiredCursorAtOffset(p - box.topLeft());
}

QPointF DefaultDocumentLayout::getDocumentOffsetFromAncestorOffset(QPointF ancestorOffset,
                                                                  const QObject *ancestor) const {
  // A null or non-widget ancestor makes the cast null, and the offset is then read as one in the
  // host. Otherwise it goes through global coordinates, so the widget need not be a parent of the
  // host.
  const auto *widget = qobject_cast<const QWidget *>(ancestor);
  if (!widget || !host_) return ancestorOffset - origin_;
  return host_->mapFromGlobal(widget->mapToGlobal(ancestorOffset)) - origin_;
}

QPointF DefaultDocumentLayout::getGlobalOffsetFromDocumentOffset(QPointF layoutOffset) const {
  if (!host_) return layoutOffset + origin_;
  return host_->mapToGlobal(layoutOffset + origin_);
}
