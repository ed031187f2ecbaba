// The store format of a note's text layer: the document written as one markdown text (one
// block per node, each followed by an empty line, in this program's own dialect) and read
// back through the program's markdown parser. Neither direction fails: the writer falls back
// to plain text, the reader turns a chunk it cannot read into a paragraph of its raw text.
#pragma once

#include <QtCore/QString>

#include <vector>

#include "rich_editor/core/document.h"
#include "rich_editor/infrastructure/attributed_text.h"

namespace markdown {

// Blocks of the nodes written last, kept for the next write: a node that
// has not changed since (MutableDocument::nodeStamp) is not written again.
// One cache may serve several documents; it holds no node alive.
class MarkdownSnapshot;
class MarkdownBlockCache {
public:
  int size() const { return int(blocks_.size()); }
  // Keeps the blocks a snapshot wrote (its cache's thread, after write()).
  void keep(const MarkdownSnapshot &snapshot);

private:
  friend class MarkdownSnapshot;
  struct Block {
    quint64 stamp = 0;
    int context = 0;
    QString text;
  };
  QHash<const DocumentNode *, Block> blocks_;
  qsizetype lastLength_ = 0;
};

// A document's markdown written in two steps, the second on any thread: the
// snapshot holds the blocks of the nodes unchanged since the cache's last
// write and a copy of each changed paragraph and list item (the characters
// shared, not copied); write() writes those and joins all. Other changed
// blocks are written when the snapshot is taken. The snapshot may outlive
// the document; the cache must outlive neither.
class MarkdownSnapshot {
public:
  // With `later` false every changed block is written at once.
  MarkdownSnapshot(const MutableDocument &doc, MarkdownBlockCache *cache, bool later = true);
  ~MarkdownSnapshot();
  MarkdownSnapshot(MarkdownSnapshot &&) noexcept;
  MarkdownSnapshot &operator=(MarkdownSnapshot &&) noexcept;
  // The markdown (once; the node copies are let go).
  QString write();

private:
  friend class MarkdownBlockCache;
  struct Piece {
    QString text;
    DocumentNodePtr copy;  // a changed node written by write()
    const DocumentNode *node = nullptr;
    quint64 stamp = 0;  // 0: nothing for the cache
    int context = 0;
    bool lone = false;
    int range = 0;
  };
  std::vector<Piece> pieces_;
  qsizetype length_ = 0;
};

// The document as markdown text; the document is not changed.
QString serializeDocumentToMarkdown(const MutableDocument &doc);
// The same text, writing again only the nodes that changed since the cache's
// last write (all of them without a cache).
QString serializeDocumentToMarkdown(const MutableDocument &doc, MarkdownBlockCache *cache);
// The document as CommonMark with tables, for other programs (the exports): the
// store's blocks, except that each run of code lines is one fenced block with
// its fences on lines of their own, and each table one block of rows under a
// header row (empty for a table without one) and a delimiter row.
QString serializeDocumentForExport(const MutableDocument &doc);
// A stored text in that form.
QString exportMarkdown(const QString &stored);
// A new document of the markdown text's blocks (one empty paragraph for "").
MutableDocumentPtr deserializeMarkdownToDocument(const QString &markdown);
// The same document for a note's UTF-8 bytes as for QString::fromUtf8 of them, without the
// whole note as UTF-16 text: each chunk is decoded when it is read.
MutableDocumentPtr deserializeUtf8MarkdownToDocument(QByteArrayView utf8);

// The text with its inline attributions as markers, one marker set per collapsed span.
// Throws when the attribution spans are inconsistent.
QString toMarkdown(const AttributedText &text);

// One line per node: its kind, its id-free fields and its text with attribution spans, as
// compact JSON (for tools and tests).
QString dumpDocument(const MutableDocument &doc);

}  // namespace markdown
