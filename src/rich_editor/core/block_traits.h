// What the libraries that handle a document ask of a block kind (a node
// selected as a whole): how markdown reads and writes it, the form a PDF page
// gives it, whether it makes a note non-empty, on which side of it the block
// caret stands, and the block its insert command makes. Each kind's entry is
// written once, beside the others in blockTraitsList() (as the view lists its
// builders); the store format, the PDF mapping, the controller and the page
// ask blockTraitsOf(node) instead of testing for the kinds one by one.
#pragma once
#include "rich_editor/core/document_node.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

// A block stored as the markdown "![alt](source)", a paragraph of its own.
struct MediaMarkdown {
  QString alt;
  QString source;
};

// What a PDF page shows of a block.
struct PrintedBlock {
  enum class Form { rule, picture, table, fileCard };
  Form form = Form::fileCard;
  QString source, alt;                   // a picture's
  QList<QStringList> rows;               // a table's
  std::optional<QStringList> colAlign;   // a table's
};

struct BlockTraits {
  // The kind's DocumentNode::typeName().
  QString typeName;

  // Markdown. The node of a lone "![alt](source)" when the source is of this
  // kind, else null (kinds are asked in the list's order); its alt text and
  // source as stored; the alt text the exports for other programs show.
  std::function<DocumentNodePtr(const QString &alt, const QString &source)> fromMedia;
  std::function<MediaMarkdown(const DocumentNode &)> toMedia;
  std::function<QString(const DocumentNode &)> exportedAlt;
  // The id-free fields a document dump shows, in order.
  std::function<QList<QPair<QString, QVariant>>(const DocumentNode &)> fields;

  std::function<PrintedBlock(const DocumentNode &)> printed;

  // Whether the block alone makes a note non-empty (a rule does not).
  bool countsAsContent = false;
  // Whether fields of the block's own (a table's cells) take the keys while
  // one of them holds the focus.
  bool hasInputs = false;
  // The block caret's side (true: after the block); unset for kinds without one.
  std::function<bool(const DocumentNode &)> isRight;
  std::function<void(DocumentNode &, bool)> setIsRight;

  // The new block the kind's insert command places, from the source and name
  // the command has (a picture's name is its placeholder caption).
  std::function<DocumentNodePtr(const QString &source, const QString &name)> make;
};

// Every block kind, in the order markdown reading asks them.
const QList<BlockTraits> &blockTraitsList();
// The entry of the node's kind; null for text nodes.
const BlockTraits *blockTraitsOf(const DocumentNode &node);
// The entry of a kind by its type name; null when none.
const BlockTraits *blockTraitsNamed(QStringView typeName);
