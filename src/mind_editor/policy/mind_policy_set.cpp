#include "mind_editor/policy/mind_policy_set.h"

#include "diagram_editor/utils/grid_item.h"
#include "diagram_editor/utils/standin_body.h"

MindPolicySet::MindPolicySet(QObject *parent) : PolicySet(parent) {}

void MindPolicySet::initializeDiagramEditor() { canvasWriter().state->setCanvasColor(0xFFFFFFFF); }

std::optional<DisplayItem> MindPolicySet::showComponentBody(const ComponentData &component, bool) {
  return standin_body::make(component, standin_body::TextMode::oneLine);
}

Descriptors MindPolicySet::showCustomWidgetsOnCanvasBackground(const BuildContext &context) {
  Descriptors d;
  if (isGridShown) d.items.push_back(grid_item::make(context, canvasReader().state->position()));
  return d;
}

QString MindPolicySet::serialize() const { return canvasReader().model->serializeDiagram(); }

void MindPolicySet::hideComponentOption() {
  selectedComponentId.reset();
  if (refreshCallback) refreshCallback();
}

void MindPolicySet::hideAllHighlights() {
  CanvasModelWriter &writer = *canvasWriter().model;
  const CanvasModelReader &reader = *canvasReader().model;
  writer.hideAllLinkJoints();
  QStringList nodes;
  for (const auto &c : reader.getAllComponents())
    if (c->hasDynamicData() && c->dynamicData().isHighlightVisible()) nodes << c->id;
  for (const auto &id : nodes) {
    if (!reader.getAllComponents().contains(id)) continue;
    reader.getComponent(id).dynamicData().hideHighlight();
    writer.updateComponent(id);
  }
}

void MindPolicySet::highlightComponent(const QString &componentId) {
  ComponentData &c = canvasReader().model->getComponent(componentId);
  c.dynamicData().showHighlight();
  c.notifyListeners();
}

void MindPolicySet::hideComponentHighlight(const QString &componentId) {
  ComponentData &c = canvasReader().model->getComponent(componentId);
  c.dynamicData().hideHighlight();
  c.notifyListeners();
}
