#include <QtCore/QLoggingCategory>

#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/serialization/fence_ranges.h"
#include "rich_editor/serialization/markdown_serialization.h"

Q_LOGGING_CATEGORY(lcMarkdownWriter, "korvane.markdown.writer")

namespace markdown {

namespace {

const QString kFence = QStringLiteral("```");

bool isCodeItem(const DocumentNodePtr &node) {
  const auto *item = dynamic_cast<const ListItemNode *>(node.get());
  return item && item->type() == ListItemType::code;
}

// Runs of consecutive code items. A lone code item gets a range of its own with an empty
// closing item written after it, so fences in the text always come in pairs.
QList<FenceRange> fenceRanges(const QList<DocumentNodePtr> &nodes, QSet<int> *loneItems) {
  QList<FenceRange> ranges;
  for (int i = 0; i < nodes.size();) {
    if (!isCodeItem(nodes[i])) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < nodes.size() && isCodeItem(nodes[j + 1])) ++j;
    if (j > i)
      ranges.append({i, j});
    else
      loneItems->insert(i);
    i = j + 1;
  }
  return ranges;
}

// Style markers in the order they open; they close in reverse.
const QList<QPair<const NamedAttribution *, QString>> &styleMarkers() {
  static const QList<QPair<const NamedAttribution *, QString>> list = {
      {&codeAttribution, QStringLiteral("`")},      {&boldAttribution, QStringLiteral("**")},
      {&underlineAttribution, QStringLiteral("~")}, {&italicsAttribution, QStringLiteral("*")},
      {&strikethroughAttribution, QStringLiteral("~~")},
      {&labelAttribution, QStringLiteral("__")},    {&ttAttribution, QStringLiteral("_")},
  };
  return list;
}

bool hasId(const AttributionSet &set, const QString &id) {
  return std::any_of(set.begin(), set.end(),
                     [&](const Attribution &a) { return !a.isLink() && a.id() == id; });
}

QString styleMarkers(const AttributionSet &set, AttributionVisitEvent event) {
  QString out;
  const auto &markers = styleMarkers();
  if (event == AttributionVisitEvent::start) {
    for (const auto &[attribution, marker] : markers)
      if (hasId(set, attribution->id())) out += marker;
  } else {
    for (auto it = markers.rbegin(); it != markers.rend(); ++it)
      if (hasId(set, it->first->id())) out += it->second;
  }
  return out;
}

QString linkMarker(const AttributionSet &set, AttributionVisitEvent event) {
  for (const Attribution &a : set) {
    if (!a.isLink()) continue;
    return event == AttributionVisitEvent::start
               ? QStringLiteral("[")
               : QStringLiteral("](") + a.url().toString() + QLatin1Char(')');
  }
  return {};
}

// Inline markdown of a text node; its plain text when the spans are inconsistent.
QString encodedText(const TextNode &node) {
  try {
    return toMarkdown(*node.text());
  } catch (const std::exception &e) {
    qCWarning(lcMarkdownWriter) << "inline styles not written for" << node.describe() << e.what();
    return node.text()->text();
  }
}

QString listMarker(const ListItemNode &item, InRange range) {
  switch (item.type()) {
    case ListItemType::ordered: return QString::number(item.index()) + QStringLiteral(". ");
    case ListItemType::unordered: return QStringLiteral("* ");
    case ListItemType::checkbox:
      return item.isCheck() ? QStringLiteral("- [x] ") : QStringLiteral("- [] ");
    case ListItemType::blockquote: return QStringLiteral("> ");
    case ListItemType::code:
      return range == InRange::start || range == InRange::end ? kFence : QString();
  }
  return {};
}

QString tableRow(const QStringList &cells) {
  QString line;
  for (int i = 0; i < cells.size(); ++i) {
    line += QStringLiteral("| ") + cells[i] + QLatin1Char(' ');
    if (i == cells.size() - 1) line += QLatin1Char('|');
  }
  return line;
}

QString alignmentCell(const QString &word) {
  if (word == QLatin1String("right")) return QStringLiteral("----:");
  if (word == QLatin1String("center")) return QStringLiteral(":----:");
  return QStringLiteral(":----");
}

QStringList tableLines(const TableNode &table) {
  const auto &rows = table.rows();
  QStringList alignment;
  if (table.colAlign()) {
    for (const QString &word : *table.colAlign()) alignment.append(alignmentCell(word));
  } else if (table.hasHeader() && !rows.isEmpty()) {
    for (qsizetype i = 0; i < rows.first().size(); ++i) alignment.append(alignmentCell({}));
  }
  QStringList lines;
  if (table.hasHeader()) {
    // A header table without rows has nothing to write.
    if (rows.isEmpty()) return lines;
    lines.append(tableRow(rows.first()));
    lines.append(tableRow(alignment));
    for (qsizetype i = 1; i < rows.size(); ++i) lines.append(tableRow(rows[i]));
    return lines;
  }
  if (table.colAlign()) lines.append(tableRow(alignment));
  for (const QStringList &row : rows) lines.append(tableRow(row));
  return lines;
}

QString headerPrefix(const QString &blockType) {
  for (int level = 1; level <= 6; ++level)
    if (blockType == QStringLiteral("header%1").arg(level))
      return QString(level, QLatin1Char('#')) + QLatin1Char(' ');
  return {};
}

}  // namespace

