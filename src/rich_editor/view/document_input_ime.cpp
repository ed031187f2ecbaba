/*
 * Keeps an input method's text and the document in step. Outwards, the serializer joins the
 * selection's text nodes into one string and maps the selection to offsets in it; DocumentImeInput
 * caches the result. Inwards, updateEditingValue compares the new value with current_, names the
 * kind of change and replays it through the editor operations. Insertions and deletions act at the
 * composer's selection, while a Replace applies its offsets to one node and tries to put back the
 * attributions it overwrites.
 */
#include "rich_editor/view/document_input_ime.h"

#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/infrastructure/logging.h"

#include <QRegularExpression>

// ---- serializer ----

DocumentImeSerializer::DocumentImeSerializer(const MutableDocument &document, std::optional<DocumentSelection> selection)
    : document_(document), selection_(std::move(selection)) {
  if (!selection_) return;
  QList<DocumentNodePtr> nodes;
  // A failed lookup leaves the list empty: no text and no node starts, so mapping a position
  // throws later and toTextEditingValue handles that.
  try {
    nodes = document_.getNodesInContentOrder(*selection_);
  } catch (const std::exception &) {
  }
  bool first = true;
  for (const auto &node : nodes) {
    auto *text = dynamic_cast<const TextNode *>(node.get());
    if (!text) continue;
    // Nodes go in whole, not just their selected part. "ab", an image and "cde" give "ab\ncde"
    // with starts 0 and 3. The flag is needed because a first node may be empty: "" and "x" must
    // give "\nx", which a test for empty imeText_ would miss.
    if (!first) imeText_ += QLatin1Char('\n');
    first = false;
    nodeStarts_.insert(node->id(), int(imeText_.size()));
    imeText_ += text->text()->text();
  }
}

// Needs a selection. Ends on nodes without text move inwards: the start to offset 0 of the next
// text node, the end to the end of the previous one. An image, "ab" and an image give 0 to 2 in
// "ab". None if no text lies in the range. Across nodes the result is in document order, whatever
// the selection's direction.
std::optional<DocumentSelection> DocumentImeSerializer::constrictToTextSelectionEndCaps() const {
  const int baseIndex = document_.getNodeIndexById(selection_->base.nodeId);
  const int extentIndex = document_.getNodeIndexById(selection_->extent.nodeId);
  if (baseIndex < 0 || extentIndex < 0) return std::nullopt;
  const bool extentFirst = extentIndex < baseIndex;
  const DocumentPosition start = extentFirst ? selection_->extent : selection_->base;
  const DocumentPosition end = extentFirst ? selection_->base : selection_->extent;
  const int startIndex = std::min(baseIndex, extentIndex), endIndex = std::max(baseIndex, extentIndex);
  auto isText = [&](int i) { return dynamic_cast<const TextNode *>(document_.getNodeAt(i).get()) != nullptr; };
  if (startIndex == endIndex) return isText(startIndex) ? selection_ : std::nullopt;
  std::optional<DocumentPosition> startCap, endCap;
  if (isText(startIndex)) startCap = start;
  else
    for (int i = startIndex + 1; i <= endIndex && !startCap; ++i)
      if (isText(i)) startCap = DocumentPosition{document_.getNodeAt(i)->id(), TextNodePosition(0)};
  if (isText(endIndex)) endCap = end;
  else
    for (int i = endIndex - 1; i >= startIndex && !endCap; --i)
      if (isText(i)) endCap = DocumentPosition{document_.getNodeAt(i)->id(), document_.getNodeAt(i)->endPosition()};
  if (!startCap || !endCap) return std::nullopt;
  return DocumentSelection{*startCap, *endCap};
}

int DocumentImeSerializer::documentToImePosition(const DocumentPosition &position) const {
  if (!position.nodePosition.isText())
    throw std::invalid_argument(("Can't map the given docPosition to an IME position because the "
                                 "docPosition.nodePosition is not a TextNodePosition: " +
                                 position.toString())
                                    .toStdString());
  const auto it = nodeStarts_.find(position.nodeId);
  if (it == nodeStarts_.end())
    throw std::invalid_argument(("No such document position in the IME content: " + position.toString()).toStdString());
  // Offset 1 in a node that starts at 3 is 4 in the joined text.
  return *it + position.nodePosition.offset();
}

TextEditingValue DocumentImeSerializer::toTextEditingValue() const {
  if (!selection_) return {};
  std::optional<DocumentSelection> caps;
  try {
    caps = constrictToTextSelectionEndCaps();
  } catch (const std::exception &) {
  }
  // No text node to edit, as with a lone image selected.
  if (!caps) return TextEditingValue::placeholder();
  try {
    // Keeps the direction: the base may lie after the extent.
    const bool reversed = document_.getNodeIndexById(selection_->extent.nodeId) < document_.getNodeIndexById(selection_->base.nodeId);
    const int a = documentToImePosition(caps->base), b = documentToImePosition(caps->extent);
    // Caps at 2 and 7 with the extent's node first become base 7, extent 2. Within one node
    // `reversed` is false, but the caps are then the selection itself and have its direction
    // already.
    return reversed ? TextEditingValue{imeText_, b, a} : TextEditingValue{imeText_, a, b};
  } catch (const std::exception &) {
    return {imeText_, 1, 1};
  }
}

