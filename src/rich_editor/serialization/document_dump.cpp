#include <nlohmann/json.hpp>

#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/serialization/markdown_serialization.h"

namespace markdown {

namespace {

using Json = nlohmann::ordered_json;

std::string str(const QString &s) { return s.toStdString(); }

Json textJson(const AttributedText &text) {
  Json spans = Json::array();
  try {
    text.visitAttributions([&](const AttributedText &, int index, const AttributionSet &set,
                               AttributionVisitEvent event) {
      if (event != AttributionVisitEvent::end || set.isEmpty()) {
        if (event == AttributionVisitEvent::start) spans.push_back({{"start", index}});
        return;
      }
      Json names = Json::array();
      for (const Attribution &a : set)
        names.push_back(a.isLink() ? "link:" + str(a.url().toString()) : str(a.id()));
      spans.back()["end"] = index;
      spans.back()["attributions"] = names;
    });
  } catch (const std::exception &e) {
    return {{"text", str(text.text())}, {"error", e.what()}};
  }
  Json styled = Json::array();
  for (const Json &s : spans)
    if (s.contains("attributions")) styled.push_back(s);
  return {{"text", str(text.text())}, {"spans", styled}};
}

const char *typeName(ListItemType type) {
  switch (type) {
    case ListItemType::ordered: return "ordered";
    case ListItemType::unordered: return "unordered";
    case ListItemType::checkbox: return "checkbox";
    case ListItemType::blockquote: return "blockquote";
    case ListItemType::code: return "code";
  }
  return "";
}

}  // namespace

QString dumpDocument(const MutableDocument &doc) {
  QString out;
  for (const DocumentNodePtr &node : doc.nodes()) {
    Json line{{"kind", str(node->typeName())}};
    if (const auto *p = dynamic_cast<const ParagraphNode *>(node.get())) {
      if (p->blockType()) line["blockType"] = str(p->blockType()->id());
      line.update(textJson(*p->text()));
    } else if (const auto *item = dynamic_cast<const ListItemNode *>(node.get())) {
      line["type"] = typeName(item->type());
      line["indent"] = item->indent();
      if (item->type() == ListItemType::ordered) line["index"] = item->index();
      if (item->type() == ListItemType::checkbox) line["isCheck"] = item->isCheck();
      line.update(textJson(*item->text()));
    } else if (const auto *image = dynamic_cast<const ImageNode *>(node.get())) {
      line["imageUrl"] = str(image->imageUrl());
      line["altText"] = str(image->altText());
    } else if (const auto *file = dynamic_cast<const FileNode *>(node.get())) {
      line["src"] = str(file->src());
      line["name"] = str(file->name());
    } else if (const auto *table = dynamic_cast<const TableNode *>(node.get())) {
      Json rows = Json::array();
      for (const QStringList &row : table->rows()) {
        Json cells = Json::array();
        for (const QString &cell : row) cells.push_back(str(cell));
        rows.push_back(cells);
      }
      line["rows"] = rows;
      if (table->colAlign()) {
        Json align = Json::array();
        for (const QString &w : *table->colAlign()) align.push_back(str(w));
        line["colAlign"] = align;
      }
      line["hasHeader"] = table->hasHeader();
    }
    out += QString::fromStdString(line.dump()) + QLatin1Char('\n');
  }
  return out;
}

}  // namespace markdown
