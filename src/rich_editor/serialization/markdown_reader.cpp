#include <QtCore/QLoggingCategory>

#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

#include <exception>
#include <limits>
#include <type_traits>

#include "base/allocator.h"
#include "base/job.h"
#include "markdown/block_parser.h"
#include "markdown/util.h"
#include "rich_editor/core/block_traits.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/serialization/fence_ranges.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "rich_editor/serialization/markdown_visitors.h"
#include "utils/ecma_regex.h"

Q_LOGGING_CATEGORY(lcMarkdownReader, "korvane.markdown.reader")

namespace markdown {

namespace {

const QString kSpace = QStringLiteral("{{SPACE}}");

int intAttribute(const Element &e, const QString &key, int fallback = 0) {
  bool ok = false;
  const int v = e.attributes.value(key).toInt(&ok);
  return ok ? v : fallback;
}

ParagraphNodePtr plainParagraph(const QString &text, QVariantMap metadata = {}) {
  return ParagraphNode::create(NodeId::fresh(), AttributedText::create(text),
                               std::move(metadata));
}

}  // namespace

DocumentNodePtr paragraphNode(const QString &text) {
  const InlineNodeMemory memory;
  Document &document = noteInlineDocument();
  InlineMarkdownToDocument visitor(text.size());
  for (const NodePtr &node : document.parseInline(text)) node->accept(visitor);
  if (visitor.isMedia())
    for (const BlockTraits &kind : blockTraitsList())
      if (kind.fromMedia)
        if (DocumentNodePtr block = kind.fromMedia(visitor.alt(), visitor.source())) return block;
  // The empty chunk was read before parsing; "{{SPACE}}" that reaches here was typed.
  return ParagraphNode::create(NodeId::fresh(), visitor.takeAttributedText());
}

bool MarkdownToDocument::visitElementBefore(Element &element) {
  // The reader keeps the first node of a chunk only; nothing after it needs building.
  if (!nodes_.isEmpty()) return false;
  const QString &tag = element.tag;
  auto add = [this](DocumentNodePtr node) { nodes_.append(std::move(node)); };

  if (tag.size() == 2 && tag.startsWith(u'h') && tag.at(1) >= u'1' && tag.at(1) <= u'6') {
    QVariantMap metadata{{ParagraphNode::blockTypeKey,
                          QVariant::fromValue<Attribution>(
                              NamedAttribution(QStringLiteral("header") + tag.at(1)))}};
    add(ParagraphNode::create(NodeId::fresh(), parseInlineText(element), metadata));
    return true;
  }
  if (tag == QLatin1String("p")) {
    add(paragraphNode(element.textContent()));
    return true;
  }
  if (tag == QLatin1String("blockquote")) {
    add(std::make_shared<ListItemNode>(NodeId::fresh(), ListItemType::blockquote,
                                       parseInlineText(element),
                                       intAttribute(element, QStringLiteral("indentNum"))));
    return false;
  }
  if (tag == QLatin1String("checkbox")) {
    add(std::make_shared<ListItemNode>(
        NodeId::fresh(), ListItemType::checkbox, parseInlineText(element),
        intAttribute(element, QStringLiteral("indentNum")), 0,
        element.attributes.value(QStringLiteral("isCheck")) == QLatin1String("true")));
    return false;
  }
  if (tag == QLatin1String("code")) {
    // Code text arrives unescaped (the reader's parse keeps characters), so "&lt;" typed in
    // code stays "&lt;".
    // A line feed at the end of a fence's text cannot be written back (it would end the chunk).
    QString code = element.textContent();
    while (code.endsWith(u'\n')) code.chop(1);
    add(std::make_shared<ListItemNode>(NodeId::fresh(), ListItemType::code,
                                       AttributedText::create(code),
                                       intAttribute(element, QStringLiteral("indentNum"))));
    return true;
  }
  if (tag == QLatin1String("ul") || tag == QLatin1String("ol")) {
    const bool ordered = tag == QLatin1String("ol");
    listTypes_.push(ordered ? ListItemType::ordered : ListItemType::unordered);
    add(std::make_shared<ListItemNode>(
        NodeId::fresh(), listTypes_.top(), parseInlineText(element),
        intAttribute(element, QStringLiteral("indentNum")),
        ordered ? intAttribute(element, QStringLiteral("indexNum")) : 0));
    return true;
  }
  if (tag == QLatin1String("li")) {
    if (listTypes_.isEmpty())
      throw std::runtime_error("Tried to parse a markdown list item but the list item type was null");
    add(std::make_shared<ListItemNode>(NodeId::fresh(), listTypes_.top(),
                                       parseInlineText(element), int(listTypes_.size()) - 1,
                                       intAttribute(element, QStringLiteral("indexNum"))));
    return true;
  }
  if (tag == QLatin1String("hr")) {
    add(std::make_shared<HorizontalRuleNode>(NodeId::fresh()));
    return true;
  }
  return true;
}

void MarkdownToDocument::visitElementAfter(Element &element) {
  if ((element.tag == QLatin1String("ul") || element.tag == QLatin1String("ol")) &&
      !listTypes_.isEmpty())
    listTypes_.pop();
}

namespace {

QStringList tabAlignTrans(const QStringList &cells) {
  QStringList words;
  for (const QString &cell : cells) {
    if (cell.contains(QLatin1String(":---")) && cell.contains(QLatin1String("---:")))
      words.append(QStringLiteral("center"));
    else if (cell.contains(QLatin1String("---:")))
      words.append(QStringLiteral("right"));
    else
      words.append(QStringLiteral("left"));
  }
  return words;
}

// The cells of a row: the parts between unescaped "|", each without the one space the writer
// puts on either side; "\|", "\\" and "\-" stand for "|", "\" and "-".
QStringList rowCells(const QString &row) {
  QStringList parts;
  QString current;
  for (qsizetype i = 0; i < row.size(); ++i) {
    const QChar c = row.at(i);
    if (c == u'\\' && i + 1 < row.size() && (row.at(i + 1) == u'|' || row.at(i + 1) == u'\\' || row.at(i + 1) == u'-')) {
      current += row.at(++i);
      continue;
    }
    if (c == u'|') {
      parts.append(current);
      current.clear();
      continue;
    }
    current += c;
  }
  parts.append(current);
  // Raw parts keep their spaces until here: strip the separators' spaces only.
  QStringList cells = parts.mid(1, parts.size() - 2);
  for (QString &cell : cells) {
    if (cell.startsWith(u' ')) cell.remove(0, 1);
    if (cell.endsWith(u' ')) cell.chop(1);
  }
  return cells;
}

// The table node and, after it, a paragraph for every row whose cell count differs.
QList<DocumentNodePtr> readTable(const QStringList &rowTexts) {
  QList<QStringList> rows;
  std::optional<QStringList> colAlign;
  bool hasHeader = false;
  qsizetype columns = -1;
  QStringList setAside;
  for (qsizetype k = 0; k < rowTexts.size(); ++k) {
    const QStringList cells = rowCells(rowTexts[k]);
    if (k == 0) columns = cells.size();
    // Only a row of dashes aligns the columns: a first row that holds "---" in its text is data.
    // An escaped dash marks a row of dashes written as data.
    const bool alignment = k < 2 && !rowTexts[k].contains(QLatin1String("\\-")) && isAlignmentRow(cells);
    if (k == 0 && alignment) {
      colAlign = tabAlignTrans(cells);
    } else if (k == 1 && alignment) {
      colAlign = tabAlignTrans(cells);
      hasHeader = true;
    } else if (cells.size() == columns) {
      rows.append(cells);
    } else {
      setAside.append(rowTexts[k]);
    }
  }
  QList<DocumentNodePtr> nodes{
      TableNode::create(NodeId::fresh(), rows, colAlign, hasHeader)};
  for (const QString &row : setAside) nodes.append(plainParagraph(row));
  return nodes;
}

// Whether a parsed list's first item starts with a nested ordered list: "- 1999. A great year".
bool opensWithNestedNumber(const NodePtr &block) {
  const Element *list = asElement(block);
  if (!list || (list->tag != QLatin1String("ul") && list->tag != QLatin1String("ol")) || !list->children ||
      list->children->empty())
    return false;
  const Element *item = asElement(list->children->front());
  if (!item || item->tag != QLatin1String("li") || !item->children || item->children->empty()) return false;
  const Element *first = asElement(item->children->front());
  return first && first->tag == QLatin1String("ol");
}

// The number opening a list item's text is text of the item for whoever reads the markdown; as
// a nested list it would lose it. The line with the number's "." or ")" escaped, as the writer
// writes such a text, or none when the line does not start that way.
std::optional<QString> withNumberEscaped(const QString &line) {
  static const QRegularExpression itemAndNumber(
      QStringLiteral("\\A([ ]{0,24}(?:[*+-]|\\d{1,9}[.)])[ \\t]+\\d{1,9})[.)]"));
  const QRegularExpressionMatch m = itemAndNumber.match(line);
  if (!m.hasMatch()) return std::nullopt;
  return line.left(m.capturedEnd(1)) + u'\\' + line.mid(m.capturedEnd(1));
}

// Whether the block parser reads the chunk as one paragraph with no reference definition at
// its front: its first character can start no other block. A "*" starts an item when white
// space or nothing follows it, "*" and "_" a rule when the chunk holds nothing but them and
// spaces or tabs, and "[" a definition only with a "]:" further on.
bool isPlainParagraph(QStringView chunk) {
  if (chunk.isEmpty()) return false;
  const char16_t c = chunk.front().unicode();
  if (ecma::isSpace(c) || isDigit(c)) return false;
  auto onlyRuleCharacters = [&] {
    return std::all_of(chunk.begin(), chunk.end(), [c](QChar u) { return u == c || u == u' ' || u == u'\t'; });
  };
  switch (c) {
    case '*':
      if (chunk.size() == 1 || chunk.at(1) == u' ' || chunk.at(1) == u'\t') return false;
      return !onlyRuleCharacters();
    case '_': return !onlyRuleCharacters();
    case '[': return !chunk.contains(QLatin1String("]:"));
    case '`': case '<': case '#': case '-': case '>': case '+': return false;
    default: return true;
  }
}

// The text cut at every "\n\n" from the left, as QString::split cuts it, by a scan for line
// feeds. The pieces view the text (UTF-16, or UTF-8 bytes: a line feed is one byte there).
template <typename View>
QList<View> splitAtBlankLines(View text) {
  using Unit = std::conditional_t<std::is_same_v<View, QStringView>, char16_t, char>;
  QList<View> out;
  qsizetype from = 0;
  for (qsizetype at = text.indexOf(Unit('\n')); at >= 0; at = text.indexOf(Unit('\n'), at + 1)) {
    if (at + 1 < text.size() && text[at + 1] == u'\n') {
      out.append(text.sliced(from, at - from));
      from = at + 2;
      ++at;
    }
  }
  out.append(text.sliced(from));
  return out;
}

bool isLineEnd(QChar c) { return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029'; }

// ^\|.+\|$ : "|", at least one character, "|", all on one line.
bool isTableRow(QStringView chunk) {
  if (chunk.size() < 3 || chunk.front() != u'|' || chunk.back() != u'|') return false;
  return std::none_of(chunk.begin(), chunk.end(), isLineEnd);
}

// The same test on UTF-8 bytes: U+2028 and U+2029 are E2 80 A8 and E2 80 A9; a byte below 0x80
// is always the character it reads, so bytes and characters agree on the bars.
bool isTableRow(QByteArrayView chunk) {
  if (chunk.size() < 3 || chunk.front() != '|' || chunk.back() != '|') return false;
  for (qsizetype i = 0; i < chunk.size(); ++i) {
    const char c = chunk[i];
    if (c == '\n' || c == '\r') return false;
    if (c == '\xE2' && i + 2 < chunk.size() && chunk[i + 1] == '\x80' && (chunk[i + 2] == '\xA8' || chunk[i + 2] == '\xA9'))
      return false;
  }
  return true;
}

// ASCII text to compare a chunk of either form with.
template <typename View>
auto ascii(const char *text) {
  if constexpr (std::is_same_v<View, QStringView>) return QLatin1StringView(text);
  else return QByteArrayView(text);
}

// Up to 24 spaces and three backticks. The text after them is the fence line's text, read as
// written, so a carriage return in it (pasted) does not stop the line from being a fence.
template <typename View>
bool isFence(View chunk) {
  qsizetype p = 0;
  while (p < chunk.size() && p <= 24 && chunk.at(p) == u' ') ++p;
  return p <= 24 && chunk.sliced(p).startsWith(ascii<View>("```"));
}

// The closing form written since the closing fence stands on a line of its own: the run's
// last line, a line feed and the fence. Notes written before carry "```" and the last line.
template <typename View>
bool isClosingLine(View chunk) {
  return chunk.size() > 4 && chunk.endsWith(ascii<View>("\n```")) && !isFence(chunk);
}

// The chunks of a note in document order, tables grouped, and where each stands in a code run.
// A note read from UTF-8 keeps its chunks as bytes, each decoded when it is read.
struct Chunks {
  QList<QStringView> text;  // a table's is empty
  QList<QByteArrayView> bytes;  // instead of text, for a note read from UTF-8
  QList<int> tableOfChunk;  // -1: not a table
  QList<QStringList> tables;
  std::vector<InRange> inRange;

  int size() const { return int(tableOfChunk.size()); }
  qsizetype length(int i) const { return bytes.isEmpty() ? text[i].size() : bytes[i].size(); }
  // The chunk's characters: a view of the note, or of `buffer` holding them decoded.
  QStringView at(int i, QString &buffer) const {
    if (bytes.isEmpty()) return text[i];
    buffer.resize(bytes[i].size());
    buffer.truncate(decodeUtf8(bytes[i], buffer.data()) - buffer.constData());
    return buffer;
  }
  // As QString::fromUtf8 reads the bytes of a whole note after its byte order mark: a chunk
  // follows a line feed, and a sequence cut at its end reads as one cut by that line feed.
  static QChar *decodeUtf8(QByteArrayView utf8, QChar *out) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.appendToBuffer(out, utf8);
  }
};

// What reading some chunks gave: their nodes, and the list levels their items use.
struct ChunkNodes {
  QList<DocumentNodePtr> nodes;
  bool allIndented = true;
  int minIndent = std::numeric_limits<int>::max();
};

// The nodes of chunks [from, to). Each chunk is read on its own, so stretches of a note can
// be read on different threads.
void readChunks(const Chunks &chunks, int from, int to, ChunkNodes &out) {
  // Each stretch, on whichever thread reads it, parses its links once.
  const NoteLinks links;
  Document blockDocument;
  blockDocument.encodeHtml = false;
  bool &allIndented = out.allIndented;
  int &minIndent = out.minIndent;
  QList<DocumentNodePtr> &result = out.nodes;
  QString decoded;
  for (int i = from; i < to; ++i) {
    const int table = chunks.tableOfChunk[i];
    const QStringView view = table >= 0 ? QStringView() : chunks.at(i, decoded);
    try {
      if (table >= 0) {
        result.append(readTable(chunks.tables[table]));
        continue;
      }
      const InRange range = chunks.inRange[size_t(i)];
      if (view == kSpace && range != InRange::inner) {
        result.append(plainParagraph({}));
        continue;
      }
      if (view.isEmpty()) {
        // An empty line inside a code run is an empty code line, so the run stays one block.
        result.append(std::make_shared<ListItemNode>(NodeId::fresh(),
                                                     ListItemType::code, AttributedText::create()));
        continue;
      }
      if (range == InRange::none && isPlainParagraph(view)) {
        // What the block parser makes of it: one paragraph of the chunk's text.
        qsizetype end = view.size();
        while (end > 0 && ecma::isSpace(view.at(end - 1).unicode())) --end;
        if (view.data() == decoded.constData()) {
          // Decoded for this reading alone: read where it is.
          decoded.truncate(end);
          result.append(paragraphNode(decoded));
        } else {
          result.append(paragraphNode(view.left(end).toString()));
        }
        continue;
      }
      const QString chunk = view.toString();
      QString line = chunk;
      if (range == InRange::end && isClosingLine(QStringView(chunk))) {
        allIndented = false;
        minIndent = 0;
        result.append(std::make_shared<ListItemNode>(NodeId::fresh(), ListItemType::code,
                                                     AttributedText::create(readCodeLine(chunk.chopped(4))), -2));
        continue;
      }
      if (range == InRange::start || range == InRange::end) {
        // A fence line: the run's edge, its text after the three backticks (readCodeLine).
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == u' ') ++spaces;
        if (spaces < 2) allIndented = false;
        minIndent = std::min(minIndent, int(spaces / 2));
        result.append(std::make_shared<ListItemNode>(NodeId::fresh(), ListItemType::code,
                                                     AttributedText::create(readCodeLine(line.mid(spaces + 3))),
                                                     range == InRange::start ? -1 : -2));
        continue;
      }
      if (range == InRange::inner) {
        // A code line: two spaces a level, then its text (readCodeLine).
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == u' ') ++spaces;
        const int indent = int(spaces / 2);
        const QString text = readCodeLine(line.mid(indent * 2));
        if (indent < 1) allIndented = false;
        minIndent = std::min(minIndent, indent);
        result.append(std::make_shared<ListItemNode>(NodeId::fresh(), ListItemType::code,
                                                     AttributedText::create(text), indent));
        continue;
      }
      NodeList blocks = BlockParser({line}, blockDocument).parseLines();
      if (!blocks.empty() && opensWithNestedNumber(blocks.front())) {
        if (const std::optional<QString> escaped = withNumberEscaped(line))
          blocks = BlockParser({*escaped}, blockDocument).parseLines();
      }
      DocumentNodePtr node;
      if (!blocks.empty()) {
        MarkdownToDocument visitor;
        blocks.front()->accept(visitor);
        if (!visitor.nodes().isEmpty()) node = visitor.nodes().front();
      }
      // Raw HTML, blanks and reference definitions give no block: keep the text as written.
      if (!node) node = plainParagraph(chunk);
      if (auto *item = dynamic_cast<ListItemNode *>(node.get())) {
        if (item->indent() < 1) allIndented = false;
        minIndent = std::min(minIndent, item->indent());
      }
      result.append(node);
    } catch (const std::exception &e) {
      // A chunk that cannot be read keeps its text as a plain paragraph.
      qCWarning(lcMarkdownReader) << "chunk" << i << "kept as plain text:" << e.what();
      // Trimmed like a paragraph, so the next reading gives the same text.
      const QString text = table >= 0 ? chunks.tables[table].join(QStringLiteral("\n"))
                                      : ecma::trimRight(chunks.at(i, decoded).toString());
      result.append(plainParagraph(text));
    }
  }
}

