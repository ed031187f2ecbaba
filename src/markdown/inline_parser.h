// Inline level of the markdown parser. InlineParser walks one text; at each position the first
// InlineSyntax that matches there (anchored) consumes it. Delimiter runs ("*", "_", "~", "`")
// and link brackets go on a delimiter stack and are paired as CommonMark pairs them, under this
// dialect's rule: a run may open when no white space follows it and close when no white space
// precedes it. Runs outside any open bracket pair as they are pushed, the others when their
// bracket closes or at the end.
//
// The tree and the delimiter stack are linked lists with stable iterators, so pairing and
// bracket lookup cost no index searches: pathological input stays close to linear.
#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QVarLengthArray>
#include <QtCore/QString>

#include <array>
#include <bitset>
#include <functional>
#include <list>
#include <memory_resource>
#include <optional>

#include "markdown/ast.h"
#include "markdown/document.h"
#include "markdown/node_arena.h"
#include "markdown/util.h"

namespace markdown {

class InlineParser;
class DelimiterSyntax;

class InlineSyntax {
 public:
  // firstChars: the ASCII code units a match can begin with ("" for any), a cheap pre-test.
  InlineSyntax(const char *pattern, std::optional<char16_t> startCharacter,
               const char *firstChars);
  virtual ~InlineSyntax() = default;

  const QRegularExpression &pattern() const { return pattern_; }
  std::optional<char16_t> startCharacter() const { return startCharacter_; }
  bool mayStartWith(char16_t c) const;
  bool anyStart() const { return firstChars_.none(); }
  // Whether a match may have c as its second code unit (any code unit, or none, when unset).
  bool maySecond(char16_t c) const { return secondChars_.none() || (c < 128 && secondChars_.test(c)); }
  bool anySecond() const { return secondChars_.none(); }

  bool tryMatch(InlineParser &parser) const;
  // Length of the match anchored at pos, or -1. The default runs pattern(), or for the
  // simple patterns (a literal, a run of one character) an equivalent scan; syntaxes that
  // read groups get the match in `match`.
  virtual qsizetype matchAt(InlineParser &parser, qsizetype pos,
                            std::optional<QRegularExpressionMatch> &match) const;
  // The pattern itself, anchored at pos (tests compare the scans with it).
  qsizetype patternMatchAt(const QString &text, qsizetype pos) const;
  // Returns whether the matched text is consumed. `match` is null for scanned matches.
  virtual bool onMatch(InlineParser &parser, const QRegularExpressionMatch *match,
                       qsizetype length) const = 0;
  // Whether a match always stays plain text and adds no node.
  virtual bool keepsText() const { return false; }
  // Whether it may match inside a run the word syntax matches: it may start at a letter or a
  // digit, or at a space or tab with a letter, digit, space or tab next.
  virtual bool mayMatchInWordRun() const;

 protected:
  // The pattern is this literal text / one or more of this character.
  void setLiteral(const QString &literal) { literal_ = literal; }
  void setRunCharacter(char16_t c) { runCharacter_ = c; }
  // Every match is at least two code units long and its second is one of these.
  void setSecondChars(const char *chars);

