#include <QtCore/QLoggingCategory>

#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <typeinfo>

#include "rich_editor/core/block_traits.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/serialization/fence_ranges.h"
#include "markdown/util.h"
#include "utils/ecma_regex.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "rich_editor/serialization/inline_markdown.h"
#include "rich_editor/serialization/markdown_visitors.h"

Q_LOGGING_CATEGORY(lcMarkdownWriter, "korvane.markdown.writer")

namespace markdown {

namespace {

// The node as a table or a list item, or null. A note is mostly paragraphs: one type compare
// tells them apart, where a failed cast would walk the class hierarchy.
template <typename T>
const T *asBlock(const DocumentNode *node) {
  if (node && typeid(*node) == typeid(ParagraphNode)) return nullptr;
  return dynamic_cast<const T *>(node);
}

bool isCodeItem(const DocumentNodePtr &node) {
  const auto *item = asBlock<ListItemNode>(node.get());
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
    // A run ends at its closing line; a run that starts right after it is a run of its own.
    auto endsRun = [&](int k) {
      return static_cast<const ListItemNode *>(nodes[k].get())->indent() == -2 &&
             static_cast<const ListItemNode *>(nodes[k + 1].get())->indent() == -1;
    };
    int j = i;
    while (j + 1 < nodes.size() && isCodeItem(nodes[j + 1]) && !endsRun(j)) ++j;
    if (j > i)
      ranges.append({i, j});
    else
      loneItems->insert(i);
    i = j + 1;
  }
  return ranges;
}

// Inline markdown of a text node added to `out`; its plain text when the spans are inconsistent.
void appendEncodedText(const TextNode &node, KeptEnds ends, QString &out) {
  const qsizetype from = out.size();
  try {
    appendInline(*node.text(), ends, out);
  } catch (const std::exception &e) {
    qCWarning(lcMarkdownWriter) << "inline styles not written for" << node.describe() << e.what();
    out.truncate(from);
    out += node.text()->text();
  }
}

QString encodedText(const TextNode &node, KeptEnds ends) {
  QString out;
  appendEncodedText(node, ends, out);
  return out;
}

// Who the text is written for: the store, or other programs (an export).
enum class Reader { store, others };

QString listMarker(const ListItemNode &item, InRange range, Reader reader) {
  switch (item.type()) {
    case ListItemType::ordered: return QString::number(item.index()) + QStringLiteral(". ");
    case ListItemType::unordered: return QStringLiteral("* ");
    case ListItemType::checkbox:
      if (item.isCheck()) return QStringLiteral("- [x] ");
      return reader == Reader::store ? QStringLiteral("- [] ") : QStringLiteral("- [ ] ");
    case ListItemType::blockquote: return QStringLiteral("> ");
    case ListItemType::code:
      return range == InRange::start || range == InRange::end ? kFence : QString();
  }
  return {};
}

// A cell's text with "|" escaped, and "\" where it would escape what follows it; with
// `escapeDash`, its first "-" too.
QString cellText(const QString &cell, bool escapeDash) {
  if (!cell.contains(u'|') && !cell.contains(u'\\') && !escapeDash) return cell;
  QString out;
  for (qsizetype i = 0; i < cell.size(); ++i) {
    const QChar c = cell.at(i);
    const QChar next = i + 1 < cell.size() ? cell.at(i + 1) : QChar(u'|');
    if (c == u'|' || (c == u'\\' && (next == u'|' || next == u'\\' || next == u'-'))) out += u'\\';
    if (c == u'-' && escapeDash) {
      out += u'\\';
      escapeDash = false;
    }
    out += c;
  }
  return out;
}

// A data row in the first two lines would read as the alignment row if its cells were dashes.
QString tableRow(const QStringList &cells, bool mayAlign = false) {
  bool escapeDash = mayAlign && isAlignmentRow(cells);
  QString line;
  for (int i = 0; i < cells.size(); ++i) {
    line += QStringLiteral("| ") + cellText(cells[i], std::exchange(escapeDash, false)) + QLatin1Char(' ');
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
    lines.append(tableRow(rows.first(), true));
    lines.append(tableRow(alignment));
    for (qsizetype i = 1; i < rows.size(); ++i) lines.append(tableRow(rows[i]));
    return lines;
  }
  if (table.colAlign()) lines.append(tableRow(alignment));
  for (const QStringList &row : rows) lines.append(tableRow(row, lines.size() < 2));
  return lines;
}

// Where a text block's encoded text stands: what the reader parses it as decides which of its
// first characters would read as the start of another block.
enum class BlockContext {
  paragraph,  // the whole chunk: block syntaxes and the reader's own table, fence and space forms
  nested,     // after a list or quote marker: block syntaxes
  heading,    // after "# ": a closing run of '#' would be dropped
};

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A backslash put before the first character of the encoded text (from `from` to the end of
// `out`) that would start a block.
void escapeBlockStart(QString &out, qsizetype from, BlockContext context) {
  const QStringView text = QStringView(out).mid(from);
  // Each change to `out` ends the function: `text` views it.
  auto escapedAt = [&](qsizetype at) { out.insert(from + at, u'\\'); };
  if (text.isEmpty()) return;
  if (context == BlockContext::heading) {
    // "# a #" reads as "a": escape the closing run's first '#'.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u'#') --end;
    if (end < text.size() && (end == 0 || ecma::isSpace(text.at(end - 1).unicode()))) escapedAt(end);
    return;
  }
  qsizetype p = 0;
  // Up to three spaces may stand before a block's marker; other white space is taken as
  // indentation by some block forms, so after any of it every marker counts.
  bool spacesOnly = true;
  for (; p < text.size() && ecma::isSpace(text.at(p).unicode()); ++p)
    if (text.at(p) != u' ') spacesOnly = false;
  const bool markerMayFollow = p <= 3 || !spacesOnly;
  if (p >= text.size()) return;
  const QChar first = text.at(p);
  const QChar second = p + 1 < text.size() ? text.at(p + 1) : QChar();
  // The end of the text, a space or a tab (a NUL character is text).
  const bool secondBlank = p + 1 == text.size() || second == u' ' || second == u'\t';

  if (context == BlockContext::paragraph) {
    if (text == QLatin1String("{{SPACE}}")) return escapedAt(0);
    if (p == 0 && first == u'|' && text.size() > 2 && text.endsWith(u'|') && !text.contains(u'\n'))
      return escapedAt(0);
  }
  switch (first.unicode()) {
    case u'>': return escapedAt(p);
    case u'#': {
      qsizetype q = p;
      while (q < text.size() && text.at(q) == u'#') ++q;
      const QChar after = q < text.size() ? text.at(q) : QChar();
      if (markerMayFollow && q - p <= 6 && (after == u' ' || after == u'\t' || after == u'\v' || after == u'\f'))
        return escapedAt(p);
      return;
    }
    case u'-':
    case u'*':
    case u'+':
    case u'_': {
      if (first != u'_' && secondBlank) return escapedAt(p);  // a list item
      if (first == u'-') {
        // A checkbox: "-", an optional white space, "[]" or "[x]" ("- [ ]" and "- [X]" are
        // escaped above, as list items).
        qsizetype q = p + 1;
        if (q < text.size() && ecma::isSpace(text.at(q).unicode())) ++q;
        const QStringView box = text.mid(q);
        if (box.startsWith(QLatin1String("[]")) || box.startsWith(QLatin1String("[x]"))) return escapedAt(p);
      }
      // A rule: three of one character, spaces and tabs between them, nothing else.
      if (markerMayFollow) {
        int count = 0;
        bool rule = true;
        for (qsizetype q = p; q < text.size() && rule; ++q) {
          if (text.at(q) == first)
            ++count;
          else
            rule = text.at(q) == u' ' || text.at(q) == u'\t';
        }
        if (rule && count >= 3) return escapedAt(p);
      }
      return;
    }
    case u'`':
      if (text.mid(p).startsWith(QLatin1String("```"))) return escapedAt(p);
      return;
    case u'[': {
      // A link reference definition disappears from the text: any "]:" may end its label, so
      // each colon after a bracket is escaped (the bracket may be a link's own).
      if (!markerMayFollow || !text.contains(QLatin1String("]:"))) return;
      QString escaped = text.toString();
      escaped.replace(QLatin1String("]:"), QLatin1String("]\\:"));
      out.truncate(from);
      out += escaped;
      return;
    }
    case u'<':
      // A block of HTML is kept as written, escapes included.
      if (markerMayFollow && (second.isLetter() || second == u'/' || second == u'!' || second == u'?')) return escapedAt(p);
      // A tag name may also start with a digit or "_" when the block is the tag alone.
      if (markerMayFollow && (isDigit(second) || second == u'_') && text.contains(u'>')) return escapedAt(p);
      return;
    default: break;
  }
  if (isDigit(first)) {
    // An ordered item: up to nine digits, "." or ")", then white space or the end.
    qsizetype q = p;
    while (q < text.size() && isDigit(text.at(q))) ++q;
    if (q - p <= 9 && q < text.size() && (text.at(q) == u'.' || text.at(q) == u')') &&
        (q + 1 == text.size() || text.at(q + 1) == u' ' || text.at(q + 1) == u'\t'))
      return escapedAt(q);
  }
}

QString escapeBlockStart(QString text, BlockContext context) {
  escapeBlockStart(text, 0, context);
  return text;
}

// A picture or file block's alt text escaped for the brackets: every ASCII punctuation
// character behind a backslash, white space other than an inner space as a reference.
QString escapedAlt(const QString &alt) {
  QString out;
  out.reserve(alt.size() + 8);
  for (qsizetype i = 0; i < alt.size(); ++i) {
    const QChar c = alt.at(i);
    if (c.unicode() < 128 && markdown::isAsciiPunctuation(c.unicode())) {
      out += u'\\';
      out += c;
    } else if (ecma::isSpace(c.unicode()) && (c != u' ' || i == 0 || i == alt.size() - 1)) {
      out += QStringLiteral("&#%1;").arg(int(c.unicode()));
    } else {
      out += c;
    }
  }
  return out;
}

// A block's address escaped as a destination without angle brackets: a backslash before each
// backslash, parenthesis, white space, control character and "<".
QString escapedAddress(const QString &address) {
  QString out;
  out.reserve(address.size() + 8);
  for (const QChar c : address) {
    if (c == u'\\' || c == u'(' || c == u')' || c == u'<' || c.unicode() <= u' ') out += u'\\';
    out += c;
  }
  return out;
}

// "![alt](address)": as written when that reads back as the same alt text and address, else
// escaped, so every text of either reads back.
QString mediaBlock(const QString &alt, const QString &address) {
  const QString plain = QStringLiteral("![") + alt + QStringLiteral("](") + address + QLatin1Char(')');
  if (!plain.contains(QLatin1String("\n\n"))) {
    try {
      const DocumentNodePtr read = paragraphNode(plain);
      if (const BlockTraits *kind = blockTraitsOf(*read); kind && kind->toMedia) {
        const MediaMarkdown back = kind->toMedia(*read);
        if (back.alt == alt && back.source == address) return plain;
      }
    } catch (const std::exception &) {
      // Unreadable as written (a link of no valid address in the alt text): escaped below.
    }
  }
  return QStringLiteral("![") + escapedAlt(alt) + QStringLiteral("](") + escapedAddress(address) + QLatin1Char(')');
}

// A picture or file block for other programs: the alt text on one line, with what would read
// as markup escaped; the address as stored.
QString exportedMediaBlock(QString alt, const QString &address) {
  QString escaped;
  for (QChar c : alt) {
    if (c == u'\n' || c == u'\r') c = u' ';
    if (c == u'\\' || c == u'[' || c == u']' || c == u'*' || c == u'_' || c == u'`' || c == u'<' || c == u'&' ||
        c == u'!' || c == u'~')
      escaped += u'\\';
    escaped += c;
  }
  return QStringLiteral("![") + escaped + QStringLiteral("](") + address + QLatin1Char(')');
}

// "header1" … "header6": that many '#' and a space.
QString headerPrefix(const QString &blockType) {
  if (blockType.size() != 7 || !blockType.startsWith(QLatin1String("header"))) return {};
  const char16_t level = blockType.at(6).unicode();
  if (level < u'1' || level > u'6') return {};
  return QString(int(level - u'0'), QLatin1Char('#')) + QLatin1Char(' ');
}

}  // namespace


namespace {

// The blocks of a node other than a table, each followed by an empty line, added to `out`.
void addNodeBlocks(const DocumentNode *node, bool lone, InRange inRangeOfNode, QString &out,
                   Reader reader = Reader::store) {
  auto block = [&out](const QString &text) {
    out += text;
    out += QLatin1String("\n\n");
  };
  if (const auto *p = dynamic_cast<const ParagraphNode *>(node)) {
    const QString blockType = p->blockType() ? p->blockType()->id() : QString();
    if (blockType == QLatin1String("code"))
      return block(kFence + QLatin1Char('\n') + p->text()->text() + QLatin1Char('\n') + kFence);
    const QString heading = headerPrefix(blockType);
    const bool quote = blockType == QLatin1String("blockquote");
    out += quote ? QStringLiteral("> ") : heading;
    // The text is encoded in place, after its marker.
    const qsizetype from = out.size();
    // A paragraph keeps its leading white space; after a marker the reader drops it.
    appendEncodedText(*p, {.leading = quote || !heading.isEmpty(), .trailing = true}, out);
    escapeBlockStart(out, from,
                     quote ? BlockContext::nested : !heading.isEmpty() ? BlockContext::heading : BlockContext::paragraph);
    out += QLatin1String("\n\n");
  } else if (const auto *item = dynamic_cast<const ListItemNode *>(node)) {
    const InRange range = lone ? InRange::start : inRangeOfNode;
    // A fence line's indentation would not be read back (the line marks the run's edge).
    const bool fenceLine = item->type() == ListItemType::code && range != InRange::inner && range != InRange::none;
    const QString indent = item->indent() > 0 && !fenceLine ? QString(item->indent() * 2, QLatin1Char(' '))
                                                            : QString();
    // Code lines are read back as written (writeCodeLine).
    QString text = item->type() == ListItemType::code
                       ? writeCodeLine(item->text()->text())
                       : escapeBlockStart(encodedText(*item, {.leading = true, .trailing = true}), BlockContext::nested);
    // "* " and a text of stars and spaces would read as a rule.
    if (item->type() == ListItemType::unordered && text.contains(u'*') &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'*' || c == u' ' || c == u'\t'; }) &&
        text.count(u'*') >= 2)
      text.insert(text.indexOf(u'*'), u'\\');
    // A closing fence stands on a line of its own, after the run's last line.
    if (item->type() == ListItemType::code && range == InRange::end && !text.isEmpty())
      block(text + QLatin1Char('\n') + kFence);
    else
      block(indent + listMarker(*item, range, reader) + text);
    if (lone) block(kFence);
  } else if (const BlockTraits *kind = blockTraitsOf(*node); kind && kind->toMedia) {
    const MediaMarkdown media = kind->toMedia(*node);
    block(reader == Reader::store ? mediaBlock(media.alt, media.source)
                                  : exportedMediaBlock(kind->exportedAlt(*node), media.source));
  } else if (dynamic_cast<const HorizontalRuleNode *>(node)) {
    block(QStringLiteral("---"));
  }
}

}  // namespace

