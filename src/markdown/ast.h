// The tree that the markdown parser produces: elements with a tag, ordered text attributes and
// child nodes (or none at all), text leaves, and unparsed leaves holding block text that still
// awaits inline parsing. A tree is strict: every node sits in at most one child list.
#pragma once

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <memory>
#include <memory_resource>
#include <optional>
#include <vector>

namespace markdown {

class NodeVisitor;
class Node;
using NodePtr = std::shared_ptr<Node>;
// A list lives where its memory resource says: the heap by default, a parse's arena for the
// lists the inline parser makes there.
using NodeList = std::pmr::vector<NodePtr>;

class Node {
 public:
  enum class Kind { Element, Text, UnparsedContent };
  virtual ~Node() = default;
  virtual Kind kind() const = 0;
  virtual void accept(NodeVisitor &visitor) = 0;
  virtual QString textContent() const = 0;
};

// Attribute map that keeps the order in which entries were added.
class Attributes {
 public:
  void set(const QString &key, const QString &value);
  bool contains(const QString &key) const;
  std::optional<QString> get(const QString &key) const;
  QString value(const QString &key, const QString &fallback = {}) const;
  const QList<QPair<QString, QString>> &entries() const { return entries_; }
  bool operator==(const Attributes &) const = default;

 private:
  QList<QPair<QString, QString>> entries_;
};

class Element final : public Node {
 public:
  // An element without children (absent, not an empty list).
  explicit Element(QString tag) : tag(std::move(tag)) {}
  Element(QString tag, NodeList children) : tag(std::move(tag)), children(std::move(children)) {}
  // An element whose only child is one Text.
  static std::shared_ptr<Element> text(const QString &tag, const QString &text);
  // Tears deep trees down without recursing once per level.
  ~Element() override;

  Kind kind() const override { return Kind::Element; }
  void accept(NodeVisitor &visitor) override;
  QString textContent() const override;
  bool isEmpty() const { return !children.has_value(); }

  QString tag;
  std::optional<NodeList> children;
  Attributes attributes;
};

class Text final : public Node {
 public:
  explicit Text(QString text) : text(std::move(text)) {}
  Kind kind() const override { return Kind::Text; }
  void accept(NodeVisitor &visitor) override;
  QString textContent() const override { return text; }
  QString text;
};

// Block text awaiting inline parsing; visitors never see it.
class UnparsedContent final : public Node {
 public:
  explicit UnparsedContent(QString text) : text(std::move(text)) {}
  Kind kind() const override { return Kind::UnparsedContent; }
  void accept(NodeVisitor &) override {}
  QString textContent() const override { return text; }
  QString text;
};

class NodeVisitor {
 public:
  virtual ~NodeVisitor() = default;
  virtual void visitText(Text &text) = 0;
  // Returns whether the children and visitElementAfter are visited.
  virtual bool visitElementBefore(Element &element) = 0;
  virtual void visitElementAfter(Element &element) = 0;
};

inline Element *asElement(const NodePtr &n) {
  return n && n->kind() == Node::Kind::Element ? static_cast<Element *>(n.get()) : nullptr;
}
inline Text *asText(const NodePtr &n) {
  return n && n->kind() == Node::Kind::Text ? static_cast<Text *>(n.get()) : nullptr;
}

}  // namespace markdown
