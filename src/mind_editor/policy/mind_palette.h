// The mind map's colours for new branches: the row a child of the root takes
// by the root's component theme ("dark", "blue", else the cycle of ten
// colour pairs chosen by the root's child count), and the class of a node by
// its level (size, text, text size, border width).
#pragma once
#include "diagram_editor/canvas_context/link_style.h"

#include <QRgb>
#include <QSizeF>
#include <QString>

namespace mind_palette {

struct Row {
  QRgb fill;  // fill and border
  QRgb text;
  QRgb childColor;
  QRgb lineColor;
};

// The cycle's pair i (0..9): line colour and child colour.
struct Pair {
  QRgb lineColor;
  QRgb childColor;
};
const Pair &cycle(int i);

// The branch row for the root's theme; `count` picks the cycle's pair (mod 10).
Row branchRow(const QString &rootTheme, qsizetype count);

// A child of the root is a branch, anything deeper a sub-topic.
struct NodeClass {
  QSizeF size;
  QSizeF minSize;
  QString text;
  double textSize;
  double borderWidth;
};
const NodeClass &branch();
const NodeClass &subTopic();

// Text colour of a sub-topic made under a non-root node.
constexpr QRgb kSubTopicText = 0xFF303030;
// Link width by the level of the link's parent.
inline double linkWidth(qint64 parentLevel) { return parentLevel == 1 ? 3.0 : parentLevel == 2 ? 2.0 : 1.5; }
// The style of every link the mind map makes: solid, no arrows (sizes 5),
// no label.
LinkStyle linkStyle(double width, QRgb color);

}  // namespace mind_palette
