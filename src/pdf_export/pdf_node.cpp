#include "pdf_export/pdf_node.h"

#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"

PdfNode PdfNode::from(const DocumentNode &node) {
  PdfNode n;
  if (const auto *text = dynamic_cast<const TextNode *>(&node)) {
    n.text = text->text()->text();
    n.markers = text->text()->spans().markers();
    if (const auto *p = dynamic_cast<const ParagraphNode *>(&node)) {
      n.kind = Kind::paragraph;
      if (const auto type = p->blockType()) n.blockType = type->id();
    } else if (const auto *item = dynamic_cast<const ListItemNode *>(&node)) {
      n.kind = Kind::listItem;
      n.listKind = ListKind(int(item->type()));
      n.indent = item->indent();
      n.index = item->index();
      n.isCheck = item->isCheck();
    } else {
      n.kind = Kind::paragraph;
    }
  } else if (dynamic_cast<const HorizontalRuleNode *>(&node)) {
    n.kind = Kind::rule;
  } else if (const auto *image = dynamic_cast<const ImageNode *>(&node)) {
    n.kind = Kind::image;
    n.imageUrl = image->imageUrl();
    n.altText = image->altText();
  } else if (const auto *table = dynamic_cast<const TableNode *>(&node)) {
    n.kind = Kind::table;
    n.rows = table->rows();
    n.colAlign = table->colAlign();
  } else if (dynamic_cast<const FileNode *>(&node)) {
    n.kind = Kind::file;
  }
  return n;
}
