// The block drag: its state, the drop strips and the move.
#include "rich_editor/view/default_document_layout_row.h"

namespace {
constexpr qreal kDropStrip = 16;
}  // namespace

void DefaultDocumentLayout::startDrag(const QString &nodeId) {
  if (!document_) return;
  const int index = document_->getNodeIndexById(nodeId);
  if (index < 0) return;
  draggedNodeId_ = nodeId;
  // Starting on the dragged row itself means a release before any move changes nothing, as endDrag
  // refuses a target that is the dragged node.
  dropIndex_ = index;
  dragging_ = true;
  markAllForRepaint();
  markDirty();
}

std::optional<int> DefaultDocumentLayout::dropIndexAt(QPointF p) const {
  if (!dragging_) return std::nullopt;
  prepare();
  if (!rows_.empty() && rows_[0]->shown) {
    const Row &first = *rows_[0];
    // This strip is tested before the rows' lower strips, so it wins where they overlap: in a
    // first row 20 high, its upper 16 answer -1 and just the last 4 answer 0.
    if (p.y() >= first.top && p.y() < first.top + kDropStrip) return -1;
  }
  const Row *row = rowAtY(p.y());
  if (!row) return std::nullopt;
  const qreal bottom = row->top + row->height;
  if (p.y() >= bottom - kDropStrip && p.y() < bottom) return row->index;
  return std::nullopt;
}

void DefaultDocumentLayout::setDropIndex(std::optional<int> index) {
  if (index == dropIndex_) return;
  dropIndex_ = index;
  requestRepaint(QRectF(0, 0, width_, contentHeight_));
  flushRepaint();
}

bool DefaultDocumentLayout::endDrag(bool drop) {
  if (!dragging_) return false;
  // Cleared ahead of the early returns, so a cancelled drag also repaints without its landing bar.
  dragging_ = false;
  markAllForRepaint();
  markDirty();
  if (!drop || !dropIndex_ || !document_) return false;
  DocumentNodePtr dragged = document_->getNodeById(draggedNodeId_);
  if (!dragged) return false;
  if (*dropIndex_ == -1) {
    document_->deleteNode(*dragged);
    document_->insertNodeAt(0, dragged);
  } else {
    // The target is held as a node because the deletion shifts indexes: with node 1 dropped on
    // index 3, the target sits at index 2 by the time of the insert.
    DocumentNodePtr target = document_->getNodeAt(*dropIndex_);
    if (!target || target->id() == dragged->id()) return false;
    document_->deleteNode(*dragged);
    document_->insertNodeAfter(*target, dragged);
  }
  document_->reportChange();
  return true;
}
