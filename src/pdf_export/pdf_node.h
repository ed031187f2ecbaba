// A copy of one text-layer node with just what the PDF mapping reads. The
// mapping and the writer work on these copies, so they may run on a worker
// thread while the document itself stays on the UI thread.
#pragma once
#include "rich_editor/infrastructure/attributed_spans.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class DocumentNode;

struct PdfNode {
  enum class Kind { paragraph, listItem, rule, image, table, file, other };
  // The list kinds, in the order of ListItemType.
  enum class ListKind { ordered, unordered, checkbox, blockquote, code };

  Kind kind = Kind::other;
  QString text;
  QList<SpanMarker> markers;
  // The paragraph's block type id, when it has one.
  std::optional<QString> blockType;
  ListKind listKind = ListKind::unordered;
  int indent = 0;
  int index = 0;
  bool isCheck = false;
  QString imageUrl, altText;
  QList<QStringList> rows;
  std::optional<QStringList> colAlign;

  static PdfNode from(const DocumentNode &node);
  bool isQuoteOrCode() const {
    return kind == Kind::listItem && (listKind == ListKind::blockquote || listKind == ListKind::code);
  }
};

// The note's page groups and title, copied for the mapping.
struct PdfSource {
  QString title;
  QList<QList<PdfNode>> groups;
};