 private:
  QString literal_;
  char16_t runCharacter_ = 0;
  QRegularExpression pattern_;
  std::optional<char16_t> startCharacter_;
  std::bitset<128> firstChars_;
  std::bitset<128> secondChars_;
};

// Matched characters stay plain text.
class TextSyntax : public InlineSyntax {
 public:
  TextSyntax(const char *pattern, std::optional<char16_t> startCharacter, const char *firstChars,
             const QString &literal = {});
  bool onMatch(InlineParser &parser, const QRegularExpressionMatch *,
               qsizetype length) const override;
  bool keepsText() const override { return true; }
};

class InlineHtmlSyntax final : public TextSyntax {
 public:
  InlineHtmlSyntax();
  qsizetype matchAt(InlineParser &parser, qsizetype pos,
                    std::optional<QRegularExpressionMatch> &match) const override;
};

// "[ \tA-Za-z0-9]*[A-Za-z0-9](?=\s)": matched by a scan that remembers its run, because the
// pattern tried at every position of a long word would cost quadratic time.
class WordTextSyntax final : public TextSyntax {
 public:
  WordTextSyntax();
  qsizetype matchAt(InlineParser &parser, qsizetype pos,
                    std::optional<QRegularExpressionMatch> &match) const override;
};

// "&[#a-zA-Z0-9]*;": character references stay text, except that a document asking for it
// gets a numeric reference to a white-space character ("&#32;", "&#x0A;") as that character.
class EntityTextSyntax final : public TextSyntax {
 public:
  EntityTextSyntax();
  qsizetype matchAt(InlineParser &parser, qsizetype pos,
                    std::optional<QRegularExpressionMatch> &match) const override;
  bool onMatch(InlineParser &parser, const QRegularExpressionMatch *match,
               qsizetype length) const override;
  bool keepsText() const override { return false; }  // a space reference may become a node
};

class EmailAutolinkSyntax final : public InlineSyntax {
 public:
  EmailAutolinkSyntax();
  qsizetype matchAt(InlineParser &parser, qsizetype pos,
                    std::optional<QRegularExpressionMatch> &match) const override;
  bool onMatch(InlineParser &parser, const QRegularExpressionMatch *match,
               qsizetype length) const override;
};

class AutolinkSyntax final : public InlineSyntax {
 public:
  AutolinkSyntax();
  qsizetype matchAt(InlineParser &parser, qsizetype pos,
                    std::optional<QRegularExpressionMatch> &match) const override;
  bool onMatch(InlineParser &parser, const QRegularExpressionMatch *match,
               qsizetype length) const override;
};

class LineBreakSyntax final : public InlineSyntax {
 public:
  LineBreakSyntax();
  qsizetype matchAt(InlineParser &parser, qsizetype pos,
                    std::optional<QRegularExpressionMatch> &match) const override;
  bool onMatch(InlineParser &parser, const QRegularExpressionMatch *match,
               qsizetype length) const override;
  // Its spaces end at a line feed; a word run's spaces end at a letter or digit.
  bool mayMatchInWordRun() const override { return false; }
};

class EscapeSyntax final : public InlineSyntax {
 public:
  EscapeSyntax();
  qsizetype matchAt(InlineParser &parser, qsizetype pos,
                    std::optional<QRegularExpressionMatch> &match) const override;
  bool onMatch(InlineParser &parser, const QRegularExpressionMatch *match,
               qsizetype length) const override;
};

struct DelimiterTag {
  QString tag;
  int indicatorLength;
};

// An entry of the parser's tree: a node, and whether it is a Text (told without reading the
// node, which a long tree no longer holds in the caches).
struct TreeEntry {
  NodePtr node;
  bool text = false;
};
// The parser's tree: a list whose nodes come from the parser's arena.
using InlineTree = std::list<TreeEntry, ArenaAllocator<TreeEntry>>;

// One entry of the delimiter stack: a run of "*", "_", "~" or "`", or the opening bracket of a
// link or an image. Its state is plain fields, read at every step of the pairing.
class Delimiter {
 public:
  virtual ~Delimiter() = default;
  int length() const { return length_; }
  bool isActive() const { return active_; }
  void setActive(bool active) { active_ = active; }
  bool canOpen() const { return canOpen_; }
  bool canClose() const { return canClose_; }
  // The opening bracket of a link or an image, not a run.
  bool isBracket() const { return bracket_; }
  // Brings the node's text to the delimiter's length.
  void sync() const;

  char16_t character = 0;
  // The Text in the tree that holds the characters (the tree owns it while the delimiter is on
  // the stack), and where it sits there.
  Text *node = nullptr;
  InlineTree::iterator treeIt;
  const DelimiterSyntax *syntax = nullptr;
  // Push order; the stack is always sorted by it.
  qint64 seq = 0;

