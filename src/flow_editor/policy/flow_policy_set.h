// The flowchart layer's policy set. It adds to the shared layer set the shape
// bodies, the selection model (highlights, option state, multiple selection),
// copying and removal, the gestures on components, links and the empty canvas
// (rubber band), the link attachment rule, and the overlays of selected
// components and links (FlowComponentWidgetsPolicy, FlowLinkWidgetsPolicy). Ids held in the selection may name items gone after an undo: every
// operation skips them. Delayed steps hold ids and run with this set as their
// context, so nothing runs for a closed note.
#pragma once
#include "diagram_editor/policy/layer_policy_set.h"
#include "flow_editor/policy/component_widgets_policy.h"
#include "flow_editor/policy/link_widgets_policy.h"
#include "flow_editor/shapes/shape_bodies.h"

#include <QPointF>
#include <QStringList>
#include <optional>

class FlowPolicySet : public LayerPolicySet {
  Q_OBJECT
public:
  explicit FlowPolicySet(QObject *parent = nullptr);

  // The palette's two lists of shape types, in palette order.
  static const QStringList &basicShapeTypes();
  static const QStringList &otherShapeTypes();

  // The shape of the component's type (flowchart shapes); none for other types.
  std::optional<DisplayItem> showComponentBody(ComponentData &component, bool isMenu = false) override;

  // Selection and editing state (start values of a new set).
  std::optional<QString> selectedLinkId;
  bool isMultipleSelectionOn = false;
  QStringList multipleSelectedComponentIds;
  QStringList multipleSelectedLinkIds;
  QString connectStartPoint = QStringLiteral("right");

  // The drag in progress: the last pointer point of a component or link drag,
  // where a dragged lane was when its drag began, and the link segment found
  // under the last long press on a link; unset at first.
  const std::optional<QPointF> &lastFocalPoint() const { return lastFocalPoint_; }
  void setLastFocalPoint(std::optional<QPointF> p) { lastFocalPoint_ = p; }
  const std::optional<QPointF> &lastLane() const { return lastLane_; }
  void setLastLane(std::optional<QPointF> p) { lastLane_ = p; }
  std::optional<int> linkSegmentIndex() const { return linkSegmentIndex_; }
  void setLinkSegmentIndex(std::optional<int> i) { linkSegmentIndex_ = i; }

  // Delays of the deferred steps in ms (tests shorten them).
  static inline int optionDelay = 100;
  static inline int laneFollowDelay = 100;

  // selectedLinkId := none; refresh only when asked.
  void hideLinkOption(bool needCb = false);
  // Selects a component (its style panel); when one is selected already the
  // panel closes and the id is set again after optionDelay.
  void showComponentOption(const QString &componentId);
  // Selects a link; a component's highlight goes (its selection stays).
  void showLinkOption(const QString &linkId);
  // Every link notifies; the link option closes silently; highlighted
  // components lose the highlight and notify; highlighted links lose it and
  // are re-routed. The selection and the multiple selection stay.
  void hideAllHighlights() override;
  void highlightLink(const QString &linkId);
  void hideLinkHighlight(const QString &linkId);

  // Multiple selection.
  void turnOnMultipleSelection();
  void turnOffMultipleSelection();
  void addComponentToMultipleSelection(const QString &componentId);
  void addLinkToMultipleSelection(const QString &linkId);
  void removeComponentFromMultipleSelection(const QString &componentId);
  void removeLinkFromMultipleSelection(const QString &linkId);
  // Every component and every free link joins and is highlighted.
  void selectAll();

  // Copies: 30 right and 30 down (a lane beside or below itself); new ids.
  QString duplicate(const ComponentData &component, bool isLane = false, bool isVertical = false);
  QString duplicateLink(const LinkData &link);
  // Ctrl+D: the single selection, else the multiple selection with the links
  // among its components.
  void duplicateSelected();
  // Removes the members of the multiple selection.
  void removeSelected();

  // The flowchart's keys on a key-down (label: the logical key's label) and
  // the Ctrl flag afterwards; nothing is consumed.
  void handleKeyDown(const QString &label, bool ctrl);
  void handleKeyUp(bool ctrlStillHeld);
  // Ctrl counts as released (the page or the window lost the focus).
  void releaseCtrl();

  // Gestures.
  void onCanvasTap() override;
  void onComponentTapUp(const QString &componentId, const TapUpDetails &details, QRgb linkColour) override;
  bool connectComponents(const QString &sourceId, const QString &targetId, QRgb linkColour, const QString &endPoint,
                         const QString &startPoint);
  void onComponentScaleStart(const QString &componentId, const ScaleStartDetails &details) override;
  void onComponentScaleUpdate(const QString &componentId, const ScaleUpdateDetails &details) override;
  void onComponentScaleEnd(const QString &componentId) override;
  void onLinkTapUp(const QString &linkId, const TapUpDetails &details) override;
  void onLinkScaleStart(const QString &linkId, const ScaleStartDetails &details) override;
  void onLinkScaleUpdate(const QString &linkId, const ScaleUpdateDetails &details) override;
  void onLinkLongPressStart(const QString &linkId, const LongPressStartDetails &details) override;
  void onLinkLongPressMoveUpdate(const QString &linkId, const LongPressMoveUpdateDetails &details) override;
  QPointF getLinkEndpointAlignment(const ComponentData &component, QPointF point) override;

  // One pointer on the empty canvas: the rubber band; two: the pinch.
  void onCanvasScaleStart(const ScaleStartDetails &details) override;
  void onCanvasScaleUpdate(const ScaleUpdateDetails &details) override;
  void onCanvasScaleEnd(const ScaleEndDetails &details) override;
  // Strictly inside on both axes.
  static bool isPointInRange(QPointF point, double minX, double maxX, double minY, double maxY);

  // The rubber band while it is drawn; the overlays of highlighted components
  // and of links.
  Descriptors showSelectWidgetsOnCanvasForeground() override;
  Descriptors showCustomWidgetWithComponentDataOver(const BuildContext &context, const ComponentData &component) override;
  Descriptors showWidgetsWithLinkData(const BuildContext &context, const LinkData &link) override;
  FlowComponentWidgetsPolicy &componentWidgets() { return componentWidgets_; }
  FlowLinkWidgetsPolicy &linkWidgets() { return linkWidgets_; }

private:
  ComponentData *component(const QString &id) const;
  LinkData *link(const QString &id) const;
  bool isCtrlHeld() const;
  void moveMembers(QPointF delta);
  void followLane(const QString &laneId, QPointF lastLane, bool isVertical);
  void endRubberBand();

  std::optional<QPointF> lastFocalPoint_;
  std::optional<QPointF> lastLane_;
  std::optional<int> linkSegmentIndex_;
  flow_shapes::BodyMemo bodies_;
  FlowComponentWidgetsPolicy componentWidgets_{*this};
  FlowLinkWidgetsPolicy linkWidgets_{*this};
};
