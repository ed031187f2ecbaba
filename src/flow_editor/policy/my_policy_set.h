// The flowchart layer's policy set. For now it adds to the shared layer set
// the shape bodies, the links' selection and highlights and the multiple
// selection; the gestures and overlays come with the flowchart editor.
#pragma once
#include "diagram_editor/policy/layer_policy_set.h"

#include <QStringList>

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

  // selectedLinkId := none; refresh only when asked.
  void hideLinkOption(bool needCb = false);
  // Every link notifies; the link option closes silently; highlighted
  // components lose the highlight and notify; highlighted links lose it and
  // are re-routed. The selection and the multiple selection stay.
  void hideAllHighlights() override;
  void highlightLink(const QString &linkId);
  void hideLinkHighlight(const QString &linkId);
};
