// What the mind map's node style bar changes, without its widgets. The bar
// keeps a working copy of the selected node's style, read once when the bar
// opens; every control changes the copy and then writes it: the nine record
// values into the node (or into every node of its level), or the link style
// into the node's outgoing links (or those of every node of its level).
// The line type and width are not read back from the links: they start at
// solid and at the level's default width.
//
// The branch colour (branches only) recolours the branch from one of the
// ten palette pairs, every link at it, and its whole subtree.
#pragma once
#include "diagram_editor/canvas_context/link_style.h"
#include "diagram_editor/canvas_context/style_record.h"

#include <QStringList>

class MindComponentData;
class MindPolicySet;

struct MindNodeStyle : StyleValues {
  QRgb lineColor = 0;   // the links to the children
  QRgb childColor = 0;  // handed to new children
  // The colour the branch-colour dialog starts at.
  QRgb themeColor = 0;
  LineType lineType = LineType::solid;
  double lineWidth = 0;

  // The record's values; unset child and line colours read as the border
  // colour. The line width by `level`: 3.0 for the root, 2.0 for a branch,
  // 1.5 deeper.
  static MindNodeStyle of(const MindComponentData &record, qint64 level);
  // The nine record values: alignment, size, fill, bold, text colour,
  // border, line and child colour, border width.
  void writeTo(MindComponentData &record) const;
  // Solid or the bar's line type, no arrows (sizes 5), the line width and
  // colour, no label.
  LinkStyle linkStyle() const;
  bool operator==(const MindNodeStyle &) const = default;
};

namespace mind_node_style {

// The bar's text and border width choices: 10, 12, ..., 48 and 1.0, 1.5, ..., 5.5.
const QList<double> &textSizes();
const QList<double> &widths();

// The node alone, or with `allOfLevel` every node of the map on its level
// (each once, the node included); empty for an absent id.
QStringList targets(const MindPolicySet &policy, const QString &nodeId, bool allOfLevel);

// The nine values into the node's record, then the node notifies; nothing
// for an absent node or one without a mind-map record. Size and links stay.
void updateComponent(MindPolicySet &policy, const QString &nodeId, const MindNodeStyle &style);
// The node's links re-laid with the map's geometry, its outgoing ones
// restyled (sizes and label kept); the model notifies.
void updateLinks(MindPolicySet &policy, const QString &nodeId, const MindNodeStyle &style);
// A change from the bar: the links (isLink) or the record of each target.
void apply(MindPolicySet &policy, const QString &nodeId, const MindNodeStyle &style, bool isLink, bool allOfLevel);

// Every link at the node takes the line colour, width 3.0 where the node is
// the target and 2.0 where it is the source; type and arrows stay.
void updateLinksAll(MindPolicySet &policy, const QString &nodeId, QRgb lineColor);
// The branch colour of palette pair `pair` (0..9): the style's fill,
// border and line colour become the pair's colour, its child colour the
// pair's child colour, the theme colour the line colour; then the node alone
// is written, every link at it recoloured and its subtree restyled.
void applyBranchColor(MindPolicySet &policy, const QString &nodeId, MindNodeStyle &style, int pair);

}  // namespace mind_node_style
