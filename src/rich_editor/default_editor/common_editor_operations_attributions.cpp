// Attributions of the selection and of typing, and the text of a selection.
#include "rich_editor/default_editor/common_editor_operations.h"

#include "rich_editor/default_editor/attribution_commands.h"
#include "rich_editor/default_editor/text.h"

#include <stdexcept>

namespace {
// For callers that cannot go on without text under the caret. A missing node and a block both fail
// the cast and end in the same exception, so the result is never null.
TextNodePtr requireTextNode(const MutableDocument &document, const DocumentPosition &position) {
  auto node = std::dynamic_pointer_cast<TextNode>(document.getNode(position));
  if (!node) throw std::runtime_error(("Expected a text node under the caret: " + position.nodeId).toStdString());
  return node;
}
}  // namespace

bool CommonEditorOperations::toggleAttributionsOnSelection(const AttributionSet &attributions) {
  const auto selection = composer_->selection();
  // A collapsed selection covers no characters to style. Styles for the text typed next are set
  // through toggleComposerAttributions instead.
  if (!selection || selection->isCollapsed()) return false;
  editor_->executeCommand(ToggleTextAttributionsCommand(*selection, attributions));
  return true;
}

bool CommonEditorOperations::clearAttributionsFromSelection() {
  const auto selection = composer_->selection();
  if (!selection || selection->isCollapsed()) return false;
  editor_->executeCommand(ClearTextAttributionsCommand(*selection));
  return true;
}

// Changes the composer's preferences and not the document, so it needs no selection and runs no
// command.
bool CommonEditorOperations::toggleComposerAttributions(const AttributionSet &attributions) {
  composer_->composerPreferences().toggleStyles(attributions);
  return true;
}

bool CommonEditorOperations::clearComposerAttributions() {
  composer_->composerPreferences().clearStyles();
  return true;
}

AttributionSet CommonEditorOperations::getAttributions(bool isNext, bool isPre) const {
  const auto selection = composer_->selection();
  if (!selection) return {};
  const auto node = requireTextNode(document(), selection->extent);
  int offset = selection->base.nodePosition.offset();
  // When both flags are set, isNext wins. With the base at 4, the offset asked for is 5 with
  // isNext, 3 with isPre and 4 with neither.
  if (isNext)
    offset += 1;
  else if (isPre)
    offset -= 1;
  return node->text()->getAllAttributionsAt(offset);
}

QList<SpanMarker> CommonEditorOperations::getSpanMarkers(const Attribution &attribution) const {
  const auto selection = composer_->selection();
  if (!selection) return {};
  const auto node = requireTextNode(document(), selection->extent);
  const int base = selection->base.nodePosition.offset();
  // Asks about the character before the caret: base 5 looks at offset 4. At the start of the text
  // there is none before it, so offset 0 is used.
  return node->text()->getSpanMakersAt(base == 0 ? 0 : base - 1, attribution);
}

// Joins the selected part of each node with line breaks. From offset 3 in "Hello" to offset 2 in a
// following "World" the result is "lo", a line break and "Wo". The selection may run in either
// direction.
QString CommonEditorOperations::textInSelection(const MutableDocument &document, const DocumentSelection &selection) {
  const auto nodes = document.getNodesInside(selection.base, selection.extent);
  const int n = int(nodes.size());
  QString out;
  for (int i = 0; i < n; ++i) {
    const auto &node = nodes[i];
    // The nodes come in document order but the base may be the later end, so the end that belongs
    // to a node is found by its id.
    const auto own = [&]() { return node->id() == selection.base.nodeId ? selection.base : selection.extent; };
    NodePosition from = node->beginningPosition(), to = node->endPosition();
    if (i == 0) {
      from = own().nodePosition;
      // With a single node both ends lie in it, and own() would give the base twice.
      to = n == 1 ? selection.extent.nodePosition : node->endPosition();
    } else if (i == n - 1) {
      to = own().nodePosition;
    }
    const auto part = node->copyContent(node->computeSelection(from, to));
    // A node without content to copy adds no line break either, so it leaves no blank line in the
    // result.
    if (!part) continue;
    out += *part;
    if (i < n - 1) out += u'\n';
  }
  return out;
}