 protected:
  Delimiter(int length, bool canOpen, bool canClose, bool bracket)
      : length_(length), canOpen_(canOpen), canClose_(canClose), bracket_(bracket) {}
  int length_;

 private:
  bool canOpen_;
  bool canClose_;
  bool bracket_;
  bool active_ = true;
};

class DelimiterRun final : public Delimiter {
 public:
  DelimiterRun(int length, bool canOpen, bool canClose) : Delimiter(length, canOpen, canClose, false) {}
  // Drops k characters; the node's text follows at sync() (a run is one repeated character).
  void shorten(int k) { length_ -= k; }
  QString toString() const;
};

// The opening bracket of a link or an image.
class SimpleDelimiter final : public Delimiter {
 public:
  SimpleDelimiter(int length, qsizetype endPosition)
      : Delimiter(length, true, false, true), endPosition(endPosition) {}
  const qsizetype endPosition;
};

// Delimiters live in their parser's arena: dropping one runs its destructor only.
struct DestroyDelimiter {
  void operator()(Delimiter *d) const { d->~Delimiter(); }
};
using DelimiterPtr = std::unique_ptr<Delimiter, DestroyDelimiter>;

using ChildrenFunction = std::function<NodeList()>;

class DelimiterSyntax : public InlineSyntax {
 public:
  DelimiterSyntax(const char *pattern, std::optional<char16_t> startCharacter,
                  const char *firstChars, bool requiresDelimiterRun, bool allowIntraWord,
                  std::vector<DelimiterTag> tags);
  bool onMatch(InlineParser &parser, const QRegularExpressionMatch *,
               qsizetype length) const override;
  virtual NodePtr close(InlineParser &parser, Delimiter &opener, Delimiter *closer,
                        const QString &tag, const ChildrenFunction &getChildren) const;
  const std::vector<DelimiterTag> &tags() const { return tags_; }
  bool requiresDelimiterRun() const { return requiresDelimiterRun_; }
  bool allowIntraWord() const { return allowIntraWord_; }

 private:
  bool requiresDelimiterRun_;
  bool allowIntraWord_;
  std::vector<DelimiterTag> tags_;  // ascending indicator length
};

class LabelSyntax final : public DelimiterSyntax {
 public:
  LabelSyntax();
};
class EmphasisSyntax final : public DelimiterSyntax {
 public:
  EmphasisSyntax();
};
class StrikethroughSyn final : public DelimiterSyntax {
 public:
  StrikethroughSyn();
};
class CodeSyntax final : public DelimiterSyntax {
 public:
  CodeSyntax();
};

struct InlineLink {
  QString destination;
  std::optional<QString> title;
};

class LinkSyntax : public DelimiterSyntax {
 public:
  explicit LinkSyntax(const char *pattern = R"(\[)", char16_t startCharacter = '[');
  // The link or image closed by the "]" at the parser's position, or nullptr.
  NodePtr closeLink(InlineParser &parser, SimpleDelimiter &opener,
                    const ChildrenFunction &getChildren) const;

 protected:
  virtual NodePtr createNode(InlineParser &parser, const QString &destination, const std::optional<QString> &title,
                             const ChildrenFunction &getChildren) const;

 private:
  NodePtr resolveReference(InlineParser &parser, const std::function<QString()> &label,
                           const ChildrenFunction &getChildren) const;
};

class ImageSyntax final : public LinkSyntax {
 public:
  ImageSyntax();

 protected:
  NodePtr createNode(InlineParser &parser, const QString &destination, const std::optional<QString> &title,
                     const ChildrenFunction &getChildren) const override;
};

// Link parsing steps, exposed for tests; each starts at the parser's position.
std::optional<InlineLink> parseInlineLink(InlineParser &parser);
std::optional<QString> parseReferenceLinkLabel(InlineParser &parser);

class InlineParser {
 public:
  InlineParser(QString source, Document &document);
  InlineParser(const InlineParser &) = delete;
  InlineParser &operator=(const InlineParser &) = delete;
  ~InlineParser() {
    if (sharedNodes_) sharedNodes_->releaseMaker();
  }
  NodeList parse();

