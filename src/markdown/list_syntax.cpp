/*
 * Turns consecutive lines of a Markdown list into one list element with "li" children. The parse
 * runs in passes: it first gathers each item's lines with the item's indent stripped, then trims
 * blank lines, then hands each item to a nested BlockParser one level deeper. Blank lines seen in
 * the last two passes decide whether the whole list is loose or tight, and a tight list loses its
 * paragraph wrappers. Callers need canParse() to hold first, since its depth check bounds this
 * recursion.
 */
#include "markdown/block_syntaxes.h"
#include "markdown/util.h"

namespace markdown {

namespace {

bool isBlank(const QString &line) { return block_patterns::isEmptyLine(line); }

// Index number of an ordered item: digits followed by a full stop after the leading space.
int indexNumber(const QString &firstLine) {
  // ECMAScript: ^\s+ (removed), then ^(\d{1,9})(?=\.)
  qsizetype i = 0;
  while (i < firstLine.size() && ecma::isSpace(firstLine.at(i).unicode())) ++i;
  qsizetype e = i;
  while (e < firstLine.size() && isDigit(firstLine.at(e).unicode())) ++e;
  // "  12. x" gives 12. No digits, more than nine, or no full stop after them gives 0; the cap of
  // nine keeps toInt() within an int.
  if (e == i || e - i > 9 || e >= firstLine.size() || firstLine.at(e) != u'.') return 0;
  return QStringView(firstLine).mid(i, e - i).toInt();
}

// Compares addresses, so it relies on pattern() returning a reference to the very object ol()
// gives.
bool isOrdered(const BlockSyntax &syntax) { return syntax.pattern() == &block_patterns::ol(); }

}  // namespace

bool ListSyntax::canParse(BlockParser &parser) const {
  if (parser.depth() >= BlockParser::kMaxNesting) return false;
  const LineStart &ls = parser.currentStart();
  if (ls.spaces > 24) return false;
  const bool ordered = isOrdered(*this);
  if (ordered ? !isDigit(ls.first)
              : !(ls.first == '*' || ls.first == '+' || ls.first == '-'))
    return false;
  return block_patterns::listItemStart(parser.current(), ordered).has_value();
}

bool ListSyntax::canEndBlock(BlockParser &parser) const {
  const auto m = block_patterns::listItemStart(parser.current(), isOrdered(*this));
  // Only an item with content may interrupt another block; a bare marker has an empty content
  // range and does not.
  return m && m->content[1] > m->content[0];
}

NodePtr ListSyntax::parse(BlockParser &parser) const {
  const QString indentNum = parser.indentNumber();
  const int indexNum = parser.lines().isEmpty() ? 0 : indexNumber(parser.lines().first());

  QList<QStringList> items;
  QStringList childLines;
  std::optional<QString> listMarker;
  std::optional<QString> indent;
  std::optional<int> startNumber;
  const int firstPosition = parser.position();

  auto closeItem = [&] {
    if (!childLines.isEmpty()) items.append(childLines);
    childLines = {};
  };

  while (!parser.isDone()) {
    const QString &line = parser.current();
    qsizetype wsLength = 0;
    int width = 0;
    while (wsLength < line.size() &&
           (line.at(wsLength) == QLatin1Char(' ') || line.at(wsLength) == QLatin1Char('\t'))) {
      // A tab moves to the next multiple of 4: a space and then a tab give 1, then 4.
      width = line.at(wsLength) == QLatin1Char('\t') ? width + 4 - width % 4 : width + 1;
      ++wsLength;
    }

    if (isBlank(line)) {
      const QString *next = parser.peek(1);
      if (isBlank(next ? *next : QString())) break;
      childLines.append(QString());
      parser.advance();
      continue;
    }
    // Tested before rules and markers, so an indented "- b" stays in the current item and becomes
    // a nested list there. With an indent of two, a tab and "b" widen to four spaces and "b", and
    // two spaces remain.
    if (indent && width >= indent->size()) {
      QString shifted = QString(width, QLatin1Char(' ')) + line.mid(wsLength);
      const qsizetype at = shifted.indexOf(*indent);
      if (at >= 0) shifted.remove(at, indent->size());
      childLines.append(shifted);
      parser.advance();
      continue;
    }
    // Must precede the marker test, because "* * *" also looks like an item.
    if (block_patterns::hr().match(line).hasMatch()) break;

    auto m = block_patterns::listItemStart(line, false);
    if (!m) m = block_patterns::listItemStart(line, true);
    if (m) {
      const QString preceding = m->captured(line, 1);
      const QString digits = m->captured(line, 2);
      const QString marker = m->captured(line, 3);
      const QString first = m->captured(line, 5);
      const QString rest = m->captured(line, 6);
      const QString content = m->captured(line, 7);
      if (!startNumber && !digits.isEmpty()) startNumber = digits.toInt();
      if (listMarker && *listMarker != marker) break;
      // Later lines must reach the column where the content starts: for "10. a" that is two
      // digits, the marker and one space, so 4. With four or more further spaces, only the first
      // gap counts and the rest stays as content.
      const QString markerWidth(digits.size() + marker.size(), QLatin1Char(' '));
      if (content.isEmpty())
        indent = preceding + markerWidth + QLatin1Char(' ');
      else if (rest.size() < 4)
        indent = preceding + markerWidth + first + rest;
      else
        indent = preceding + markerWidth + first;
      closeItem();
      childLines.append(rest + content);
      listMarker = marker;
      parser.advance();
      continue;
    }
    if (parser.blockEnd()) break;
    if (!childLines.isEmpty() && childLines.last().isEmpty()) {
      // Tells an enclosing list, which reads this flag from its item parser, that it is loose.
      parser.encounteredBlankLine = true;
      break;
    }
    childLines.append(line);
    parser.advance();
  }
  // A list that ends on its own first line (a rule such as "- - -") still consumes it.
  if (parser.position() == firstPosition) parser.advance();
  closeItem();

  bool anyBlank = false;
  for (qsizetype i = 0; i < items.size(); ++i) {
    QStringList &lines = items[i];
    if (!lines.isEmpty() && isBlank(lines.first())) lines.removeFirst();
    if (lines.size() > 1) {
      while (!lines.isEmpty() && isBlank(lines.last())) {
        lines.removeLast();
        // Blank lines after the last item don't count: "- a", blank, "- b" is loose through the
        // first item's trailing blank.
        if (i < items.size() - 1) anyBlank = true;
      }
    }
  }

  NodeList listItems;
  for (const QStringList &lines : items) {
    BlockParser itemParser(lines, parser.document(), parser.depth() + 1);
    auto li = std::make_shared<Element>(QStringLiteral("li"), itemParser.parseLines());
    if (itemParser.encounteredBlankLine) anyBlank = true;
    listItems.push_back(li);
  }

  if (!anyBlank) {
    // A tight list: paragraphs give way to their own children.
    for (const NodePtr &node : listItems) {
      auto *li = asElement(node);
      NodeList lifted;
      for (NodePtr &child : *li->children) {
        auto *e = asElement(child);
        if (e && e->tag == QLatin1String("p") && e->children) {
          for (NodePtr &grandchild : *e->children) lifted.push_back(std::move(grandchild));
          // The moved-from pointers are null, so they must not stay in the paragraph.
          e->children->clear();
        } else {
          lifted.push_back(std::move(child));
        }
      }
      *li->children = std::move(lifted);
    }
  }

  auto list = std::make_shared<Element>(listTag(), std::move(listItems));
  list->attributes.set(QStringLiteral("start"),
                       startNumber ? QString::number(*startNumber) : QStringLiteral("null"));
  list->attributes.set(QStringLiteral("indentNum"), indentNum);
  list->attributes.set(QStringLiteral("indexNum"), QString::number(indexNum));
  return list;
}

}  // namespace markdown
