// A horizontal rule block; its clipboard text is "---".
#pragma once
#include "rich_editor/core/document_node.h"

// Stands in the document as a block with no content of its own: copying gives the same three
// hyphens for any selection that requireBinarySelection lets through, and two rules are equal when
// their ids match.
class HorizontalRuleNode : public BlockNode {
public:
  using BlockNode::BlockNode;
  static std::shared_ptr<HorizontalRuleNode> create(NodeId id) { return std::make_shared<HorizontalRuleNode>(std::move(id)); }

  std::optional<QString> copyContent(const NodeSelection &selection) const override {
    requireBinarySelection(selection, "HorizontalRuleNode");
    return QStringLiteral("---");
  }
  bool equals(const DocumentNode &other) const override {
    return dynamic_cast<const HorizontalRuleNode *>(&other) && other.id() == id();
  }
  QString typeName() const override { return QStringLiteral("HorizontalRuleNode"); }
};