QString serializeDocumentToMarkdown(const MutableDocument &doc) { return serializeDocumentToMarkdown(doc, nullptr); }

namespace {

// A copy of a paragraph or a list item for a writer on another thread: the
// characters shared, the styles copied. Null for other kinds.
DocumentNodePtr textCopy(const DocumentNode &node) {
  auto textOf = [](const TextNode &n) { return AttributedText::create(n.text()->text(), n.text()->spans().copy()); };
  if (typeid(node) == typeid(ParagraphNode)) {
    const auto &p = static_cast<const ParagraphNode &>(node);
    return ParagraphNode::create(NodeId(p.id()), textOf(p), p.metadata());
  }
  if (typeid(node) == typeid(ListItemNode)) {
    const auto &item = static_cast<const ListItemNode &>(node);
    return std::make_shared<ListItemNode>(NodeId(item.id()), item.type(), textOf(item), item.indent(), item.index(),
                                          item.isCheck());
  }
  return nullptr;
}

}  // namespace

MarkdownSnapshot::MarkdownSnapshot(const MutableDocument &doc, MarkdownBlockCache *cache, bool later) {
  const QList<DocumentNodePtr> &nodes = doc.nodes();
  QSet<int> loneCodeItems;
  const QList<FenceRange> ranges = fenceRanges(nodes, &loneCodeItems);
  const std::vector<InRange> inRange = lineRanges(ranges, int(nodes.size()));
  QHash<const DocumentNode *, MarkdownBlockCache::Block> *blocks = cache ? &cache->blocks_ : nullptr;
  pieces_.reserve(size_t(nodes.size()));
  // Rows in a row are one table to the reader: a comment parts two tables.
  bool afterTable = false;
  for (int i = 0; i < nodes.size(); ++i) {
    const DocumentNode *node = nodes[i].get();
    if (const auto *table = asBlock<TableNode>(node)) {
      const QStringList lines = tableLines(*table);
      if (lines.isEmpty()) continue;
      Piece piece;
      if (afterTable) piece.text = kTableBreak + QLatin1String("\n\n");
      for (const QString &line : lines) piece.text += line + QLatin1String("\n\n");
      length_ += piece.text.size();
      pieces_.push_back(std::move(piece));
      afterTable = true;
      continue;
    }
    const bool lone = loneCodeItems.contains(i);
    // Apart from tables, a node's blocks depend on the node and, for a list
    // item, on its place in a run of code lines; both are part of the entry.
    Piece piece{.node = node, .lone = lone, .range = int(inRange[size_t(i)])};
    piece.context = asBlock<ListItemNode>(node) ? (lone ? 1 : 2 + piece.range) : 0;
    piece.stamp = blocks ? doc.nodeStamp(*node) : 0;
    const auto it = blocks ? blocks->constFind(node) : QHash<const DocumentNode *, MarkdownBlockCache::Block>::const_iterator();
    if (blocks && piece.stamp != 0 && it != blocks->constEnd() && it->stamp == piece.stamp &&
        it->context == piece.context) {
      piece.text = it->text;
      piece.stamp = 0;  // the cache holds it already
    } else if (DocumentNodePtr copy = later ? textCopy(*node) : nullptr) {
      piece.copy = std::move(copy);
    } else {
      addNodeBlocks(node, lone, InRange(piece.range), piece.text);
    }
    // A text block is never empty; another node may write nothing.
    if (piece.copy || !piece.text.isEmpty()) afterTable = false;
    length_ += piece.copy ? 0 : piece.text.size();
    pieces_.push_back(std::move(piece));
  }
  if (blocks) {
    length_ = std::max(length_, cache->lastLength_);
    // Entries of nodes that left the document go once they outnumber the rest.
    if (blocks->size() > 2 * nodes.size() + 64) {
      QSet<const DocumentNode *> present;
      present.reserve(nodes.size());
      for (const DocumentNodePtr &n : nodes) present.insert(n.get());
      blocks->removeIf([&](const auto &entry) { return !present.contains(entry.key()); });
    }
  }
}

