// The map's colour theme and layout mode, both held by the root "111111".
// A theme switch gives the root and every branch the theme's fixed style and
// every deeper node its parent's child and line colours (keeping its own
// text style), recolours and re-widens every link, and neither resizes nor
// moves a node. A layout switch sets the root's direction and lays the map
// out again, changing no colour. A map without a root changes nothing.
//
// The walks take each id once: a repeated id or a cycle of a damaged map
// ends that path; absent children are skipped, and a node without a
// mind-map record keeps its style (its subtree is still visited).
#pragma once
#include <QRgb>
#include <QString>
#include <memory>

class MindComponentData;
class MindPolicySet;

namespace mind_theme {

// The root's fill and border by theme: "blue", "dark", anything else.
QRgb rootColor(const QString &theme);

// A node under `parent` restyled for it: fill, border and child colour the
// parent's child colour, line colour the parent's line colour (each the
// parent's border colour when unset); text colour, border width, bold, text,
// alignment and size from `old`; children open, theme "color".
std::unique_ptr<MindComponentData> subTopicRecord(const MindComponentData &parent, const MindComponentData &old);

// Sets the root's theme, rebuilds its record for it, restyles the whole
// tree (updateCompData from the root) and notifies the root. False without a root.
bool updateTheme(MindPolicySet &policy, const QString &theme);
// Restyles the subtree below the node for the node's theme (see the header
// text); every node of it takes that theme. Nothing for an absent id.
void updateCompData(MindPolicySet &policy, const QString &nodeId);
// Restyles the subtree below the node with its child and line colours, as
// subTopicRecord says, its links with the line colour at width 1.5; themes
// stay. Nothing for an absent id.
void updateCompChild(MindPolicySet &policy, const QString &nodeId);

// "leftRight", "right" or "down": the root's direction, then the layout from
// the root moved back into view. False without a root.
bool updateModel(MindPolicySet &policy, const QString &mode);

}  // namespace mind_theme
