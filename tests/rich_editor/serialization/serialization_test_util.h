/*
 * Builds small documents for the serialization tests and turns them into markdown or a dump. Text
 * helpers feed the node helpers, whose nodes go as a list to the writer; the dump helper goes the
 * other way, from markdown through the reader. Nodes get a newly created id on each call, so tests
 * compare written text or dumps instead of node identity.
 */
#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <ostream>

#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/serialization/markdown_serialization.h"

// GoogleTest finds this printer by argument-dependent lookup, so it must stand in the namespace of
// QString, which these macros open when Qt is built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

// A stored content as the note page opens it: three or more final line feeds become two.
inline QString asOpened(QString content) {
  // \z matches only at the very end, so runs of line feeds inside the content stay.
  static const QRegularExpression trailing(QStringLiteral("(\\n){3,}\\z"));
  return content.replace(trailing, QStringLiteral("\n\n"));
}

inline QString newId() { return DocumentEditor::createNodeId(); }

// Span ends are inclusive: {bold, 0, 1} covers two characters.
inline AttributedTextPtr styled(const QString &text,
                                const QList<std::tuple<Attribution, int, int>> &spans = {}) {
  auto t = AttributedText::create(text);
  for (const auto &[a, start, end] : spans) t->addAttribution(a, {start, end});
  return t;
}

inline DocumentNodePtr para(const QString &text, const QString &blockType = {}) {
  QVariantMap metadata;
  // Stored as the base type Attribution, because a QVariant remembers the exact type it was given.
  // Without a block type the key stays absent.
  if (!blockType.isEmpty())
    metadata.insert(ParagraphNode::blockTypeKey,
                    QVariant::fromValue<Attribution>(NamedAttribution(blockType)));
  return ParagraphNode::create(newId(), styled(text), metadata);
}

inline DocumentNodePtr item(ListItemType type, const QString &text, int indent = 0, int index = 0,
                            bool isCheck = false) {
  return std::make_shared<ListItemNode>(newId(), type, styled(text), indent, index, isCheck);
}

inline QString write(const QList<DocumentNodePtr> &nodes) {
  return markdown::serializeDocumentToMarkdown(MutableDocument(nodes));
}

inline QString readDump(const QString &markdown) {
  return markdown::dumpDocument(*markdown::deserializeMarkdownToDocument(markdown));
}
