// The context of one markdown reading: link reference definitions gathered by paragraphs and
// the extension syntaxes that head the block and inline syntax lists.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <memory_resource>
#include <optional>
#include <vector>

#include "markdown/ast.h"

namespace markdown {

class BlockSyntax;
class InlineSyntax;

struct LinkReference {
  QString destination;
  std::optional<QString> title;
};

// Two fixed lists of syntaxes. commonMark() holds fenced code blocks and inline HTML.
class ExtensionSet {
 public:
  ExtensionSet(std::vector<std::shared_ptr<const BlockSyntax>> blockSyntaxes,
               std::vector<std::shared_ptr<const InlineSyntax>> inlineSyntaxes);
  static const ExtensionSet &commonMark();
  const std::vector<std::shared_ptr<const BlockSyntax>> blockSyntaxes;
  const std::vector<std::shared_ptr<const InlineSyntax>> inlineSyntaxes;
};

class Document {
 public:
  Document();

  // Parses lines into block nodes (headings and paragraphs hold unparsed content).
  NodeList parseLines(const QStringList &lines);
  // Parses one text into inline nodes.
  NodeList parseInline(const QString &text);

  // Normalised label -> definition; the first definition of a label wins.
  QHash<QString, LinkReference> linkReferences;
  std::vector<std::shared_ptr<const BlockSyntax>> blockSyntaxes;
  std::vector<std::shared_ptr<const InlineSyntax>> inlineSyntaxes;
  // When false, escaped characters, autolink texts and code text keep their plain characters
  // instead of HTML entities (the note reader wants text, not HTML).
  bool encodeHtml = true;
  // When true, a hard line break element holds, as its attribute "text", the characters it
  // stands for: the spaces before the line feed and the line feed (a backslash break: the
  // line feed alone).
  bool keepBreakText = false;
  // When true, a numeric character reference to a white-space character ("&#32;", "&#10;")
  // reads as that character; other references stay text.
  bool decodeSpaceReferences = false;
  // When true, a backslash in a link destination written without angle brackets before white
  // space, a control character or "<" stands for that character alone, so such an address
  // needs no brackets.
  bool escapedDestinationSpaces = false;
  // When true, characters a syntax keeps as text (words, HTML tags) stay in one text node with
  // the text around them instead of a node of their own, and text nodes side by side are left
  // apart: fewer nodes and steps, the same characters, for readers that only join the texts.
  bool joinKeptText = false;
  // When true, the texts between markup are views into the parsed text, not copies of it:
  // whoever parses keeps that text until the nodes are gone and copies what it keeps of them.
  bool textViews = false;
  // When set, the nodes of inline parsing come from this memory; whoever sets it keeps it until
  // the nodes are gone.
  std::pmr::memory_resource *nodeMemory = nullptr;
};

// Replaces every UnparsedContent in the tree by the inline nodes of its text, each parsed with
// a new Document (so reference definitions never reach inline parsing).
void parseInlineContent(NodeList &blocks, bool encodeHtml = true);

}  // namespace markdown
