// The flowchart layer's policy set. For now it holds what the note page
// controller sets and reads (grid flag, focus object, callbacks, the
// selection) and answers initialisation, serialising and hiding highlights;
// the gestures, bodies and overlays come with the flowchart editor.
#pragma once
#include "diagram_editor/policy/policy_set.h"

#include <QPointer>
#include <QStringList>

class MyPolicySet : public PolicySet {
  Q_OBJECT
public:
  explicit MyPolicySet(QObject *parent = nullptr);

  // Set by the note page controller.
  bool isGridShown = false;
  QPointer<QObject> canvasFocusNode;
  std::function<void()> refreshCallback;
  std::function<void(double scale, QPointF offset)> scaleAndPositionCallback;

  // Selection and editing state (start values of a new set).
  std::optional<QString> selectedComponentId;
  std::optional<QString> selectedLinkId;
  bool isMultipleSelectionOn = false;
  QStringList multipleSelectedComponentIds;
  QStringList multipleSelectedLinkIds;
  QString connectStartPoint = QStringLiteral("right");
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
  // selectedLinkId := none; refresh only when asked.
  void hideLinkOption(bool needCb = false);
  // Every link notifies; the link option closes silently; highlighted
  // components lose the highlight and notify; highlighted links lose it and
  // are re-routed. The selection and the multiple selection stay.
  void hideAllHighlights();
  void highlightComponent(const QString &componentId);
  void hideComponentHighlight(const QString &componentId);
  void highlightLink(const QString &linkId);
  void hideLinkHighlight(const QString &linkId);

private:
  void refresh() const {
    if (refreshCallback) refreshCallback();
  }
};
