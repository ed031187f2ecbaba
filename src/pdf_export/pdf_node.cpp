/*
 * Copies the values the PDF mapping reads out of a document node, telling text nodes by their
 * class and other blocks by their traits.
 */
#include "pdf_export/pdf_node.h"

#include "rich_editor/core/block_traits.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"

PdfNode PdfNode::from(const DocumentNode &node) {
  PdfNode n;
  if (const auto *text = dynamic_cast<const TextNode *>(&node)) {
    n.text = text->text()->text();
    n.markers = text->text()->spans().markers();
    // Text and markers are already set for any text node; the subclass only adds detail, and an
    // unknown one becomes a plain paragraph.
    if (const auto *p = dynamic_cast<const ParagraphNode *>(&node)) {
      n.kind = Kind::paragraph;
      if (const auto type = p->blockType()) n.blockType = type->id();
    } else if (const auto *item = dynamic_cast<const ListItemNode *>(&node)) {
      n.kind = Kind::listItem;
      // The number is cast directly, so both enums must keep the same order.
      n.listKind = ListKind(int(item->type()));
      n.indent = item->indent();
      n.index = item->index();
      n.isCheck = item->isCheck();
    } else {
      n.kind = Kind::paragraph;
    }
  } else if (const BlockTraits *kind = blockTraitsOf(node); kind && kind->printed) {
    // A block without a printed function never gets here and keeps Kind::other.
    PrintedBlock printed = kind->printed(node);
    switch (printed.form) {
    case PrintedBlock::Form::rule: n.kind = Kind::rule; break;
    case PrintedBlock::Form::picture:
      n.kind = Kind::image;
      n.imageUrl = std::move(printed.source);
      n.altText = std::move(printed.alt);
      break;
    case PrintedBlock::Form::table:
      n.kind = Kind::table;
      n.rows = std::move(printed.rows);
      n.colAlign = std::move(printed.colAlign);
      break;
    case PrintedBlock::Form::fileCard: n.kind = Kind::file; break;
    }
  }
  return n;
}
