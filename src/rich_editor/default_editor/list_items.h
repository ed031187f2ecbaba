// List items: numbered, bulleted, checkbox, quote and code items. Regular
// items nest at levels 0 … 6; in a code run read from markdown the opening
// fence item has indent -1 and the closing one -2.
#pragma once
#include "rich_editor/default_editor/text.h"

enum class ListItemType { ordered = 0, unordered = 1, checkbox = 2, blockquote = 3, code = 4 };

class ListItemNode : public TextNode {
public:
  ListItemNode(NodeId id, ListItemType type, AttributedTextPtr text, int indent = 0, int index = 0, bool isCheck = false);

  static std::shared_ptr<ListItemNode> ordered(NodeId id, int indent, int index, AttributedTextPtr text);
  static std::shared_ptr<ListItemNode> unordered(NodeId id, int indent, AttributedTextPtr text);
  static std::shared_ptr<ListItemNode> checkbox(NodeId id, int indent, AttributedTextPtr text);
  static std::shared_ptr<ListItemNode> blockquote(NodeId id, int indent, AttributedTextPtr text);
  static std::shared_ptr<ListItemNode> code(NodeId id, int indent, AttributedTextPtr text);

  ListItemType type() const { return type_; }
  int indent() const { return indent_; }
  void setIndent(int indent);
  int index() const { return index_; }
  void setIndex(int index);
  bool isCheck() const { return isCheck_; }
  void triggerCheck();

  // Text, id and metadata as a text node, plus type and indent.
  bool equals(const DocumentNode &other) const override;
  QString typeName() const override { return QStringLiteral("ListItemNode"); }

private:
  ListItemType type_;
  int indent_;
  int index_;
  bool isCheck_;
};

using ListItemNodePtr = std::shared_ptr<ListItemNode>;
