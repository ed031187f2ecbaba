// Small builders shared by the text layer's tests.
#pragma once
#include "rich_editor/core/document.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/infrastructure/attributed_text.h"

#include <initializer_list>
#include <ostream>
#include <utility>

// A text with spans given as (attribution, start, end) triples, ends included.
inline AttributedTextPtr styled(const QString &text,
                                std::initializer_list<std::tuple<Attribution, int, int>> spans = {}) {
  auto t = AttributedText::create(text);
  // The spans are added in the order given. For "bold", the triple (boldAttribution, 0, 3) covers
  // all four letters.
  for (const auto &[a, s, e] : spans) t->spans().addAttribution(a, s, e);
  return t;
}

inline ParagraphNodePtr paragraph(const QString &id, const QString &text, QVariantMap metadata = {}) {
  return ParagraphNode::create(id, AttributedText::create(text), std::move(metadata));
}

// Metadata holding nothing but a block type, fit both for building a paragraph and for comparing a
// node's whole metadata.
inline QVariantMap blockType(const Attribution &a) { return {{ParagraphNode::blockTypeKey, QVariant::fromValue(a)}}; }

inline DocumentPosition textPos(const QString &id, int offset, TextAffinity a = TextAffinity::downstream) {
  return {id, TextNodePosition(offset, a)};
}
// A position in a node without text, such as an image or a rule, which has no offset to give.
inline DocumentPosition blockPos(const QString &id) { return {id, BinaryNodePosition()}; }
inline DocumentSelection caret(const DocumentPosition &p) { return DocumentSelection::collapsed(p); }

// The spans of a text as (attribution id, start, end) for readable asserts.
inline QList<std::tuple<QString, int, int>> spansOf(const AttributedText &t) {
  // Collapsing cuts the text wherever the set of attributions changes. Bold on 0 to 5 with italics
  // on 2 to 3 comes out as the bold runs 0-1, 2-3 and 4-5, which the loop below joins again into
  // (bold, 0, 5).
  QList<std::tuple<QString, int, int>> out;
  for (const auto &run : t.spans().collapseSpans(int(t.text().size())))
    for (const auto &a : run.attributions) out.append({a.id(), run.start, run.end});
  // Merge runs of the same attribution into spans.
  QList<std::tuple<QString, int, int>> merged;
  // The runs come in text order with their attributions mixed. Sorting by id and then start puts
  // the runs of one attribution next to each other, which the merge needs because it compares with
  // the last entry alone.
  std::sort(out.begin(), out.end());
  for (const auto &[id, s, e] : out) {
    if (!merged.isEmpty() && std::get<0>(merged.last()) == id && std::get<2>(merged.last()) + 1 == s)
      std::get<2>(merged.last()) = e;
    else
      merged.append({id, s, e});
  }
  return merged;
}

// The index must name a text node, since the result of the cast is used without a check.
inline QString textOf(const MutableDocument &doc, int index) {
  return std::dynamic_pointer_cast<TextNode>(doc.nodes()[index])->text()->text();
}

// Readable failure messages.
inline void PrintTo(const DocumentSelection &s, std::ostream *os) { *os << s.toString().toStdString(); }
inline void PrintTo(const DocumentPosition &p, std::ostream *os) { *os << p.toString().toStdString(); }
inline void PrintTo(const NodePosition &p, std::ostream *os) { *os << p.toString().toStdString(); }
