// What the flowchart's and the mind map's policy sets share: the state the
// note page controller sets and reads (grid flag, focus object, callbacks,
// the selected component, the pinch), the white canvas, the grid behind the
// diagram, serialising and the component highlights.
// Gestures both editors answer alike are added here once; each editor's set
// adds only what is its own.
#pragma once
#include "diagram_editor/policy/policy_set.h"

#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class LayerPolicySet : public PolicySet {
  Q_OBJECT
public:
  using ScaleAndPosition = std::function<void(double scale, QPointF offset)>;

  // Set by the note page controller; none of them notifies (a view showing
  // the grid is refreshed by its owner).
  bool isGridShown() const { return isGridShown_; }
  void setGridShown(bool shown) { isGridShown_ = shown; }
  QObject *canvasFocusNode() const { return canvasFocusNode_.data(); }
  void setCanvasFocusNode(QObject *node) { canvasFocusNode_ = node; }
  // Called by refresh(): the controller's notify.
  const std::function<void()> &refreshCallback() const { return refreshCallback_; }
  void setRefreshCallback(std::function<void()> callback) { refreshCallback_ = std::move(callback); }
  const ScaleAndPosition &scaleAndPositionCallback() const { return scaleAndPositionCallback_; }
  void setScaleAndPositionCallback(ScaleAndPosition callback) { scaleAndPositionCallback_ = std::move(callback); }

  // Selection and pinch state (start values of a new set).
  const std::optional<QString> &selectedComponentId() const { return selectedComponentId_; }
  void setSelectedComponentId(const std::optional<QString> &id) { selectedComponentId_ = id; }
  QPointF pinchStartFocalPoint() const { return pinchStartFocalPoint_; }
  double pinchScale() const { return pinchScale_; }
  QPointF pinchOffset() const { return pinchOffset_; }
  // A pinch's focal point at its start, its scale and offset so far.
  void setPinch(QPointF startFocalPoint, double scale, QPointF offset) {
    pinchStartFocalPoint_ = startFocalPoint;
    pinchScale_ = scale;
    pinchOffset_ = offset;
  }

  // Two pointers on the empty canvas pinch; the whole pinch goes to
  // scaleAndPositionCallback once, when one of the two lifts.
  void onCanvasScaleStart(const ScaleStartDetails &details) override;
  void onCanvasScaleUpdate(const ScaleUpdateDetails &details) override;
  void onCanvasScaleEnd(const ScaleEndDetails &details) override;

  // The canvas colour becomes white.
  void initializeDiagramEditor() override;
  // The grid while isGridShown.
  Descriptors showCustomWidgetsOnCanvasBackground(const BuildContext &context) override;
  // The layer text; DiagramFormatError when a value cannot be written.
  QByteArray serialize() const;

  // selectedComponentId := none; refresh.
  void hideComponentOption();
  // Every link notifies; highlighted components lose the highlight and notify.
  virtual void hideAllHighlights();
  // Shows the component's highlight; the policy set remembers it, so that
  // hiding the highlights of a large layer looks at those rather than at
  // every record.
  void highlightComponent(const QString &componentId);
  void hideComponentHighlight(const QString &componentId);

  // The selected item's text field should take the keyboard again (a dialog over it closed).
  void askTextFocus() { emit textFocusWanted(); }

signals:
  void textFocusWanted();
  // A body changed its component's record while it was built (a line shape
  // dropping its palette label), without the component notifying.
  void recordChangedQuietly();

protected:
  explicit LayerPolicySet(QObject *parent);
  void refresh() const {
    if (refreshCallback_) refreshCallback_();
  }
  // Highlighted components (on a large layer those highlighted through
  // highlightComponent) lose the highlight and notify.
  void hideComponentHighlights();
  // The two-finger pinch in progress: where it began, its scale and offset so far.
  void setPinchStartFocalPoint(QPointF point) { pinchStartFocalPoint_ = point; }
  void setPinch(double scale, QPointF offset) {
    pinchScale_ = scale;
    pinchOffset_ = offset;
  }
  void resetPinch() {
    pinchStartFocalPoint_ = QPointF(0, 0);
    setPinch(1.0, QPointF(0, 0));
  }

private:
  bool isGridShown_ = false;
  QPointer<QObject> canvasFocusNode_;
  std::function<void()> refreshCallback_;
  ScaleAndPosition scaleAndPositionCallback_;
  std::optional<QString> selectedComponentId_;
  QSet<QString> highlighted_;  // ids highlighted since they were last hidden
  QPointF pinchStartFocalPoint_;
  double pinchScale_ = 1.0;
  QPointF pinchOffset_;
};
