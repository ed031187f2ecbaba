// What the flowchart's and the mind map's policy sets share: the state the
// note page controller sets and reads (grid flag, focus object, callbacks,
// the selected component, the pinch), the white canvas, the grid behind the
// diagram, serialising and the component highlights.
// Gestures both editors answer alike are added here once; each editor's set
// adds only what is its own.
#pragma once
#include "diagram_editor/policy/policy_set.h"

#include <QPointer>
#include <functional>
#include <optional>

class LayerPolicySet : public PolicySet {
  Q_OBJECT
public:
  // Set by the note page controller.
  bool isGridShown = false;
  QPointer<QObject> canvasFocusNode;
  std::function<void()> refreshCallback;
  std::function<void(double scale, QPointF offset)> scaleAndPositionCallback;

  // Selection and pinch state (start values of a new set).
  std::optional<QString> selectedComponentId;
  QPointF pinchStartFocalPoint;
  double pinchScale = 1.0;
  QPointF pinchOffset;

  // The canvas colour becomes white.
  void initializeDiagramEditor() override;
  // The grid while isGridShown.
  Descriptors showCustomWidgetsOnCanvasBackground(const BuildContext &context) override;
  // The layer text; DiagramFormatError when a value cannot be written.
  QString serialize() const;

  // selectedComponentId := none; refresh.
  void hideComponentOption();
  // Every link notifies; highlighted components lose the highlight and notify.
  virtual void hideAllHighlights();
  void highlightComponent(const QString &componentId);
  void hideComponentHighlight(const QString &componentId);

signals:
  // A body changed its component's record while it was built (a line shape
  // dropping its palette label), without the component notifying.
  void recordChangedQuietly();

protected:
  explicit LayerPolicySet(QObject *parent);
  void refresh() const {
    if (refreshCallback) refreshCallback();
  }
  // Highlighted components lose the highlight and notify.
  void hideComponentHighlights();
};
