/*
 * Builds list items of each type and changes their state, on top of TextNode, which holds the text
 * and passes on its changes. The factories fix the type; an index is taken for ordered items,
 * while the others start at index 0, and all start unchecked. Setting an indent or index notifies
 * only when the value differs, whereas flipping the check mark notifies on each call.
 */
#include "rich_editor/default_editor/list_items.h"

ListItemNode::ListItemNode(NodeId id, ListItemType type, AttributedTextPtr text, int indent, int index, bool isCheck)
    : TextNode(std::move(id), std::move(text)), type_(type), indent_(indent), index_(index), isCheck_(isCheck) {}

std::shared_ptr<ListItemNode> ListItemNode::ordered(NodeId id, int indent, int index, AttributedTextPtr text) {
  return std::make_shared<ListItemNode>(std::move(id), ListItemType::ordered, std::move(text), indent, index);
}
std::shared_ptr<ListItemNode> ListItemNode::unordered(NodeId id, int indent, AttributedTextPtr text) {
  return std::make_shared<ListItemNode>(std::move(id), ListItemType::unordered, std::move(text), indent);
}
std::shared_ptr<ListItemNode> ListItemNode::checkbox(NodeId id, int indent, AttributedTextPtr text) {
  return std::make_shared<ListItemNode>(std::move(id), ListItemType::checkbox, std::move(text), indent);
}
std::shared_ptr<ListItemNode> ListItemNode::blockquote(NodeId id, int indent, AttributedTextPtr text) {
  return std::make_shared<ListItemNode>(std::move(id), ListItemType::blockquote, std::move(text), indent);
}
std::shared_ptr<ListItemNode> ListItemNode::code(NodeId id, int indent, AttributedTextPtr text) {
  return std::make_shared<ListItemNode>(std::move(id), ListItemType::code, std::move(text), indent);
}

void ListItemNode::setIndent(int indent) {
  if (indent_ == indent) return;
  indent_ = indent;
  notifyListeners();
}

void ListItemNode::setIndex(int index) {
  if (index_ == index) return;
  index_ = index;
  notifyListeners();
}

void ListItemNode::triggerCheck() {
  isCheck_ = !isCheck_;
  notifyListeners();
}

bool ListItemNode::equals(const DocumentNode &other) const {
  // This must run first: it compares the exact dynamic types, which the cast below relies on.
  // Index and check state do not count, so items numbered 1 and 2 with the same id, text,
  // metadata, type and indent are equal.
  if (!TextNode::equals(other)) return false;
  const auto &o = static_cast<const ListItemNode &>(other);
  return type_ == o.type_ && indent_ == o.indent_;
}
