/*
 * Builds the text forms of positions, selections and ranges by nesting: a document selection
 * prints its two positions, and each of those prints its node position. The output holds ids,
 * offsets and flags, but no note text.
 */
#include "rich_editor/core/document_selection.h"

namespace {
QString affinityName(TextAffinity a) {
  return a == TextAffinity::upstream ? QStringLiteral("TextAffinity.upstream") : QStringLiteral("TextAffinity.downstream");
}
}  // namespace

QString NodePosition::typeName() const {
  return isText() ? QStringLiteral("TextNodePosition") : QStringLiteral("BinaryNodePosition");
}

QString NodePosition::toString() const {
  // The stored offset 0 of a block is only a filler, so it is not printed.
  if (isBinary()) return QStringLiteral("[BinaryNodePosition]");
  return QStringLiteral("TextPosition(offset: %1, affinity: %2)").arg(offset_).arg(affinityName(affinity_));
}

QString NodeSelection::toString() const {
  if (isBinary()) return QStringLiteral("[BinarySelection]");
  // Base and extent keep their direction: a selection dragged from 5 back to 2 prints 5, then 2.
  return QStringLiteral("TextSelection(baseOffset: %1, extentOffset: %2, affinity: %3, isDirectional: %4)")
      .arg(base_)
      .arg(extent_)
      .arg(affinityName(affinity_))
      .arg(directional_ ? QStringLiteral("true") : QStringLiteral("false"));
}

QString DocumentPosition::toString() const {
  // The id is joined with + instead of arg(), so a %1 inside an id stays as it is.
  return QStringLiteral("[DocumentPosition] - node: \"") + nodeId + QStringLiteral("\", position: (") +
         nodePosition.toString() + QLatin1Char(')');
}

QString DocumentSelection::toString() const {
  return QStringLiteral("[DocumentSelection] - \n  base: (") + base.toString() + QStringLiteral("),\n  extent: (") +
         extent.toString() + QStringLiteral(")");
}

QString DocumentNodeSelection::toString() const {
  return QStringLiteral("[DocumentNodeSelection] - node: \"") + nodeId + QStringLiteral("\", selection: (") +
         selection.toString() + QLatin1Char(')');
}

QString DocumentRange::toString() const {
  return QStringLiteral("[DocumentRange] - from: (") + start.toString() + QStringLiteral("), to: (") + end.toString() +
         QLatin1Char(')');
}
