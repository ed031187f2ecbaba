// The two visitors of the markdown reader: one turns a parsed block into document nodes, the
// other turns inline nodes into attributed text (or an image or file reference).
#pragma once

#include <QtCore/QHash>
#include <QtCore/QStack>
#include <QtCore/QVarLengthArray>

#include <memory_resource>
#include <vector>

#include "markdown/ast.h"
#include "markdown/document.h"
#include "markdown/node_arena.h"
#include "rich_editor/core/document_node.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/infrastructure/attributed_text.h"

namespace markdown {

// Builds one attributed text from inline nodes. Each open element is a frame over the
// characters written since it opened; its attribution covers them when it closes.
class InlineMarkdownToDocument : public NodeVisitor {
 public:
  // sizeHint: the length of the markdown read, which the text rarely exceeds.
  explicit InlineMarkdownToDocument(qsizetype sizeHint = 0) {
    text_.reserve(sizeHint);
  }
  void visitText(Text &text) override;
  bool visitElementBefore(Element &element) override;
  void visitElementAfter(Element &element) override;

  // The text read, once the visit is over; it may take the characters, so it is asked once.
  AttributedTextPtr takeAttributedText();
  // The paragraph is one "![alt](source)" and nothing else (a block's markdown).
  bool isMedia() const { return source_.has_value() && aloneImage(); }
  QString source() const { return source_.value_or(QString()); }
  const QString &alt() const { return alt_; }

 private:
  // An image written with other text stays in the text as its markdown, so nothing is lost.
  bool aloneImage() const { return images_ == 1 && plainCharacters_ == 0; }

  // An open element: where its characters start and its tag's kind.
  struct Frame {
    int start;
    int tag;
  };

  QString text_;
  int plainCharacters_ = 0;
  int images_ = 0;
  QVarLengthArray<Frame, 16> frames_;
  QVarLengthArray<AttributionSpan, 8> spans_;  // in the order the elements closed
  QStack<QString> targets_;       // of the links open around the text
  std::optional<QString> source_;
  QString alt_;
};

// The inline context of the note reader (characters, not HTML entities; break texts kept; space
// references decoded; kept text joined), one per thread: inline parsing only reads it. Its
// nodes come from the thread's InlineNodeMemory: parse with it only while one is in scope; its
// texts view the parsed text: keep that text until the nodes are gone.
Document &noteInlineDocument();

// The memory of the note reader's inline nodes: one block per thread, all of it free again when
// the scope ends (after the nodes it holds are gone).
class InlineNodeMemory {
 public:
  InlineNodeMemory() = default;
  InlineNodeMemory(const InlineNodeMemory &) = delete;
  InlineNodeMemory &operator=(const InlineNodeMemory &) = delete;
  ~InlineNodeMemory() { memory().release(); }
  static NodeArena &memory();
};
// The links of one reading of a note, while it runs on this thread: a note links to few
// addresses many times over, and each is parsed once a reading. Each place keeps its address's
// hash, so that growing the table and most lookups read no address. The table stops growing at
// 1,024 places: past them an address that finds no free place near its own takes that one, so
// that a note of many different addresses neither grows it further nor pushes the addresses in
// use out of the caches. Nothing is kept from one reading to the next, so a
// reading costs what its own links cost.
class NoteLinks {
 public:
  NoteLinks() : outer_(current_) { current_ = this; }
  ~NoteLinks() { current_ = outer_; }
  NoteLinks(const NoteLinks &) = delete;
  NoteLinks &operator=(const NoteLinks &) = delete;
  // That of the reading under way, or null.
  static NoteLinks *current() { return current_; }

  // The link kept for the target (whose qHash with the global seed is `hash`), or null.
  const Attribution *find(const QString &target, size_t hash) const;
  void keep(const QString &target, size_t hash, const Attribution &link);

 private:
  struct Place {
    size_t hash = 0;
    QString target;
    Attribution link;  // none: the place is free
  };
  void grow();
  // The first free place near the hash's own, or null.
  Place *freeNear(size_t hash);

  std::vector<Place> places_;  // a power of two of them, made with the first link
  size_t kept_ = 0;
  NoteLinks *outer_;
  static thread_local NoteLinks *current_;
};

// The inline text of an element's text content.
AttributedTextPtr parseInlineText(const Element &element);
// The node of a paragraph's text: a block of the kind its lone "![alt](source)" names, or a
// text paragraph.
DocumentNodePtr paragraphNode(const QString &text);

class MarkdownToDocument : public NodeVisitor {
 public:
  void visitText(Text &) override {}
  bool visitElementBefore(Element &element) override;
  void visitElementAfter(Element &element) override;
  const QList<DocumentNodePtr> &nodes() const { return nodes_; }

 private:
  QList<DocumentNodePtr> nodes_;
  QStack<ListItemType> listTypes_;
};

}  // namespace markdown
