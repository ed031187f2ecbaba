// A paragraph: a text node whose metadata may name a block type under
// "blockType" (header1 … header6) and an alignment under "textAlign".
#pragma once
#include "rich_editor/default_editor/text.h"

class ParagraphNode : public TextNode {
public:
  static inline const QString blockTypeKey = QStringLiteral("blockType");

  using TextNode::TextNode;
  static std::shared_ptr<ParagraphNode> create(NodeId id, AttributedTextPtr text = nullptr, QVariantMap metadata = {}) {
    return std::make_shared<ParagraphNode>(std::move(id), std::move(text), std::move(metadata));
  }

  // The "blockType" entry, when it holds an attribution.
  std::optional<Attribution> blockType() const;
  QString typeName() const override { return QStringLiteral("ParagraphNode"); }
};

using ParagraphNodePtr = std::shared_ptr<ParagraphNode>;