// ---- updates ----

TextEditingValue DocumentImeInput::syncImeWithDocumentAndComposer() const {
  const MutableDocument &document = context_.editor().document();
  const auto &selection = context_.composer().selection();
  // The address alone would miss edits to the same document; the revision shows them.
  if (cache_ && cache_->document == &document && cache_->revision == document.revision() && cache_->selection == selection)
    return cache_->value;
  cache_ = Cached{&document, document.revision(), selection,
                  DocumentImeSerializer(document, selection).toTextEditingValue()};
  return cache_->value;
}

// Compares the texts alone; the first kind that fits wins, so the order of the tests matters.
ImeDiff DocumentImeInput::diff(const TextEditingValue &oldValue, const TextEditingValue &newValue, bool hasSelection) {
  const QString &O = oldValue.text, &N = newValue.text;
  // The later end of the new selection, where the caret goes after a replacement.
  const int S = std::max(newValue.selectionBase, newValue.selectionExtent);
  ImeDiff d;
  d.hasSelection = hasSelection;
  if (O == N) {
    d.type = QStringLiteral("Null");
    return d;
  }
  // "ab" to "abc" is an EndInsert of "c", "bc" to "abc" a FrondInsert of "a". An empty old text is
  // found at 0, so the whole new text counts as added at the end.
  if (N.size() > O.size() && N.contains(O)) {
    const int at = int(N.indexOf(O));
    if (at == 0) {
      d.type = QStringLiteral("EndInsert");
      d.text = N.mid(O.size());
      return d;
    }
    if (at == N.size() - O.size()) {
      d.type = QStringLiteral("FrondInsert");
      d.text = N.left(at);
      return d;
    }
  }
  // First differing offset; `differ` tells a difference at 0 from none at all.
  int i = 0;
  bool differ = false;
  for (int k = 0; k < std::min(O.size(), N.size()); ++k)
    if (O.at(k) != N.at(k)) {
      i = k;
      differ = true;
      break;
    }
  // Without a difference i is still 0, and the tail is the whole new text.
  const QString tail = N.mid(i);
  static const QRegularExpression apostrophe(QStringLiteral("[a-z]'"));
  static const QRegularExpression hanzi(QStringLiteral("[\\x{4e00}-\\x{9fa5}]"));
  // Replaces everything from the first difference to the old end: "cat" to "cut" gives start 1,
  // end 3 and text "ut".
  auto replace = [&] {
    d.type = QStringLiteral("Replace");
    d.start = i;
    d.end = int(O.size());
    d.newS = S;
    d.text = tail;
    return d;
  };
  // A letter with an apostrophe, as in "ni'hao", is typical of pinyin still being composed; its
  // absence from the tail means the text was converted. Tested before the insert and delete kinds,
  // which could otherwise claim the change.
  if ((O.contains(apostrophe) && !tail.contains(apostrophe)) || (!tail.isEmpty() && N.size() == O.size())) return replace();
  if (N.size() > O.size() && !N.contains(O)) {
    const int delta = int(N.size() - O.size());
    // "ac" to "abc": i = 1, delta = 1, and "c" follows in both, so "b" was inserted.
    if (O.mid(i) == N.mid(i + delta)) {
      d.type = QStringLiteral("MidInsert");
      d.start = i;
      d.end = int(O.size());
      d.newS = S;
      d.text = N.mid(i, delta);
      return d;
    }
    return replace();
  }
  // A shorter text that is a prefix of the old one: characters were deleted at the end.
  if (N.size() < O.size() && !differ && !N.contains(hanzi)) {
    d.type = QStringLiteral("Delete");
    d.start = 0;
    d.end = int(O.size());
    d.newS = S;
    d.text = tail;
    return d;
  }
  // Also takes a shortened prefix that contains hanzi: i is 0 there, so the old text is replaced
  // from its start by the whole new one.
  if (N.size() < O.size()) return replace();
  d.type = QStringLiteral("UnKnow");
  d.start = i;
  d.end = int(O.size());
  d.text = tail;
  return d;
}

