// One block of a document. Every node has a stable id, notifies its listeners
// when its content changes, and answers the position questions of its kind.
// Nodes compare by content, id included.
#pragma once
#include "base/notifier.h"
#include "rich_editor/core/document_selection.h"

#include <QString>
#include <QUuid>
#include <atomic>
#include <memory>
#include <optional>

// The key a node id is looked up by: the uuid an id in the form
// DocumentEditor::createNodeId() gives spells (36 characters, lower case),
// or a digest (a version 5 uuid) of any other id. Equal keys, equal ids.
QUuid nodeKeyOf(QStringView id);

// What a node is made with: its id as text, or a new uuid. An id in the
// uuid's form is kept as its key alone and its text made again when asked
// (a long note's nodes mostly never are).
class NodeId {
public:
  NodeId(QString text);
  NodeId(const char *text) : NodeId(QString::fromUtf8(text)) {}
  // A random version 4 uuid.
  static NodeId fresh();

private:
  NodeId() = default;
  friend class DocumentNode;
  QString text_;  // null for an id in the uuid's form
  QUuid key_;
};

class DocumentNode : public Notifier {
public:
  explicit DocumentNode(NodeId id)
      : key_(id.key_), id_(id.text_.isNull() ? nullptr : new QString(std::move(id.text_))) {}
  ~DocumentNode() override { delete id_.load(std::memory_order_relaxed); }

  // The id as text.
  const QString &id() const;
  const QUuid &key() const { return key_; }

  virtual NodePosition beginningPosition() const = 0;
  virtual NodePosition endPosition() const = 0;
  virtual NodePosition selectUpstreamPosition(const NodePosition &position1, const NodePosition &position2) const = 0;
  virtual NodePosition selectDownstreamPosition(const NodePosition &position1, const NodePosition &position2) const = 0;
  virtual NodeSelection computeSelection(const NodePosition &base, const NodePosition &extent) const = 0;
  // Plain text of a selection inside the node for the clipboard; none when the
  // node contributes nothing.
  virtual std::optional<QString> copyContent(const NodeSelection &selection) const = 0;

  virtual bool equals(const DocumentNode &other) const = 0;
  // The node kind's name, such as "ParagraphNode".
  virtual QString typeName() const = 0;
  // Kind, id and sizes only: safe for diagnostics, never holds note text.
  virtual QString describe() const { return typeName() + QLatin1Char('(') + id() + QLatin1Char(')'); }

  friend bool operator==(const DocumentNode &a, const DocumentNode &b) { return a.equals(b); }
  friend bool operator!=(const DocumentNode &a, const DocumentNode &b) { return !a.equals(b); }

private:
  QUuid key_;
  mutable std::atomic<const QString *> id_;  // made at the first id() of an id in the uuid's form
};

using DocumentNodePtr = std::shared_ptr<DocumentNode>;

// A node selected only as a whole (rule, image, file, table): its one
// position is the BinaryNodePosition.
class BlockNode : public DocumentNode {
public:
  using DocumentNode::DocumentNode;
  NodePosition beginningPosition() const override { return BinaryNodePosition(); }
  NodePosition endPosition() const override { return BinaryNodePosition(); }
  NodePosition selectUpstreamPosition(const NodePosition &position1, const NodePosition &position2) const override;
  NodePosition selectDownstreamPosition(const NodePosition &position1, const NodePosition &position2) const override;
  NodeSelection computeSelection(const NodePosition &base, const NodePosition &extent) const override;

protected:
  // Throws "<kind> can only copy content from a BinarySelection." otherwise.
  void requireBinarySelection(const NodeSelection &selection, const char *kind) const;
};
