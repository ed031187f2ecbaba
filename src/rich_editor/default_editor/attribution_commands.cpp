/*
 * Applies inline styles to a selection or strips them from it. Both commands first have
 * rangesPerNode cut the selection into one inclusive character range per text node, then skip the
 * empty ranges and change the spans of each node's text in place. Listeners of a text are told
 * once its changes are done. The ranges are worked out before the first change, and styling leaves
 * the text lengths as they were, so they stay valid throughout the loop.
 */
#include "rich_editor/default_editor/attribution_commands.h"

#include "rich_editor/default_editor/text.h"
#include "rich_editor/infrastructure/logging.h"

namespace {
struct NodeRange {
  TextNodePtr node;
  int start;
  int end;  // included; below start: nothing to do
};

// The inclusive range of every text node that the selection covers.
QList<NodeRange> rangesPerNode(const MutableDocument &document, const DocumentSelection &selection) {
  const auto nodes = document.getNodesInside(selection.base, selection.extent);
  const DocumentRange range = document.getRangeBetween(selection.base, selection.extent);
  QList<NodeRange> out;
  for (int i = 0; i < nodes.size(); ++i) {
    const auto text = std::dynamic_pointer_cast<TextNode>(nodes[i]);
    if (!text) continue;
    const int length = int(text->text()->text().size());
    // The ends may come in either order within one node, so they are sorted here: base 7 and
    // extent 3 give 3 to 6. A collapsed selection at 3 gives 3 to 2, which execute skips.
    if (nodes.size() == 1) {
      const int a = selection.base.nodePosition.offset(), b = selection.extent.nodePosition.offset();
      qCInfo(lcEditorDocument).noquote() << " - the selection is within a single node:" << text->id();
      out.append({text, std::min(a, b), std::max(a, b) - 1});
    } else if (i == 0) {
      qCInfo(lcEditorDocument).noquote() << " - selecting part of the first node:" << text->id();
      // The range starts at the earlier end of the selection, whichever way it was dragged: from
      // offset 2 in "Hello" it is 2 to 4.
      out.append({text, range.start.nodePosition.offset(), length - 1});
    } else if (i == nodes.size() - 1) {
      qCInfo(lcEditorDocument).noquote() << " - part of the last node:" << text->id();
      out.append({text, 0, range.end.nodePosition.offset() - 1});
    } else {
      qCInfo(lcEditorDocument).noquote() << " - full node:" << text->id();
      out.append({text, 0, length - 1});
    }
  }
  return out;
}
}  // namespace

void ToggleTextAttributionsCommand::execute(MutableDocument &document, DocumentEditorTransaction &) const {
  qCInfo(lcEditorDocument) << "Executing ToggleTextAttributionsCommand";
  for (const auto &r : rangesPerNode(document, selection)) {
    if (r.end < r.start) continue;
    const auto &text = r.node->text();
    for (const auto &a : attributions) {
      qCInfo(lcEditorDocument).noquote() << " - toggling attribution:" << a.id() << ". Range:" << r.start << "->" << r.end;
      text->spans().toggleAttribution(a, r.start, r.end);
    }
    // Notified once per node, after the last attribution, so listeners do not see a half-styled
    // text.
    text->notifyListeners();
  }
  qCInfo(lcEditorDocument) << " - done toggling attributions";
}

void ClearTextAttributionsCommand::execute(MutableDocument &document, DocumentEditorTransaction &) const {
  for (const auto &r : rangesPerNode(document, selection)) {
    if (r.end < r.start) continue;
    r.node->text()->clearAttributions({r.start, r.end});
    r.node->text()->notifyListeners();
  }
  qCInfo(lcEditorDocument) << " - done adding attributions";
}
