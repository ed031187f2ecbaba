// The flowchart layer's policy set. For now it adds to the shared layer set
// the shape bodies, the links' selection and highlights and the multiple
// selection; the gestures and overlays come with the flowchart editor.
#pragma once
#include "diagram_editor/policy/layer_policy_set.h"

#include <QPointF>
#include <QStringList>
#include <optional>

class MyPolicySet : public LayerPolicySet {
  Q_OBJECT
public:
  explicit MyPolicySet(QObject *parent = nullptr);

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

  // selectedLinkId := none; refresh only when asked.
  void hideLinkOption(bool needCb = false);
  // Every link notifies; the link option closes silently; highlighted
  // components lose the highlight and notify; highlighted links lose it and
  // are re-routed. The selection and the multiple selection stay.
  void hideAllHighlights() override;
  void highlightLink(const QString &linkId);
  void hideLinkHighlight(const QString &linkId);

private:
  std::optional<QPointF> lastFocalPoint_;
  std::optional<QPointF> lastLane_;
  std::optional<int> linkSegmentIndex_;
};