void DocumentImeInput::updateEditingValue(const TextEditingValue &value) {
  const auto &selection = context_.composer().selection();
  const ImeDiff d = diff(current_, value, selection && !selection->isCollapsed());
  // Stored before the edit but after the comparison, so the next update is measured against this
  // value even if the edit fails.
  current_ = value;
  qCDebug(lcEditorIme) << "IME change of kind" << d.type;
  auto &ops = context_.operations();
  if (d.type == QLatin1String("EndInsert") || d.type == QLatin1String("FrondInsert") ||
      d.type == QLatin1String("MidInsert")) {
    if (d.hasSelection) ops.deleteSelection();
    insertText(d.text);
  } else if (d.type == QLatin1String("Replace")) {
    checkAttrAndInsert(d);
  } else if (d.type == QLatin1String("Delete")) {
    // Removing a selection is the whole deletion; without one, one character goes.
    if (d.hasSelection) ops.deleteSelection();
    else ops.deleteUpstream();
  }
}

// Inserts at the caret, then puts the records back on node nodeId. Their positions are from before
// the change; `minus` is added to both ends.
void DocumentImeInput::insertText(const QString &text, const QList<AttributionRecord> &attr,
                                  bool ignoreComposerAttributions, int minus, const QString &nodeId) {
  auto &ops = context_.operations();
  ops.insertCharacter(text, ignoreComposerAttributions);
  for (const AttributionRecord &r : attr) {
    auto node = std::dynamic_pointer_cast<TextNode>(context_.editor().document().getNodeById(nodeId));
    if (!node) return;
    // The record's end is inclusive, the selection's is not. A record 4 to 6 "dog" with minus 2
    // becomes 6 to 9 and is applied only if the node reads "dog" there; otherwise it is dropped.
    const int s = r.start + minus, e = r.end + minus + 1;
    if (s < 0 || e > node->text()->text().size() || node->text()->text().mid(s, e - s) != r.txt) continue;
    // The toggle works on the selection, so this moves it; checkAttrAndInsert sets the caret
    // afterwards.
    ops.addSelection(nodeId, s, e);
    ops.toggleAttributionsOnSelection({r.attr});
  }
}

// Needs a selection in the composer; its base names the node.
DocumentPosition DocumentImeInput::getPositionAt(int offset) const {
  return {context_.composer().selection()->base.nodeId, TextNodePosition(offset)};
}

void DocumentImeInput::checkAttrAndInsert(const ImeDiff &record) {
  // A copy: deleteSelection below changes the composer's own.
  const auto selection = context_.composer().selection();
  if (!selection) return;
  MutableDocument &document = context_.editor().document();
  // The node that remains when a selection is deleted: the one at its upstream end.
  const DocumentPosition first = selection->collapseUpstream(document).base;
  auto node = std::dynamic_pointer_cast<TextNode>(document.getNodeById(first.nodeId));
  if (!node) return;
  const QString nodeId = node->id();
  auto &ops = context_.operations();
  int start = record.start, end = record.end;
  QString removed;
  if (record.hasSelection) {
    if (selection->base.nodeId == selection->extent.nodeId && selection->base.nodePosition.isText() &&
        selection->extent.nodePosition.isText()) {
      const int a = selection->base.nodePosition.offset(), b = selection->extent.nodePosition.offset();
      removed = node->text()->text().mid(std::min(a, b), std::abs(a - b));
    }
    ops.deleteSelection();
  }
  // record.end counts the old text with the selected characters in it. For "hello world" with
  // "world" selected, 11 becomes 6, the length left after the deletion.
  if (!removed.isEmpty()) end -= int(removed.size());
  node = std::dynamic_pointer_cast<TextNode>(document.getNodeById(nodeId));
  if (!node) return;
  const int length = int(node->text()->text().size());
  // Start first, as it is the lower bound for end; both must lie in the node's present text.
  start = std::clamp(start, 0, length);
  end = std::clamp(end, start, length);
  QList<AttributionRecord> records;
  // Attributions are saved before the range is deleted. The span range is inclusive, so an empty
  // one would come out inverted.
  if (end > start) {
    for (const auto &span : node->text()->getAttributionSpansInRange([](const Attribution &) { return true; },
                                                                      {start, end - 1}))
      records.append({node->text()->text().mid(span.start, span.end - span.start + 1), span.start, span.end,
                      span.attribution});
  }
  ops.addSelection(nodeId, start, end);
  ops.deleteSelection();
  // The shift is the growth in length: 5 characters in place of 3 move the records by 2, which
  // fits text kept at the end of the range.
  if (!records.isEmpty())
    insertText(record.text, records, true, int(record.text.size()) - (end - start), nodeId);
  else insertText(record.text);
  if (record.newS >= 0) {
    // newS is an offset in the input method's text, so it is capped at the node's length.
    const int caret = std::min(record.newS, int(std::dynamic_pointer_cast<TextNode>(document.getNodeById(nodeId))->text()->text().size()));
    const DocumentPosition p{nodeId, TextNodePosition(caret)};
    ops.selectRegion(p, p);
  }
}
