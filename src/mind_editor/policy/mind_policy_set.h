// The mind-map layer's policy set. For now it holds what the note page
// controller sets and reads (grid flag, focus object, callbacks, the selected
// node) and answers initialisation, serialising and hiding highlights; the
// gestures, layout, bodies and overlays come with the mind-map editor.
#pragma once
#include "diagram_editor/policy/policy_set.h"

#include <QPointer>

class MindPolicySet : public PolicySet {
  Q_OBJECT
public:
  explicit MindPolicySet(QObject *parent = nullptr);

  bool isGridShown = false;
  QPointer<QObject> canvasFocusNode;
  std::function<void()> refreshCallback;
  std::function<void(double scale, QPointF offset)> scaleAndPositionCallback;

  std::optional<QString> selectedComponentId;
  bool isEmojiPanelOpen = false;
  QPointF emojiPanelPosition;
  QPointF pinchStartFocalPoint;
  double pinchScale = 1.0;
  QPointF pinchOffset;

  // The canvas colour becomes white.
  void initializeDiagramEditor() override;
  // Until the shapes are drawn: a plain body by type, with the record's text.
  std::optional<DisplayItem> showComponentBody(const ComponentData &component, bool isMenu = false) override;
  // The grid while isGridShown.
  Descriptors showCustomWidgetsOnCanvasBackground(const BuildContext &context) override;
  // The layer text; DiagramFormatError when a value cannot be written.
  QString serialize() const;

  // selectedComponentId := none; refresh.
  void hideComponentOption();
  // Every link notifies; highlighted nodes lose the highlight and notify.
  void hideAllHighlights();
  void highlightComponent(const QString &componentId);
  void hideComponentHighlight(const QString &componentId);
};
