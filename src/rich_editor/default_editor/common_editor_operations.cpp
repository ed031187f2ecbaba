// Construction, caret movement and selection.
#include "rich_editor/default_editor/common_editor_operations.h"

#include <stdexcept>

// The editor and the composer are not owned and are used without a null check, so both must
// outlive this object. The resolver is only stored here, which lets the object be built before a
// view is laid out.
CommonEditorOperations::CommonEditorOperations(DocumentEditor *editor, DocumentComposer *composer,
                                               DocumentLayoutResolver layoutResolver)
    : editor_(editor), composer_(composer), layoutResolver_(std::move(layoutResolver)) {}

DocumentLayout &CommonEditorOperations::layout() const {
  DocumentLayout *l = layoutResolver_ ? layoutResolver_() : nullptr;
  // A missing resolver and a resolver that returns null end the same way. The layout is asked for
  // anew on each call and never cached, so a rebuilt view is picked up by the next operation.
  if (!l) throw std::runtime_error("No document layout: the editor view is not laid out.");
  return *l;
}

// What every movement starts from: the selection, the extent's node and its
// component; none when any is missing.
std::optional<CommonEditorOperations::MoveStart> CommonEditorOperations::moveStart() const {
  const auto selection = composer_->selection();
  if (!selection) return std::nullopt;
  const auto node = document().getNodeById(selection->extent.nodeId);
  if (!node) return std::nullopt;
  // Without a laid-out view, layout() throws here; the empty answer is for a node that has no
  // component in an existing layout.
  const DocumentComponent *component = layout().getComponentByNodeId(node->id());
  if (!component) return std::nullopt;
  return MoveStart{*selection, node, component};
}

// When expanding, the base stays and only the extent moves; otherwise the selection collapses to
// the new extent. It always answers true, so that the movements can return its result directly.
bool CommonEditorOperations::moveTo(const DocumentSelection &selection, bool expand, const DocumentPosition &newExtent) {
  composer_->setSelection(expand ? selection.copyWith(std::nullopt, newExtent) : DocumentSelection::collapsed(newExtent));
  return true;
}

bool CommonEditorOperations::moveCaretUpstream(bool expand, const MovementModifiers &modifiers) {
  const auto start = moveStart();
  if (!start) return false;
  // These names refer into start, which must stay alive and unchanged while they are used.
  const auto &[selection, node, component] = *start;
  // With an expanded selection and no expanding, the collapse to the upstream side is the whole
  // move; the caret does not go a further character.
  if (!selection.isCollapsed() && !expand) {
    composer_->setSelection(selection.collapseUpstream(document()));
    return true;
  }
  // An empty result means that the component has nowhere left to go to the left, and the caret
  // then crosses to the end of the node before. In the first node there is none, and the answer is
  // false.
  if (const auto moved = component->movePositionLeft(selection.extent.nodePosition, modifiers))
    return moveTo(selection, expand, {node->id(), *moved});
  const auto before = document().getNodeBefore(*node);
  if (!before) return false;
  const DocumentComponent *beforeComponent = layout().getComponentByNodeId(before->id());
  if (!beforeComponent) return false;
  return moveTo(selection, expand, {before->id(), beforeComponent->getEndPosition()});
}

// The mirror image of moveCaretUpstream: collapse first, then move within the node, then cross to
// the beginning of the next node.
bool CommonEditorOperations::moveCaretDownstream(bool expand, const MovementModifiers &modifiers) {
  const auto start = moveStart();
  if (!start) return false;
  const auto &[selection, node, component] = *start;
  if (!selection.isCollapsed() && !expand) {
    composer_->setSelection(selection.collapseDownstream(document()));
    return true;
  }
  if (const auto moved = component->movePositionRight(selection.extent.nodePosition, modifiers))
    return moveTo(selection, expand, {node->id(), *moved});
  const auto after = document().getNodeAfter(*node);
  if (!after) return false;
  const DocumentComponent *afterComponent = layout().getComponentByNodeId(after->id());
  // The upstream move answers false in this case; here it is an exception, which callers have to
  // reckon with.
  if (!afterComponent)
    throw std::runtime_error(
        ("Could not find next component to move the selection horizontally. Next node ID: " + after->id()).toStdString());
  return moveTo(selection, expand, {after->id(), afterComponent->getBeginningPosition()});
}

