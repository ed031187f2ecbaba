#include "flow_editor/policy/my_policy_set.h"

#include "diagram_editor/utils/grid_item.h"
#include "diagram_editor/utils/standin_body.h"

MyPolicySet::MyPolicySet(QObject *parent) : PolicySet(parent) {}

void MyPolicySet::initializeDiagramEditor() { canvasWriter().state->setCanvasColor(0xFFFFFFFF); }

std::optional<DisplayItem> MyPolicySet::showComponentBody(const ComponentData &component, bool) {
  return standin_body::make(component, standin_body::TextMode::wrapped);
}

Descriptors MyPolicySet::showCustomWidgetsOnCanvasBackground(const BuildContext &context) {
  Descriptors d;
  if (isGridShown) d.items.push_back(grid_item::make(context, canvasReader().state->position()));
  return d;
}

QString MyPolicySet::serialize() const { return canvasReader().model->serializeDiagram(); }

void MyPolicySet::hideComponentOption() {
  selectedComponentId.reset();
  refresh();
}

void MyPolicySet::hideLinkOption(bool needCb) {
  selectedLinkId.reset();
  if (needCb) refresh();
}

void MyPolicySet::hideAllHighlights() {
  CanvasModelWriter &writer = *canvasWriter().model;
  const CanvasModelReader &reader = *canvasReader().model;
  writer.hideAllLinkJoints();
  hideLinkOption();
  // Ids first: listeners may change the maps.
  QStringList components;
  for (const auto &c : reader.getAllComponents())
    if (c->hasDynamicData() && c->dynamicData().isHighlightVisible()) components << c->id;
  for (const auto &id : components) {
    if (!reader.getAllComponents().contains(id)) continue;
    reader.getComponent(id).dynamicData().hideHighlight();
    writer.updateComponent(id);
  }
  QStringList links;
  for (const auto &l : reader.getAllLinks())
    if (l->isHighlightVisible) links << l->id;
  for (const auto &id : links) {
    if (!reader.getAllLinks().contains(id)) continue;
    reader.getLink(id).hideHighlight();
    writer.updateLink(id);
  }
}

void MyPolicySet::highlightComponent(const QString &componentId) {
  ComponentData &c = canvasReader().model->getComponent(componentId);
  c.dynamicData().showHighlight();
  c.notifyListeners();
}

void MyPolicySet::hideComponentHighlight(const QString &componentId) {
  ComponentData &c = canvasReader().model->getComponent(componentId);
  c.dynamicData().hideHighlight();
  c.notifyListeners();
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
