#include "markdown/inline_parser.h"

#include <QtCore/QVarLengthArray>

#include <bit>

#include "markdown/util.h"

namespace markdown {

InlineParser::InlineParser(QString source_, Document &document_)
    : source(std::move(source_)), document(document_) {
  linkScanBudget = 4 * qint64(source.size()) + 100000;
  // The syntax list and which syntaxes can match at a given ASCII code unit (at most 32 take
  // part) depend only on the document's own syntaxes, so each thread keeps the last few tables.
  thread_local std::vector<std::shared_ptr<const SyntaxTable>> tables;
  for (const auto &t : tables) {
    if (t->documentSyntaxes == document.inlineSyntaxes && t->joinKeptText == document.joinKeptText) {
      table_ = t;
      return;
    }
  }
  auto table = std::make_shared<SyntaxTable>();
  table->documentSyntaxes = document.inlineSyntaxes;
  table->joinKeptText = document.joinKeptText;
  auto &list = table->syntaxes;
  list.reserve(document.inlineSyntaxes.size() + defaultInlineSyntaxes().size() + 4);
  for (const auto &s : document.inlineSyntaxes) list.push_back(s.get());
  static const WordTextSyntax word;
  static const LinkSyntax link;
  static const ImageSyntax image;
  const size_t wordIndex = list.size();
  list.push_back(&word);
  list.push_back(&link);
  list.push_back(&image);
  for (const auto &s : defaultInlineSyntaxes()) list.push_back(s.get());
  // _htmlSyntaxes: character references stay text.
  static const EntityTextSyntax entity;
  list.push_back(&entity);
  // The word syntax only steps over text where nothing else matches. Where kept text joins the
  // text around it, it changes nothing unless another syntax may match inside its runs.
  const bool wordNeeded = !document.joinKeptText || std::any_of(list.begin(), list.end(), [](const InlineSyntax *s) {
    return s != &word && s->mayMatchInWordRun();
  });
  if (wordNeeded && wordIndex < 32) table->wordBit = quint32(1) << wordIndex;
  for (size_t i = 0; i < list.size() && i < 32; ++i) {
    const InlineSyntax *s = list[i];
    if (i == wordIndex && !wordNeeded) continue;
    const quint32 bit = quint32(1) << i;
    if (dynamic_cast<const LineBreakSyntax *>(s)) table->lineBreakBit |= bit;
    if (s->anyStart()) table->any |= bit;
    if (s->anySecond()) table->anySecond |= bit;
    for (char16_t c = 0; c < 128; ++c) {
      if (s->mayStartWith(c)) table->dispatch[c] |= bit;
      if (s->maySecond(c)) table->second[c] |= bit;
    }
  }
  for (char16_t c = 0; c < 128; ++c) table->stops[c] = c == ']' || table->dispatch[c];
  if (tables.size() >= 8) tables.erase(tables.begin());
  tables.push_back(table);
  table_ = std::move(table);
}

NodeList InlineParser::parse() {
  const qsizetype n = source.size();
  while (pos < n) {
    const char16_t c = charAt(pos);
    if (c == ']') {
      writeText();
      linkOrImage();
      continue;
    }
    quint32 mask = candidatesAt(pos);
    bool matched = false;
    while (mask) {
      const int i = std::countr_zero(mask);
      mask &= mask - 1;
      if (table_->syntaxes[size_t(i)]->tryMatch(*this)) {
        matched = true;
        break;
      }
    }
    if (!matched) {
      ++pos;
      skipPlainText();
    }
  }
  writeText();
  brackets_.clear();
  if (pairedSeq_ + 1 < nextSeq_) pairOutsideBrackets();
  for (StackIt it = stack_.begin(); it != stack_.end();) it = removeDelimiter(it);

  // The list handed out lives on the heap unless the document gives memory: memory the nodes
  // share goes with the last of them, and the list may outlive them.
  NodeList nodes = takeNodes(tree.begin(), tree.size(),
                             document.nodeMemory ? document.nodeMemory : std::pmr::get_default_resource());
  // Texts side by side are joined; without any in the lists taken, the tree is not walked.
  if (!document.joinKeptText && adjacentTexts_) combineAdjacentText(nodes);
  return nodes;
}

void InlineParser::skipPlainText() {
  // Steps over code units where nothing can match: those no syntax may start with, and those
  // only the word and line break syntaxes may start with, inside runs where their scans found
  // no match (letters and digits of a word, spaces not ending at a line feed).
  const SyntaxTable &t = *table_;
  const qsizetype n = source.size();
  // Locals: the loop stores no member, so the caches stay in registers.
  const RunCache w = wordRun;
  const RunCache b = spaceRun;
  const bool breakRunEnds = b.from >= 0 && !(b.end < n && source.at(b.end) == u'\n');
  const quint32 cached = t.wordBit | t.lineBreakBit;
  const quint32 spaceSpace = t.dispatch[' '] & t.second[' '];
  const QChar *s = source.constData();
  qsizetype i = pos;
  for (; i < n; ++i) {
    const char16_t c = s[i].unicode();
    quint32 m = t.any;
    if (c < 128) {
      if (!t.stops[c]) continue;
      if (c == ']') break;
      m = t.dispatch[c];
    }
    if (!m) continue;
    const char16_t next = i + 1 < n ? s[i + 1].unicode() : char16_t(0xffff);
    m &= next < 128 ? t.second[next] : t.anySecond;
    if (!m) continue;
    if (m & ~cached) break;
    const bool wordFails = w.from >= 0 && i >= w.from && i < w.end && w.extra <= i;
    if ((m & t.wordBit) && !wordFails) break;
    if ((m & t.lineBreakBit) && !(c == ' ' && breakRunEnds && i >= b.from && i < b.end)) break;
    if (c == ' ') {
      // The spaces after it that have a space next, up to the last one of a run that ends at
      // no line feed, are stepped over at once.
      if (breakRunEnds && i >= b.from && i + 2 < b.end && !(spaceSpace & ~cached))
        i = std::max(i, !(spaceSpace & t.wordBit) ? b.end - 2 : wordFails ? std::min(b.end - 2, w.end - 1) : i);
    } else if (wordFails) {
      // The word syntax fails for the rest of its run (ASCII code units): what only it may
      // start with is stepped over at once.
      while (i + 1 < w.end && s[i + 1].unicode() < 128 && !(t.dispatch[s[i + 1].unicode()] & ~t.wordBit)) ++i;
    }
  }
  pos = i;
}

quint32 InlineParser::candidatesAt(qsizetype i) const {
  const SyntaxTable &t = *table_;
  const char16_t c = charAt(i);
  const quint32 m = c < 128 ? t.dispatch[c] : t.any;
  if (!m) return 0;
  const char16_t next = i + 1 < source.size() ? charAt(i + 1) : char16_t(0xffff);
  return m & (next < 128 ? t.second[next] : t.anySecond);
}

void InlineParser::writeText() {
  if (start == pos) return;
  addNode(makeNode<Text>(document.textViews ? QString::fromRawData(source.constData() + start, pos - start)
                                             : source.mid(start, pos - start)));
  start = pos;
}

void InlineParser::pushDelimiter(DelimiterPtr delimiter, std::shared_ptr<Text> node) {
  const qint64 seq = nextSeq_++;
  delimiter->seq = seq;
  delimiter->node = node.get();
  tree.emplace_back(std::move(node), true);
  delimiter->treeIt = std::prev(tree.end());
  const bool bracket = delimiter->isBracket();
  const bool canClose = delimiter->canClose();
  stack_.push_back(std::move(delimiter));
  if (bracket) {
    brackets_.push_back(std::prev(stack_.end()));
  } else if (!brackets_.empty() || pairedSeq_ + 1 != seq) {
    pairOutsideBrackets();
  } else {
    // The only run not looked at yet.
    pairedSeq_ = seq;
    if (canClose) pairRuns(std::prev(stack_.end()), std::nullopt, outsideBottoms_);
  }
}

InlineParser::StackIt InlineParser::removeDelimiter(StackIt it) {
  (*it)->sync();
  return stack_.erase(it);
}

namespace {

bool canFormEmphasis(const Delimiter &opener, const Delimiter &closer) {
  if ((opener.canOpen() && opener.canClose()) || (closer.canOpen() && closer.canClose())) {
    const int sum = opener.length() + closer.length();
    return sum % 3 != 0 || (opener.length() % 3 == 0 && closer.length() % 3 == 0);
  }
  return true;
}

}  // namespace

void InlineParser::processDelimiterRun(StackIt bottom) {
  OpenersBottom bottoms{(*bottom)->seq, {}};
  pairRuns(std::next(bottom), bottom, bottoms);
  for (StackIt it = std::next(bottom); it != stack_.end();) it = removeDelimiter(it);
}

void InlineParser::pairOutsideBrackets() {
  if (!brackets_.empty()) return;
  StackIt cur = stack_.end();
  while (cur != stack_.begin() && (*std::prev(cur))->seq > pairedSeq_) --cur;
  pairRuns(cur, std::nullopt, outsideBottoms_);
  pairedSeq_ = nextSeq_ - 1;
}

void InlineParser::pairRuns(StackIt cur, std::optional<StackIt> bottom, OpenersBottom &openersBottom) {
  const qint64 bottomSeq = openersBottom.bottomSeq;
  auto firstAbove = [&] { return bottom ? std::next(*bottom) : stack_.begin(); };
  while (cur != stack_.end()) {
    Delimiter &closer = **cur;
    if (!closer.canClose()) {
      ++cur;
      continue;
    }
    auto &bottoms = openersBottom.of(closer.character);
    const qint64 floor = std::max(bottoms[closer.length() % 3], bottomSeq);
    StackIt openerIt = stack_.end();
    for (StackIt it = cur; it != stack_.begin();) {
      --it;
      if ((*it)->seq <= floor) break;
      const Delimiter &d = **it;
      if (d.character == closer.character && d.canOpen() && canFormEmphasis(d, closer)) {
        openerIt = it;
        break;
      }
    }

    if (openerIt == stack_.end()) {
      bottoms[closer.length() % 3] = cur == firstAbove() ? bottomSeq : (*std::prev(cur))->seq;
      if (!closer.canOpen())
        cur = removeDelimiter(cur);
      else
        ++cur;
      continue;
    }

    auto &opener = static_cast<DelimiterRun &>(**openerIt);
    auto &closerRun = static_cast<DelimiterRun &>(closer);
    const DelimiterTag *tag = nullptr;
    for (const DelimiterTag &t : opener.syntax->tags())
      if (t.indicatorLength <= opener.length() && t.indicatorLength <= closer.length()) tag = &t;
    if (!tag) {
      ++cur;
      continue;
    }
    const int k = tag->indicatorLength;
    const bool openerUsed = opener.length() == k;
    const bool closerUsed = closer.length() == k;

    const auto first = std::next(opener.treeIt);
    const auto last = closer.treeIt;
    NodeList children = takeNodes(first, last);
    NodePtr element = opener.syntax->close(*this, opener, &closer, tag->tag,
                                           [&children] { return std::move(children); });
    // The element takes the entry of a delimiter it uses up, so that the tree keeps the order
    // of its memory (a walk along it then reads ahead).
    const bool text = element->kind() == Node::Kind::Text;
    if (closerUsed)
      *closer.treeIt = {std::move(element), text};
    else if (openerUsed)
      *opener.treeIt = {std::move(element), text};
    else
      tree.emplace(closer.treeIt, std::move(element), text);
    for (StackIt it = std::next(openerIt); it != cur;) it = removeDelimiter(it);

    if (openerUsed) {
      if (closerUsed) tree.erase(opener.treeIt);
      stack_.erase(openerIt);
    } else {
      opener.shorten(k);
    }
    if (closerUsed)
      cur = stack_.erase(cur);
    else
      closerRun.shorten(k);  // examined again
  }
}

void InlineParser::linkOrImage() {
  auto plainBracket = [this] {
    addNode(makeNode<Text>(QStringLiteral("]")));
    ++pos;
    start = pos;
  };
  if (brackets_.empty()) {
    plainBracket();
    return;
  }
  const StackIt it = brackets_.back();
  auto &opener = static_cast<SimpleDelimiter &>(**it);
  if (!opener.isActive()) {
    brackets_.pop_back();
    stack_.erase(it);
    plainBracket();
    return;
  }
  const auto nodeIt = opener.treeIt;
  // The function holds one pointer, small enough to be kept without an allocation.
  struct Bracket {
    InlineParser *parser;
    StackIt it;
    InlineTree::iterator nodeIt;
  } const bracket{this, it, nodeIt};
  const ChildrenFunction getChildren = [&bracket] {
    InlineParser &p = *bracket.parser;
    p.processDelimiterRun(bracket.it);
    return p.takeNodes(std::next(bracket.nodeIt), p.tree.end());
  };
  const auto *syntax = static_cast<const LinkSyntax *>(opener.syntax);
  NodePtr element = syntax->closeLink(*this, opener, getChildren);
  const char16_t character = opener.character;
  brackets_.pop_back();
  stack_.erase(it);
  if (!element) {
    // The "]" joins the pending text and the bracket stays text.
    pos = start + 1;
    return;
  }
  if (character == '[') {
    // No link inside a link. Once one "[" is inactive, all below it are too.
    for (auto b = brackets_.rbegin(); b != brackets_.rend(); ++b) {
      Delimiter &d = ***b;
      if (d.character != '[') continue;
      if (!d.isActive()) break;
      d.setActive(false);
    }
  }
  *nodeIt = {element, element->kind() == Node::Kind::Text};
  ++pos;
  start = pos;
}

void InlineParser::combineAdjacentText(NodeList &nodes) {
  std::vector<NodeList *> work{&nodes};
  while (!work.empty()) {
    NodeList &list = *work.back();
    work.pop_back();
    // One walk queues the elements (all but the last) up to the first two texts side by side;
    // a list without such texts stays as it is.
    size_t i = 0;
    for (; i + 1 < list.size(); ++i) {
      const Node &node = *list[i];
      if (node.kind() == Node::Kind::Text && asText(list[i + 1])) break;
      if (auto *e = asElement(list[i]); e && e->children) work.push_back(&*e->children);
    }
    if (i + 1 >= list.size()) continue;
    // From there on in place: a run of texts goes into its first text and the list closes up.
    size_t kept = i;
    for (; i < list.size(); ++i) {
      const size_t at = i;
      const bool last = i + 1 == list.size();
      if (auto *e = asElement(list[at]); e && e->children && !last) {
        work.push_back(&*e->children);
      } else if (auto *t = asText(list[at]); t && !last && asText(list[i + 1])) {
        // The first text takes the run's characters; only the parse holds it.
        size_t end = i + 1;
        qsizetype size = t->text.size();
        for (; end < list.size() && asText(list[end]); ++end) size += asText(list[end])->text.size();
        QString joined;
        joined.reserve(size);
        for (size_t j = i; j < end; ++j) joined += asText(list[j])->text;
        t->text = std::move(joined);
        i = end - 1;
      }
      if (kept != at) list[kept] = std::move(list[at]);
      ++kept;
    }
    list.erase(list.begin() + qsizetype(kept), list.end());
  }
}

}  // namespace markdown
