#include "flow_editor/policy/my_policy_set.h"

MyPolicySet::MyPolicySet(QObject *parent) : LayerPolicySet(standin_body::TextMode::wrapped, parent) {}

void MyPolicySet::hideLinkOption(bool needCb) {
  selectedLinkId.reset();
  if (needCb) refresh();
}

void MyPolicySet::hideAllHighlights() {
  CanvasModelWriter &writer = *canvasWriter().model;
  const CanvasModelReader &reader = *canvasReader().model;
  writer.hideAllLinkJoints();
  hideLinkOption();
  hideComponentHighlights();
  // Ids first: listeners may change the maps.
  QStringList links;
  for (const auto &l : reader.getAllLinks())
    if (l->isHighlightVisible) links << l->id;
  for (const auto &id : links) {
    if (!reader.getAllLinks().contains(id)) continue;
    reader.getLink(id).hideHighlight();
    writer.updateLink(id);
  }
}

void MyPolicySet::highlightLink(const QString &linkId) {
  LinkData &l = canvasReader().model->getLink(linkId);
  l.showHighlight();
  l.notifyListeners();
}

void MyPolicySet::hideLinkHighlight(const QString &linkId) {
  LinkData &l = canvasReader().model->getLink(linkId);
  l.hideHighlight();
  l.notifyListeners();
}