  void writeText();
  void addNode(std::shared_ptr<Text> node) { tree.emplace_back(std::move(node), true); }
  void addNode(std::shared_ptr<Element> node) { tree.emplace_back(std::move(node), false); }
  // Position and start both move n code units ahead.
  void consume(qsizetype n) {
    pos += n;
    start = pos;
  }
  void advanceBy(qsizetype n) { pos += n; }
  bool isDone() const { return pos >= source.size(); }
  char16_t charAt(qsizetype i) const { return source.at(i).unicode(); }

  // A delimiter made in the parser's arena.
  template <typename D, typename... Args>
  std::unique_ptr<D, DestroyDelimiter> makeDelimiter(Args &&...args) {
    return std::unique_ptr<D, DestroyDelimiter>(
        std::pmr::polymorphic_allocator<D>(&arena_).template new_object<D>(std::forward<Args>(args)...));
  }
  // The memory of the parse's nodes and child lists: the document's node memory when it has
  // one, else memory the parse's nodes share.
  std::pmr::memory_resource *nodeMemory() {
    if (document.nodeMemory) [[likely]]
      return document.nodeMemory;
    if (!sharedNodes_) sharedNodes_ = SharedNodeMemory::create();
    return sharedNodes_;
  }
  template <typename N, typename... Args>
  std::shared_ptr<N> makeNode(Args &&...args) {
    return std::allocate_shared<N>(std::pmr::polymorphic_allocator<N>(nodeMemory()), std::forward<Args>(args)...);
  }
  // An empty child list.
  NodeList makeList() { return NodeList(nodeMemory()); }
  NodeList oneNodeList(NodePtr node) {
    NodeList list = makeList();
    list.push_back(std::move(node));
    return list;
  }
  // Moves the tree's nodes in [first, last) into a new child list and drops them from the tree:
  // the count, then one walk that moves and unlinks (a long tree is out of the caches, and each
  // step of a walk waits on the memory).
  NodeList takeNodes(InlineTree::iterator first, InlineTree::iterator last) {
    return takeNodes(first, size_t(std::distance(first, last)), nodeMemory());
  }
  NodeList takeNodes(InlineTree::iterator first, size_t count, std::pmr::memory_resource *memory) {
    NodeList list(count, memory);
    bool text = false;
    for (NodePtr &slot : list) {
      adjacentTexts_ |= text && first->text;
      text = first->text;
      slot = std::move(first->node);
      first = tree.erase(first);
    }
    return list;
  }
  // Pushes a delimiter and appends its node to the tree.
  void pushDelimiter(DelimiterPtr delimiter, std::shared_ptr<Text> node);

  const QString source;
  Document &document;
  // No lone surrogates: matches may skip the engine's own check. Found at the first match
  // that asks (most texts never do).
  bool sourceValid() {
    if (sourceValid_ < 0) sourceValid_ = isValidUtf16(source) ? 1 : 0;
    return sourceValid_ == 1;
  }
  qsizetype pos = 0;
  qsizetype start = 0;

 private:
  // The list nodes of the tree, and the delimiters with the stack's list nodes, freed together
  // with the parser. The tree's nodes have an arena of their own so that a walk along the tree
  // reads memory in order.
  std::array<std::byte, 8192> treeBlock_;
  NodeArena treeArena_{treeBlock_.data(), treeBlock_.size()};
  std::array<std::byte, 8192> firstBlock_;
  NodeArena arena_{firstBlock_.data(), firstBlock_.size()};

 public:
  InlineTree tree{ArenaAllocator<TreeEntry>(&treeArena_)};

