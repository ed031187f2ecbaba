// A table block: rows of cell texts, optional column alignments and whether
// the first row is a header row.
#pragma once
#include "rich_editor/core/document_node.h"

#include <QList>
#include <QStringList>

class TableNode : public BlockNode {
public:
  TableNode(QString id, QList<QStringList> rows, std::optional<QStringList> colAlign = std::nullopt,
            bool hasHeader = false)
      : BlockNode(std::move(id)), rows_(std::move(rows)), colAlign_(std::move(colAlign)), hasHeader_(hasHeader) {}
  static std::shared_ptr<TableNode> create(QString id, QList<QStringList> rows,
                                           std::optional<QStringList> colAlign = std::nullopt, bool hasHeader = false) {
    return std::make_shared<TableNode>(std::move(id), std::move(rows), std::move(colAlign), hasHeader);
  }

  const QList<QStringList> &rows() const { return rows_; }
  // The table editor changes cells in place and notifies itself.
  QList<QStringList> &rows() { return rows_; }
  const std::optional<QStringList> &colAlign() const { return colAlign_; }
  // Replaces the alignments (creating the list when there is none); always notifies.
  void setColAlign(const QStringList &alignments) {
    colAlign_ = alignments;
    notifyListeners();
  }
  bool hasHeader() const { return hasHeader_; }
  bool isRight() const { return isRight_; }
  void setIsRight(bool v) {
    if (isRight_ == v) return;
    isRight_ = v;
    notifyListeners();
  }

  std::optional<QString> copyContent(const NodeSelection &selection) const override {
    requireBinarySelection(selection, "TableNode");
    return QString();
  }
  bool equals(const DocumentNode &other) const override {
    return dynamic_cast<const TableNode *>(&other) && other.id() == id();
  }
  QString typeName() const override { return QStringLiteral("TableNode"); }

private:
  QList<QStringList> rows_;
  std::optional<QStringList> colAlign_;
  bool hasHeader_;
  bool isRight_ = true;
};
