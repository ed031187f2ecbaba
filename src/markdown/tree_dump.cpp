/*
 * Renders a node tree as indented text, walking it depth first with an explicit stack of node and
 * depth instead of recursion. Siblings are pushed in reverse, so they pop in document order, each
 * subtree being written before the next sibling. Texts pass through the escaping of line breaks,
 * so one text never spreads over two lines.
 */
#include "markdown/tree_dump.h"

namespace markdown {

QString quoted(const QString &text) {
  QString out = QStringLiteral("\"");
  for (QChar c : text) {
    switch (c.unicode()) {
      case '\n': out += QLatin1String("\\n"); break;
      case '\r': out += QLatin1String("\\r"); break;
      case '\t': out += QLatin1String("\\t"); break;
      case '"': out += QLatin1String("\\\""); break;
      case '\\': out += QLatin1String("\\\\"); break;
      default: out += c;
    }
  }
  return out + QLatin1Char('"');
}

namespace {
QString attributeValue(const QString &v) {
  // An empty value, or one with white space, a quote or a backslash, is quoted so that attributes
  // stay separable: x prints bare, x y in quotes.
  const bool plain = !v.isEmpty() && std::none_of(v.begin(), v.end(), [](QChar c) {
    return c.isSpace() || c == u'"' || c == u'\\';
  });
  return plain ? v : quoted(v);
}
}  // namespace

QString dumpTree(const NodeList &nodes) {
  QString out;
  // The pointers are borrowed, so the tree must stay unchanged during the walk.
  std::vector<std::pair<const Node *, int>> stack;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) stack.push_back({it->get(), 0});
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    out += QString(depth * 2, QLatin1Char(' '));
    switch (node->kind()) {
      case Node::Kind::Text: out += quoted(node->textContent()); break;
      case Node::Kind::UnparsedContent:
        out += QLatin1String("unparsed ") + quoted(node->textContent());
        break;
      case Node::Kind::Element: {
        const auto *e = static_cast<const Element *>(node);
        out += e->tag;
        for (const auto &[key, value] : e->attributes.entries())
          out += QLatin1Char(' ') + key + QLatin1Char('=') + attributeValue(value);
        if (e->children)
          for (auto it = e->children->rbegin(); it != e->children->rend(); ++it)
            stack.push_back({it->get(), depth + 1});
        break;
      }
    }
    out += QLatin1Char('\n');
  }
  return out;
}

}  // namespace markdown
