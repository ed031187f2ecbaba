/*
 * Binds the two parsing stages to one context: block parsing turns lines into a tree whose text
 * may stay unparsed, and parseInlineContent() later swaps that text for inline nodes. Both parsers
 * take the Document by reference and read its syntax lists and options.
 */
#include "markdown/document.h"

#include "markdown/block_parser.h"
#include "markdown/inline_parser.h"

namespace markdown {

ExtensionSet::ExtensionSet(std::vector<std::shared_ptr<const BlockSyntax>> blockSyntaxes_,
                           std::vector<std::shared_ptr<const InlineSyntax>> inlineSyntaxes_)
    : blockSyntaxes(std::move(blockSyntaxes_)), inlineSyntaxes(std::move(inlineSyntaxes_)) {}

const ExtensionSet &ExtensionSet::commonMark() {
  static const ExtensionSet set({fencedCodeBlockSyntax()}, {inlineHtmlSyntax()});
  return set;
}

// Copies shared pointers, not syntaxes, so InlineParser's table cache, which compares these lists,
// also hits for a new Document.
Document::Document()
    : blockSyntaxes(ExtensionSet::commonMark().blockSyntaxes),
      inlineSyntaxes(ExtensionSet::commonMark().inlineSyntaxes) {}

NodeList Document::parseLines(const QStringList &lines) {
  return BlockParser(lines, *this).parseLines();
}

NodeList Document::parseInline(const QString &text) { return InlineParser(text, *this).parse(); }

void parseInlineContent(NodeList &blocks, bool encodeHtml) {
  std::vector<NodeList *> work{&blocks};
  while (!work.empty()) {
    NodeList &list = *work.back();
    work.pop_back();
    NodeList out(list.get_allocator());
    for (NodePtr &node : list) {
      if (node->kind() == Node::Kind::UnparsedContent) {
        // textViews stays false here, so the inline texts are copies and outlive the unparsed node
        // dropped below.
        Document document;
        document.encodeHtml = encodeHtml;
        NodeList inlines = document.parseInline(node->textContent());
        out.insert(out.end(), std::make_move_iterator(inlines.begin()), std::make_move_iterator(inlines.end()));
        continue;
      }
      // The pointer stays valid after the move below, which moves only the handle, not the
      // element.
      if (auto *e = asElement(node); e && e->children) work.push_back(&*e->children);
      out.push_back(std::move(node));
    }
    list = std::move(out);
  }
}

}  // namespace markdown
