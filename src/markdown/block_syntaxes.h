// The block syntaxes and their shared patterns. Each pattern is a hand translation of an
// ECMAScript pattern (non-Unicode, single-line mode); the original stands beside it.
#pragma once

#include <array>
#include <optional>

#include "markdown/block_parser.h"

namespace markdown {

namespace block_patterns {
const QRegularExpression &empty();
// Whether a line matches empty(): nothing but spaces and tabs, tested without the engine (which
// would first check the whole line's encoding).
bool isEmptyLine(QStringView line);
const QRegularExpression &setext();
const QRegularExpression &header();
// A match of checkbox() by character tests: where its text (group 1) starts.
std::optional<qsizetype> checkboxTextStart(QStringView line);
// A match of header() by character tests: where the run of "#" starts and ends (group 1); the
// text (group 2) runs from one past its end to the end of the line.
std::optional<std::pair<qsizetype, qsizetype>> headerStart(QStringView line);
const QRegularExpression &checkbox();
const QRegularExpression &blockquote();
const QRegularExpression &indent();
const QRegularExpression &code();
const QRegularExpression &codeFence();
const QRegularExpression &hr();
const QRegularExpression &ol();
const QRegularExpression &ul();
// A match of ol() (ordered) or ul() by character tests: the offsets of its groups, each a
// start and an end; the last four are -1 when the marker ends the line.
struct ListItemStart {
  std::array<qsizetype, 2> preceding, digits, marker, whole, first, rest, content;
  // Group n (1 to 7) as the pattern's match captures it.
  QString captured(const QString &line, int n) const;
};
std::optional<ListItemStart> listItemStart(QStringView line, bool ordered);
const QRegularExpression &indentSpace();
const QRegularExpression &htmlStart();
const QRegularExpression &blockTag();
const QRegularExpression &otherTag();
}  // namespace block_patterns

// Heading text of an ATX heading line that matches block_patterns::header().
QString headerText(const QString &line, int *level);

class EmptyBlockSyntax final : public BlockSyntax {
 public:
  const QRegularExpression *pattern() const override { return &block_patterns::empty(); }
  bool canParse(BlockParser &parser) const override;
  NodePtr parse(BlockParser &parser) const override;
};

class BlockTagBlockHtmlSyntax : public BlockSyntax {
 public:
  bool canParse(BlockParser &parser) const override;
  NodePtr parse(BlockParser &parser) const override;
};

class OtherTagBlockHtmlSyntax final : public BlockTagBlockHtmlSyntax {
 public:
  bool canParse(BlockParser &parser) const override;
  bool canEndBlock(BlockParser &) const override { return false; }
};

class LongBlockHtmlSyntax final : public BlockSyntax {
 public:
  LongBlockHtmlSyntax(const char *start, const char *end);
  const QRegularExpression *pattern() const override { return &start_; }
  bool canParse(BlockParser &parser) const override;
  NodePtr parse(BlockParser &parser) const override;

 private:
  QRegularExpression start_;
  QRegularExpression end_;
};

class SetextHeaderSyntax final : public BlockSyntax {
 public:
  bool canParse(BlockParser &parser) const override;
  NodePtr parse(BlockParser &parser) const override;
};

class HeaderSyntax final : public BlockSyntax {
 public:
  const QRegularExpression *pattern() const override { return &block_patterns::header(); }
  bool canParse(BlockParser &parser) const override;
  NodePtr parse(BlockParser &parser) const override;
};

// Quotes and checkboxes: a marker per line, lazy continuation lines, nested blocks.
class ContainerSyntax : public BlockSyntax {
 public:
  bool canParse(BlockParser &parser) const override;
  QStringList parseChildLines(BlockParser &parser) const;

 protected:
  virtual char16_t marker() const = 0;
  // Where the text after the line's marker starts (the pattern's group 1), or none.
  virtual std::optional<qsizetype> textStart(const QString &line) const;
};

class CheckboxSyntax final : public ContainerSyntax {
 public:
  const QRegularExpression *pattern() const override { return &block_patterns::checkbox(); }
  NodePtr parse(BlockParser &parser) const override;

 protected:
  std::optional<qsizetype> textStart(const QString &line) const override {
    return block_patterns::checkboxTextStart(line);
  }

 protected:
  char16_t marker() const override { return '-'; }
};

class BlockquoteSyntax final : public ContainerSyntax {
 public:
  const QRegularExpression *pattern() const override { return &block_patterns::blockquote(); }
  NodePtr parse(BlockParser &parser) const override;

 protected:
  char16_t marker() const override { return '>'; }
};

class HorizontalRuleSyntax final : public BlockSyntax {
 public:
  const QRegularExpression *pattern() const override { return &block_patterns::hr(); }
  bool canParse(BlockParser &parser) const override;
  NodePtr parse(BlockParser &parser) const override;
};

class FencedCodeBlockSyntax final : public BlockSyntax {
 public:
  const QRegularExpression *pattern() const override { return &block_patterns::codeFence(); }
  bool canParse(BlockParser &parser) const override;
  NodePtr parse(BlockParser &parser) const override;
};

class ListSyntax : public BlockSyntax {
 public:
  bool canParse(BlockParser &parser) const override;
  bool canEndBlock(BlockParser &parser) const override;
  NodePtr parse(BlockParser &parser) const override;

 protected:
  virtual QString listTag() const = 0;
};

class OrderedListSyntax final : public ListSyntax {
 public:
  const QRegularExpression *pattern() const override { return &block_patterns::ol(); }

 protected:
  QString listTag() const override { return QStringLiteral("ol"); }
};

class UnorderedListSyntax final : public ListSyntax {
 public:
  const QRegularExpression *pattern() const override { return &block_patterns::ul(); }

 protected:
  QString listTag() const override { return QStringLiteral("ul"); }
};

class ParagraphSyntax final : public BlockSyntax {
 public:
  bool canParse(BlockParser &) const override { return true; }
  bool canEndBlock(BlockParser &) const override { return false; }
  NodePtr parse(BlockParser &parser) const override;
  static const ParagraphSyntax &instance();
};

// A link reference definition that covers the whole text, stored into the document.
bool parseReflinkDefinition(Document &document, const QString &text);

}  // namespace markdown