MarkdownSnapshot::~MarkdownSnapshot() = default;
MarkdownSnapshot::MarkdownSnapshot(MarkdownSnapshot &&) noexcept = default;
MarkdownSnapshot &MarkdownSnapshot::operator=(MarkdownSnapshot &&) noexcept = default;

QString MarkdownSnapshot::write() {
  for (Piece &piece : pieces_) {
    if (!piece.copy) continue;
    addNodeBlocks(piece.copy.get(), piece.lone, InRange(piece.range), piece.text);
    piece.copy.reset();
  }
  QString out;
  out.reserve(length_ + 64);
  for (const Piece &piece : pieces_) out += piece.text;
  length_ = out.size();
  return out;
}

void MarkdownBlockCache::keep(const MarkdownSnapshot &snapshot) {
  for (const MarkdownSnapshot::Piece &piece : snapshot.pieces_)
    if (piece.stamp != 0 && piece.node && !piece.copy) blocks_.insert(piece.node, {piece.stamp, piece.context, piece.text});
  lastLength_ = snapshot.length_;
}

QString serializeDocumentToMarkdown(const MutableDocument &doc, MarkdownBlockCache *cache) {
  MarkdownSnapshot snapshot(doc, cache, false);
  QString out = snapshot.write();
  if (cache) cache->keep(snapshot);
  return out;
}

