// The overlay of a highlighted flowchart component, stacked bottom to top:
// the option bar, the dashed frame, a junction's two buttons, the inline text
// editor (its fill box and a widget request "componentText"), the four link
// handles and the resize corner. In multiple selection or while a connection
// is pending only the frame shows (a junction keeps its buttons outside a
// pending connection). Also the deferred delete `modifyComp`, the lane
// re-tile after a lane resize and the focus hand-back of the inline editors.
// It keeps no state: everything is read from the component and the set, and
// every deferred step looks its ids up when it runs.
#pragma once
#include "diagram_editor/canvas_context/component_data.h"
#include "diagram_editor/policy/display_item.h"

class FlowPolicySet;

class FlowComponentWidgetsPolicy {
public:
  explicit FlowComponentWidgetsPolicy(FlowPolicySet &set) : set_(set) {}

  // The widget kind of the inline text editor.
  static inline const QString kTextKind = QStringLiteral("componentText");
  // Delays of the deferred delete and the lane re-tile in ms (tests shorten them).
  static inline int modifyDelay = 100;
  static inline int retileDelay = 100;

  Descriptors showCustomWidgetWithComponentDataOver(const BuildContext &context, const ComponentData &component);

  DisplayItem highlight(const ComponentData &component, QRgb colour) const;
  std::vector<DisplayItem> componentTopOptions(const ComponentData &component, const BuildContext &context);
  // The fill box over the body and the editor's widget request.
  std::pair<DisplayItem, WidgetRequest> componentCenterOptions(const ComponentData &component,
                                                               const BuildContext &context) const;
  DisplayItem componentLinkTopOptions(const ComponentData &component, const BuildContext &context);
  DisplayItem componentLinkRightOptions(const ComponentData &component, const BuildContext &context);
  DisplayItem componentLinkBottomOptions(const ComponentData &component, const BuildContext &context);
  DisplayItem componentLinkLeftOptions(const ComponentData &component, const BuildContext &context);
  std::vector<DisplayItem> junctionOptions(const ComponentData &component, const BuildContext &context);
  DisplayItem resizeCorner(const ComponentData &component);

  // Runs `action` on the component modifyDelay ms later; only "Delete" does
  // anything, and nothing when the component is gone by then.
  void modifyComp(const QString &componentId, const QString &action);
  // An inline editor's focus changed: on a loss the page's focus node takes
  // the focus back unless it holds it (checked once the focus has settled).
  void onFocusChange(bool hasFocus);

  // The last lane of the lane's row ("lane") or column ("lane_horizontal").
  QString lastLane(const ComponentData &lane) const;
  // "添加泳道" and "减少泳道".
  void addLane(const QString &laneId);
  void removeLane(const QString &laneId);
  // One step of a resize-corner drag.
  void resizeBy(const QString &componentId, QPointF delta);
  // Closes up the lanes after the lane edge to edge; nothing when it is gone.
  void retileLanes(const QString &laneId);

private:
  DisplayItem linkHandle(const ComponentData &component, const BuildContext &context, QPointF topLeft,
                         const QString &side);

  FlowPolicySet &set_;
};
