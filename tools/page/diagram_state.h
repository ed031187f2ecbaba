// What korvane-page reports of the two diagram layers' selection state.
#pragma once
#include "base/json_util.h"

class MindPolicySet;
class FlowPolicySet;

namespace diagram_state {
// {"selected", "selectedLink", "multiple", "members", "linkMembers",
// "highlighted", "positions", "links"}: ids or null; "highlighted" the sorted ids of the
// components and links whose highlight shows; "positions": id -> [x, y] of
// every component; "links": the number of links. Null without a layer.
OJson flow(const FlowPolicySet *policy);
// {"selected", "highlighted", "emojiPanel", "nodes"}: "nodes": id ->
// {"text", "parent", "children", "level", "shown", "open", "position",
// "size", "color" (fill, hex ARGB)}.
OJson mind(const MindPolicySet *policy);
}  // namespace diagram_state