namespace {

// A fence longer than every run of backticks in the code it holds.
QString fenceFor(const QStringList &lines) {
  qsizetype longest = 2;
  for (const QString &line : lines)
    for (qsizetype i = 0, run = 0; i < line.size(); ++i) {
      run = line.at(i) == u'`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  return QString(longest + 1, u'`');
}

QString fencedBlock(const QStringList &lines) {
  const QString fence = fenceFor(lines);
  return fence + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + fence;
}

// A table as one block: a header row (empty for a table without one), the delimiter row, the rows.
QString exportTable(const TableNode &table) {
  QList<QStringList> rows = table.rows();
  qsizetype columns = 0;
  for (const QStringList &row : rows) columns = std::max(columns, row.size());
  if (columns == 0) return {};
  for (QStringList &row : rows) {
    for (QString &cell : row) cell.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    while (row.size() < columns) row.append(QString());
  }
  QStringList alignment;
  for (qsizetype i = 0; i < columns; ++i) {
    const QString word = table.colAlign() && i < table.colAlign()->size() ? table.colAlign()->at(i) : QString();
    alignment.append(word == QLatin1String("right")    ? QStringLiteral("---:")
                     : word == QLatin1String("center") ? QStringLiteral(":---:")
                                                       : QStringLiteral("---"));
  }
  QStringList lines;
  if (!table.hasHeader()) rows.prepend(QStringList(columns, QString()));
  lines.append(tableRow(rows.first()));
  lines.append(tableRow(alignment));
  for (qsizetype i = 1; i < rows.size(); ++i) lines.append(tableRow(rows[i]));
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString serializeDocumentForExport(const MutableDocument &doc) {
  const QList<DocumentNodePtr> &nodes = doc.nodes();
  QSet<int> loneCodeItems;
  const QList<FenceRange> ranges = fenceRanges(nodes, &loneCodeItems);
  const std::vector<InRange> inRange = lineRanges(ranges, int(nodes.size()));
  QString out;
  QStringList code;
  auto block = [&out](const QString &text) {
    if (text.isEmpty()) return;
    out += text;
    out += QLatin1String("\n\n");
  };
  for (int i = 0; i < nodes.size(); ++i) {
    const DocumentNode *node = nodes[i].get();
    if (const auto *table = asBlock<TableNode>(node)) {
      block(exportTable(*table));
      continue;
    }
    const auto *item = asBlock<ListItemNode>(node);
    if (!item || item->type() != ListItemType::code) {
      addNodeBlocks(node, false, InRange::none, out, Reader::others);
      continue;
    }
    const InRange range = inRange[size_t(i)];
    code.append(QString(std::max(item->indent(), 0) * 2, u' ') + item->text()->text());
    if (loneCodeItems.contains(i) || range == InRange::end || range == InRange::none) {
      block(fencedBlock(code));
      code.clear();
    }
  }
  if (!code.isEmpty()) block(fencedBlock(code));
  return out;
}

QString exportMarkdown(const QString &stored) {
  QString out = serializeDocumentForExport(*deserializeMarkdownToDocument(stored));
  // The empty paragraph a stored text ends with is no block of the export.
  while (out.endsWith(QLatin1String("\n\n\n"))) out.chop(1);
  return out;
}

}  // namespace markdown
