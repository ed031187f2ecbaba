// Block level of the markdown parser. A BlockParser walks a list of lines; at each position the
// first BlockSyntax that accepts the current line consumes one block and yields one node (or
// none). A "line" may hold line feeds: the note reader hands over whole blank-line chunks.
#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <vector>

#include "markdown/ast.h"
#include "markdown/document.h"

namespace markdown {

class BlockSyntax;

// Count of leading spaces and the code unit after them (0 at the end of the line).
struct LineStart {
  LineStart() = default;
  explicit LineStart(const QString &line);
  int spaces = 0;
  char16_t first = 0;
};

class BlockParser {
 public:
  // Containers nested deeper than this read their content as paragraph text, so pathological
  // input ("> > > …" a megabyte long) cannot recurse without bound.
  static constexpr int kMaxNesting = 64;

  BlockParser(QStringList lines, Document &document, int depth = 0);

  NodeList parseLines();

  const QStringList &lines() const { return lines_; }
  Document &document() { return document_; }
  const std::vector<const BlockSyntax *> &blockSyntaxes() const { return blockSyntaxes_; }
  int depth() const { return depth_; }

  const QString &current() const { return lines_.at(pos_); }
  // The current line's start, counted once however many syntaxes ask.
  const LineStart &currentStart() {
    if (startPos_ != pos_) {
      start_ = LineStart(current());
      startPos_ = pos_;
    }
    return start_;
  }
  // The line n places after the current one, or nullptr past the end.
  const QString *peek(int linesAhead) const;
  void advance() { ++pos_; }
  bool isDone() const { return pos_ >= lines_.size(); }
  int position() const { return pos_; }
  // Done, or some syntax that can end a block accepts the current line.
  bool blockEnd();
  // Indent number of the first line: leading white space (two or more) divided by two.
  QString indentNumber() const;

  bool encounteredBlankLine = false;

  // Cached per-line answers for the setext heading look-ahead (linear in the line count).
  bool setextLookahead();

 private:
  QStringList lines_;
  Document &document_;
  std::vector<const BlockSyntax *> blockSyntaxes_;
  int pos_ = 0;
  int depth_ = 0;
  int setextScanFrom_ = -1;
  int setextScanStop_ = -1;
  bool setextScanHit_ = false;
  int startPos_ = -1;
  LineStart start_;
};

class BlockSyntax {
 public:
  virtual ~BlockSyntax() = default;
  virtual const QRegularExpression *pattern() const { return nullptr; }
  // Default: the pattern matches the current line.
  virtual bool canParse(BlockParser &parser) const;
  virtual bool canEndBlock(BlockParser &) const { return true; }
  // Consumes at least one line; may yield no node.
  virtual NodePtr parse(BlockParser &parser) const = 0;
};

// Syntaxes shared by every parser, in the order they are tried after the document's own.
const std::vector<const BlockSyntax *> &standardBlockSyntaxes();
std::shared_ptr<const BlockSyntax> fencedCodeBlockSyntax();

// True when no block pattern but the paragraph's matches the line.
bool interpretableAsParagraph(const QString &line);
bool interpretableAsParagraph(const QString &line, const LineStart &start);

}  // namespace markdown
