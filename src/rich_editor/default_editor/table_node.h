// A table block: rows of cell texts, optional column alignments and whether
// the first row is a header row.
// The table editor's operations change the lists in place and notify, so the
// document's change callback runs once per operation (also when nothing could
// change, as removing the only row). They take tables of any shape: a row
// shorter or longer than the others, an alignment list of another length; an
// index outside the table changes nothing.
#pragma once
#include "rich_editor/core/document_node.h"

#include <QList>
#include <QStringList>

class TableNode : public BlockNode {
public:
  TableNode(NodeId id, QList<QStringList> rows, std::optional<QStringList> colAlign = std::nullopt,
            bool hasHeader = false)
      : BlockNode(std::move(id)), rows_(std::move(rows)), colAlign_(std::move(colAlign)), hasHeader_(hasHeader) {}
  static std::shared_ptr<TableNode> create(NodeId id, QList<QStringList> rows,
                                           std::optional<QStringList> colAlign = std::nullopt, bool hasHeader = false) {
    return std::make_shared<TableNode>(std::move(id), std::move(rows), std::move(colAlign), hasHeader);
  }

  const QList<QStringList> &rows() const { return rows_; }
  const std::optional<QStringList> &colAlign() const { return colAlign_; }
  // Replaces the alignments (creating the list when there is none); always notifies.
  void setColAlign(const QStringList &alignments) {
    colAlign_ = alignments;
    notifyListeners();
  }
  bool hasHeader() const { return hasHeader_; }
  void setHasHeader(bool v) {
    if (hasHeader_ == v) return;
    hasHeader_ = v;
    notifyListeners();
  }
  bool isRight() const { return isRight_; }
  void setIsRight(bool v) {
    if (isRight_ == v) return;
    isRight_ = v;
    notifyListeners();
  }
  // Counts the edits of the operations below (a view tells its own from others).
  quint64 editCount() const { return editCount_; }

  // Gives a table without rows one row of empty cells, one per alignment (at
  // least one), and a row without cells one;
  // answers whether it changed anything. Does not notify (a repair made while
  // the table is shown).
  bool repairShape();
  // The cell at (row, column) becomes text; a cell the row does not hold is left alone.
  void setCell(int row, int column, const QString &text);
  // A row of as many empty cells as the last row has, before or after row index.
  void insertRow(int index, bool before);
  // Removes row index unless it is the only one.
  void removeRow(int index);
  // An empty cell into every row at index (before) or index + 1, at a short
  // row's end when it ends before; "left" into a non-empty alignment list.
  void insertColumn(int index, bool before);
  // Removes cell index from every row that holds it and has another; its
  // alignment entry goes with it when a cell went.
  void removeColumn(int index);
  // Column index (-1: every column) gets the alignment ("left", "center",
  // "right"). Without a list, or for -1, a new list of one entry per cell of
  // the last row, "left" for the others; an index past the list's end pads it
  // with "left".
  void changeColAlign(int index, const QString &align);
  // Flips the header row.
  void toggleHeader() { setHasHeader(!hasHeader_); }

  std::optional<QString> copyContent(const NodeSelection &selection) const override {
    requireBinarySelection(selection, "TableNode");
    return QString();
  }
  bool equals(const DocumentNode &other) const override {
    return dynamic_cast<const TableNode *>(&other) && other.id() == id();
  }
  QString typeName() const override { return QStringLiteral("TableNode"); }

private:
  void edited() {
    ++editCount_;
    notifyListeners();
  }
  QList<QStringList> rows_;
  std::optional<QStringList> colAlign_;
  bool hasHeader_;
  bool isRight_ = true;
  quint64 editCount_ = 0;
};