QString toMarkdown(const AttributedText &text) {
  QString out;
  int spanStart = 0;
  const QString &chars = text.text();
  text.visitAttributions([&](const AttributedText &, int index, const AttributionSet &set,
                             AttributionVisitEvent event) {
    if (event == AttributionVisitEvent::start) {
      spanStart = index;
      out += linkMarker(set, event);
      out += styleMarkers(set, event);
    } else {
      out += chars.mid(spanStart, index - spanStart + 1);
      out += styleMarkers(set, event);
      out += linkMarker(set, event);
    }
  });
  return out;
}

QString serializeDocumentToMarkdown(const MutableDocument &doc) {
  const QList<DocumentNodePtr> &nodes = doc.nodes();
  QSet<int> loneCodeItems;
  const QList<FenceRange> ranges = fenceRanges(nodes, &loneCodeItems);
  const std::vector<InRange> inRange = lineRanges(ranges, int(nodes.size()));
  QString out;
  auto block = [&out](const QString &text) { out += text + QStringLiteral("\n\n"); };

  for (int i = 0; i < nodes.size(); ++i) {
    const DocumentNode *node = nodes[i].get();
    if (const auto *p = dynamic_cast<const ParagraphNode *>(node)) {
      const QString blockType = p->blockType() ? p->blockType()->id() : QString();
      const QString text = encodedText(*p);
      if (blockType == QLatin1String("blockquote"))
        block(QStringLiteral("> ") + text);
      else if (blockType == QLatin1String("code"))
        block(kFence + QLatin1Char('\n') + text + QLatin1Char('\n') + kFence);
      else
        block(headerPrefix(blockType) + text);
    } else if (const auto *item = dynamic_cast<const ListItemNode *>(node)) {
      const bool lone = loneCodeItems.contains(i);
      const InRange range = lone ? InRange::start : inRange[size_t(i)];
      const QString indent = item->indent() > 0 ? QString(item->indent() * 2, QLatin1Char(' '))
                                                : QString();
      block(indent + listMarker(*item, range) + encodedText(*item));
      if (lone) block(kFence);
    } else if (const auto *image = dynamic_cast<const ImageNode *>(node)) {
      block(QStringLiteral("![") + image->altText() + QStringLiteral("](") + image->imageUrl() +
            QLatin1Char(')'));
    } else if (const auto *file = dynamic_cast<const FileNode *>(node)) {
      block(QStringLiteral("![") + file->name() + QStringLiteral("](") + file->src() +
            QLatin1Char(')'));
    } else if (dynamic_cast<const HorizontalRuleNode *>(node)) {
      block(QStringLiteral("---"));
    } else if (const auto *table = dynamic_cast<const TableNode *>(node)) {
      for (const QString &line : tableLines(*table)) block(line);
    }
  }
  return out;
}

}  // namespace markdown
