/*
 * Dumps a document as text, one JSON object per line for each node in document order. Paragraphs
 * and list items carry their characters and attributed spans through textJson; other blocks give
 * the fields their traits list, converted by fieldJson. The ordered JSON type keeps keys in the
 * order they are added, so the order of the assignments shapes the output.
 */
#include <nlohmann/json.hpp>

#include "rich_editor/core/block_traits.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/serialization/markdown_serialization.h"

namespace markdown {

namespace {

using Json = nlohmann::ordered_json;

std::string str(const QString &s) { return s.toStdString(); }

// Each run's start opens an entry and its end completes it. A run without attributions never gets
// past its start, which is how the filter below drops it: with bold on 1..2 of four characters,
// one span remains, start 1 and end 2.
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
      // The last entry belongs to this run, since visitAttributions reports a run's end right
      // after its start.
      spans.back()["end"] = index;
      spans.back()["attributions"] = names;
    });
  } catch (const std::exception &e) {
    // A failure drops the spans gathered so far but keeps the characters, and the dump goes on
    // with the next node.
    return {{"text", str(text.text())}, {"error", e.what()}};
  }
  Json styled = Json::array();
  for (const Json &s : spans)
    if (s.contains("attributions")) styled.push_back(s);
  return {{"text", str(text.text())}, {"spans", styled}};
}

// A block's field: text, a flag, or a list of them.
Json fieldJson(const QVariant &value) {
  switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int: return value.toInt();
    case QMetaType::QStringList: {
      Json list = Json::array();
      for (const QString &s : value.toStringList()) list.push_back(str(s));
      return list;
    }
    case QMetaType::QVariantList: {
      Json list = Json::array();
      for (const QVariant &v : value.toList()) list.push_back(fieldJson(v));
      return list;
    }
    // Other types go through QVariant's text conversion, which gives an empty string for a type it
    // cannot convert.
    default: return str(value.toString());
  }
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
    } else if (const BlockTraits *kind = blockTraitsOf(*node); kind && kind->fields) {
      for (const auto &[name, value] : kind->fields(*node)) line[str(name)] = fieldJson(value);
    }
    // Without an indent argument dump() stays on one line and escapes line feeds inside strings,
    // so a node never spreads over several lines.
    out += QString::fromStdString(line.dump()) + QLatin1Char('\n');
  }
  return out;
}

}  // namespace markdown