// An expanded selection is not collapsed first, as it is in the horizontal moves: the move starts
// from the extent, and without expanding the base is dropped.
bool CommonEditorOperations::moveCaretUp(bool expand) {
  const auto start = moveStart();
  if (!start) return false;
  const auto &[selection, node, component] = *start;
  if (const auto moved = component->movePositionUp(selection.extent.nodePosition))
    return moveTo(selection, expand, {node->id(), *moved});
  const auto before = document().getNodeBefore(*node);
  // In the first node the caret jumps to the very beginning. The answer is true even if it was
  // there already.
  if (!before) return moveTo(selection, expand, {node->id(), component->getBeginningPosition()});
  const DocumentComponent *beforeComponent = layout().getComponentByNodeId(before->id());
  if (!beforeComponent) return false;
  // The horizontal place of the caret is carried over, so that it keeps its column when it crosses
  // into the node above instead of landing at that node's end.
  const qreal x = component->getOffsetForPosition(selection.extent.nodePosition).x();
  return moveTo(selection, expand, {before->id(), beforeComponent->getEndPositionNearX(x)});
}

bool CommonEditorOperations::moveCaretDown(bool expand) {
  const auto start = moveStart();
  if (!start) return false;
  const auto &[selection, node, component] = *start;
  if (const auto moved = component->movePositionDown(selection.extent.nodePosition))
    return moveTo(selection, expand, {node->id(), *moved});
  const auto after = document().getNodeAfter(*node);
  // The counterpart of the first node in moveCaretUp: below the last node there is only its own
  // end to go to.
  if (!after) return moveTo(selection, expand, {node->id(), component->getEndPosition()});
  const DocumentComponent *afterComponent = layout().getComponentByNodeId(after->id());
  if (!afterComponent) return false;
  const qreal x = component->getOffsetForPosition(selection.extent.nodePosition).x();
  return moveTo(selection, expand, {after->id(), afterComponent->getBeginningPositionNearX(x)});
}

bool CommonEditorOperations::selectAll() {
  const auto &nodes = document().nodes();
  if (nodes.isEmpty()) return false;
  // The ends come from the nodes themselves and not from their components, so this works without a
  // layout. A block at either end contributes its own kind of position.
  composer_->setSelection(DocumentSelection{{nodes.first()->id(), nodes.first()->beginningPosition()},
                                            {nodes.last()->id(), nodes.last()->endPosition()}});
  return true;
}

bool CommonEditorOperations::selectStart() {
  const auto &nodes = document().nodes();
  if (nodes.isEmpty()) return false;
  setCaret({nodes.first()->id(), nodes.first()->endPosition()});
  return true;
}

bool CommonEditorOperations::selectRegion(const DocumentPosition &base, const DocumentPosition &extent) {
  // Both nodes must be in the document, or the selection stays as it was. Only the nodes are
  // checked, not the offsets within them.
  if (!document().getNode(base) || !document().getNode(extent)) return false;
  composer_->setSelection(DocumentSelection{base, extent});
  return true;
}

// Builds text positions without looking the node up, so the caller must pass the id of an existing
// text node and offsets within its text.
bool CommonEditorOperations::addSelection(const QString &nodeId, int baseOffset, int extentOffset) {
  composer_->clearSelection();
  composer_->setSelection(DocumentSelection{{nodeId, TextNodePosition(baseOffset)}, {nodeId, TextNodePosition(extentOffset)}});
  return true;
}

void CommonEditorOperations::selectNext(int startOffset, int endOffset) {
  const auto selection = composer_->selection();
  if (!selection) return;
  const int index = document().getNodeIndexById(selection->extent.nodeId);
  // An extent whose node is gone has a negative index. Without this check, -1 + 1 would select in
  // the first node of the document.
  const auto next = index < 0 ? nullptr : document().getNodeAt(index + 1);
  if (!next) return;
  composer_->setSelection(
      DocumentSelection{{next->id(), TextNodePosition(startOffset)}, {next->id(), TextNodePosition(endOffset)}});
}