// The note's chunks read on as many threads as its length is worth (a stretch of about
// kStretch characters each, at most kThreads), joined in order.
ChunkNodes readAllChunks(const Chunks &chunks, qsizetype length) {
  constexpr qsizetype kStretch = 256 * 1024;
  constexpr qsizetype kThreads = 4;
  const int n = chunks.size();
  const int pieces = int(std::min({length / kStretch, kThreads,
                                   qsizetype(jobs::threadCount(jobs::Pool::readParts)) + 1, qsizetype(n)}));
  if (pieces <= 1) {
    ChunkNodes out;
    readChunks(chunks, 0, n, out);
    return out;
  }
  // Cuts between chunks, about as many characters apart.
  std::vector<int> cuts{0};
  qsizetype seen = 0;
  for (int i = 0; i < n && int(cuts.size()) < pieces; ++i) {
    seen += chunks.length(i) + 2;
    if (seen >= length * qsizetype(cuts.size()) / pieces) cuts.push_back(i + 1);
  }
  cuts.push_back(n);
  std::vector<ChunkNodes> parts(cuts.size() - 1);
  // What a chunk's reading cannot keep (memory running out) reaches the caller as it would on one thread.
  std::vector<std::exception_ptr> failed(parts.size());
  auto read = [&](size_t k) {
    try {
      // The thread's heap grows once for the stretch's nodes (a few times its characters' size).
      qsizetype units = 0;
      for (int i = cuts[k]; i < cuts[k + 1]; ++i) units += chunks.length(i);
      allocator::growThreadHeap(size_t(units) * 8);
      readChunks(chunks, cuts[k], cuts[k + 1], parts[k]);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  jobs::runParts(jobs::Pool::readParts, int(parts.size()), [&](int k) { read(size_t(k)); });
  for (const std::exception_ptr &e : failed)
    if (e) std::rethrow_exception(e);
  qsizetype total = 0;
  for (const ChunkNodes &part : parts) total += part.nodes.size();
  ChunkNodes out = std::move(parts[0]);
  out.nodes.reserve(total);
  for (size_t k = 1; k < parts.size(); ++k) {
    out.nodes.append(parts[k].nodes);
    out.allIndented = out.allIndented && parts[k].allIndented;
    out.minIndent = std::min(out.minIndent, parts[k].minIndent);
  }
  return out;
}

// The chunks of a whole note (UTF-16, or UTF-8 bytes) read into one document.
template <typename View>
MutableDocumentPtr readNote(View markdown, QList<View> &chunkTexts, Chunks &chunks) {
  // Chunks, with the tables grouped. Which chunks stand for tables is kept beside the text, so
  // note text that happens to read "{{TABLE 0}}" is never taken for one.
  QStringList rows;
  const QList<View> raw = splitAtBlankLines(markdown);
  chunkTexts.reserve(raw.size());
  chunks.tableOfChunk.reserve(raw.size());
  auto flushRows = [&] {
    if (rows.isEmpty()) return;
    const int n = int(chunks.tables.size());
    chunks.tables.append(rows);
    rows.clear();
    chunkTexts.append(View());
    chunks.tableOfChunk.append(n);
  };
  auto toString = [](View chunk) {
    if constexpr (std::is_same_v<View, QStringView>) {
      return chunk.toString();
    } else {
      QString text(chunk.size(), Qt::Uninitialized);
      text.truncate(Chunks::decodeUtf8(chunk, text.data()) - text.constData());
      return text;
    }
  };
  const View space = [] {
    if constexpr (std::is_same_v<View, QStringView>) return QStringView(kSpace);
    else return QByteArrayView("{{SPACE}}");
  }();
  const auto tableBreak = ascii<View>("<!-- -->");
  // Lines between two fences are code, whatever they look like.
  std::vector<bool> code(size_t(raw.size()), false);
  for (qsizetype k = 0, open = -1; k < raw.size(); ++k) {
    if (!isFence(raw[k]) && (open < 0 || !isClosingLine(raw[k]))) continue;
    if (open < 0) {
      open = k;
      continue;
    }
    for (qsizetype j = open + 1; j < k; ++j) code[size_t(j)] = true;
    open = -1;
  }
  for (qsizetype k = 0; k < raw.size(); ++k) {
    const View chunk = raw[k];
    if (!code[size_t(k)] && isTableRow(chunk)) {
      rows.append(toString(chunk));
      continue;
    }
    if (chunk == tableBreak && !rows.isEmpty() && k + 1 < raw.size() && isTableRow(raw[k + 1])) {
      flushRows();
      continue;
    }
    flushRows();
    // A code line is kept as written: one reading "{{SPACE}}" was typed so.
    chunkTexts.append(chunk.isEmpty() && !code[size_t(k)] ? space : chunk);
    chunks.tableOfChunk.append(-1);
  }
  flushRows();

  QList<FenceRange> ranges;
  int open = -1;
  for (int i = 0; i < chunkTexts.size(); ++i) {
    if (chunks.tableOfChunk[i] >= 0 ||
        (!isFence(chunkTexts[i]) && (open < 0 || !isClosingLine(chunkTexts[i]))))
      continue;
    if (open < 0) {
      open = i;
    } else {
      ranges.append({open, i});
      open = -1;
    }
  }
  chunks.inRange = lineRanges(ranges, int(chunkTexts.size()));

  ChunkNodes read = readAllChunks(chunks, markdown.size());
  // Notes once stored every item one level deeper. The list's first level is level 0, so the
  // levels that no item uses are taken off (once: the next reading finds an item at level 0).
  if (read.allIndented && read.minIndent != std::numeric_limits<int>::max()) {
    for (const DocumentNodePtr &node : std::as_const(read.nodes))
      if (auto *item = dynamic_cast<ListItemNode *>(node.get()); item && item->indent() > 0)
        item->setIndent(item->indent() - read.minIndent);
  }
  return std::make_shared<MutableDocument>(std::move(read.nodes));
}

}  // namespace

MutableDocumentPtr deserializeMarkdownToDocument(const QString &markdown) {
  Chunks chunks;
  return readNote(QStringView(markdown), chunks.text, chunks);
}

MutableDocumentPtr deserializeUtf8MarkdownToDocument(QByteArrayView utf8) {
  // QString::fromUtf8 drops a byte order mark at the start.
  if (utf8.startsWith("\xEF\xBB\xBF")) utf8 = utf8.sliced(3);
  Chunks chunks;
  return readNote(utf8, chunks.bytes, chunks);
}

}  // namespace markdown
