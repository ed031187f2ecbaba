#include "markdown/ast.h"

#include <QtCore/QVarLengthArray>

namespace markdown {

void Attributes::set(const QString &key, const QString &value) {
  for (auto &e : entries_) {
    if (e.first == key) {
      e.second = value;
      return;
    }
  }
  // Elements mostly carry one to three attributes: room for them at the first.
  if (entries_.isEmpty()) entries_.reserve(3);
  entries_.append({key, value});
}

bool Attributes::contains(const QString &key) const { return get(key).has_value(); }

std::optional<QString> Attributes::get(const QString &key) const {
  for (const auto &e : entries_)
    if (e.first == key) return e.second;
  return std::nullopt;
}

QString Attributes::value(const QString &key, const QString &fallback) const {
  return get(key).value_or(fallback);
}

std::shared_ptr<Element> Element::text(const QString &tag, const QString &text) {
  return std::make_shared<Element>(tag, NodeList{std::make_shared<Text>(text)});
}

Element::~Element() {
  // Move grandchildren that only this tree owns into a local list, so destroying a tree of
  // depth n never recurses n levels deep.
  if (!children) return;
  NodeList pending = std::move(*children);
  while (!pending.empty()) {
    NodePtr n = std::move(pending.back());
    pending.pop_back();
    if (n.use_count() == 1) {
      if (auto *e = asElement(n); e && e->children) {
        for (auto &c : *e->children) pending.push_back(std::move(c));
        e->children->clear();
      }
    }
  }
}

void Text::accept(NodeVisitor &visitor) { visitor.visitText(*this); }

// Walks with an explicit stack: parsed input may nest tens of thousands of levels.
void Element::accept(NodeVisitor &visitor) {
  struct Frame {
    Element *element;
    size_t next;
  };
  if (!visitor.visitElementBefore(*this)) return;
  QVarLengthArray<Frame, 16> stack{{this, 0}};
  while (!stack.empty()) {
    Frame &top = stack.back();
    Element *e = top.element;
    if (!e->children || top.next >= e->children->size()) {
      stack.pop_back();
      visitor.visitElementAfter(*e);
      continue;
    }
    // Visitors leave the tree as it is: the child stays owned by its list.
    const NodePtr &child = (*e->children)[top.next++];
    if (auto *ce = asElement(child)) {
      if (visitor.visitElementBefore(*ce)) stack.push_back({ce, 0});
    } else {
      child->accept(visitor);
    }
  }
}

QString Element::textContent() const {
  QString out;
  std::vector<std::pair<const Element *, size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto &[e, next] = stack.back();
    if (!e->children || next >= e->children->size()) {
      stack.pop_back();
      continue;
    }
    const NodePtr &child = (*e->children)[next++];
    if (auto *ce = asElement(child))
      stack.push_back({ce, 0});
    else
      out += QStringView(child->textContent());  // copied: a text may view its source
  }
  return out;
}

}  // namespace markdown
