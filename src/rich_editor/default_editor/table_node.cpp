/*
 * Edits the table's rows and alignments in place while coping with rows of unequal length. Each
 * editing operation checks its index against the lists it touches, then counts and notifies once,
 * even if nothing changed. Repairing the shape is the exception: it neither counts nor notifies,
 * but returns whether it did something.
 */
#include "rich_editor/default_editor/table_node.h"

#include <algorithm>

bool TableNode::repairShape() {
  bool changed = false;
  if (rows_.isEmpty()) {
    // One cell per alignment: the row is written and read back with its columns.
    QStringList row;
    row.resize(std::max<qsizetype>(1, colAlign_ ? colAlign_->size() : 0));
    rows_.append(row);
    changed = true;
  }
  for (QStringList &row : rows_)
    if (row.isEmpty()) {
      row.append(QString());
      changed = true;
    }
  return changed;
}

void TableNode::setCell(int row, int column, const QString &text) {
  if (row >= 0 && row < rows_.size() && column >= 0 && column < rows_[row].size()) rows_[row][column] = text;
  edited();
}

void TableNode::insertRow(int index, bool before) {
  if (index >= 0 && index < rows_.size()) {
    const qsizetype cells = std::max<qsizetype>(1, rows_.last().size());
    QStringList row;
    row.resize(cells);
    rows_.insert(before ? index : index + 1, row);
  }
  edited();
}

void TableNode::removeRow(int index) {
  if (rows_.size() > 1 && index >= 0 && index < rows_.size()) rows_.removeAt(index);
  edited();
}

void TableNode::insertColumn(int index, bool before) {
  if (index >= 0) {
    const qsizetype at = before ? index : qsizetype(index) + 1;
    // Clamping keeps the insert inside a short row: inserting at 4 in a row of two cells appends
    // at 2.
    for (QStringList &row : rows_) row.insert(std::min(at, row.size()), QString());
    if (colAlign_ && !colAlign_->isEmpty())
      colAlign_->insert(std::min(at, colAlign_->size()), QStringLiteral("left"));
  }
  edited();
}

void TableNode::removeColumn(int index) {
  bool removed = false;
  if (index >= 0) {
    for (QStringList &row : rows_) {
      // A row keeps its last cell, so this never produces a row without cells.
      if (row.size() <= 1 || index >= row.size()) continue;
      row.removeAt(index);
      removed = true;
    }
    // If no row lost a cell, the alignments must stay too, or they would no longer match the
    // columns.
    if (removed && colAlign_ && index < colAlign_->size()) colAlign_->removeAt(index);
  }
  edited();
}

void TableNode::changeColAlign(int index, const QString &align) {
  if (index < -1) {
    edited();
    return;
  }
  if (!colAlign_ || index == -1) {
    // The list must reach the index even if the last row is shorter: two cells and index 3 give
    // four entries, the first three "left".
    const qsizetype columns = std::max<qsizetype>(rows_.isEmpty() ? 1 : rows_.last().size(), index + 1);
    QStringList list;
    for (qsizetype i = 0; i < columns; ++i) list.append(index == -1 || i == index ? align : QStringLiteral("left"));
    // Counted here because setColAlign notifies without counting; calling edited() as well would
    // notify twice.
    ++editCount_;
    setColAlign(list);
    return;
  }
  while (colAlign_->size() <= index) colAlign_->append(QStringLiteral("left"));
  (*colAlign_)[index] = align;
  edited();
}