  // Scan caches of the hand-written matchers: the end of a run of code units of one class,
  // remembered for every later position inside the same run.
  struct RunCache {
    qsizetype from = -1;
    qsizetype end = -1;
    qsizetype extra = -1;
  };
  RunCache wordRun;
  RunCache spaceRun;
  RunCache linkStop;
  qsizetype lastGreaterThan = -2;
  qsizetype lastCloseParen = -2;
  // Code units that link destinations, titles and labels may still scan. Ordinary text
  // scans each link once; input built to rescan the same tail at every bracket runs out and
  // its brackets stay text, which keeps parsing linear.
  qint64 linkScanBudget = 0;

 private:
  int sourceValid_ = -1;
  SharedNodeMemory *sharedNodes_ = nullptr;
  // Whether a list taken from the tree holds two texts side by side.
  bool adjacentTexts_ = false;
  using Stack = std::list<DelimiterPtr, ArenaAllocator<DelimiterPtr>>;
  using StackIt = Stack::iterator;
  void linkOrImage();
  void skipPlainText();
  // The bits of the syntaxes that may match at i, by its code unit and the next.
  quint32 candidatesAt(qsizetype i) const;
  // Where the search for an opener stops, per delimiter character and closer length mod 3, as
  // push sequence numbers: no opener for such a closer lies at or below it.
  struct OpenersBottom {
    qint64 bottomSeq;  // the bottom entry's, or -1
    QVarLengthArray<std::pair<char16_t, std::array<qint64, 3>>, 4> entries;
    std::array<qint64, 3> &of(char16_t c) {
      for (auto &e : entries)
        if (e.first == c) return e.second;
      entries.push_back({c, {bottomSeq, bottomSeq, bottomSeq}});
      return entries.back().second;
    }
  };
  // Pairs the delimiter runs above a bracket with openers above it, and drops them all.
  void processDelimiterRun(StackIt bottom);
  // Pairs the runs from cur on, as closers, with the openers below them and above the bottom
  // entry (any without one).
  void pairRuns(StackIt cur, std::optional<StackIt> bottom, OpenersBottom &openersBottom);
  // Pairs the runs pushed since the last call unless a bracket is open. Outside brackets, runs
  // pair as the text goes, in the order and with the bottoms that pairing them all at the end
  // would have (a closer only looks below itself), while their nodes are still in the caches.
  void pairOutsideBrackets();
  StackIt removeDelimiter(StackIt it);
  void combineAdjacentText(NodeList &nodes);

  // The syntaxes in the order they are tried, per ASCII code unit the bits of those that can
  // start there, and per ASCII code unit the bits of those that may have it second.
  struct SyntaxTable {
    std::vector<std::shared_ptr<const InlineSyntax>> documentSyntaxes;
    bool joinKeptText = false;
    std::vector<const InlineSyntax *> syntaxes;
    std::array<quint32, 128> dispatch{};
    std::array<quint32, 128> second{};
    quint32 any = 0;
    quint32 anySecond = 0;  // after a code unit past ASCII, or at the end
    quint32 wordBit = 0;  // the word syntax's bit
    quint32 lineBreakBit = 0;  // the line break syntax's bit
    std::array<bool, 128> stops{};  // where a plain-text skip looks closer: "]" or a syntax may start
  };
  std::shared_ptr<const SyntaxTable> table_;
  Stack stack_{ArenaAllocator<DelimiterPtr>(&arena_)};
  std::vector<StackIt> brackets_;
  qint64 nextSeq_ = 0;
  OpenersBottom outsideBottoms_{-1, {}};
  qint64 pairedSeq_ = -1;  // the last run pairOutsideBrackets() looked at
};

// The shared syntax lists of every parser.
const std::vector<std::shared_ptr<const InlineSyntax>> &defaultInlineSyntaxes();
std::shared_ptr<const InlineSyntax> inlineHtmlSyntax();

}  // namespace markdown
