#include "rich_editor/core/document_node.h"

#include <stdexcept>

namespace {
void requireBinary(const NodePosition &p, const char *which) {
  if (!p.isBinary())
    throw std::runtime_error((QStringLiteral("Expected a BinaryNodePosition for %1 but received a ").arg(which) +
                              p.typeName())
                                 .toStdString());
}
}  // namespace

NodePosition BlockNode::selectUpstreamPosition(const NodePosition &position1, const NodePosition &position2) const {
  requireBinary(position1, "position1");
  requireBinary(position2, "position2");
  return position1;
}

NodePosition BlockNode::selectDownstreamPosition(const NodePosition &position1, const NodePosition &position2) const {
  requireBinary(position1, "position1");
  requireBinary(position2, "position2");
  return position1;
}

NodeSelection BlockNode::computeSelection(const NodePosition &, const NodePosition &) const { return BinarySelection(); }

void BlockNode::requireBinarySelection(const NodeSelection &selection, const char *kind) const {
  if (!selection.isBinary())
    throw std::runtime_error(std::string(kind) + " can only copy content from a BinarySelection.");
}
